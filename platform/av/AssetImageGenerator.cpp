#include "av/AssetImageGenerator.h"

#include "av/FFmpegSupport.h"
#include "av/PictureConverter.h"
#include "base/DispatchQueue.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace av {

using namespace detail;

namespace {

constexpr const char* kDomain = "av.imagegenerator";

}  // namespace

// The open file and decoder, and where decoding stands, so the next picture can go on from here.
struct AssetImageGenerator::Decoder {
    InputFormatPtr input;
    CodecContextPtr codec;
    AVStream* stream = nullptr;
    PictureConverter converter;
    PacketPtr packet{av_packet_alloc()};
    FramePtr current;         // the latest frame decoded at or before the last request
    FramePtr lookahead;       // the frame decoded after it, not yet shown
    bool positioned = false;  // decoding may go on from `current` without a seek
    bool ended = false;       // the decoder was drained: only a seek brings more

    static int64_t ptsOf(const AVFrame* f) {
        return f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    }

    std::optional<Error> open(const Asset& asset) {
        auto videos = asset.tracksWithMediaType(MediaType::Video);
        if (videos.empty()) return Error{kDomain, ENOENT, "no video track in " + asset.path()};
        Error e;
        quietLibraryLogs();
        input = openInput(asset.path(), &e);
        if (!input) return e;
        int index = videos.front().trackID;
        if (index < 0 || unsigned(index) >= input->nb_streams) return Error{kDomain, ENOENT, "no video track"};
        stream = input->streams[index];
        for (unsigned i = 0; i < input->nb_streams; ++i)
            if (int(i) != index) input->streams[i]->discard = AVDISCARD_ALL;
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!decoder) return Error{kDomain, ENOSYS, "no decoder for the video track"};
        codec.reset(avcodec_alloc_context3(decoder));
        avcodec_parameters_to_context(codec.get(), stream->codecpar);
        codec->pkt_timebase = stream->time_base;
        // Frame threads hold frames back; a still picture wants each as soon as it is decoded.
        codec->thread_type = FF_THREAD_SLICE;
        if (int rc = avcodec_open2(codec.get(), decoder, nullptr); rc < 0) return ffmpegError("cannot decode", rc);
        return std::nullopt;
    }

    void seek(int64_t target) {
        av_seek_frame(input.get(), stream->index, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec.get());
        current.reset();
        lookahead.reset();
        positioned = true;
        ended = false;
    }

    // The next decoded frame, or nullptr at the end of the stream.
    FramePtr decodeNext(std::optional<Error>& error) {
        FramePtr frame(av_frame_alloc());
        while (true) {
            int rc = avcodec_receive_frame(codec.get(), frame.get());
            if (rc == 0) return frame;
            if (rc == AVERROR_EOF) {
                ended = true;
                return nullptr;
            }
            if (rc != AVERROR(EAGAIN)) {
                error = ffmpegError("cannot decode the video track", rc);
                return nullptr;
            }
            rc = av_read_frame(input.get(), packet.get());
            if (rc == AVERROR_EOF) {
                avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            if (rc < 0) {
                error = ffmpegError("cannot read the movie", rc);
                return nullptr;
            }
            if (packet->stream_index == stream->index) {
                rc = avcodec_send_packet(codec.get(), packet.get());
                // A damaged packet costs its frame, not the picture.
                if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
                    av_packet_unref(packet.get());
                    error = ffmpegError("cannot decode the video track", rc);
                    return nullptr;
                }
            }
            av_packet_unref(packet.get());
        }
    }

    // The frame on screen at `target` (stream ticks); with a tolerance before the target, the
    // first decoded frame that falls within it. Before the first frame, the first frame; past the
    // last, the last.
    const AVFrame* frameAt(int64_t target, int64_t before, std::optional<Error>& error) {
        // Going on from where the last request stopped beats a seek when no sync sample lies
        // between here and the target: the seek would land before `current` and decode it again.
        bool goOn = positioned && current && ptsOf(current.get()) <= target;
        if (goOn && !ended) {
            const AVIndexEntry* key = avformat_index_get_entry_from_timestamp(stream, target, AVSEEK_FLAG_BACKWARD);
            if (key && key->timestamp > ptsOf(current.get())) goOn = false;
        }
        if (!goOn) seek(target);

        while (true) {
            if (!lookahead && !ended) {
                lookahead = decodeNext(error);
                if (error) return nullptr;
            }
            if (current) {
                int64_t shown = ptsOf(current.get());
                if (shown > target) return current.get();  // the target lies before the first frame
                if (!lookahead || ptsOf(lookahead.get()) > target) return current.get();
                if (shown >= target - before && before > 0) return current.get();
            }
            if (!lookahead) return nullptr;  // no frame at all
            current = std::move(lookahead);
        }
    }
};

