#pragma once
// Internal helpers for the FFmpeg-backed classes: error values and owning pointers.

#include "av/MediaTypes.h"

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace av::detail {

// The libraries report every encode's statistics on stderr; the app reports its own failures.
inline void quietLibraryLogs() {
    static const bool once = (av_log_set_level(AV_LOG_ERROR), true);
    (void)once;
}

inline std::string ffmpegMessage(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

inline Error ffmpegError(const std::string& what, int code) {
    return Error{"av.ffmpeg", code, what + ": " + ffmpegMessage(code)};
}

struct InputFormatDeleter {
    void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};
using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatDeleter>;

struct OutputFormatDeleter {
    void operator()(AVFormatContext* ctx) const {
        if (!ctx) return;
        if (ctx->pb && !(ctx->oformat->flags & AVFMT_NOFILE)) avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};
using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatDeleter>;

struct CodecContextDeleter {
    void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// A stream whose server stops answering fails after a while instead of holding its reader.
inline void addNetworkOptions(const std::string& path, AVDictionary** options) {
    if (path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0)
        av_dict_set(options, "rw_timeout", "15000000", 0);  // microseconds
}

// Opens `path` (a file or an http(s) address) for reading and reads its stream information.
inline InputFormatPtr openInput(const std::string& path, Error* error) {
    AVFormatContext* raw = nullptr;
    AVDictionary* options = nullptr;
    addNetworkOptions(path, &options);
    int rc = avformat_open_input(&raw, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        if (error) *error = ffmpegError("cannot open " + path, rc);
        return nullptr;
    }
    InputFormatPtr ctx(raw);
    rc = avformat_find_stream_info(ctx.get(), nullptr);
    if (rc < 0) {
        if (error) *error = ffmpegError("cannot read streams of " + path, rc);
        return nullptr;
    }
    return ctx;
}

// The track transform as the 3×3 display matrix of a track header (16.16 and 2.30 fixed point).
void writeDisplayMatrix(const AffineTransform& t, int32_t matrix[9]);
AffineTransform readDisplayMatrix(const int32_t matrix[9]);

}  // namespace av::detail
