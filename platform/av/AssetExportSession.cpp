#include "av/AssetExportSession.h"

#include "av/Demuxer.h"
#include "av/FFmpegSupport.h"
#include "av/VideoTranscoder.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace av {

using namespace detail;

namespace {

constexpr const char* kExportDomain = "av.export";

// One source file's packets, for the tracks that read it. Tracks that share a file share one
// demuxer: packets come in file order and each track's are kept for it until it asks, so the
// file is opened, probed and read once however many of its tracks are exported.
class SourceReader {
public:
    explicit SourceReader(std::shared_ptr<Demuxer> demuxer) : demuxer_(std::move(demuxer)) {
        AVFormatContext* ctx = demuxer_->context();
        for (unsigned i = 0; i < ctx->nb_streams; ++i) ctx->streams[i]->discard = AVDISCARD_ALL;
    }

    Demuxer& demuxer() { return *demuxer_; }
    AVFormatContext* context() { return demuxer_->context(); }

    void want(int stream) {
        wanted_.insert(stream);
        context()->streams[stream]->discard = AVDISCARD_DEFAULT;
    }
    // The track is done with the file: nothing more is kept for it.
    void release(int stream) {
        wanted_.erase(stream);
        waiting_.erase(stream);
        context()->streams[stream]->discard = AVDISCARD_ALL;
    }

    // Seeks so that every stream of `starts` begins at or before its start (stream time base),
    // from the sync sample at or before it. Done before the first read.
    void seekBefore(const std::map<int, int64_t>& starts) {
        if (starts.empty()) return;
        AVFormatContext* ctx = context();
        // Video anchors the seek, so that it lands on a sync sample; the other streams follow.
        int anchor = starts.begin()->first;
        for (const auto& entry : starts)
            if (ctx->streams[entry.first]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) anchor = entry.first;
        int64_t at = INT64_MAX;
        for (auto [stream, start] : starts)
            at = std::min(at, av_rescale_q(start, ctx->streams[stream]->time_base, ctx->streams[anchor]->time_base));
        if (at > 0 && av_seek_frame(ctx, anchor, at, AVSEEK_FLAG_BACKWARD) < 0)
            av_seek_frame(ctx, -1, 0, AVSEEK_FLAG_BACKWARD);
    }

    // The next packet of `stream`: 0, AVERROR_EOF at the end, or another error.
    int read(int stream, AVPacket* pkt) {
        auto& mine = waiting_[stream];
        if (!mine.empty()) {
            av_packet_move_ref(pkt, mine.front().get());
            mine.pop_front();
            return 0;
        }
        while (true) {
            int rc = av_read_frame(context(), pkt);
            if (rc < 0) return rc;
            if (pkt->stream_index == stream) return 0;
            // Taken before the move, which leaves the packet blank (stream 0).
            const int index = pkt->stream_index;
            if (wanted_.count(index)) {
                PacketPtr kept(av_packet_alloc());
                av_packet_move_ref(kept.get(), pkt);
                waiting_[index].push_back(std::move(kept));
            } else {
                av_packet_unref(pkt);
            }
        }
    }

private:
    std::shared_ptr<Demuxer> demuxer_;
    std::set<int> wanted_;
    std::map<int, std::deque<PacketPtr>> waiting_;
};

// The export's source files. A file that every reading track takes in one piece is read once by
// all of them together; a track made of several pieces of a file reads each piece on its own.
class SourceSet {
public:
    // Decides for every file how it is read; the first segment's demuxer is the asset's own
    // where the asset still has it to give.
    std::optional<Error> prepare(const std::vector<const MutableCompositionTrack*>& tracks) {
        std::map<std::string, int> readers, pieces;
        for (const auto* track : tracks) {
            std::set<std::string> paths;
            for (const auto& seg : track->segments()) {
                paths.insert(seg.sourcePath);
                ++pieces[seg.sourcePath];
            }
            for (const auto& path : paths) ++readers[path];
        }
        for (const auto* track : tracks)
            for (const auto& seg : track->segments()) {
                if (opened_.count(seg.sourcePath)) continue;
                std::shared_ptr<Demuxer> demuxer = seg.demuxer && seg.demuxer->claim() ? seg.demuxer : nullptr;
                Error e;
                if (!demuxer && !(demuxer = Demuxer::open(seg.sourcePath, &e))) return e;
                opened_[seg.sourcePath] = demuxer;
                if (pieces[seg.sourcePath] == readers[seg.sourcePath])
                    shared_[seg.sourcePath] = std::make_shared<SourceReader>(demuxer);
            }
        return std::nullopt;
    }

    // The opened file, for its streams' parameters.
    Demuxer& demuxer(const std::string& path) { return *opened_.at(path); }

