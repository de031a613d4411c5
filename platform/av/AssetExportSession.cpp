#include "av/AssetExportSession.h"

#include "av/CafAudioFile.h"
#include "av/FFmpegSupport.h"
#include "av/VideoTranscoder.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <thread>
#include <vector>

namespace av {

using namespace detail;

namespace {

constexpr const char* kExportDomain = "av.export";

// Reads one composition track's packets in timeline order, one segment after another, with
// their times moved to where the segment sits on the timeline.
class TrackReader {
public:
    TrackReader(const MutableCompositionTrack& track, AVStream* out) : track_(track), out_(out) {}

    // Next packet (times in the output stream's time base); false at the end or on error.
    bool next(AVPacket* pkt, std::optional<Error>& error) {
        while (true) {
            if (!input_) {
                if (segment_ >= track_.segments().size()) return false;
                if (!openSegment(error)) return false;
            }
            int rc = av_read_frame(input_.get(), pkt);
            if (rc == AVERROR_EOF) {
                input_.reset();
                ++segment_;
                continue;
            }
            if (rc < 0) {
                error = ffmpegError("cannot read " + seg().sourcePath, rc);
                return false;
            }
            if (pkt->stream_index != seg().sourceTrackID) {
                av_packet_unref(pkt);
                continue;
            }
            AVStream* in = input_->streams[pkt->stream_index];
            int64_t pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            if (pts < start_) {
                if (pkt->flags & AV_PKT_FLAG_KEY) syncBeforeStart_ = true;
                if (!neededBeforeStart(in, pkt, pts)) {
                    av_packet_unref(pkt);
                    continue;
                }
            }
            if (pts >= end_) {
                av_packet_unref(pkt);
                input_.reset();
                ++segment_;
                continue;
            }
            // Shift from source time to timeline time, then into the output time base.
            int64_t shift = av_rescale_q(seg().target.value, AVRational{1, seg().target.timescale}, in->time_base) - start_;
            if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += shift;
            if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += shift;
            av_packet_rescale_ts(pkt, in->time_base, out_->time_base);
            pkt->stream_index = out_->index;
            pkt->pos = -1;
            return true;
        }
    }

private:
    const MutableCompositionTrack::Segment& seg() const { return track_.segments()[segment_]; }

