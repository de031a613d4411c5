#include "av/I420Reducer.h"
#include "av/PixelTransferSession.h"

#include <gtest/gtest.h>
#include <libyuv.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace {

// A desktop-like BGRA picture: a white page of dark one- and two-pixel strokes (text), a
// coloured ramp and a patch of noise, so that sharp edges, smooth areas and detail finer than
// the output's pixels are all in it.
std::unique_ptr<av::PixelBuffer> desktop(int width, int height) {
    auto picture = std::make_unique<av::PixelBuffer>(width, height);
    av::PixelBuffer& image = *picture;
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t pixel;
            if (y < height / 2) {
                const bool stroke = (x % 23 == 5) || (x % 37 < 2) || (y % 17 == 3) || (y % 29 < 2);
                pixel = stroke ? 0xFF202020u : 0xFFFFFFFFu;
            } else if (x < width / 2) {
                pixel = 0xFF000000u | uint32_t(x * 255 / width) << 16 | uint32_t(y * 255 / height) << 8 |
                        uint32_t((x + y) * 127 / (width + height));
            } else {
                noise = noise * 1103515245u + 12345u;
                pixel = 0xFF000000u | (noise >> 8 & 0xFFFFFFu);
            }
            std::memcpy(image.baseAddress() + size_t(y) * image.bytesPerRow() + size_t(x) * 4, &pixel, 4);
        }
    return picture;
}

// What the frame held before the reduction was written in one pass: libyuv's scale of the whole
// image, converted, then turned.
std::unique_ptr<av::PixelBuffer> reference(const av::PixelBuffer& image, int w, int h, bool turn) {
    av::PixelBuffer scaled(w, h);
    libyuv::ARGBScale(image.baseAddress(), image.bytesPerRow(), image.width(), image.height(), scaled.baseAddress(),
                      scaled.bytesPerRow(), w, h, libyuv::kFilterBox);
    auto uprightPicture = std::make_unique<av::PixelBuffer>(w, h, av::PixelFormat::I420);
    av::PixelBuffer& upright = *uprightPicture;
    libyuv::ARGBToI420(scaled.baseAddress(), scaled.bytesPerRow(), upright.baseAddressOfPlane(0),
                       upright.bytesPerRowOfPlane(0), upright.baseAddressOfPlane(1), upright.bytesPerRowOfPlane(1),
                       upright.baseAddressOfPlane(2), upright.bytesPerRowOfPlane(2), w, h);
    if (!turn) return uprightPicture;
    auto turnedPicture = std::make_unique<av::PixelBuffer>(h, w, av::PixelFormat::I420);
    av::PixelBuffer& turned = *turnedPicture;
    libyuv::I420Rotate(upright.baseAddressOfPlane(0), upright.bytesPerRowOfPlane(0), upright.baseAddressOfPlane(1),
                       upright.bytesPerRowOfPlane(1), upright.baseAddressOfPlane(2), upright.bytesPerRowOfPlane(2),
                       turned.baseAddressOfPlane(0), turned.bytesPerRowOfPlane(0), turned.baseAddressOfPlane(1),
                       turned.bytesPerRowOfPlane(1), turned.baseAddressOfPlane(2), turned.bytesPerRowOfPlane(2), w, h,
                       libyuv::kRotate270);
    return turnedPicture;
}

