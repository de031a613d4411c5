#include "av/SceneFrameSource.h"

#include "base/Clock.h"

#include <algorithm>

namespace av {

namespace {

constexpr uint32_t kDark = 0xFF101010;   // BGRA as a little-endian word
constexpr uint32_t kLight = 0xFFEBEBEB;
constexpr uint32_t kBars[8] = {0xFF3050C0, 0xFF40A040, 0xFFC06030, 0xFF8030A0,
                               0xFF30A0C0, 0xFFA0A030, 0xFF606060, 0xFF2070E0};

int blockSize(int width) { return std::max(1, width / SceneFrameSource::kCodeColumns); }

}  // namespace

bool SceneFrameSource::open(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    openedAtMillis_ = base::Clock::monotonicMillis();
    opened_ = true;
    return true;
}

bool SceneFrameSource::captureFrame(PixelBuffer& frame) {
    if (!opened_) return false;
    int64_t elapsed = base::Clock::monotonicMillis() - openedAtMillis_;
    auto code = uint32_t(elapsed) & ((1u << kCodeBits) - 1);
    if (frame.pixelFormat() == PixelFormat::BGRA) {
        draw(frame.baseAddress(), frame.bytesPerRow(), frame.width(), frame.height(), code);
        return true;
    }
    if (!canvas_ || canvas_->width() != frame.width() || canvas_->height() != frame.height())
        canvas_ = std::make_unique<PixelBuffer>(frame.width(), frame.height());
    draw(canvas_->baseAddress(), canvas_->bytesPerRow(), canvas_->width(), canvas_->height(), code);
    return transfer_.transfer(*canvas_, frame);
}

void SceneFrameSource::draw(uint8_t* bgra, int bytesPerRow, int width, int height, uint32_t timeCode) {
    int block = blockSize(width);
    int codeRows = std::min(height, 2 * block);
    // Bars move down by one pixel every 4 ms of the code, so consecutive frames always differ.
    int shift = int(timeCode / 4);
    int barHeight = std::max(8, height / 16);
    int square = std::max(4, width / 6);
    int squareX = int((timeCode / 8) % uint32_t(std::max(1, width - square)));
    int squareY = codeRows + int((timeCode / 12) % uint32_t(std::max(1, height - codeRows - square)));

    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(bgra + size_t(y) * bytesPerRow);
        if (y < codeRows) {
            int codeRow = y / block;
            for (int col = 0; col < kCodeColumns; ++col) {
                int bit = codeRow * kCodeColumns + col;
                uint32_t colour = (timeCode >> (kCodeBits - 1 - bit)) & 1 ? kLight : kDark;
                // Block edges in proportion to the width, so a scaled frame keeps them in place.
                int x0 = col * width / kCodeColumns;
                int x1 = (col + 1) * width / kCodeColumns;
                std::fill(row + x0, row + std::min(x1, width), colour);
            }
            continue;
        }
        std::fill(row, row + width, kBars[((y + shift) / barHeight) & 7]);
        if (y >= squareY && y < squareY + square) std::fill(row + squareX, row + squareX + square, kLight);
    }
}

std::optional<uint32_t> SceneFrameSource::readTimeCode(const uint8_t* luma, int lumaBytesPerRow, int width,
                                                       int height) {
    if (2 * blockSize(width) > height) return std::nullopt;
    uint32_t code = 0;
    for (int bit = 0; bit < kCodeBits; ++bit) {
        int cx = (2 * (bit % kCodeColumns) + 1) * width / (2 * kCodeColumns);
        int cy = (2 * (bit / kCodeColumns) + 1) * width / (2 * kCodeColumns);
        uint8_t y = luma[size_t(cy) * lumaBytesPerRow + cx];
        if (y > 160)
            code = (code << 1) | 1;
        else if (y < 96)
            code <<= 1;
        else
            return std::nullopt;
    }
    return code;
}

}  // namespace av
