#pragma once
// A mutable composition: tracks made of time ranges taken from asset tracks, each placed at a
// time on the composition's timeline. Only references are kept; an export reads the media.

#include "av/Asset.h"
#include "av/MediaTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace av {

class MutableCompositionTrack {
public:
    struct Segment {
        std::string sourcePath;
        int sourceTrackID = 0;
        TimeRange source;  // in the source track's time scale
        Time target;       // where it starts on the composition's timeline
        std::shared_ptr<detail::Demuxer> demuxer;  // the source as its asset opened it, if any
    };

    MediaType mediaType() const { return type_; }
    int trackID() const { return trackID_; }
    AffineTransform preferredTransform;

    // Places `range` of `track` at `at`; content at or after `at` moves later by the range's
    // duration. Fails for an empty or negative range, a range outside the track, or a track of
    // another media type.
    bool insertTimeRange(const TimeRange& range, const AssetTrack& track, Time at, Error* error = nullptr);
    const std::vector<Segment>& segments() const { return segments_; }
    bool isEmpty() const { return segments_.empty(); }
    double durationSeconds() const;

private:
    friend class MutableComposition;
    MutableCompositionTrack(MediaType type, int id) : type_(type), trackID_(id) {}
    MediaType type_;
    int trackID_;
    std::vector<Segment> segments_;
};

class MutableComposition {
public:
    static std::shared_ptr<MutableComposition> composition() { return std::make_shared<MutableComposition>(); }
    std::shared_ptr<MutableCompositionTrack> addMutableTrack(MediaType type);
    const std::vector<std::shared_ptr<MutableCompositionTrack>>& tracks() const { return tracks_; }
    double durationSeconds() const;

private:
    std::vector<std::shared_ptr<MutableCompositionTrack>> tracks_;
};

}  // namespace av
