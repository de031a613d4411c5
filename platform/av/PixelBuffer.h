#pragma once
// A 32-bit BGRA image in memory, and a pool that hands them out so that a recording reuses its
// buffers instead of allocating one per frame.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace av {

class PixelBuffer {
public:
    PixelBuffer(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    // Rows are 64-byte aligned (SIMD-friendly); copies must honour this length.
    int bytesPerRow() const { return bytesPerRow_; }
    uint8_t* baseAddress() { return data_.get(); }
    const uint8_t* baseAddress() const { return data_.get(); }

    // Writers lock while filling, the writer locks while converting.
    void lockBaseAddress() { mutex_.lock(); }
    void unlockBaseAddress() { mutex_.unlock(); }

    // Copies `height` rows of `width` × 4 bytes from `src` (rows `srcBytesPerRow` apart).
    void copyFrom(const uint8_t* src, int srcBytesPerRow);

private:
    struct FreeDeleter {
        void operator()(uint8_t* p) const;
    };
    int width_;
    int height_;
    int bytesPerRow_;
    std::unique_ptr<uint8_t[], FreeDeleter> data_;
    std::mutex mutex_;
};

// `src` turned clockwise by `quarterTurns` (0 to 3) quarter turns, as a track rotation shows it.
std::shared_ptr<PixelBuffer> turnedClockwise(const PixelBuffer& src, int quarterTurns);

class PixelBufferPool {
public:
    PixelBufferPool(int width, int height) : width_(width), height_(height) {}
    int width() const { return width_; }
    int height() const { return height_; }
    // A buffer of the pool's size; a returned buffer is reused once its last holder lets go.
    std::shared_ptr<PixelBuffer> createPixelBuffer();

private:
    int width_;
    int height_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<PixelBuffer>> buffers_;
};

}  // namespace av
