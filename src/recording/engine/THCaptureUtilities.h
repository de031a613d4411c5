#pragma once
// Makes finished movies from recorded media by passthrough export (no re-encoding) into a
// QuickTime movie: the merge joins the engine's video file with its microphone file, the rotate
// re-exports a movie with a new track rotation. Both return at once; the completion comes on the
// export's own thread with the output path and, when the export failed or was cancelled, its
// error.

#include "av/MediaTypes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class THCaptureUtilities {
public:
    using Completion = std::function<void(const std::string& outputPath, const std::optional<av::Error>& error)>;
    template <typename Target>
    using Action = void (Target::*)(const std::string& outputPath, const std::optional<av::Error>& error);

    static constexpr const char* kErrorDomain = "THCaptureUtilities";
    static constexpr int kErrorNoVideoTrack = 1;

    // The target is kept alive until the action has been sent; a null action sends nothing.
    template <typename Target>
    static void mergeVideoAndAudio(const std::string& videoPath, const std::string& audioPath,
                                   const std::string& outputPath, std::shared_ptr<Target> target,
                                   Action<Target> action) {
        mergeVideoAndAudio(videoPath, audioPath, outputPath, bind(std::move(target), action));
    }
    // `angle` in radians replaces the track's rotation: pass the total turn, not a step.
    template <typename Target>
    static void mergeVideoOutVideo(const std::string& inputPath, const std::string& outputPath,
                                   std::shared_ptr<Target> target, float angle, Action<Target> action) {
        mergeVideoOutVideo(inputPath, outputPath, angle, bind(std::move(target), action));
    }

    static void mergeVideoAndAudio(const std::string& videoPath, const std::string& audioPath,
                                   const std::string& outputPath, Completion completion);
    static void mergeVideoOutVideo(const std::string& inputPath, const std::string& outputPath, float angle,
                                   Completion completion);

private:
    template <typename Target>
    static Completion bind(std::shared_ptr<Target> target, Action<Target> action) {
        if (!target || !action) return {};
        return [target = std::move(target), action](const std::string& path, const std::optional<av::Error>& e) {
            ((*target).*action)(path, e);
        };
    }
};
