#include "av/PixelBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace av {

void PixelBuffer::FreeDeleter::operator()(uint8_t* p) const {
    std::free(p);
}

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

std::shared_ptr<PixelBuffer> turnedClockwise(const PixelBuffer& src, int quarterTurns) {
    int turns = ((quarterTurns % 4) + 4) % 4;
    int w = src.width(), h = src.height();
    bool swap = turns % 2 == 1;
    auto dst = std::make_shared<PixelBuffer>(swap ? h : w, swap ? w : h);
    for (int y = 0; y < h; ++y) {
        auto* in = reinterpret_cast<const uint32_t*>(src.baseAddress() + size_t(y) * src.bytesPerRow());
        for (int x = 0; x < w; ++x) {
            int dx = x, dy = y;
            switch (turns) {
                case 1:
                    dx = h - 1 - y, dy = x;
                    break;
                case 2:
                    dx = w - 1 - x, dy = h - 1 - y;
                    break;
                case 3:
                    dx = y, dy = w - 1 - x;
                    break;
                default:
                    break;
            }
            reinterpret_cast<uint32_t*>(dst->baseAddress() + size_t(dy) * dst->bytesPerRow())[dx] = in[x];
        }
    }
    return dst;
}

std::shared_ptr<PixelBuffer> PixelBufferPool::createPixelBuffer() {
    std::lock_guard lock(mutex_);
    for (auto& b : buffers_)
        if (b.use_count() == 1) return b;
    buffers_.push_back(std::make_shared<PixelBuffer>(width_, height_));
    return buffers_.back();
}

}  // namespace av
