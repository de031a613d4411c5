#include "av/PictureConverter.h"

#include "av/LibraryLogs.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace av {

namespace {

// Buffers FFmpeg allocated carry its padding; a frame pointing at anyone else's memory does not.
bool ownedByFFmpeg(const AVFrame& frame) {
    return frame.buf[0] && frame.data[0] && frame.width > 0 && frame.height > 0 && frame.format >= 0 &&
           av_image_check_size(unsigned(frame.width), unsigned(frame.height), 0, nullptr) == 0;
}

}  // namespace

PictureConverter::~PictureConverter() {
    sws_freeContext(context_);
    av_frame_free(&staging_);
}

bool PictureConverter::convert(const AVFrame& source, AVFrame& target) {
    if (!ownedByFFmpeg(source) || !ownedByFFmpeg(target) || av_frame_make_writable(&target) < 0) return false;
    // swscale warns on stderr for every picture it cannot vectorise (an odd width, say).
    routeLibraryLogs();
    // Each frame's own size and format: a movie may change its picture size midway, and a context
    // made for another size would read past the smaller frame.
    context_ = sws_getCachedContext(context_, source.width, source.height, AVPixelFormat(source.format), target.width,
                                    target.height, AVPixelFormat(target.format), SWS_BICUBIC, nullptr, nullptr,
                                    nullptr);
    if (!context_) return false;
    return sws_scale(context_, source.data, source.linesize, 0, source.height, target.data, target.linesize) ==
           target.height;
}

AVFrame* PictureConverter::staging(int width, int height) {
    if (staging_ && staging_->width == width && staging_->height == height && av_frame_is_writable(staging_))
        return staging_;
    av_frame_free(&staging_);
    if (width <= 0 || height <= 0 || av_image_check_size(unsigned(width), unsigned(height), 0, nullptr) != 0)
        return nullptr;
    staging_ = av_frame_alloc();
    if (!staging_) return nullptr;
    staging_->format = AV_PIX_FMT_BGRA;
    staging_->width = width;
    staging_->height = height;
    // Alignment 0: FFmpeg's choice for this CPU, as its documentation asks.
    if (av_frame_get_buffer(staging_, 0) < 0) av_frame_free(&staging_);
    return staging_;
}

bool PictureConverter::toBGRA(const AVFrame& source, int width, int height, uint8_t* pixels, int bytesPerRow) {
    if (!pixels || bytesPerRow < width * 4) return false;
    AVFrame* staged = staging(width, height);
    if (!staged || !convert(source, *staged)) return false;
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + size_t(y) * size_t(bytesPerRow), staged->data[0] + size_t(y) * size_t(staged->linesize[0]),
                    size_t(width) * 4);
    return true;
}

bool PictureConverter::fromBGRA(const uint8_t* pixels, int bytesPerRow, int width, int height, AVFrame& target) {
    if (!pixels || bytesPerRow < width * 4) return false;
    AVFrame* staged = staging(width, height);
    if (!staged) return false;
    // swscale takes chroma from pairs of pixels: for an odd width the last pair reaches one
    // pixel past the row, into the padding, which repeats the row's last pixel so the edge keeps
    // its colour.
    const bool oddEdge = width % 2 == 1 && staged->linesize[0] >= (width + 1) * 4;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = staged->data[0] + size_t(y) * size_t(staged->linesize[0]);
        std::memcpy(row, pixels + size_t(y) * size_t(bytesPerRow), size_t(width) * 4);
        if (oddEdge) std::memcpy(row + size_t(width) * 4, row + size_t(width - 1) * 4, 4);
    }
    return convert(*staged, target);
}

}  // namespace av
