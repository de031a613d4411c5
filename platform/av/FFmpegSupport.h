#pragma once
// Internal helpers for the FFmpeg-backed classes: error values and owning pointers.

#include "av/LibraryLogs.h"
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
inline void quietLibraryLogs() { routeLibraryLogs(); }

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

// The options a stream over http(s) is opened with (none for anything else): TLS peers are
// verified, only http and https are spoken (a playlist or a redirect cannot lead anywhere else),
// and a server that stops answering fails the read after a while instead of holding its reader.
void addNetworkOptions(const std::string& path, AVDictionary** options);

// Opens a movie for reading, by a local path or by a file, http or https address, and reads its
// stream information. Over http(s) the movie streams: FFmpeg's own client reads it as it is
// needed and a seek asks the server for a byte range. TLS peers are verified; only file, http and
// https are spoken (a playlist or a redirect cannot lead anywhere else); a stream that stalls
// fails. Any other scheme is refused.
InputFormatPtr openInput(const std::string& pathOrAddress, Error* error);

// The track transform as the 3×3 display matrix of a track header (16.16 and 2.30 fixed point).
void writeDisplayMatrix(const AffineTransform& t, int32_t matrix[9]);
AffineTransform readDisplayMatrix(const int32_t matrix[9]);

}  // namespace av::detail
