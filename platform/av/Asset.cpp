/*
 * Opens a media file through the demuxer and builds an Asset from the container's streams. Only
 * video and audio streams become tracks, cover pictures excluded, each keeping its stream index,
 * path and the shared demuxer so exports can read through the same open file. Each track's range
 * runs from zero to its end in a per-stream time scale, and the asset's duration is the longest of
 * these.
 */
#include "av/Asset.h"

#include "av/Demuxer.h"

extern "C" {
#include <libavutil/parseutils.h>
}

namespace av {

using namespace detail;

std::shared_ptr<Asset> Asset::open(const std::string& path, Error* error) {
    auto demuxer = Demuxer::open(path, error);
    if (!demuxer) return nullptr;
    AVFormatContext* format = demuxer->context();
    std::shared_ptr<Asset> asset(new Asset());
    asset->path_ = path;
    // The creation time is parsed as a date into microseconds since 1970; a value that fails to
    // parse, or is not after 1970, leaves creationDate empty.
    if (const AVDictionaryEntry* created = av_dict_get(format->metadata, "creation_time", nullptr, 0)) {
        int64_t microseconds = 0;
        if (av_parse_time(&microseconds, created->value, 0) == 0 && microseconds > 0)
            asset->creationDate_ = double(microseconds) / 1e6;
    }
    double longest = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* st = format->streams[i];
        AVCodecParameters* par = st->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
        AssetTrack track;
        track.mediaType = par->codec_type == AVMEDIA_TYPE_VIDEO ? MediaType::Video : MediaType::Audio;
        track.trackID = int(i);
        track.assetPath = path;
        track.demuxer = demuxer;
        // A time base of 1/N uses N as the scale, e.g. 1/600 gives 600; any other, such as
        // 1001/30000, falls back to 90000.
        int32_t scale = st->time_base.den > 0 && st->time_base.num == 1 ? st->time_base.den : 90000;
        int64_t duration = 0;
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
            duration = av_rescale_q(st->duration, st->time_base, AVRational{1, scale});
            // A track whose first sample starts late (no frame at the very session start) ends
            // at its start plus its length on the movie's timeline; ranges are taken there.
            if (st->start_time != AV_NOPTS_VALUE && st->start_time > 0)
                duration += av_rescale_q(st->start_time, st->time_base, AVRational{1, scale});
        } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            duration = av_rescale_q(format->duration, AV_TIME_BASE_Q, AVRational{1, scale});
        // The demuxer counts whole packets; the packet table knows where the sound really ends.
        if (track.mediaType == MediaType::Audio && demuxer->packetTable() && par->sample_rate > 0)
            duration = av_rescale(int64_t(demuxer->packetTable()->validFrames), scale, par->sample_rate);
        // Example: 44100 valid frames at 44100 Hz with a scale of 44100 give an end of 44100, one
        // second.
        track.timeRange = TimeRange{Time{0, scale}, Time{duration, scale}};
        if (track.mediaType == MediaType::Video) {
            track.naturalWidth = par->width;
            track.naturalHeight = par->height;
            if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
                track.nominalFrameRate = av_q2d(st->avg_frame_rate);
            size_t size = 0;
            // The display matrix is read only when the side data holds all nine 32-bit entries.
            if (auto* m = reinterpret_cast<const int32_t*>(
                    av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size));
                m && size >= 9 * sizeof(int32_t))
                track.preferredTransform = readDisplayMatrix(m);
        }
        // Strictly greater, so of tracks with equal length the first keeps the asset's duration.
        if (track.timeRange.duration.seconds() > longest) {
            longest = track.timeRange.duration.seconds();
            asset->duration_ = track.timeRange.duration;
        }
        asset->tracks_.push_back(track);
    }
    return asset;
}

// Copies the matching tracks in stream order; empty when none match.
std::vector<AssetTrack> Asset::tracksWithMediaType(MediaType type) const {
    std::vector<AssetTrack> out;
    for (const auto& t : tracks_)
        if (t.mediaType == type) out.push_back(t);
    return out;
}

}  // namespace av
