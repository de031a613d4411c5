#include "av/PixelTransferSession.h"

#include <gtest/gtest.h>
#include <libyuv.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

uint32_t bgraAt(const av::PixelBuffer& b, int x, int y) {
    uint32_t v;
    std::memcpy(&v, b.baseAddress() + size_t(y) * b.bytesPerRow() + size_t(x) * 4, 4);
    return v;
}

uint8_t lumaAt(const av::PixelBuffer& b, int x, int y) {
    return b.baseAddressOfPlane(0)[size_t(y) * b.bytesPerRowOfPlane(0) + size_t(x)];
}

TEST(PixelTransferSession, QuarterTurnCounterClockwisePutsTheImageTopOnTheFrameLeft) {
    // 3 × 2 image, pixels numbered row by row:  1 2 3 / 4 5 6
    const uint32_t src[6] = {1, 2, 3, 4, 5, 6};
    av::PixelBuffer frame(4, 3);  // image placed at x = 1
    av::PixelTransferSession transfer;
    ASSERT_TRUE(transfer.transfer(reinterpret_cast<const uint8_t*>(src), 3 * 4, 3, 2, frame, {1, 0, 2, 3}, true));
    // Turned counter-clockwise: 3 6 / 2 5 / 1 4; turning the frame a quarter clockwise (the
    // quarter-turn track rotation) shows the image upright again.
    const uint32_t expected[3][4] = {{0, 3, 6, 0}, {0, 2, 5, 0}, {0, 1, 4, 0}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(bgraAt(frame, x, y), expected[y][x]) << x << "," << y;
}

// The encoder's frames: scaled, turned and converted in one call, placed in a letterboxed area.
TEST(PixelTransferSession, IntoAPlanarFrameScaledTurnedAndPlaced) {
    // 32 × 16 landscape image: its top half white, its bottom half black.
    av::PixelBuffer image(32, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            std::memcpy(image.baseAddress() + size_t(y) * image.bytesPerRow() + size_t(x) * 4,
                        y < 8 ? "\xff\xff\xff\xff" : "\x00\x00\x00\xff", 4);
    struct Case {
        const char* name;
        bool turn;
        av::PixelTransferSession::Area area;
        int whiteX, whiteY, blackX, blackY;  // a point of each half in the frame
    };
    const Case cases[] = {
        // Upright, scaled down: white on top, black below.
        {"upright", false, {2, 4, 8, 8}, 5, 5, 5, 10},
        // Turned into a portrait area: the image's top runs down the area's left side.
        {"turned", true, {2, 0, 8, 16}, 3, 8, 8, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        av::PixelBuffer frame(12, 16, av::PixelFormat::I420);
        std::memset(frame.baseAddressOfPlane(0), 77, size_t(frame.bytesPerRowOfPlane(0)) * 16);
        av::PixelTransferSession transfer;
        ASSERT_TRUE(transfer.transfer(image.baseAddress(), image.bytesPerRow(), 32, 16, frame, c.area, c.turn));
        EXPECT_GT(lumaAt(frame, c.whiteX, c.whiteY), 200);
        EXPECT_LT(lumaAt(frame, c.blackX, c.blackY), 40);
        EXPECT_EQ(lumaAt(frame, 0, 0), 77);   // outside the area: untouched
        EXPECT_EQ(lumaAt(frame, 11, 15), 77);
    }
}

// libyuv writes each row exactly, the remainder of a width its vector blocks do not divide
// included: whatever the size, scale and turn, the frame around the area (the rest of its rows,
// the rows after it, each row's padding) stays as it was, in every plane.
TEST(PixelTransferSession, WritesOnlyItsAreaWhateverItsSize) {
    constexpr uint8_t kUntouched = 0xAB;
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {17, 9}, {540, 304}, {541, 303}, {1919, 1079}};
    av::PixelTransferSession transfer;
    for (const auto& size : sizes)
        for (const auto format : {av::PixelFormat::BGRA, av::PixelFormat::I420})
            for (const bool turn : {false, true})
                for (const double scale : {1.0, 1.5, 0.5}) {
                    const bool planar = format == av::PixelFormat::I420;
                    const int w = planar ? std::max(2, size.width & ~1) : size.width;
                    const int h = planar ? std::max(2, size.height & ~1) : size.height;
                    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (planar ? " I420" : " BGRA") +
                                 (turn ? " turned" : "") + " from " + std::to_string(scale) + "x");
                    const av::PixelTransferSession::Area area{2, 2, w, h};
                    av::PixelBuffer frame(area.x + w + 4, area.y + h + 4, format);
                    std::memset(frame.baseAddressOfPlane(0), kUntouched, frame.dataSize());
                    const int imageW = std::max(1, int((turn ? h : w) * scale)), imageH = std::max(1, int((turn ? w : h) * scale));
                    av::PixelBuffer image(imageW, imageH);
                    std::memset(image.baseAddress(), 0x40, image.dataSize());
                    ASSERT_TRUE(transfer.transfer(image.baseAddress(), image.bytesPerRow(), imageW, imageH, frame, area, turn));

                    size_t touched = 0, written = 0;
                    for (int plane = 0; plane < frame.planeCount(); ++plane) {
                        const int shift = plane ? 1 : 0, bytes = planar ? 1 : 4;
                        const int rows = frame.height() >> shift;
                        const int x0 = (area.x >> shift) * bytes, x1 = ((area.x + w) >> shift) * bytes;
                        const int y0 = area.y >> shift, y1 = (area.y + h) >> shift;
                        for (int y = 0; y < rows; ++y)
                            for (int x = 0; x < frame.bytesPerRowOfPlane(plane); ++x) {
                                const bool inside = y >= y0 && y < y1 && x >= x0 && x < x1;
                                const uint8_t b = frame.baseAddressOfPlane(plane)[size_t(y) * frame.bytesPerRowOfPlane(plane) + x];
                                touched += !inside && b != kUntouched;
                                written += inside && b != kUntouched;
                            }
                    }
                    EXPECT_EQ(touched, 0u) << "bytes written outside the area";
                    EXPECT_GT(written, 0u) << "nothing written into the area";
                }
}

TEST(PixelTransferSession, RefusesAreasOutsideTheFrameOrOddInAPlanarOne) {
    av::PixelBuffer image(8, 8);
    av::PixelBuffer planar(8, 8, av::PixelFormat::I420);
    av::PixelTransferSession transfer;
    const av::PixelTransferSession::Area bad[] = {{0, 0, 10, 8}, {-2, 0, 4, 4}, {1, 0, 4, 4}, {0, 0, 3, 4}, {0, 0, 0, 4}};
    for (const auto& a : bad)
        EXPECT_FALSE(transfer.transfer(image.baseAddress(), image.bytesPerRow(), 8, 8, planar, a))
            << a.x << "," << a.y << " " << a.width << "x" << a.height;
    EXPECT_TRUE(transfer.transfer(image.baseAddress(), image.bytesPerRow(), 8, 8, planar, {2, 2, 4, 4}));
}

// Enlarged and unscaled images go through in bands of rows; the frame must hold exactly what
// scaling, converting and turning the whole image at once gives, bands' seams and a short last
// band included. (Reductions take their own path, checked with the reducer.)
TEST(PixelTransferSession, BandsGiveWhatTheWholeImageGives) {
    const int srcW = 300, srcH = 170;
    av::PixelBuffer image(srcW, srcH);
    for (int y = 0; y < srcH; ++y)
        for (int x = 0; x < srcW; ++x) {
            const uint32_t pixel = 0xFF000000u | uint32_t((x * 7 + y * 3) & 0xFF) << 16 |
                                   uint32_t((x * y) & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF);
            std::memcpy(image.baseAddress() + size_t(y) * image.bytesPerRow() + size_t(x) * 4, &pixel, 4);
        }
    struct Case {
        const char* name;
        bool turn;
        av::PixelTransferSession::Area area;
    };
    const Case cases[] = {
        {"enlarged", false, {2, 4, 340, 190}},
        {"enlarged and turned", true, {4, 2, 190, 340}},
        {"turned only", true, {0, 0, 170, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = c.turn ? c.area.height : c.area.width, h = c.turn ? c.area.width : c.area.height;
        // The whole image at once.
        av::PixelBuffer scaled(w, h);
        libyuv::ARGBScale(image.baseAddress(), image.bytesPerRow(), srcW, srcH, scaled.baseAddress(),
                          scaled.bytesPerRow(), w, h, libyuv::kFilterBox);
        av::PixelBuffer upright(w, h, av::PixelFormat::I420);
        libyuv::ARGBToI420(scaled.baseAddress(), scaled.bytesPerRow(), upright.baseAddressOfPlane(0),
                           upright.bytesPerRowOfPlane(0), upright.baseAddressOfPlane(1), upright.bytesPerRowOfPlane(1),
                           upright.baseAddressOfPlane(2), upright.bytesPerRowOfPlane(2), w, h);
        av::PixelBuffer turned(c.area.width, c.area.height, av::PixelFormat::I420);
        if (c.turn)
            libyuv::I420Rotate(upright.baseAddressOfPlane(0), upright.bytesPerRowOfPlane(0),
                               upright.baseAddressOfPlane(1), upright.bytesPerRowOfPlane(1),
                               upright.baseAddressOfPlane(2), upright.bytesPerRowOfPlane(2),
                               turned.baseAddressOfPlane(0), turned.bytesPerRowOfPlane(0),
                               turned.baseAddressOfPlane(1), turned.bytesPerRowOfPlane(1),
                               turned.baseAddressOfPlane(2), turned.bytesPerRowOfPlane(2), w, h, libyuv::kRotate270);
        const av::PixelBuffer& expected = c.turn ? turned : upright;

        av::PixelBuffer frame(c.area.x + c.area.width + 2, c.area.y + c.area.height + 2, av::PixelFormat::I420);
        av::PixelTransferSession transfer;
        for (int round = 0; round < 2; ++round) {  // the second round reuses the scratch bands
            ASSERT_TRUE(transfer.transfer(image.baseAddress(), image.bytesPerRow(), srcW, srcH, frame, c.area, c.turn));
            int wrong = 0;
            for (int plane = 0; plane < 3; ++plane) {
                const int shift = plane ? 1 : 0;
                for (int y = 0; y < c.area.height >> shift; ++y)
                    for (int x = 0; x < c.area.width >> shift; ++x)
                        wrong += frame.baseAddressOfPlane(plane)[size_t((c.area.y >> shift) + y) *
                                                                     frame.bytesPerRowOfPlane(plane) +
                                                                 size_t((c.area.x >> shift) + x)] !=
                                 expected.baseAddressOfPlane(plane)[size_t(y) * expected.bytesPerRowOfPlane(plane) +
                                                                    size_t(x)];
            }
            EXPECT_EQ(wrong, 0) << "round " << round;
        }
    }
}

}  // namespace
