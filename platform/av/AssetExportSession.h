#pragma once
// Passthrough export: the composition's tracks are copied packet by packet (no re-encoding)
// into a QuickTime movie, each track's preferred transform written as its display matrix.
// Runs on its own thread; the completion is called there.

#include "av/Composition.h"
#include "av/MediaTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace av {

class AssetExportSession : public std::enable_shared_from_this<AssetExportSession> {
public:
    static constexpr const char* kPresetPassthrough = "AVAssetExportPresetPassthrough";
    static constexpr const char* kFileTypeQuickTimeMovie = "com.apple.quicktime-movie";

    enum class Status { Unknown, Exporting, Completed, Failed, Cancelled };

    // nullptr for a preset other than passthrough.
    static std::shared_ptr<AssetExportSession> create(std::shared_ptr<MutableComposition> composition,
                                                      const std::string& preset);

    std::string outputPath;
    std::string outputFileType;
    // Puts the movie's index before its media data, so playback can start while downloading.
    bool shouldOptimizeForNetworkUse = false;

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
    std::atomic<Status> status_{Status::Unknown};
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    std::optional<Error> error_;
};

}  // namespace av
