#pragma once
// A movie or sound file opened for reading: its duration and its tracks, read with FFmpeg's
// demuxers. Tracks name their file and stream, so compositions and exports can reach the media.

#include "av/MediaTypes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace av {

namespace detail {
class Demuxer;
}

struct AssetTrack {
    MediaType mediaType = MediaType::Video;
    int trackID = 0;                 // stream index in the file
    std::string assetPath;
    TimeRange timeRange;             // in the track's own time scale
    AffineTransform preferredTransform;
    int naturalWidth = 0;            // video only
    int naturalHeight = 0;
    double nominalFrameRate = 0;     // video only: frames per second, 0 when unknown
    // The file as the asset opened it; the first export of the asset reads through it.
    std::shared_ptr<detail::Demuxer> demuxer;
};

class Asset {
public:
    // Reads the file's header and stream information; nullptr and `error` when it cannot.
    static std::shared_ptr<Asset> open(const std::string& path, Error* error = nullptr);

    const std::string& path() const { return path_; }
    // The longest track's end, in that track's time scale.
    Time duration() const { return duration_; }
    const std::vector<AssetTrack>& tracks() const { return tracks_; }
    // When the movie was made (wall-clock seconds since 1970), when the file says.
    std::optional<double> creationDate() const { return creationDate_; }
    std::vector<AssetTrack> tracksWithMediaType(MediaType type) const;

private:
    Asset() = default;
    std::string path_;
    Time duration_;
    std::vector<AssetTrack> tracks_;
    std::optional<double> creationDate_;
};

}  // namespace av
