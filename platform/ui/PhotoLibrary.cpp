/*
 * Treats a folder as the photo album: it lists the folder's movies and pictures, saves into it
 * without overwriting, and puts every save behind a permission. The permission comes from the
 * settings until the user answers the alert. After that, the answer kept in the shared
 * Authorization record wins for the rest of the run. Requests made while the question is open
 * queue their handlers and share one alert. Each save first settles access, then does its file
 * work on a global queue, picks a free name under namingMutex and reports on the main thread.
 */
#include "ui/PhotoLibrary.h"

#include "av/Asset.h"
#include "av/CameraCapture.h"
#include "base/AppIdentity.h"
#include "base/Clock.h"
#include "base/Date.h"
#include "base/DispatchQueue.h"
#include "base/FileManager.h"
#include "base/Regex.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"
#include "base/Settings.h"
#include "ui/AlertView.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace ui {

namespace {

constexpr const char* kDomain = "ui.photolibrary";

std::string lowercase(std::string s) {
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isMovieName(const std::string& name) {
    std::string ext = lowercase(base::files::pathExtension(name));
    // Extensions compare case-insensitively, so "clip.MOV" counts as a movie.
    return ext == "mov" || ext == "mp4" || ext == "m4v";
}

bool isImageName(const std::string& name) {
    std::string ext = lowercase(base::files::pathExtension(name));
    return ext == "jpg" || ext == "jpeg" || ext == "png";
}

// The answer given during this run; the settings hold the starting point.
struct Authorization {
    // Guards every field below.
    std::mutex mutex;
    // Empty until the user answers; after that it overrides the setting until resetAuthorization.
    std::optional<PhotoAuthorizationStatus> answered;
    // The question on screen and who waits for its answer.
    std::shared_ptr<AlertView> question;
    std::shared_ptr<AlertViewDelegate> questionDelegate;
    std::vector<std::function<void(PhotoAuthorizationStatus)>> waiting;
};

Authorization& authorization() {
    static Authorization a;
    return a;
}

void answer(bool allow) {
    auto& a = authorization();
    auto status = allow ? PhotoAuthorizationStatus::Authorized : PhotoAuthorizationStatus::Denied;
    // Handlers are moved out and called after the lock is released, so a handler that calls back
    // into this code does not block on the non-recursive mutex.
    std::vector<std::function<void(PhotoAuthorizationStatus)>> waiting;
    {
        std::lock_guard lock(a.mutex);
        a.answered = status;
        waiting.swap(a.waiting);
        // Dropping the alert and its delegate is what makes isAuthorizationQuestionPending report
        // false.
        a.question.reset();
        a.questionDelegate.reset();
    }
    for (auto& handler : waiting)
        if (handler) handler(status);
}

class QuestionDelegate : public AlertViewDelegate {
public:
    // Index 1 counts as allow and any other index denies, matching answerAuthorizationQuestion.
    void alertViewClickedButtonAtIndex(AlertView&, int index) override { answer(index == 1); }
};

// A name in the album that nothing has yet: the given one, else with " 2", " 3", ... before the
// extension. A name that already fills the file system's limit gives up the end of its stem, whole
// characters at a time, to make room for the number.
std::string freeNameInAlbum(const std::string& album, const std::string& name) {
    constexpr size_t kMaxNameBytes = 255;
    std::string ext = base::files::pathExtension(name);
    // E.g. "photo.jpg" gives ext "jpg" and stem "photo"; a name without an extension keeps the
    // whole name as its stem.
    std::string stem = ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1);
    const std::string dotExt = ext.empty() ? "" : "." + ext;
    for (int n = 1;; ++n) {
        const std::string number = n == 1 ? "" : " " + std::to_string(n);
        // Bytes left for the stem after the number and extension; " 2" and ".jpg" leave 249.
        const size_t room = kMaxNameBytes > number.size() + dotExt.size() ? kMaxNameBytes - number.size() - dotExt.size() : 0;
        // The first try keeps the name as given; later tries give "clip 2.mov", then "clip 3.mov",
        // with the stem cut to room bytes.
        std::string candidate = n == 1 ? name : base::utf8::prefixOfBytes(stem, room) + number + dotExt;
        // Loops until a name is free.
        if (!base::files::exists(base::files::join(album, candidate))) return base::files::join(album, candidate);
    }
}

// One save at a time picks its name, so two saves of one file keep both copies.
std::mutex& namingMutex() {
    static std::mutex mutex;
    return mutex;
}

av::Error deniedError() {
    return av::Error{kDomain, EACCES, "the photo album may not be used"};
}

// Runs `work` once access is settled: at once when known, after the question otherwise.
void withAccess(std::function<void(bool granted)> work) {
    PhotoLibrary::requestAuthorization([work = std::move(work)](PhotoAuthorizationStatus status) {
        work(status == PhotoAuthorizationStatus::Authorized);
    });
}

}  // namespace