// The reduction gives the picture the three libyuv steps gave, to within rounding, for the
// screen's real sizes at each quality level and for odd ones; a stroke that moved by a row or
// column would differ by far more than the tolerance. Around the area the frame is untouched.
TEST(I420Reducer, GivesTheScaledConvertedAndTurnedPictureWithinRounding) {
    struct Case {
        const char* name;
        int srcW, srcH, w, h;  // w × h: the reduced image before any turn
        bool turn;
    };
    const Case cases[] = {
        {"phone desktop, full size", 1920, 1080, 1136, 638, true},
        {"phone desktop, past half (uncentred)", 1920, 1080, 958, 538, true},
        {"phone desktop, smallest", 1920, 1080, 710, 398, true},
        {"tablet desktop, smallest", 2048, 1536, 1280, 960, false},
        {"tablet desktop, standard", 2048, 1536, 1728, 1296, false},
        {"odd source, turned", 1023, 577, 600, 340, true},
        {"odd source, upright", 1023, 577, 600, 340, false},
        {"width only", 801, 400, 640, 400, false},
        {"height only, turned", 300, 301, 300, 200, true},
        {"tiny", 7, 5, 4, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        static std::map<std::pair<int, int>, std::unique_ptr<av::PixelBuffer>> desktops;
        auto& picture = desktops[{c.srcW, c.srcH}];
        if (!picture) picture = desktop(c.srcW, c.srcH);
        const av::PixelBuffer& image = *picture;
        const auto reduced = reference(image, c.w, c.h, c.turn);
        const av::PixelBuffer& expected = *reduced;
        const int areaW = c.turn ? c.h : c.w, areaH = c.turn ? c.w : c.h;
        const int ax = 4, ay = 2;  // the area inside a larger frame
        av::PixelBuffer frame(ax + areaW + 6, ay + areaH + 4, av::PixelFormat::I420);
        for (int p = 0; p < 3; ++p)
            std::memset(frame.baseAddressOfPlane(p), 77,
                        size_t(frame.bytesPerRowOfPlane(p)) * size_t(p ? frame.height() / 2 : frame.height()));
        av::I420Reducer reducer;
        for (int round = 0; round < 2; ++round) {  // the second round reuses the scratch
            reducer.reduce(image.baseAddress(), image.bytesPerRow(), c.srcW, c.srcH, frame, ax, ay, c.w, c.h, c.turn);
            for (int p = 0; p < 3; ++p) {
                SCOPED_TRACE(p);
                const int s = p ? 1 : 0;
                int worst = 0, outside = 0;
                double total = 0;
                for (int y = 0; y < frame.height() >> s; ++y)
                    for (int x = 0; x < frame.width() >> s; ++x) {
                        const int got =
                            frame.baseAddressOfPlane(p)[size_t(y) * frame.bytesPerRowOfPlane(p) + size_t(x)];
                        const int ex = x - (ax >> s), ey = y - (ay >> s);
                        if (ex < 0 || ey < 0 || ex >= areaW >> s || ey >= areaH >> s) {
                            outside += got != 77;
                            continue;
                        }
                        const int want =
                            expected.baseAddressOfPlane(p)[size_t(ey) * expected.bytesPerRowOfPlane(p) + size_t(ex)];
                        worst = std::max(worst, std::abs(got - want));
                        total += std::abs(got - want);
                    }
                EXPECT_LE(worst, 3) << "round " << round;
                // libyuv's filter weighs its two taps 127/128 in all, so its picture is darker by up
                // to two levels at white; the reduction keeps full weight.
                EXPECT_LE(total / double((areaW >> s) * (areaH >> s)), p ? 0.5 : 2.0) << "round " << round;
                EXPECT_EQ(outside, 0) << "round " << round;
            }
        }
    }
}

// A blend of equal pixels is that pixel: white reduces to video white and black to video black,
// at any reduction and either way round.
TEST(I420Reducer, KeepsFlatColoursExactly) {
    struct Case {
        int srcW, srcH, w, h;
        bool turn;
    };
    for (const uint32_t colour : {0xFFFFFFFFu, 0xFF000000u})
        for (const Case c : {Case{1920, 1080, 1136, 638, true}, Case{301, 157, 122, 100, false}}) {
            av::PixelBuffer image(c.srcW, c.srcH);
            for (int y = 0; y < c.srcH; ++y)
                for (int x = 0; x < c.srcW; ++x)
                    std::memcpy(image.baseAddress() + size_t(y) * image.bytesPerRow() + size_t(x) * 4, &colour, 4);
            const int areaW = c.turn ? c.h : c.w, areaH = c.turn ? c.w : c.h;
            av::PixelBuffer frame(areaW, areaH, av::PixelFormat::I420);
            av::I420Reducer().reduce(image.baseAddress(), image.bytesPerRow(), c.srcW, c.srcH, frame, 0, 0, c.w, c.h,
                                     c.turn);
            const int luma = colour == 0xFFFFFFFFu ? 235 : 16;
            int off = 0;
            for (int p = 0; p < 3; ++p)
                for (int y = 0; y < areaH >> (p ? 1 : 0); ++y)
                    for (int x = 0; x < areaW >> (p ? 1 : 0); ++x)
                        off += frame.baseAddressOfPlane(p)[size_t(y) * frame.bytesPerRowOfPlane(p) + size_t(x)] !=
                               (p ? 128 : luma);
            EXPECT_EQ(off, 0) << std::hex << colour << std::dec << " " << c.srcW << "x" << c.srcH;
        }
}

}  // namespace
