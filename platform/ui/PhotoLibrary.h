#pragma once
// The phone's photo album, kept as a folder: "PhotoAlbumPath" of the settings (absolute, "~/…",
// or relative to the app's home; "Media" by default), so a user can point it at their own videos
// folder. Movies (.mov, .mp4, .m4v) and pictures (.jpg, .jpeg, .png) in it are its items, newest
// first. Saving copies a movie in (after checking that it plays) or writes a picture as JPEG,
// whole or not at all, and reports on the main thread.
//
// Access is a permission: "PhotoLibraryAuthorization" of the settings is "authorized" (the
// default), "denied", or "notDetermined", in which case the first use asks the user (an alert,
// answerable by a script) and the answer holds for the rest of the run.

#include "av/MediaTypes.h"
#include "ui/Image.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

enum class PhotoAuthorizationStatus { NotDetermined, Restricted, Denied, Authorized };
enum class ImagePickerSourceType { PhotoLibrary, Camera, SavedPhotosAlbum };

// Media types as the picker and its info name them.
inline constexpr const char* kMediaTypeMovie = "public.movie";
inline constexpr const char* kMediaTypeImage = "public.image";

class PhotoLibrary {
public:
    struct Item {
        std::string path;
        std::string name;  // the file name
        bool isMovie = false;
        double modified = 0;  // seconds since 1970
    };

    static std::string albumPath();
    // The album's items of the given media types, newest first (by modification, then name).
    static std::vector<Item> items(const std::vector<std::string>& mediaTypes = {kMediaTypeMovie, kMediaTypeImage});

    static PhotoAuthorizationStatus authorizationStatus();
    // Asks the user when the answer is not known yet; `handler` runs on the main thread.
    static void requestAuthorization(std::function<void(PhotoAuthorizationStatus)> handler);
    // Whether the question is on screen, and answering it as the user would (scripts, tests).
    static bool isAuthorizationQuestionPending();
    static bool answerAuthorizationQuestion(bool allow);

    // The album folder can be used; a camera is there only where a video capture device is.
    static bool isSourceTypeAvailable(ImagePickerSourceType type);

    static bool isVideoAtPathCompatibleWithSavedPhotosAlbum(const std::string& path);
    using VideoCompletion = std::function<void(const std::string& videoPath, const std::optional<av::Error>& error)>;
    using ImageCompletion =
        std::function<void(const std::shared_ptr<Image>& image, const std::optional<av::Error>& error)>;
    // Copies the movie into the album under its own name (a number added when that is taken).
    static void saveVideoAtPathToSavedPhotosAlbum(const std::string& path, VideoCompletion completion);
    static void saveImageToSavedPhotosAlbum(std::shared_ptr<Image> image, ImageCompletion completion);

    // Tests: forget the answer given during the run.
    static void resetAuthorization();
};

}  // namespace ui