    // A reader for one segment: the file's shared one, or one of its own (the file's first
    // demuxer for the first piece that asks, a fresh one after that).
    std::shared_ptr<SourceReader> readerFor(const std::string& path, bool& shared, Error* error) {
        if (auto it = shared_.find(path); it != shared_.end()) {
            shared = true;
            return it->second;
        }
        shared = false;
        if (auto it = opened_.find(path); it != opened_.end() && !firstTaken_.count(path)) {
            firstTaken_.insert(path);
            return std::make_shared<SourceReader>(it->second);
        }
        auto demuxer = Demuxer::open(path, error);
        return demuxer ? std::make_shared<SourceReader>(demuxer) : nullptr;
    }

    // Shared files take all their tracks' packets from the first read on, and seek once, to the
    // earliest start any of those tracks needs.
    void startShared(const std::map<std::string, std::map<int, int64_t>>& starts) {
        for (auto& [path, reader] : shared_) {
            auto it = starts.find(path);
            if (it == starts.end()) continue;
            for (const auto& entry : it->second) reader->want(entry.first);
            reader->seekBefore(it->second);
        }
    }

private:
    std::map<std::string, std::shared_ptr<Demuxer>> opened_;
    std::map<std::string, std::shared_ptr<SourceReader>> shared_;
    std::set<std::string> firstTaken_;
};

// Reads one composition track's packets in timeline order, one segment after another, with
// their times moved to where the segment sits on the timeline.
class TrackReader {
public:
    TrackReader(const MutableCompositionTrack& track, AVStream* out, SourceSet& sources)
        : track_(track), out_(out), sources_(sources) {}

    // Where the first segment starts in its stream's time base, for a shared file's seek.
    int64_t firstStart() {
        const auto& first = track_.segments().front();
        AVStream* in = sources_.demuxer(first.sourcePath).context()->streams[first.sourceTrackID];
        return startIn(first, in);
    }

    // Next packet (times in the output stream's time base); false at the end or on error.
    bool next(AVPacket* pkt, std::optional<Error>& error) {
        while (true) {
            if (!source_) {
                if (segment_ >= track_.segments().size()) return false;
                if (!openSegment(error)) return false;
            }
            int rc = source_->read(seg().sourceTrackID, pkt);
            if (rc == AVERROR_EOF) {
                endSegment();
                continue;
            }
            if (rc < 0) {
                error = ffmpegError("cannot read " + seg().sourcePath, rc);
                return false;
            }
            AVStream* in = source_->context()->streams[pkt->stream_index];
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
                endSegment();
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

    int64_t startIn(const MutableCompositionTrack::Segment& s, const AVStream* in) {
        AVRational scale{1, s.source.start.timescale};
        // Packet times of a sound file count the encoder's priming; the sound starts after it.
        return av_rescale_q(s.source.start.value, scale, in->time_base) + sources_.demuxer(s.sourcePath).soundStartIn(in);
    }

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
        bool shared = false;
        source_ = sources_.readerFor(seg().sourcePath, shared, &e);
        if (!source_) {
            error = e;
            return false;
        }
        if (seg().sourceTrackID < 0 || unsigned(seg().sourceTrackID) >= source_->context()->nb_streams) {
            error = Error{kExportDomain, EINVAL, "no such track in " + seg().sourcePath};
            return false;
        }
        AVStream* in = source_->context()->streams[seg().sourceTrackID];
        start_ = startIn(seg(), in);
        AVRational scale{1, seg().source.start.timescale};
        end_ = av_rescale_q(seg().source.end().value, scale, in->time_base) + sources_.demuxer(seg().sourcePath).soundStartIn(in);
        source_->want(seg().sourceTrackID);
        syncBeforeStart_ = false;
        // From the sync sample at or before the start, instead of reading the whole file up to
        // it. A shared file was sought once for all its tracks.
        if (!shared) source_->seekBefore({{seg().sourceTrackID, start_}});
        return true;
    }

    void endSegment() {
        source_->release(seg().sourceTrackID);
        source_.reset();
        ++segment_;
    }

    const MutableCompositionTrack& track_;
    AVStream* out_;
    SourceSet& sources_;
    size_t segment_ = 0;
    std::shared_ptr<SourceReader> source_;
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

    SourceSet sources;
    if (auto e = sources.prepare(tracks)) return e;
    std::vector<std::unique_ptr<TrackReader>> readers;
    std::vector<std::unique_ptr<detail::VideoTranscoder>> transcoders;
    std::map<std::string, std::map<int, int64_t>> starts;
    for (const auto* track : tracks) {
        const auto& first = track->segments().front();
        AVFormatContext* source = sources.demuxer(first.sourcePath).context();
        if (first.sourceTrackID < 0 || unsigned(first.sourceTrackID) >= source->nb_streams)
            return Error{kExportDomain, EINVAL, "no such track in " + first.sourcePath};
        AVStream* in = source->streams[first.sourceTrackID];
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
        readers.push_back(std::make_unique<TrackReader>(*track, st, sources));
        starts[first.sourcePath][first.sourceTrackID] = readers.back()->firstStart();
        transcoders.push_back(std::move(transcoder));
    }
    sources.startShared(starts);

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
