#pragma once
// Export of a composition or a movie into a QuickTime movie. Passthrough: the tracks of a composition or of a movie are
// copied packet by packet (no re-encoding) into a QuickTime movie, each track's preferred transform written as its
// display matrix. A range that starts between sync samples starts from the sync sample before it, and an edit list
// makes players begin at the range's start, so it shows from its first frame. The quality presets re-encode the video
// (H.264, at most 240 or 480 pixels on the longer side for low and medium) and copy the sound. Runs on its own thread;
// the completion is called there.

#include "av/Composition.h"
#include "av/MediaTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace av {

class AssetExportSession : public std::enable_shared_from_this<AssetExportSession> {
public:
    static constexpr const char* kPresetPassthrough = "AVAssetExportPresetPassthrough";
    static constexpr const char* kFileTypeQuickTimeMovie = "com.apple.quicktime-movie";

    enum class Status { Unknown, Exporting, Completed, Failed, Cancelled };

    static constexpr const char* kPresetLowQuality = "AVAssetExportPresetLowQuality";
    static constexpr const char* kPresetMediumQuality = "AVAssetExportPresetMediumQuality";
    static constexpr const char* kPresetHighestQuality = "AVAssetExportPresetHighestQuality";

    // A composition exports with passthrough only: nullptr for another preset.
    static std::shared_ptr<AssetExportSession> create(std::shared_ptr<MutableComposition> composition,
                                                      const std::string& preset);
    // Every track of the movie, each with its preferred transform; nullptr for a preset that is
    // not compatible with it.
    static std::shared_ptr<AssetExportSession> create(const std::shared_ptr<Asset>& asset, const std::string& preset);
    // The presets an export of this movie can run with: none for a movie without a video or
    // audio track, else passthrough and, with a video track, the three quality presets.
    static std::vector<std::string> exportPresetsCompatibleWithAsset(const std::shared_ptr<Asset>& asset);

    std::string outputPath;
    std::string outputFileType;
    // Puts the movie's index before its media data, so playback can start while downloading.
    bool shouldOptimizeForNetworkUse = false;
    // The part of the timeline to export, on the source's timeline; unset: all of it.
    std::optional<TimeRange> timeRange;

    // Fails when a file already exists at the output path, like the platform's export.
    void exportAsynchronously(std::function<void()> completion);
    void cancelExport() { cancelled_ = true; }

    Status status() const { return status_; }
    std::optional<Error> error() const;

private:
    explicit AssetExportSession(std::shared_ptr<MutableComposition> composition)
        : composition_(std::move(composition)) {}
    std::optional<Error> run();

    std::shared_ptr<MutableComposition> composition_;
    std::string preset_ = kPresetPassthrough;
    std::atomic<Status> status_{Status::Unknown};
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    std::optional<Error> error_;
};

}  // namespace av
