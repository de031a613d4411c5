#include "av/PixelBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace av {

void PixelBuffer::FreeDeleter::operator()(uint8_t* p) const { std::free(p); }

PixelBuffer::PixelBuffer(int width, int height)
    : width_(width), height_(height), bytesPerRow_((width * 4 + 63) / 64 * 64) {
    size_t bytes = size_t(bytesPerRow_) * size_t(height_);
    void* p = std::aligned_alloc(64, bytes ? bytes : 64);
    if (!p) throw std::bad_alloc();
    data_.reset(static_cast<uint8_t*>(p));
    std::memset(p, 0, bytes);
}

void PixelBuffer::copyFrom(const uint8_t* src, int srcBytesPerRow) {
    size_t row = size_t(width_) * 4;
    if (srcBytesPerRow == bytesPerRow_) {
        std::memcpy(data_.get(), src, size_t(bytesPerRow_) * height_);
        return;
    }
    for (int y = 0; y < height_; ++y)
        std::memcpy(data_.get() + size_t(y) * bytesPerRow_, src + size_t(y) * srcBytesPerRow, row);
}

std::shared_ptr<PixelBuffer> PixelBufferPool::createPixelBuffer() {
    std::lock_guard lock(mutex_);
    for (auto& b : buffers_)
        if (b.use_count() == 1) return b;
    buffers_.push_back(std::make_shared<PixelBuffer>(width_, height_));
    return buffers_.back();
}

}  // namespace av
