/*
 * Opens the movie's best video stream and its decoder, and works out from the display matrix the
 * quarter turns that make the picture upright and the size it is scaled to. nextFrame() alternates
 * between taking frames from the decoder and feeding it packets, drains it at the end of the file,
 * and drops the frames a seek lands before. convert() scales each frame and turns it. seek()
 * clears the drain and sets the skip target that nextFrame() reads.
 */
#include "av/VideoFrameReader.h"

#include "av/MediaInput.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace av {

std::unique_ptr<VideoFrameReader> VideoFrameReader::open(const std::string& pathOrAddress, Error* error,
                                                        const std::atomic<bool>* cancelled) {
    std::unique_ptr<VideoFrameReader> reader(new VideoFrameReader());
    reader->input_ = openMediaInput(pathOrAddress, error, 15, cancelled);
    if (!reader->input_) return nullptr;
    AVFormatContext* input = reader->input_.get();
    const AVCodec* codec = nullptr;
    reader->stream_ = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    // A negative stream_ is av_find_best_stream's error code, passed on in the Error.
    if (reader->stream_ < 0 || !codec) {
        if (error) *error = Error{"av.reader", reader->stream_, "the movie has no video"};
        return nullptr;
    }
    AVStream* stream = input->streams[reader->stream_];
    reader->decoder_.reset(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(reader->decoder_.get(), stream->codecpar);
    reader->decoder_->thread_count = 2;
    if (int rc = avcodec_open2(reader->decoder_.get(), codec, nullptr); rc < 0) {
        if (error) *error = detail::ffmpegError("cannot decode the movie", rc);
        return nullptr;
    }
    reader->frame_.reset(av_frame_alloc());
    reader->packet_.reset(av_packet_alloc());

    size_t size = 0;
    if (auto* m = reinterpret_cast<const int32_t*>(av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
        m && size >= 9 * sizeof(int32_t)) {
        const double degrees = detail::readDisplayMatrix(m).angle() * 180 / M_PI;
        // The angle is rounded to whole quarter turns and brought into 0..3: -90 degrees gives -1,
        // then (-1 % 4 + 4) % 4 = 3.
        reader->quarterTurns_ = ((int(std::lround(degrees / 90)) % 4) + 4) % 4;
    }
    const int w = stream->codecpar->width, h = stream->codecpar->height;
    if (w <= 0 || h <= 0) {
        if (error) *error = Error{"av.reader", 0, "the movie's picture has no size"};
        return nullptr;
    }
    const double shrink = std::min(1.0, double(kMaxSide) / std::max(w, h));
    // Example: 1920×1080 gives shrink 2/3 and 1280×720; each side is rounded, cleared to an even
    // number and kept at least 2, so a rounded 721 becomes 720.
    reader->scaledWidth_ = std::max(2, int(std::lround(w * shrink)) & ~1);
    reader->scaledHeight_ = std::max(2, int(std::lround(h * shrink)) & ~1);
    const bool sideways = reader->quarterTurns_ % 2 == 1;
    reader->outWidth_ = sideways ? reader->scaledHeight_ : reader->scaledWidth_;
    reader->outHeight_ = sideways ? reader->scaledWidth_ : reader->scaledHeight_;
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0) reader->duration_ = input->duration / double(AV_TIME_BASE);
    return reader;
}

VideoFrameReader::~VideoFrameReader() { sws_freeContext(scaler_); }

bool VideoFrameReader::seek(double seconds) {
    AVStream* stream = input_->streams[stream_];
    const int64_t target = av_rescale_q(int64_t(std::max(0.0, seconds) * AV_TIME_BASE), AV_TIME_BASE_Q, stream->time_base);
    // The backward flag lands on a frame at or before the target, so skipUntil_ makes nextFrame()
    // discard what leads up to it.
    if (av_seek_frame(input_.get(), stream_, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
    // The flush drops frames decoded before the seek, and clearing draining_ lets reading resume
    // after an earlier end of file.
    avcodec_flush_buffers(decoder_.get());
    draining_ = false;
    skipUntil_ = seconds;
    return true;
}

std::optional<VideoFrame> VideoFrameReader::nextFrame() {
    AVStream* stream = input_->streams[stream_];
    for (;;) {
        const int received = avcodec_receive_frame(decoder_.get(), frame_.get());
        if (received == 0) {
            const int64_t pts = frame_->best_effort_timestamp;
            // A frame without a timestamp is placed at 0; the millisecond tolerance below keeps a
            // frame that falls short of the seek target only by rounding.
            const double time = pts == AV_NOPTS_VALUE ? 0 : pts * av_q2d(stream->time_base);
            // After a seek, frames before the target only lead up to it.
            if (skipUntil_ >= 0 && time + 1e-3 < skipUntil_) {
                av_frame_unref(frame_.get());
                continue;
            }
            // The first frame kept ends the skipping, so later frames are never compared with the
            // old target.
            skipUntil_ = -1;
            auto converted = convert(*frame_);
            av_frame_unref(frame_.get());
            if (converted) converted->time = time;
            return converted;
        }
        if (received == AVERROR_EOF) return std::nullopt;
        if (received != AVERROR(EAGAIN)) {
            error_ = detail::ffmpegError("cannot decode a frame", received);
            return std::nullopt;
        }
        // After the null packet no more can be fed, so the loop stops here rather than reading on.
        if (draining_) return std::nullopt;
        const int read = av_read_frame(input_.get(), packet_.get());
        if (read == AVERROR_EOF) {
            draining_ = true;
            // A null packet asks the decoder for the frames it still holds; the loop then receives
            // them until AVERROR_EOF.
            avcodec_send_packet(decoder_.get(), nullptr);
            continue;
        }
        if (read < 0) {
            error_ = detail::ffmpegError("cannot read the movie", read);
            return std::nullopt;
        }
        if (packet_->stream_index == stream_) avcodec_send_packet(decoder_.get(), packet_.get());
        av_packet_unref(packet_.get());
    }
}

std::optional<VideoFrame> VideoFrameReader::convert(const AVFrame& frame) {
    // The cached context is rebuilt only when the frame's size or pixel format changes.
    scaler_ = sws_getCachedContext(scaler_, frame.width, frame.height, AVPixelFormat(frame.format), scaledWidth_,
                                   scaledHeight_, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler_) {
        error_ = Error{"av.reader", 0, "cannot convert the movie's pictures"};
        return std::nullopt;
    }
    std::vector<uint32_t> scaled(size_t(scaledWidth_) * size_t(scaledHeight_));
    // BGRA bytes, which a little-endian uint32 reads as 0xAARRGGBB.
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(scaled.data())};
    int strides[1] = {scaledWidth_ * 4};
    sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, planes, strides);
    for (auto& pixel : scaled) pixel |= 0xFF000000u;

    VideoFrame out;
    out.width = outWidth_;
    out.height = outHeight_;
    if (quarterTurns_ == 0) {
        out.pixels = std::move(scaled);
        return out;
    }
    out.pixels.resize(scaled.size());
    const int w = scaledWidth_, h = scaledHeight_;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Example with w=4, h=2 and one quarter turn: the output is 2 wide, and pixel (0,0)
            // lands at (1,0), the top-right corner.
            int ox = x, oy = y;
            switch (quarterTurns_) {
                case 1: ox = h - 1 - y; oy = x; break;          // a quarter turn clockwise
                case 2: ox = w - 1 - x; oy = h - 1 - y; break;  // a half turn
                case 3: ox = y; oy = w - 1 - x; break;          // a quarter turn counter-clockwise
            }
            out.pixels[size_t(oy) * size_t(outWidth_) + size_t(ox)] = scaled[size_t(y) * size_t(w) + size_t(x)];
        }
    }
    return out;
}

}  // namespace av
