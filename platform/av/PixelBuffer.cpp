/*
 * Allocates pixel storage as a single 64-byte aligned block: one BGRA plane, or three I420 planes
 * laid out one after another. It also copies BGRA rows in, turns BGRA images a number of quarter
 * turns with libyuv, and recycles buffers through a pool. The pool keeps every buffer it has made
 * and hands back one that no one else holds. Every buffer from a pool has the pool's width, height
 * and format.
 */
#include "av/PixelBuffer.h"

#include <libyuv.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace av {

namespace {
// Rounds a row length up to a multiple of 64 bytes; for example, a width of 1921 gives 1921 × 4 =
// 7684 bytes, which becomes 7744.
int alignedRow(int bytes) { return (bytes + 63) / 64 * 64; }
}  // namespace

void PixelBuffer::FreeDeleter::operator()(uint8_t* p) const { std::free(p); }

PixelBuffer::PixelBuffer(int width, int height, PixelFormat format)
    : format_(format), width_(width), height_(height) {
    if (format_ == PixelFormat::BGRA) {
        strides_[0] = alignedRow(width_ * 4);
        size_ = size_t(strides_[0]) * size_t(height_);
    } else {
        // Dropping the odd pixel lets each chroma sample cover exactly 2×2 luma pixels; for
        // example, 641×481 becomes 640×480.
        width_ &= ~1;
        height_ &= ~1;
        strides_[0] = alignedRow(width_);
        strides_[1] = strides_[2] = alignedRow(width_ / 2);
        offsets_[1] = size_t(strides_[0]) * size_t(height_);
        offsets_[2] = offsets_[1] + size_t(strides_[1]) * size_t(height_ / 2);
        size_ = offsets_[2] + size_t(strides_[2]) * size_t(height_ / 2);
    }
    // Every stride is a multiple of 64, so size_ is one too, as aligned_alloc requires; a zero
    // size asks for 64 bytes instead, and the memset still writes none.
    void* p = std::aligned_alloc(64, size_ ? size_ : 64);
    if (!p) throw std::bad_alloc();
    data_.reset(static_cast<uint8_t*>(p));
    std::memset(p, 0, size_);
}

void PixelBuffer::copyFrom(const uint8_t* src, int srcBytesPerRow) {
    size_t row = size_t(width_) * 4;
    // When the source rows are spaced exactly like ours, one copy moves the whole block, padding
    // included.
    if (srcBytesPerRow == strides_[0]) {
        std::memcpy(data_.get(), src, size_);
        return;
    }
    for (int y = 0; y < height_; ++y)
        std::memcpy(data_.get() + size_t(y) * strides_[0], src + size_t(y) * srcBytesPerRow, row);
}

std::shared_ptr<PixelBuffer> turnedClockwise(const PixelBuffer& src, int quarterTurns) {
    static constexpr libyuv::RotationMode kModes[] = {libyuv::kRotate0, libyuv::kRotate90, libyuv::kRotate180,
                                                      libyuv::kRotate270};
    int turns = ((quarterTurns % 4) + 4) % 4;
    int w = src.width(), h = src.height();
    bool swap = turns % 2 == 1;
    auto dst = std::make_shared<PixelBuffer>(swap ? h : w, swap ? w : h);
    libyuv::ARGBRotate(src.baseAddress(), src.bytesPerRow(), dst->baseAddress(), dst->bytesPerRow(), w, h,
                       kModes[turns]);
    return dst;
}

std::shared_ptr<PixelBuffer> PixelBufferPool::createPixelBuffer() {
    std::lock_guard lock(mutex_);
    for (auto& b : buffers_) {
        // A use count of 1 means only this vector still holds the buffer, so it can be handed out
        // again.
        if (b.use_count() != 1) continue;
        // The last holder (the encoder) may have let go on another thread: see its reads done
        // before the buffer is written again.
        std::atomic_thread_fence(std::memory_order_acquire);
        return b;
    }
    // The capacity counts every buffer made, free or held; a new buffer is made only below the
    // bound.
    if (capacity_ && buffers_.size() >= capacity_) return nullptr;
    buffers_.push_back(std::make_shared<PixelBuffer>(width_, height_, format_));
    return buffers_.back();
}

}  // namespace av
