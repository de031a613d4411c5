#pragma once
// Still pictures of a movie: the frame on screen at a time, decoded with FFmpeg. Exact by default
// (the frame shown at that moment, not the nearest sync sample); a tolerance lets it answer with
// any frame within it, which is cheaper the closer a sync sample lies. Optionally turned upright
// by the video track's rotation, and scaled down to fit a maximum size.
//
// One generator keeps its file and decoder open between requests, so pictures asked for in
// ascending order within a group of frames are decoded once.

#include "av/Asset.h"
#include "av/MediaTypes.h"
#include "av/PixelBuffer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace base {
class DispatchQueue;
}

namespace av {

struct PictureSize {
    int width = 0;
    int height = 0;
};

class AssetImageGenerator : public std::enable_shared_from_this<AssetImageGenerator> {
public:
    enum class Result { Succeeded, Failed, Cancelled };
    // Called once per requested time, on the generator's background queue, in request order.
    using CompletionHandler = std::function<void(Time requestedTime, std::shared_ptr<PixelBuffer> image,
                                                 Time actualTime, Result result, std::optional<Error> error)>;

    static std::shared_ptr<AssetImageGenerator> assetImageGeneratorWithAsset(std::shared_ptr<Asset> asset);
    ~AssetImageGenerator();

    // Settings; change them only while no request is running.
    // Turn the picture by the video track's preferred transform (quarter turns), as it is shown.
    bool appliesPreferredTrackTransform = false;
    // The picture is scaled down, aspect kept, to fit (after the turn); 0 leaves a side free.
    PictureSize maximumSize;
    // How far before the requested time the answer may lie: the decode stops at the first frame
    // within it (a sync sample inside it costs one frame). Zero: exactly the frame on screen at
    // that time. A frame after the requested time is never shown at it, so no tolerance after is
    // offered.
    Time requestedTimeToleranceBefore = Time::zero();

    // The picture at `requestedTime` (a time past the end gives the last frame), BGRA. nullptr and
    // `error` when the movie has no decodable video or the time is negative.
    std::shared_ptr<PixelBuffer> copyImageAtTime(Time requestedTime, Time* actualTime = nullptr,
                                                 Error* error = nullptr);
    // One picture per time, each reported to `handler` as soon as it is made.
    void generateImagesAsynchronouslyForTimes(std::vector<Time> requestedTimes, CompletionHandler handler);
    // Requests not yet started are reported as cancelled.
    void cancelAllImageGeneration();

    const std::shared_ptr<Asset>& asset() const { return asset_; }

private:
    explicit AssetImageGenerator(std::shared_ptr<Asset> asset);
    struct Decoder;

    std::shared_ptr<Asset> asset_;
    std::mutex mutex_;  // one decode at a time; the decoder is not thread-safe
    std::unique_ptr<Decoder> decoder_;
    std::shared_ptr<base::DispatchQueue> queue_;
    std::atomic<uint64_t> generation_{0};
};

}  // namespace av
