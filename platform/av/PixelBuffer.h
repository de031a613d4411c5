#pragma once
// An image in memory, 32-bit BGRA or planar I420 (the encoder's own format), and a pool that
// hands them out so that a recording reuses its buffers instead of allocating one per frame.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace av {

enum class PixelFormat { BGRA, I420 };

class PixelBuffer {
public:
    // I420 sizes are made even (rounded down), as the chroma planes need.
    PixelBuffer(int width, int height, PixelFormat format = PixelFormat::BGRA);

    PixelFormat pixelFormat() const { return format_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // BGRA: one plane. I420: luma, then the two half-size chroma planes.
    int planeCount() const { return format_ == PixelFormat::BGRA ? 1 : 3; }
    uint8_t* baseAddressOfPlane(int plane) { return data_.get() + offsets_[plane]; }
    const uint8_t* baseAddressOfPlane(int plane) const { return data_.get() + offsets_[plane]; }
    // Rows are 64-byte aligned (SIMD-friendly); copies must honour this length.
    int bytesPerRowOfPlane(int plane) const { return strides_[plane]; }
    uint8_t* baseAddress() { return baseAddressOfPlane(0); }
    const uint8_t* baseAddress() const { return baseAddressOfPlane(0); }
    int bytesPerRow() const { return strides_[0]; }
    size_t dataSize() const { return size_; }

    // Writers lock while filling, the writer locks while converting.
    void lockBaseAddress() { mutex_.lock(); }
    void unlockBaseAddress() { mutex_.unlock(); }

    // BGRA: copies `height` rows of `width` × 4 bytes from `src` (rows `srcBytesPerRow` apart).
    void copyFrom(const uint8_t* src, int srcBytesPerRow);

private:
    struct FreeDeleter {
        void operator()(uint8_t* p) const;
    };
    PixelFormat format_;
    int width_;
    int height_;
    int strides_[3] = {};
    size_t offsets_[3] = {};
    size_t size_ = 0;
    std::unique_ptr<uint8_t[], FreeDeleter> data_;
    std::mutex mutex_;
};

// `src` turned clockwise by `quarterTurns` (0 to 3) quarter turns, as a track rotation shows it.
std::shared_ptr<PixelBuffer> turnedClockwise(const PixelBuffer& src, int quarterTurns);

class PixelBufferPool {
public:
    // `capacity` bounds how many buffers may be out at once (0: no bound).
    PixelBufferPool(int width, int height, PixelFormat format = PixelFormat::BGRA, size_t capacity = 0)
        : width_(width), height_(height), format_(format), capacity_(capacity) {}
    int width() const { return width_; }
    int height() const { return height_; }
    PixelFormat pixelFormat() const { return format_; }
    // A buffer of the pool's size and format; a returned buffer is reused once its last holder
    // lets go. nullptr when `capacity` buffers are all still held.
    std::shared_ptr<PixelBuffer> createPixelBuffer();

private:
    int width_;
    int height_;
    PixelFormat format_;
    size_t capacity_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<PixelBuffer>> buffers_;
};

}  // namespace av
