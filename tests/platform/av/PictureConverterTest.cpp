// swscale writes whole vector blocks; for widths that are not a multiple of its block it used to
// write past a tight destination's end (16 bytes past a 540 × 304 picture, 56 past a 2 × 2 one),
// corrupting the heap where no sanitizer looks. The converter's destinations are the caller's
// exact rows: the guard region after them stays as it was, and every pixel of them is written.
#include "av/PictureConverter.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

Frame allocate(AVPixelFormat format, int width, int height) {
    Frame frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    return frame;
}

// A planar picture of one colour: luma `y`, both chroma planes `c`.
Frame flat(AVPixelFormat format, int width, int height, uint8_t y, uint8_t c) {
    Frame frame = allocate(format, width, height);
    if (!frame) return nullptr;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
        const int rows = plane == 0 ? height : -((-height) >> d->log2_chroma_h);
        for (int row = 0; row < rows; ++row)
            std::memset(frame->data[plane] + size_t(row) * size_t(frame->linesize[plane]), plane == 0 ? y : c,
                        size_t(frame->linesize[plane]));
    }
    return frame;
}

struct Size {
    int width, height;
};
// Odd sizes, the thumbnail that crashed the app among them, and a full-HD frame less a pixel.
const Size kSizes[] = {{1, 1}, {17, 9}, {540, 304}, {541, 303}, {1919, 1079}, {2, 2}};
// What decoders hand over: JPEG pictures (full range, 4:2:0 and 4:2:2), movies, grey JPEGs.
const AVPixelFormat kSources[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV420P, AV_PIX_FMT_GRAY8};

constexpr size_t kGuard = 4096;
constexpr uint8_t kUntouched = 0xAB;

TEST(PictureConverter, WritesExactlyTheCallersRowsAndNothingAfterThem) {
    av::PictureConverter converter;
    for (AVPixelFormat format : kSources)
        for (const Size& size : kSizes) {
            SCOPED_TRACE(std::string(av_get_pix_fmt_name(format)) + " " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            // Mid grey: every pixel comes out the same, whatever the scaler's filter.
            Frame source = flat(format, size.width, size.height, 128, 128);
            ASSERT_TRUE(source);
            const size_t bytes = size_t(size.width) * size_t(size.height) * 4;
            std::vector<uint8_t> memory(bytes + kGuard, kUntouched);
            ASSERT_TRUE(converter.toBGRA(*source, size.width, size.height, memory.data(), size.width * 4));

            size_t touched = 0;
            for (size_t i = bytes; i < memory.size(); ++i) touched += memory[i] != kUntouched;
            EXPECT_EQ(touched, 0u) << "bytes written past the destination";
            size_t wrong = 0;
            for (size_t i = 0; i < bytes; i += 4) {
                const uint8_t* p = &memory[i];
                wrong += p[3] != 255 || p[0] < 110 || p[0] > 145 || p[0] != p[1] || p[1] != p[2];
            }
            EXPECT_EQ(wrong, 0u) << "pixels not grey and opaque";
        }
}

// Rows further apart than their width: the gaps between them are the caller's too.
TEST(PictureConverter, LeavesTheGapsBetweenRowsAlone) {
    av::PictureConverter converter;
    const int width = 541, height = 7, bytesPerRow = width * 4 + 12;
    Frame source = flat(AV_PIX_FMT_YUV420P, 1082, 14, 200, 128);  // scaled down on the way
    ASSERT_TRUE(source);
    std::vector<uint8_t> memory(size_t(bytesPerRow) * height + kGuard, kUntouched);
    ASSERT_TRUE(converter.toBGRA(*source, width, height, memory.data(), bytesPerRow));
    for (int row = 0; row < height; ++row) {
        const uint8_t* gap = &memory[size_t(row) * bytesPerRow + size_t(width) * 4];
        for (int i = 0; i < 12; ++i) EXPECT_EQ(gap[i], kUntouched) << "row " << row;
        EXPECT_EQ(memory[size_t(row) * bytesPerRow + 3], 255) << "row " << row;
    }
    for (size_t i = size_t(bytesPerRow) * height; i < memory.size(); ++i) ASSERT_EQ(memory[i], kUntouched) << i;
}

// The other way, for the JPEG encoder: tight BGRA rows in, FFmpeg's own frame out, any size. An
// odd width's last chroma sample is taken from the last pixel (and what swscale reads past it),
// so the right edge keeps its colour.
TEST(PictureConverter, TightPixelsGoIntoAnEncodersFrameEdgesIncluded) {
    av::PictureConverter converter;
    for (const Size& size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        std::vector<uint32_t> blue(size_t(size.width) * size_t(size.height), 0xFF0000FFu);
        Frame target = allocate(AV_PIX_FMT_YUVJ420P, size.width, size.height);
        ASSERT_TRUE(target);
        ASSERT_TRUE(converter.fromBGRA(reinterpret_cast<const uint8_t*>(blue.data()), size.width * 4, size.width,
                                       size.height, *target));
        const int lumaExpected = target->data[0][0], blueExpected = target->data[1][0];
        EXPECT_GT(blueExpected, 200);
        size_t wrong = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                wrong += std::abs(target->data[0][size_t(y) * target->linesize[0] + x] - lumaExpected) > 2;
        for (int y = 0; y < (size.height + 1) / 2; ++y)
            for (int x = 0; x < (size.width + 1) / 2; ++x)
                wrong += std::abs(target->data[1][size_t(y) * target->linesize[1] + x] - blueExpected) > 2;
        EXPECT_EQ(wrong, 0u);
    }
}

// swscale is never handed memory whose padding it cannot count on, nor a size it cannot make.
TEST(PictureConverter, RefusesFramesFFmpegDidNotAllocate) {
    av::PictureConverter converter;
    Frame source = flat(AV_PIX_FMT_YUV420P, 16, 16, 100, 128);
    ASSERT_TRUE(source);
    std::vector<uint8_t> mine(16 * 16 * 4);
    Frame borrowed(av_frame_alloc());
    borrowed->format = AV_PIX_FMT_BGRA;
    borrowed->width = 16;
    borrowed->height = 16;
    borrowed->data[0] = mine.data();
    borrowed->linesize[0] = 16 * 4;
    EXPECT_FALSE(converter.convert(*source, *borrowed));
    EXPECT_FALSE(converter.convert(*borrowed, *allocate(AV_PIX_FMT_YUV420P, 16, 16)));

    EXPECT_FALSE(converter.toBGRA(*source, 0, 16, mine.data(), 0));
    EXPECT_FALSE(converter.toBGRA(*source, 16, 16, mine.data(), 16 * 4 - 1));
    EXPECT_TRUE(converter.toBGRA(*source, 16, 16, mine.data(), 16 * 4));
}

}  // namespace
