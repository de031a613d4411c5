/*
 * Re-encodes one video track to H.264 at a preset's size and bit rate, keeping each picture's
 * time. open() sets up the decoder, the encoder and one reused YUV 4:2:0 picture. send() and
 * finish() feed the decoder, receiveFrames() places each frame on the encoder's clock, and
 * encode() converts it and hands the encoder's packets to the sink.
 */
#include "av/VideoTranscoder.h"

#include "av/AssetExportSession.h"

#include <cerrno>

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace av::detail {

std::optional<TranscodeSettings> transcodeSettingsForPreset(const std::string& preset) {
    // The first value caps the longer side (0 for the highest preset: no scaling), the second is
    // the average bit rate in bits per second.
    if (preset == AssetExportSession::kPresetLowQuality) return TranscodeSettings{240, 300'000};
    if (preset == AssetExportSession::kPresetMediumQuality) return TranscodeSettings{480, 1'000'000};
    if (preset == AssetExportSession::kPresetHighestQuality) return TranscodeSettings{0, 4'000'000};
    return std::nullopt;
}

VideoTranscoder::~VideoTranscoder() = default;

std::optional<Error> VideoTranscoder::open(const AVCodecParameters* source, AVStream* out,
                                           const TranscodeSettings& settings, bool globalHeader) {
    out_ = out;
    const AVCodec* decoder = avcodec_find_decoder(source->codec_id);
    if (!decoder) return Error{"av.export", ENOSYS, "no decoder for the video track"};
    decoder_.reset(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(decoder_.get(), source);
    if (int rc = avcodec_open2(decoder_.get(), decoder, nullptr); rc < 0) return ffmpegError("cannot decode", rc);

    int w = source->width, h = source->height;
    if (w <= 0 || h <= 0) return Error{"av.export", EINVAL, "the video track has no size"};
    int longSide = std::max(w, h);
    if (settings.maxLongSide > 0 && longSide > settings.maxLongSide) {
        // Both sides shrink by the same ratio, truncating: 1920×1080 capped at 240 becomes
        // 240×135, then 240×134 after the even rounding below.
        w = int(int64_t(w) * settings.maxLongSide / longSide);
        h = int(int64_t(h) * settings.maxLongSide / longSide);
    }
    w = std::max(2, w & ~1);
    h = std::max(2, h & ~1);

    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder) return Error{"av.export", ENOSYS, "no H.264 encoder"};
    encoder_.reset(avcodec_alloc_context3(encoder));
    AVCodecContext* c = encoder_.get();
    c->width = w;
    c->height = h;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = out->time_base;  // the source's: frames keep their times
    c->bit_rate = settings.averageBitRate;
    c->max_b_frames = 0;
    c->profile = FF_PROFILE_H264_MAIN;
    c->level = 41;
    c->sample_aspect_ratio = AVRational{1, 1};
    // With the flag, the stream headers go into the parameters copied to out below rather than
    // into the packets.
    if (globalHeader) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(c->priv_data, "preset", "fast", 0);
    if (int rc = avcodec_open2(c, encoder, nullptr); rc < 0) return ffmpegError("cannot open the H.264 encoder", rc);
    avcodec_parameters_from_context(out->codecpar, c);
    // A zero tag leaves the container to choose its own tag for H.264.
    out->codecpar->codec_tag = 0;

    if (source->format < 0 || !sws_isSupportedInput(AVPixelFormat(source->format)))
        return Error{"av.export", EINVAL, "cannot convert the video track's pictures"};
    decoded_.reset(av_frame_alloc());
    scaled_.reset(av_frame_alloc());
    scaled_->format = AV_PIX_FMT_YUV420P;
    scaled_->width = w;
    scaled_->height = h;
    // scaled_ is allocated once here and overwritten by each converted picture.
    if (av_frame_get_buffer(scaled_.get(), 0) < 0) return Error{"av.export", ENOMEM, "no memory for a picture"};
    packet_.reset(av_packet_alloc());
    return std::nullopt;
}

std::optional<Error> VideoTranscoder::send(const AVPacket* packet, const Sink& sink) {
    // The muxer settles the stream's time base when it writes the header, after open().
    decoder_->pkt_timebase = out_->time_base;
    int rc = avcodec_send_packet(decoder_.get(), packet);
    if (rc < 0 && rc != AVERROR(EAGAIN)) return ffmpegError("cannot decode the video track", rc);
    return receiveFrames(sink);
}

std::optional<Error> VideoTranscoder::finish(const Sink& sink) {
    // A null packet drains the decoder, so receiveFrames() gets the frames it still held.
    avcodec_send_packet(decoder_.get(), nullptr);
    if (auto e = receiveFrames(sink)) return e;
    // A range shorter than one frame still shows the frame on screen at its start.
    if (held_ && lastPts_ < 0) {
        held_->pts = 0;
        if (auto e = encode(held_.get(), sink)) return e;
    }
    return encode(nullptr, sink);
}

std::optional<Error> VideoTranscoder::receiveFrames(const Sink& sink) {
    while (true) {
        int rc = avcodec_receive_frame(decoder_.get(), decoded_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return std::nullopt;
        if (rc < 0) return ffmpegError("cannot decode the video track", rc);
        int64_t pts = decoded_->best_effort_timestamp;
        // A frame without a timestamp follows the last one encoded by one tick; others are
        // rescaled from the stream's time base, which the decoder uses, to the encoder's.
        pts = pts == AV_NOPTS_VALUE ? lastPts_ + 1 : av_rescale_q(pts, out_->time_base, encoder_->time_base);
        if (pts < 0) {
            // Frames before 0 lie before the range: only the latest is kept, as a copy, to be the
            // picture at 0.
            held_.reset(av_frame_clone(decoded_.get()));
            av_frame_unref(decoded_.get());
            continue;
        }
        // Example: frames at -2, -1 and 3 encode the one at -1 at time 0, then the one at 3; a
        // frame exactly at 0 replaces the held one instead.
        if (held_ && lastPts_ < 0 && pts > 0) {
            held_->pts = 0;
            if (auto e = encode(held_.get(), sink)) return e;
        }
        held_.reset();
        decoded_->pts = pts;
        auto e = encode(decoded_.get(), sink);
        av_frame_unref(decoded_.get());
        if (e) return e;
    }
}

std::optional<Error> VideoTranscoder::encode(AVFrame* frame, const Sink& sink) {
    if (frame) {
        // Frames out of order are dropped too; lastPts_ advances only for a picture actually sent.
        if (frame->pts <= lastPts_) return std::nullopt;  // never two pictures at one time
        if (!converter_.convert(*frame, *scaled_))
            return Error{"av.export", EINVAL, "cannot convert the video track's pictures"};
        scaled_->pts = frame->pts;
        lastPts_ = frame->pts;
    }
    // A null frame flushes the encoder; the loop then hands over every packet it still had.
    int rc = avcodec_send_frame(encoder_.get(), frame ? scaled_.get() : nullptr);
    if (rc < 0) return ffmpegError("cannot encode the video track", rc);
    while (true) {
        rc = avcodec_receive_packet(encoder_.get(), packet_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return std::nullopt;
        if (rc < 0) return ffmpegError("cannot encode the video track", rc);
        // Packets are rescaled back from the encoder's time base to the stream's before the sink
        // gets them.
        av_packet_rescale_ts(packet_.get(), encoder_->time_base, out_->time_base);
        packet_->stream_index = out_->index;
        auto e = sink(packet_.get());
        av_packet_unref(packet_.get());
        if (e) return e;
    }
}

}  // namespace av::detail
