#include "recording/engine/THCaptureUtilities.h"

#include "av/Asset.h"
#include "av/AssetExportSession.h"
#include "av/Composition.h"
#include "base/DispatchQueue.h"
#include "base/FileManager.h"
#include "base/UserDefaults.h"

#include <cerrno>
#include <filesystem>

namespace {

constexpr double kMicrophoneLeadSeconds = 2.0;

// Nothing to export: still answer asynchronously, off the caller's thread, like an export.
void failWithoutVideo(const std::string& outputPath, THCaptureUtilities::Completion completion) {
    base::DispatchQueue::global().async([outputPath, completion = std::move(completion)] {
        if (completion)
            completion(outputPath, av::Error{THCaptureUtilities::kErrorDomain, THCaptureUtilities::kErrorNoVideoTrack,
                                             "the input has no video track"});
    });
}

void exportComposition(std::shared_ptr<av::MutableComposition> composition, const std::string& outputPath,
                       THCaptureUtilities::Completion completion) {
    auto session = av::AssetExportSession::create(std::move(composition), av::AssetExportSession::kPresetPassthrough);
    // Only a file is replaced. A folder or a link standing there is left whole, and the export
    // fails on it with its own error; so does a failed delete.
    std::error_code ec;
    const auto standing = std::filesystem::symlink_status(outputPath, ec).type();
    if (standing == std::filesystem::file_type::regular) std::filesystem::remove(outputPath, ec);
    // The movie is made whole beside its place and moved in only once complete: an app ended
    // mid-export leaves a temporary, which the next start clears, never a half movie under the
    // name the library lists.
    const std::string temporary = standing == std::filesystem::file_type::regular ||
                                          standing == std::filesystem::file_type::not_found
                                      ? base::files::temporaryPathBeside(outputPath)
                                      : outputPath;
    session->outputFileType = av::AssetExportSession::kFileTypeQuickTimeMovie;
    session->outputPath = temporary;
    session->shouldOptimizeForNetworkUse = true;
    session->exportAsynchronously([session, outputPath, temporary, completion = std::move(completion)] {
        std::optional<av::Error> error;
        if (session->status() != av::AssetExportSession::Status::Completed) {
            error = session->error();
            if (temporary != outputPath) base::files::remove(temporary);
        }
        else if (temporary != outputPath && !base::files::replaceItem(outputPath, temporary))
            error = av::Error{THCaptureUtilities::kErrorDomain, EEXIST, "cannot move the movie to " + outputPath};
        if (completion) completion(outputPath, error);
    });
}

// The whole of the asset's first track of `type`, at time zero. False when there is none.
bool insertWhole(av::MutableCompositionTrack& into, const av::Asset& asset, av::MediaType type) {
    auto tracks = asset.tracksWithMediaType(type);
    if (tracks.empty()) return false;
    av::Time duration = asset.duration();
    return into.insertTimeRange(av::TimeRange{av::Time{0, duration.timescale}, duration}, tracks.front(),
                                av::Time::zero());
}

}  // namespace

void THCaptureUtilities::mergeVideoAndAudio(const std::string& videoPath, const std::string& audioPath,
                                            const std::string& outputPath, Completion completion) {
    auto videoAsset = av::Asset::open(videoPath);
    auto audioAsset = av::Asset::open(audioPath);
    auto composition = av::MutableComposition::composition();

    auto audioTrack = composition->addMutableTrack(av::MediaType::Audio);
    if (audioAsset) {
        auto tracks = audioAsset->tracksWithMediaType(av::MediaType::Audio);
        // The video session starts 2 s into the recording, so the microphone's first 2 s go.
        av::Time duration = audioAsset->duration();
        int32_t scale = duration.timescale;
        av::TimeRange range{av::Time::seconds(kMicrophoneLeadSeconds, scale),
                            av::Time::seconds(duration.seconds() - kMicrophoneLeadSeconds, scale)};
        // Sound of 2 s or less gives an empty range, which inserts nothing.
        if (!tracks.empty()) audioTrack->insertTimeRange(range, tracks.front(), av::Time::zero());
    }

    auto videoTrack = composition->addMutableTrack(av::MediaType::Video);
    auto& defaults = base::UserDefaults::standard();
    if (defaults.hasKey("vidorientation"))
        videoTrack->preferredTransform = av::AffineTransform::rotation(defaults.floatForKey("vidorientation"));
    if (!videoAsset || !insertWhole(*videoTrack, *videoAsset, av::MediaType::Video)) {
        failWithoutVideo(outputPath, std::move(completion));
        return;
    }
    exportComposition(std::move(composition), outputPath, std::move(completion));
}

void THCaptureUtilities::mergeVideoOutVideo(const std::string& inputPath, const std::string& outputPath, float angle,
                                            Completion completion) {
    auto asset = av::Asset::open(inputPath);
    auto composition = av::MutableComposition::composition();
    auto audioTrack = composition->addMutableTrack(av::MediaType::Audio);
    if (asset) insertWhole(*audioTrack, *asset, av::MediaType::Audio);
    auto videoTrack = composition->addMutableTrack(av::MediaType::Video);
    // The new angle replaces whatever rotation the input carried.
    videoTrack->preferredTransform = av::AffineTransform::rotation(angle);
    if (!asset || !insertWhole(*videoTrack, *asset, av::MediaType::Video)) {
        failWithoutVideo(outputPath, std::move(completion));
        return;
    }
    exportComposition(std::move(composition), outputPath, std::move(completion));
}
