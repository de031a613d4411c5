/*
 * Places ranges of asset tracks on composition tracks and measures them. Segments stay sorted by
 * their start on the timeline, and a composition lasts until the latest segment end over all its
 * tracks.
 */
#include "av/Composition.h"

#include <algorithm>
#include <cerrno>

namespace av {

bool MutableCompositionTrack::insertTimeRange(const TimeRange& range, const AssetTrack& track, Time at,
                                              Error* error) {
    auto fail = [&](const std::string& message) {
        if (error) *error = Error{"av.composition", EINVAL, message};
        return false;
    };
    if (track.mediaType != type_) return fail("media type differs");
    if (!range.duration.isPositive()) return fail("empty time range");
    // Work happens in the timescale of the track's duration; the start must fall in [0, track
    // end).
    int32_t scale = track.timeRange.duration.timescale;
    TimeRange source{range.start.convertScale(scale), range.duration.convertScale(scale)};
    int64_t trackEnd = track.timeRange.end().convertScale(scale).value;
    if (source.start.value < 0 || source.start.value >= trackEnd) return fail("time range outside the track");
    // A range running past the track's end takes what the track has.
    if (source.end().value > trackEnd) source.duration = Time{trackEnd - source.start.value, scale};
    double shift = source.duration.seconds();
    // Shifting happens before the new segment is added, so it is not moved itself; times of any
    // scale are compared as seconds.
    for (auto& s : segments_)
        if (s.target.seconds() >= at.seconds()) s.target = Time::seconds(s.target.seconds() + shift, s.target.timescale);
    segments_.push_back(Segment{track.assetPath, track.trackID, source, at, track.demuxer});
    // stable_sort keeps segments with equal starts in insertion order.
    std::stable_sort(segments_.begin(), segments_.end(),
                     [](const Segment& a, const Segment& b) { return a.target.seconds() < b.target.seconds(); });
    return true;
}

double MutableCompositionTrack::durationSeconds() const {
    double end = 0;
    for (const auto& s : segments_) end = std::max(end, s.target.seconds() + s.source.duration.seconds());
    return end;
}

std::shared_ptr<MutableCompositionTrack> MutableComposition::addMutableTrack(MediaType type) {
    // Track IDs count from 1 in the order tracks are added.
    std::shared_ptr<MutableCompositionTrack> track(new MutableCompositionTrack(type, int(tracks_.size()) + 1));
    tracks_.push_back(track);
    return track;
}

double MutableComposition::durationSeconds() const {
    double end = 0;
    for (const auto& t : tracks_) end = std::max(end, t->durationSeconds());
    return end;
}

}  // namespace av