std::shared_ptr<AssetImageGenerator> AssetImageGenerator::assetImageGeneratorWithAsset(std::shared_ptr<Asset> asset) {
    if (!asset) return nullptr;
    return std::shared_ptr<AssetImageGenerator>(new AssetImageGenerator(std::move(asset)));
}

AssetImageGenerator::AssetImageGenerator(std::shared_ptr<Asset> asset)
    : asset_(std::move(asset)), queue_(base::DispatchQueue::serial("av.image-generator")) {}

AssetImageGenerator::~AssetImageGenerator() = default;

std::shared_ptr<PixelBuffer> AssetImageGenerator::copyImageAtTime(Time requestedTime, Time* actualTime, Error* error) {
    auto fail = [&](const Error& e) -> std::shared_ptr<PixelBuffer> {
        if (error) *error = e;
        return nullptr;
    };
    if (requestedTime.value < 0 || requestedTime.timescale <= 0)
        return fail(Error{kDomain, EINVAL, "no picture before the start"});
    std::lock_guard lock(mutex_);
    if (!decoder_) {
        auto d = std::make_unique<Decoder>();
        if (auto e = d->open(*asset_)) return fail(*e);
        decoder_ = std::move(d);
    }
    Decoder& d = *decoder_;
    AVRational tb = d.stream->time_base;
    AVRational scale{1, requestedTime.timescale};
    auto ticks = [&](const Time& t) {
        return t.timescale > 0
                   ? av_rescale_q_rnd(std::max<int64_t>(0, t.value), AVRational{1, t.timescale}, tb, AV_ROUND_DOWN)
                   : 0;
    };
    // The frame on screen at a moment between two ticks is the one of the tick before it.
    int64_t target = av_rescale_q_rnd(requestedTime.value, scale, tb, AV_ROUND_DOWN);
    std::optional<Error> decodeError;
    const AVFrame* frame = d.frameAt(target, ticks(requestedTimeToleranceBefore), decodeError);
    if (decodeError) {
        d.positioned = false;
        return fail(*decodeError);
    }
    if (!frame) return fail(Error{kDomain, ENOENT, "no frame in " + asset_->path()});

    // Size: the turned picture fits the maximum; the unturned one is scaled to match.
    const auto track = asset_->tracksWithMediaType(MediaType::Video).front();
    int turns = appliesPreferredTrackTransform ? track.preferredTransform.quarterTurns() : 0;
    int w = frame->width, h = frame->height;
    if (turns % 2) std::swap(w, h);
    double fit = 1;
    if (maximumSize.width > 0 && w > maximumSize.width) fit = std::min(fit, double(maximumSize.width) / w);
    if (maximumSize.height > 0 && h > maximumSize.height) fit = std::min(fit, double(maximumSize.height) / h);
    w = std::max(1, int(std::lround(w * fit)));
    h = std::max(1, int(std::lround(h * fit)));
    if (turns % 2) std::swap(w, h);

    auto picture = std::make_shared<PixelBuffer>(w, h);
    if (!d.converter.toBGRA(*frame, w, h, picture->baseAddress(), picture->bytesPerRow()))
        return fail(Error{kDomain, EINVAL, "cannot convert the picture"});
    if (turns) picture = turnedClockwise(*picture, turns);

    if (actualTime) {
        int64_t pts = Decoder::ptsOf(frame);
        *actualTime =
            tb.num == 1 && tb.den > 0 ? Time{pts, tb.den} : Time{av_rescale_q(pts, tb, AVRational{1, 600}), 600};
    }
    return picture;
}

void AssetImageGenerator::generateImagesAsynchronouslyForTimes(std::vector<Time> requestedTimes,
                                                               CompletionHandler handler) {
    uint64_t generation = generation_.load();
    queue_->async(
        [self = shared_from_this(), times = std::move(requestedTimes), handler = std::move(handler), generation] {
            for (const auto& t : times) {
                if (self->generation_.load() != generation) {
                    handler(t, nullptr, Time::zero(), Result::Cancelled, std::nullopt);
                    continue;
                }
                Time actual;
                Error error;
                auto image = self->copyImageAtTime(t, &actual, &error);
                if (image)
                    handler(t, std::move(image), actual, Result::Succeeded, std::nullopt);
                else
                    handler(t, nullptr, Time::zero(), Result::Failed, error);
            }
        });
}

void AssetImageGenerator::cancelAllImageGeneration() {
    ++generation_;
}

}  // namespace av