    // A packet before the cut that the range still needs is kept, at a time before the
    // timeline's zero: the muxer then writes an edit list that starts playback at the cut itself.
    // For sound, a packet that still plays after the cut, so the sound neither starts late nor
    // runs up to a packet late. For video, the sync sample before the cut and the frames after it:
    // the frame on screen at the cut cannot be decoded without them, and players skip them through
    // the edit list. Only the first segment may reach before zero, and video only from the
    // timeline's very start (frames before a later start would show).
    bool neededBeforeStart(const AVStream* in, const AVPacket* pkt, int64_t pts) const {
        if (segment_ != 0) return false;
        if (in->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return pkt->duration > 0 && pts + pkt->duration > start_;
        return seg().target.value == 0 && syncBeforeStart_;
    }

    bool openSegment(std::optional<Error>& error) {
        Error e;
        input_ = openInput(seg().sourcePath, &e);
        if (!input_) {
            error = e;
            return false;
        }
        if (seg().sourceTrackID < 0 || unsigned(seg().sourceTrackID) >= input_->nb_streams) {
            error = Error{kExportDomain, EINVAL, "no such track in " + seg().sourcePath};
            return false;
        }
        AVStream* in = input_->streams[seg().sourceTrackID];
        AVRational scale{1, seg().source.start.timescale};
        // Packet times of a sound file count the encoder's priming; the sound starts after it.
        int64_t lead = primingIn(in);
        start_ = av_rescale_q(seg().source.start.value, scale, in->time_base) + lead;
        end_ = av_rescale_q(seg().source.end().value, scale, in->time_base) + lead;
        for (unsigned i = 0; i < input_->nb_streams; ++i)
            if (int(i) != seg().sourceTrackID) input_->streams[i]->discard = AVDISCARD_ALL;
        syncBeforeStart_ = false;
        // From the sync sample at or before the start, instead of reading the whole file up to it.
        if (start_ > 0 && av_seek_frame(input_.get(), seg().sourceTrackID, start_, AVSEEK_FLAG_BACKWARD) < 0)
            av_seek_frame(input_.get(), -1, 0, AVSEEK_FLAG_BACKWARD);
        return true;
    }

    // The priming frames a sound file's packet table records, in the stream's time base; the
    // demuxer leaves them in. A movie's edit list is applied by its demuxer already.
    int64_t primingIn(const AVStream* in) const {
        if (std::string(input_->iformat->name) != "caf" || in->codecpar->sample_rate <= 0) return 0;
        auto table = cafPacketTable(seg().sourcePath);
        if (!table) return 0;
        return av_rescale_q(int64_t(table->primingFrames), AVRational{1, in->codecpar->sample_rate}, in->time_base);
    }

    const MutableCompositionTrack& track_;
    AVStream* out_;
    size_t segment_ = 0;
    InputFormatPtr input_;
    int64_t start_ = 0;
    int64_t end_ = 0;
    bool syncBeforeStart_ = false;  // a sync sample before the cut has been read
};

// The composition's tracks cut to `range` of its timeline, which then starts at zero.
std::shared_ptr<MutableComposition> clipped(const MutableComposition& composition, const TimeRange& range) {
    auto out = MutableComposition::composition();
    double from = range.start.seconds(), to = range.end().seconds();
    for (const auto& track : composition.tracks()) {
        auto copy = out->addMutableTrack(track->mediaType());
        copy->preferredTransform = track->preferredTransform;
        for (const auto& seg : track->segments()) {
            double at = seg.target.seconds(), length = seg.source.duration.seconds();
            double keepFrom = std::max(at, from), keepTo = std::min(at + length, to);
            if (keepTo <= keepFrom) continue;
            int32_t scale = seg.source.start.timescale;
            AssetTrack source;
            source.mediaType = track->mediaType();
            source.trackID = seg.sourceTrackID;
            source.assetPath = seg.sourcePath;
            source.timeRange = seg.source;
            TimeRange part{Time::seconds(seg.source.start.seconds() + keepFrom - at, scale),
                           Time::seconds(keepTo - keepFrom, scale)};
            if (!part.duration.isPositive()) continue;
            copy->insertTimeRange(part, source, Time::seconds(keepFrom - from, seg.target.timescale));
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<AssetExportSession> AssetExportSession::create(std::shared_ptr<MutableComposition> composition,
                                                               const std::string& preset) {
    if (!composition || preset != kPresetPassthrough) return nullptr;
    return std::shared_ptr<AssetExportSession>(new AssetExportSession(std::move(composition)));
}

std::shared_ptr<AssetExportSession> AssetExportSession::create(const std::shared_ptr<Asset>& asset,
                                                               const std::string& preset) {
    if (!asset) return nullptr;
    auto presets = exportPresetsCompatibleWithAsset(asset);
    if (std::find(presets.begin(), presets.end(), preset) == presets.end()) return nullptr;
    auto composition = MutableComposition::composition();
    for (const auto& track : asset->tracks()) {
        auto copy = composition->addMutableTrack(track.mediaType);
        copy->preferredTransform = track.preferredTransform;
        if (track.timeRange.duration.isPositive()) copy->insertTimeRange(track.timeRange, track, Time::zero());
    }
    std::shared_ptr<AssetExportSession> session(new AssetExportSession(std::move(composition)));
    session->preset_ = preset;
    return session;
}

std::vector<std::string> AssetExportSession::exportPresetsCompatibleWithAsset(const std::shared_ptr<Asset>& asset) {
    if (!asset || asset->tracks().empty()) return {};
    std::vector<std::string> presets;
    if (!asset->tracksWithMediaType(MediaType::Video).empty())
        presets = {kPresetLowQuality, kPresetMediumQuality, kPresetHighestQuality};
    presets.push_back(kPresetPassthrough);
    return presets;
}

std::optional<Error> AssetExportSession::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void AssetExportSession::exportAsynchronously(std::function<void()> completion) {
    status_ = Status::Exporting;
    std::thread([self = shared_from_this(), completion = std::move(completion)] {
        auto err = self->run();
        {
            std::lock_guard lock(self->mutex_);
            self->error_ = err;
        }
        if (self->cancelled_)
            self->status_ = Status::Cancelled;
        else
            self->status_ = err ? Status::Failed : Status::Completed;
        if (completion) completion();
    }).detach();
}

std::optional<Error> AssetExportSession::run() {
    if (outputFileType != kFileTypeQuickTimeMovie)
        return Error{kExportDomain, EINVAL, "unsupported file type " + outputFileType};
    std::error_code ec;
    // Anything at the path counts, a link that leads nowhere included: the export writes no
    // file through it.
    if (std::filesystem::symlink_status(outputPath, ec).type() != std::filesystem::file_type::not_found)
        return Error{kExportDomain, EEXIST, "file exists: " + outputPath};

    auto composition = timeRange ? clipped(*composition_, *timeRange) : composition_;
    std::vector<const MutableCompositionTrack*> tracks;
    for (const auto& t : composition->tracks())
        if (!t->isEmpty()) tracks.push_back(t.get());
    if (tracks.empty()) return Error{kExportDomain, EINVAL, "nothing to export"};
    auto transcode = detail::transcodeSettingsForPreset(preset_);

    AVFormatContext* raw = nullptr;
    detail::quietLibraryLogs();
    int rc = avformat_alloc_output_context2(&raw, nullptr, "mov", outputPath.c_str());
    if (rc < 0 || !raw) return ffmpegError("cannot create the QuickTime muxer", rc);
    OutputFormatPtr out(raw);
    bool globalHeader = out->oformat->flags & AVFMT_GLOBALHEADER;

    std::vector<std::unique_ptr<TrackReader>> readers;
    std::vector<std::unique_ptr<detail::VideoTranscoder>> transcoders;
    for (const auto* track : tracks) {
        const auto& first = track->segments().front();
        Error e;
        auto probe = openInput(first.sourcePath, &e);
        if (!probe) return e;
        if (first.sourceTrackID < 0 || unsigned(first.sourceTrackID) >= probe->nb_streams)
            return Error{kExportDomain, EINVAL, "no such track in " + first.sourcePath};
        AVStream* in = probe->streams[first.sourceTrackID];
        AVStream* st = avformat_new_stream(out.get(), nullptr);
        if (!st) return Error{kExportDomain, ENOMEM, "cannot add a track"};
        st->time_base = in->time_base;
        st->avg_frame_rate = in->avg_frame_rate;
        std::unique_ptr<detail::VideoTranscoder> transcoder;
        if (transcode && track->mediaType() == MediaType::Video) {
            transcoder = std::make_unique<detail::VideoTranscoder>();
            if (auto err = transcoder->open(in->codecpar, st, *transcode, globalHeader)) return err;
        } else {
            avcodec_parameters_copy(st->codecpar, in->codecpar);
            st->codecpar->codec_tag = 0;
        }
        if (track->mediaType() == MediaType::Video && !track->preferredTransform.isIdentity()) {
            auto* m = reinterpret_cast<int32_t*>(av_stream_new_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, 36));
            if (m) writeDisplayMatrix(track->preferredTransform, m);
        }
        readers.push_back(std::make_unique<TrackReader>(*track, st));
        transcoders.push_back(std::move(transcoder));
    }

    auto removePartial = [&](std::optional<Error> e) {
        out.reset();
        std::filesystem::remove(outputPath, ec);
        return e;
    };
    rc = avio_open(&out->pb, outputPath.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) return ffmpegError("cannot create " + outputPath, rc);
    AVDictionary* options = nullptr;
    if (shouldOptimizeForNetworkUse) av_dict_set(&options, "movflags", "+faststart", 0);
    rc = avformat_write_header(out.get(), &options);
    av_dict_free(&options);
    if (rc < 0) return removePartial(ffmpegError("cannot write the movie header", rc));

    auto write = [&](AVPacket* packet) -> std::optional<Error> {
        int wrc = av_interleaved_write_frame(out.get(), packet);
        if (wrc < 0) return ffmpegError("cannot write " + outputPath, wrc);
        return std::nullopt;
    };
    // Pull from every track in timeline order so the muxer interleaves without buffering a
    // whole track.
    std::vector<PacketPtr> heads;
    std::vector<bool> live;
    std::optional<Error> err;
    for (auto& r : readers) {
        heads.emplace_back(av_packet_alloc());
        live.push_back(r->next(heads.back().get(), err));
        if (err) return removePartial(err);
    }
    while (true) {
        if (cancelled_) return removePartial(Error{kExportDomain, ECANCELED, "export cancelled"});
        int pick = -1;
        for (size_t i = 0; i < readers.size(); ++i) {
            if (!live[i]) continue;
            AVStream* st = out->streams[i];
            if (pick < 0 || av_compare_ts(heads[i]->dts, st->time_base, heads[size_t(pick)]->dts,
                                          out->streams[pick]->time_base) < 0)
                pick = int(i);
        }
        if (pick < 0) break;
        auto i = size_t(pick);
        if (transcoders[i]) {
            err = transcoders[i]->send(heads[i].get(), write);
            av_packet_unref(heads[i].get());
        } else {
            err = write(heads[i].get());
        }
        if (err) return removePartial(err);
        live[i] = readers[i]->next(heads[i].get(), err);
        if (err) return removePartial(err);
    }
    for (auto& transcoder : transcoders)
        if (transcoder && (err = transcoder->finish(write))) return removePartial(err);
    rc = av_write_trailer(out.get());
    if (rc < 0) return removePartial(ffmpegError("cannot complete " + outputPath, rc));
    return std::nullopt;
}

}  // namespace av