std::string PhotoLibrary::albumPath() {
    std::string configured = base::Settings::shared().get("PhotoAlbumPath");
    // An unset setting falls back to "Media" under the sandbox home.
    if (configured.empty()) configured = "Media";
    // With HOME unset or empty, "~/x" falls through and, since it does not start with '/', is
    // joined under the sandbox home as written.
    if (configured.rfind("~/", 0) == 0) {
        const char* home = std::getenv("HOME");
        if (home && *home) return base::files::join(home, configured.substr(2));
    }
    if (configured.front() == '/') return configured;
    return base::files::join(base::Sandbox::home(), configured);
}

std::vector<PhotoLibrary::Item> PhotoLibrary::items(const std::vector<std::string>& mediaTypes) {
    bool movies = std::find(mediaTypes.begin(), mediaTypes.end(), kMediaTypeMovie) != mediaTypes.end();
    bool images = std::find(mediaTypes.begin(), mediaTypes.end(), kMediaTypeImage) != mediaTypes.end();
    std::vector<Item> out;
    std::string album = albumPath();
    for (const auto& name : base::files::list(album)) {
        // Hidden files include a save still being written.
        if (name.empty() || name.front() == '.') continue;
        bool movie = isMovieName(name);
        // Movie extensions are kept whenever movies are wanted; any other name needs images wanted
        // and an image extension. With types {image}, "a.mov" and "c.txt" are skipped and "b.png"
        // is kept.
        if (!(movie ? movies : (images && isImageName(name)))) continue;
        std::string path = base::files::join(album, name);
        struct stat st {};
        // Skips entries that vanish before stat or are not regular files, such as a folder named
        // "x.mp4".
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        out.push_back({path, name, movie, double(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec * 1e-9});
    }
    std::stable_sort(out.begin(), out.end(), [](const Item& a, const Item& b) {
        // Equal modification times fall back to ascending names, so the order is stable from one
        // listing to the next.
        return a.modified != b.modified ? a.modified > b.modified : a.name < b.name;
    });
    return out;
}

PhotoAuthorizationStatus PhotoLibrary::authorizationStatus() {
    auto& a = authorization();
    {
        std::lock_guard lock(a.mutex);
        // An answer given during the run beats the setting.
        if (a.answered) return *a.answered;
    }
    std::string setting = base::Settings::shared().get("PhotoLibraryAuthorization");
    if (setting == "denied") return PhotoAuthorizationStatus::Denied;
    if (setting == "restricted") return PhotoAuthorizationStatus::Restricted;
    if (setting == "notDetermined") return PhotoAuthorizationStatus::NotDetermined;
    // Any value not matched above counts as authorized.
    return PhotoAuthorizationStatus::Authorized;
}

void PhotoLibrary::requestAuthorization(std::function<void(PhotoAuthorizationStatus)> handler) {
    auto status = authorizationStatus();
    if (status != PhotoAuthorizationStatus::NotDetermined) {
        // A known answer still goes through dispatchMain, so both cases reach the handler the same
        // way.
        base::dispatchMain([handler = std::move(handler), status] {
            if (handler) handler(status);
        });
        return;
    }
    base::dispatchMain([handler = std::move(handler)]() mutable {
        auto& a = authorization();
        std::shared_ptr<AlertView> show;
        std::optional<PhotoAuthorizationStatus> known;
        {
            std::lock_guard lock(a.mutex);
            // Rechecked under the lock, since an answer may have come between the status read and
            // this block running.
            known = a.answered;
            if (!known) a.waiting.push_back(std::move(handler));
            // Only the first waiter creates the alert; later ones just join waiting.
            if (!known && !a.question) {
                a.questionDelegate = std::make_shared<QuestionDelegate>();
                a.question = std::make_shared<AlertView>("“" + base::appIdentity().name + "”想访问您的照片", "",
                                                         a.questionDelegate, "不允许", std::vector<std::string>{"好"});
                // Taken out so the alert is shown after the lock is released.
                show = a.question;
            }
        }
        if (known) {
            if (handler) handler(*known);
            return;
        }
        if (show) show->show();
    });
}

bool PhotoLibrary::isAuthorizationQuestionPending() {
    auto& a = authorization();
    std::lock_guard lock(a.mutex);
    return a.question != nullptr;
}

bool PhotoLibrary::answerAuthorizationQuestion(bool allow) {
    std::shared_ptr<AlertView> question;
    {
        auto& a = authorization();
        std::lock_guard lock(a.mutex);
        question = a.question;
    }
    if (!question) return false;
    // As a tap on its button: the alert closes and the answer goes to every one waiting.
    question->dismissWithClickedButtonIndex(allow ? 1 : 0, true);
    // If dismissing did not reach the delegate and the question is still recorded, the answer is
    // given directly so waiters still get it.
    if (isAuthorizationQuestionPending()) answer(allow);
    return true;
}

void PhotoLibrary::resetAuthorization() {
    auto& a = authorization();
    std::lock_guard lock(a.mutex);
    a.answered.reset();
    // Waiting handlers are dropped without being called.
    a.waiting.clear();
    a.question.reset();
    a.questionDelegate.reset();
}

bool PhotoLibrary::isSourceTypeAvailable(ImagePickerSourceType type) {
    if (type == ImagePickerSourceType::Camera) return av::CameraCapture::isAvailable();
    // Any other source is available when the album folder exists or can be made; the call may
    // create it.
    return base::files::createDirectory(albumPath());
}

bool PhotoLibrary::isVideoAtPathCompatibleWithSavedPhotosAlbum(const std::string& path) {
    if (!isMovieName(path)) return false;
    auto asset = av::Asset::open(path);
    // Requires a movie extension, an asset that opens, at least one video track and a positive
    // duration.
    return asset && !asset->tracksWithMediaType(av::MediaType::Video).empty() && asset->duration().isPositive();
}

void PhotoLibrary::saveVideoAtPathToSavedPhotosAlbum(const std::string& path, VideoCompletion completion) {
    withAccess([path, completion = std::move(completion)](bool granted) {
        // Every outcome reaches the completion on the main thread with the original path.
        auto report = [path, completion](std::optional<av::Error> error) {
            base::dispatchMain([path, completion, error] {
                if (completion) completion(path, error);
            });
        };
        if (!granted) return report(deniedError());
        // The checks and the copy run on a global queue, off the calling thread.
        base::DispatchQueue::global().async([path, report] {
            if (!isVideoAtPathCompatibleWithSavedPhotosAlbum(path))
                return report(av::Error{kDomain, EINVAL, "not a movie the album can hold: " + path});
            std::string album = albumPath();
            if (!base::files::createDirectory(album)) return report(av::Error{kDomain, EIO, "no album at " + album});
            // Held through the copy, not just the naming, because a name counts as taken only once
            // its file exists; otherwise two saves could pick the same free name.
            std::lock_guard lock(namingMutex());
            std::string target = freeNameInAlbum(album, base::files::lastPathComponent(path));
            bool saved = base::files::replaceAtomically(
                target, [&](const std::string& temp) { return base::files::copy(path, temp); });
            report(saved ? std::nullopt : std::optional<av::Error>(av::Error{kDomain, EIO, "cannot copy " + path}));
        });
    });
}

void PhotoLibrary::saveImageToSavedPhotosAlbum(std::shared_ptr<Image> image, ImageCompletion completion) {
    withAccess([image, completion = std::move(completion)](bool granted) {
        auto report = [image, completion](std::optional<av::Error> error) {
            base::dispatchMain([image, completion, error] {
                if (completion) completion(image, error);
            });
        };
        if (!granted) return report(deniedError());
        if (!image) return report(av::Error{kDomain, EINVAL, "no picture"});
        // Named from the wall clock once access is settled, so two pictures in the same second
        // differ only by the number freeNameInAlbum adds.
        std::string name = "IMG_" + base::DateFormatter("yyyyMMdd_HHmmss").format(base::Clock::wallNow()) + ".JPG";
        base::DispatchQueue::global().async([image, name, report] {
            // Encodes at quality 0.9; empty data is reported as a failure without touching the
            // album.
            auto data = image->jpegData(0.9);
            std::string album = albumPath();
            if (data.empty() || !base::files::createDirectory(album))
                return report(av::Error{kDomain, EIO, "cannot write the picture"});
            std::lock_guard lock(namingMutex());
            bool saved =
                base::files::writeAtomically(freeNameInAlbum(album, name), std::string(data.begin(), data.end()));
            report(saved ? std::nullopt
                         : std::optional<av::Error>(av::Error{kDomain, EIO, "cannot write the picture"}));
        });
    });
}

}  // namespace ui
