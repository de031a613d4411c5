#include "av/SceneFrameSource.h"

#include <gtest/gtest.h>
#include <libyuv.h>

#include <cstring>

namespace {

// The I420 values the conversion gives a 2 × 2 block of one BGRA colour.
void convertColour(uint32_t bgra, uint8_t& y, uint8_t& u, uint8_t& v) {
    const uint32_t block[4] = {bgra, bgra, bgra, bgra};
    uint8_t luma[4];
    libyuv::ARGBToI420(reinterpret_cast<const uint8_t*>(block), 8, luma, 2, &u, 1, &v, 1, 2, 2);
    y = luma[0];
}

// A planar frame is drawn straight into its planes; it must hold the BGRA scene as the
// conversion gives it: every luma sample exactly, every chroma sample as the colour of the top-left
// pixel of its four. Runs that start at odd columns and rows, a square at the right edge and a
// narrow frame included.
TEST(SceneFrameSource, APlanarFrameHoldsTheSceneAsTheConversionGivesIt) {
    struct Case {
        int width, height;
        uint32_t code;
    };
    const Case cases[] = {{640, 1136, 0x5A5A5A}, {400, 710, 12345}, {62, 94, 0xFFFFFF}, {30, 8, 777},
                          {200, 300, 166 * 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        av::PixelBuffer bgra(c.width, c.height);
        av::SceneFrameSource::draw(bgra.baseAddress(), bgra.bytesPerRow(), c.width, c.height, c.code);
        av::PixelBuffer planar(c.width, c.height, av::PixelFormat::I420);
        for (int i = 0; i < 3; ++i)  // what a pooled frame held before
            std::memset(planar.baseAddressOfPlane(i), 0x55,
                        size_t(planar.bytesPerRowOfPlane(i)) * size_t(i ? c.height / 2 : c.height));
        av::SceneFrameSource::drawFrame(planar, c.code);

        int wrongLuma = 0, wrongChroma = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                uint32_t colour;
                std::memcpy(&colour, bgra.baseAddress() + size_t(y) * bgra.bytesPerRow() + size_t(x) * 4, 4);
                uint8_t ey, eu, ev;
                convertColour(colour, ey, eu, ev);
                wrongLuma += planar.baseAddressOfPlane(0)[size_t(y) * planar.bytesPerRowOfPlane(0) + x] != ey;
                if ((x | y) & 1) continue;
                const size_t at1 = size_t(y / 2) * planar.bytesPerRowOfPlane(1) + x / 2;
                const size_t at2 = size_t(y / 2) * planar.bytesPerRowOfPlane(2) + x / 2;
                wrongChroma += planar.baseAddressOfPlane(1)[at1] != eu || planar.baseAddressOfPlane(2)[at2] != ev;
            }
        EXPECT_EQ(wrongLuma, 0);
        EXPECT_EQ(wrongChroma, 0);
        if (c.width >= 2 * av::SceneFrameSource::kCodeColumns) {
            EXPECT_EQ(av::SceneFrameSource::readTimeCode(planar.baseAddressOfPlane(0), planar.bytesPerRowOfPlane(0),
                                                         c.width, c.height),
                      c.code);
        }
    }
}

}  // namespace
