#include "av/SceneFrameSource.h"

#include "base/Clock.h"

#include <libyuv.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace av {

namespace {

// BGRA as little-endian words: the code's dark and light, then the eight bars.
constexpr std::array<uint32_t, 10> kPalette = {0xFF101010, 0xFFEBEBEB, 0xFF3050C0, 0xFF40A040, 0xFFC06030,
                                               0xFF8030A0, 0xFF30A0C0, 0xFFA0A030, 0xFF606060, 0xFF2070E0};
constexpr int kDark = 0, kLight = 1, kFirstBar = 2;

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
    drawFrame(frame, uint32_t(elapsed) & ((1u << kCodeBits) - 1));
    return true;
}

namespace {

// The scene as runs of one colour: `fill(y, x0, x1, colour)` (an index into the palette) for each
// run of each row, top to bottom, a row's runs left to right and covering it.
template <typename Fill>
void layOut(int width, int height, uint32_t timeCode, Fill&& fill) {
    int block = blockSize(width);
    int codeRows = std::min(height, 2 * block);
    // Bars move down by one pixel every 4 ms of the code, so consecutive frames always differ.
    int shift = int(timeCode / 4);
    int barHeight = std::max(8, height / 16);
    int square = std::max(4, width / 6);
    int squareX = int((timeCode / 8) % uint32_t(std::max(1, width - square)));
    int squareY = codeRows + int((timeCode / 12) % uint32_t(std::max(1, height - codeRows - square)));

    for (int y = 0; y < height; ++y) {
        if (y < codeRows) {
            int codeRow = y / block;
            for (int col = 0; col < SceneFrameSource::kCodeColumns; ++col) {
                int bit = codeRow * SceneFrameSource::kCodeColumns + col;
                int colour = (timeCode >> (SceneFrameSource::kCodeBits - 1 - bit)) & 1 ? kLight : kDark;
                // Block edges in proportion to the width, so a scaled frame keeps them in place.
                int x0 = col * width / SceneFrameSource::kCodeColumns;
                int x1 = std::min((col + 1) * width / SceneFrameSource::kCodeColumns, width);
                if (x1 > x0) fill(y, x0, x1, colour);
            }
            continue;
        }
        int bar = kFirstBar + (((y + shift) / barHeight) & 7);
        if (y >= squareY && y < squareY + square) {
            const int squareEnd = std::min(squareX + square, width);
            if (squareX > 0) fill(y, 0, squareX, bar);
            fill(y, squareX, squareEnd, kLight);
            if (squareEnd < width) fill(y, squareEnd, width, bar);
        } else {
            fill(y, 0, width, bar);
        }
    }
}

struct Yuv {
    uint8_t y, u, v;
};

// A colour as the BGRA-to-I420 conversion gives it, so both ways of drawing agree.
Yuv yuvOf(uint32_t bgra) {
    const uint32_t block[4] = {bgra, bgra, bgra, bgra};
    uint8_t y[4], u, v;
    libyuv::ARGBToI420(reinterpret_cast<const uint8_t*>(block), 8, y, 2, &u, 1, &v, 1, 2, 2);
    return {y[0], u, v};
}

}  // namespace

void SceneFrameSource::draw(uint8_t* bgra, int bytesPerRow, int width, int height, uint32_t timeCode) {
    layOut(width, height, timeCode, [&](int y, int x0, int x1, int colour) {
        auto* row = reinterpret_cast<uint32_t*>(bgra + size_t(y) * bytesPerRow);
        std::fill(row + x0, row + x1, kPalette[size_t(colour)]);
    });
}

void SceneFrameSource::drawFrame(PixelBuffer& frame, uint32_t timeCode) {
    if (frame.pixelFormat() == PixelFormat::BGRA) {
        draw(frame.baseAddress(), frame.bytesPerRow(), frame.width(), frame.height(), timeCode);
        return;
    }
    // Straight into the planes: a fifth of the bytes a BGRA picture and its conversion would
    // move. A chroma sample takes the colour of the top-left pixel of the four it covers.
    static const std::array<Yuv, kPalette.size()> palette = [] {
        std::array<Yuv, kPalette.size()> p{};
        for (size_t i = 0; i < p.size(); ++i) p[i] = yuvOf(kPalette[i]);
        return p;
    }();
    uint8_t* const planeY = frame.baseAddressOfPlane(0);
    uint8_t* const planeU = frame.baseAddressOfPlane(1);
    uint8_t* const planeV = frame.baseAddressOfPlane(2);
    const int strideY = frame.bytesPerRowOfPlane(0), strideU = frame.bytesPerRowOfPlane(1),
              strideV = frame.bytesPerRowOfPlane(2);
    layOut(frame.width(), frame.height(), timeCode, [&](int y, int x0, int x1, int colour) {
        const Yuv c = palette[size_t(colour)];
        std::memset(planeY + size_t(y) * strideY + x0, c.y, size_t(x1 - x0));
        if (y & 1) return;
        const int c0 = (x0 + 1) / 2, c1 = (x1 + 1) / 2;  // the samples whose left pixel the run holds
        std::memset(planeU + size_t(y / 2) * strideU + c0, c.u, size_t(c1 - c0));
        std::memset(planeV + size_t(y / 2) * strideV + c0, c.v, size_t(c1 - c0));
    });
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
