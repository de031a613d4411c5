/*
 * Checks the photo album: saving movies and pictures into its folder, the authorization question
 * and its stored answer, picking items with ImagePickerController, and where the folder lies.
 * Picked is the delegate that records every pick and cancel. saveMovie starts a save whose
 * callback fills a shared Saved record, and waitFor runs the main loop until that record, or any
 * other condition, turns true. Pickers are presented over an empty root with presentPicker and
 * driven by runScript, which runs automation script text and returns its error output. SetUp
 * clears the authorization and writes a two-second movie, and TearDown clears the identity,
 * authorization and settings again.
 */
#include "MediaProbe.h"
#include "UiTestSupport.h"
#include "av/CameraCapture.h"
#include "base/AppIdentity.h"
#include "base/FileManager.h"
#include "base/Settings.h"
#include "base/URL.h"
#include "ui/AlertView.h"
#include "ui/ImagePickerController.h"
#include "ui/MoviePlayerController.h"
#include "ui/PhotoLibrary.h"
#include "automation/ScriptRunner.h"

#include <filesystem>
#include <sstream>

using namespace ui;

namespace {

struct Picked : ImagePickerControllerDelegate {
    std::vector<ImagePickerMediaInfo> infos;
    int cancels = 0;
    // Records each pick in order; nothing here dismisses the picker after a pick.
    void imagePickerController(ImagePickerController&, const ImagePickerMediaInfo& info) override {
        infos.push_back(info);
    }
    void imagePickerControllerDidCancel(ImagePickerController& picker) override {
        ++cancels;
        // Counts the cancel and dismisses the picker with animation.
        picker.dismissViewController(true);
    }
};

class PhotoLibraryTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Each test starts with no stored answer to the authorization question.
        PhotoLibrary::resetAuthorization();
        root_ = std::make_shared<ViewController>();
        window->setRootViewController(root_);
        movie_ = home_.path() + "/clip.mov";
        // 32 frames at 16 fps make a 2 s movie.
        ASSERT_TRUE(mediaprobe::writeSceneMovie(movie_, {.fps = 16, .frames = 32}));
    }
    void TearDown() override {
        base::setAppIdentity({});
        PhotoLibrary::resetAuthorization();
        // Settings are reloaded after a test has changed them, before the base teardown runs.
        base::Settings::shared().reload();
        UiTest::TearDown();
    }

    // Runs the main loop until `done` or a real-time limit (the saves and exports run on threads).
    bool waitFor(const std::function<bool()>& done) { return base::RunLoop::main().runUntil(done, 30); }

    struct Saved {
        // Stays false until the save callback has run.
        bool done = false;
        bool onMain = false;
        std::optional<av::Error> error;
    };
    std::shared_ptr<Saved> saveMovie(const std::string& path) {
        auto saved = std::make_shared<Saved>();
        // The callback holds its own shared_ptr to the record, so it may run after the caller has
        // dropped its copy; onMain notes which thread it came on.
        PhotoLibrary::saveVideoAtPathToSavedPhotosAlbum(path, [saved](const std::string&, const auto& error) {
            saved->done = true;
            saved->onMain = base::RunLoop::isMainThread();
            saved->error = error;
        });
        return saved;
    }

    std::shared_ptr<ImagePickerController> presentPicker(std::vector<std::string> types, bool editing = false) {
        auto picker = std::make_shared<ImagePickerController>();
        picker->mediaTypes = std::move(types);
        picker->allowsEditing = editing;
        picker->setDelegate(delegate_);
        root_->presentViewController(picker, true);
        advance(kTransitionDuration);
        settle();
        return picker;
    }

    // The script's error text, empty when every line ran.
    std::string runScript(const std::string& text) {
        std::ostringstream out, err;
        automation::ScriptRunner runner(driver, out, err);
        int rc = runner.runText(text);
        // A script that returns 0 must have written no error, and a failing one must have written
        // some.
        EXPECT_EQ(rc == 0, err.str().empty());
        return err.str();
    }

    std::shared_ptr<ViewController> root_;
    std::shared_ptr<Picked> delegate_ = std::make_shared<Picked>();
    std::string movie_;
};

TEST_F(PhotoLibraryTest, AMovieSavedToTheAlbumPlaysAndIsPickedFromThePicker) {
    // With no PhotoAlbumPath setting, the album is Media under the test's home.
    EXPECT_EQ(PhotoLibrary::albumPath(), home_.path() + "/Media");
    auto saved = saveMovie(movie_);
    ASSERT_TRUE(waitFor([&] { return saved->done; }));
    EXPECT_TRUE(saved->onMain);
    EXPECT_FALSE(saved->error.has_value());
    std::string inAlbum = home_.path() + "/Media/clip.mov";
    // The album copy has the same bytes as the source.
    EXPECT_EQ(base::files::readFile(inAlbum), base::files::readFile(movie_));
    // A second save keeps both.
    auto again = saveMovie(movie_);
    ASSERT_TRUE(waitFor([&] { return again->done; }));
    // A second save of the same name gets a numbered name instead of replacing the first.
    EXPECT_TRUE(base::files::exists(home_.path() + "/Media/clip 2.mov"));

    auto picker = presentPicker({kMediaTypeMovie});
    ASSERT_EQ(picker->items().size(), 2u);
    // Each item's accessibility id is photo: followed by its file name.
    ASSERT_TRUE(driver.findByAccessibilityId("photo:clip.mov"));
    ASSERT_EQ(runScript("pick \"clip.mov\"\n"), "");
    ASSERT_TRUE(waitFor([&] { return !delegate_->infos.empty(); }));
    const auto& info = delegate_->infos.front();
    EXPECT_EQ(info.mediaType, kMediaTypeMovie);
    auto url = base::URL::parse(info.mediaURL);
    ASSERT_TRUE(url && url->isFileURL());
    std::string copy = url->filePath();
    // The picked URL points to a copy in the home's tmp folder, not to the album file.
    EXPECT_EQ(base::files::deletingLastPathComponent(copy), home_.path() + "/tmp");

    // The copy at medium quality is a movie of its own that plays from its first frame.
    auto frames = mediaprobe::decodeVideo(copy);
    // The copy keeps all 32 frames, and the first carries time code 0.
    ASSERT_EQ(frames.size(), 32u);
    EXPECT_EQ(frames.front().timeCode, 0u);
    auto player = MoviePlayerController::create(base::URL::fileURL(inAlbum).string());
    player->prepareToPlay();
    ASSERT_TRUE(waitFor([&] { return player->loadState() != MovieLoadState::Unknown; }));
    advance(1.0);
    // After 1 s of virtual time the shown frame is frame 16, due at exactly 1.0 s; value_or(-1)
    // turns a missing frame into a failed check.
    EXPECT_NEAR(player->shownFrameTime().value_or(-1), 1.0, 1e-9);
}

TEST_F(PhotoLibraryTest, ADeniedPermissionRefusesSavesAndThePickerSaysSo) {
    // The stored answer comes from this setting; denied makes a save fail with an error and leaves
    // the album untouched.
    base::Settings::shared().set("PhotoLibraryAuthorization", "denied");
    EXPECT_EQ(PhotoLibrary::authorizationStatus(), PhotoAuthorizationStatus::Denied);
    auto saved = saveMovie(movie_);
    ASSERT_TRUE(waitFor([&] { return saved->done; }));
    ASSERT_TRUE(saved->error.has_value());
    EXPECT_FALSE(base::files::exists(home_.path() + "/Media/clip.mov"));

    presentPicker({kMediaTypeMovie});
    runUntilIdle();
    settle();
    EXPECT_TRUE(driver.findByText("此应用没有权限访问您的照片或视频。\n您可以在“隐私设置”中启用访问。"));
    EXPECT_FALSE(driver.findByAccessibilityId("photo:clip.mov"));
    // The cancel tap goes through Picked, which counts it and dismisses the picker.
    ASSERT_TRUE(driver.tap(*driver.findByText("取消")));
    EXPECT_EQ(delegate_->cancels, 1);
}

TEST_F(PhotoLibraryTest, TheQuestionIsAskedOnceAndTheAnswerHolds) {
    // The question names the program as it names itself.
    base::AppIdentity identity;
    identity.name = "Vistrel";
    base::setAppIdentity(identity);
    struct Case {
        const char* answer;  // the verb, or the user's tap on the alert's button
        bool saved;
    };
    // First the script's photos verb refuses; then a tap on the alert's button grants.
    for (const auto& c : std::vector<Case>{{"photos deny", false}, {"choose \"好\"", true}}) {
        SCOPED_TRACE(c.answer);
        PhotoLibrary::resetAuthorization();
        base::Settings::shared().set("PhotoLibraryAuthorization", "notDetermined");
        // Both saves are asked before any answer, so both wait on the one question, and the first
        // is not done while it is pending.
        auto first = saveMovie(movie_);
        auto second = saveMovie(movie_);
        runUntilIdle();
        settle();
        EXPECT_TRUE(PhotoLibrary::isAuthorizationQuestionPending());
        EXPECT_TRUE(driver.findByText("“Vistrel”想访问您的照片"));
        EXPECT_FALSE(first->done);
        ASSERT_EQ(runScript(std::string(c.answer) + "\n"), "");
        // One answer ends both saves the same way: they are saved only when access is granted.
        ASSERT_TRUE(waitFor([&] { return first->done && second->done; }));
        EXPECT_EQ(!first->error, c.saved);
        EXPECT_EQ(!second->error, c.saved);
        EXPECT_FALSE(PhotoLibrary::isAuthorizationQuestionPending());
        // Answered: the next save does not ask again.
        auto third = saveMovie(movie_);
        // A third save ends with the same outcome without the question coming back.
        ASSERT_TRUE(waitFor([&] { return third->done; }));
        EXPECT_EQ(!third->error, c.saved);
    }
    EXPECT_EQ(runScript("photos allow\n"), "script:1: photos: no one asks for the photos\n");
}

TEST_F(PhotoLibraryTest, APictureSavedToTheAlbumIsPickedWithTheSquareTheUserPlaced) {
    std::vector<uint32_t> pixels(200 * 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) pixels[size_t(y * 200 + x)] = x < 100 ? 0xFFFF0000u : 0xFF0000FFu;
    bool done = false;
    std::optional<av::Error> error;
    PhotoLibrary::saveImageToSavedPhotosAlbum(Image::withPixels(200, 100, pixels),
                                              [&](const auto&, const auto& e) { done = true, error = e; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_FALSE(error.has_value());
    auto items = PhotoLibrary::items({kMediaTypeImage});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "IMG_20151103_130745.JPG");  // the virtual clock's moment in the device's zone
    EXPECT_TRUE(PhotoLibrary::items({kMediaTypeMovie}).empty());

    presentPicker({kMediaTypeImage}, true);
    ASSERT_EQ(runScript("pick \"" + items[0].name + "\"\n"), "");
    // A name the picker does not list makes pick fail with this error.
    EXPECT_EQ(runScript("pick \"none.jpg\"\n"), "script:1: pick: the picker lists no \"none.jpg\"\n");
    ASSERT_TRUE(driver.findByText("移动和缩放"));
    // The square starts in the middle; dragging left far enough stops it at the left edge.
    ASSERT_TRUE(driver.drag(*driver.findByAccessibilityId("imagePicker.edit"), -400, 0));
    ASSERT_TRUE(driver.tap(*driver.findByText("选取")));
    ASSERT_EQ(delegate_->infos.size(), 1u);
    const auto& info = delegate_->infos[0];
    EXPECT_EQ(info.mediaType, kMediaTypeImage);
    ASSERT_TRUE(info.originalImage && info.editedImage);
    EXPECT_EQ(info.originalImage->pixelWidth(), 200);
    EXPECT_EQ(info.cropRect, (Rect{0, 0, 100, 100}));
    EXPECT_EQ(info.editedImage->pixelWidth(), 100);
    EXPECT_EQ(info.editedImage->pixelHeight(), 100);
    EXPECT_GT(info.editedImage->pixelAt(50, 50).r, 0.8);  // the red half
}

TEST_F(PhotoLibraryTest, TheAlbumFolderFollowsTheSettingAndACameraNeedsADevice) {
    struct Case {
        std::string setting, expected;
    };
    // ~ expands to the real HOME, not the test's home_, and an unset HOME gives an empty prefix.
    std::string userHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    // An empty setting uses the default Media folder, a relative path is taken under home_, and an
    // absolute one is used as it is.
    for (const auto& c : std::vector<Case>{{"", home_.path() + "/Media"},
                                           {"Pictures/Album", home_.path() + "/Pictures/Album"},
                                           {"/srv/videos", "/srv/videos"},
                                           {"~/Videos", userHome + "/Videos"}}) {
        base::Settings::shared().set("PhotoAlbumPath", c.setting);
        EXPECT_EQ(PhotoLibrary::albumPath(), c.expected) << c.setting;
    }
    base::Settings::shared().set("PhotoAlbumPath", home_.path() + "/own");
    // Asking for the library source creates the configured folder, which the next check finds.
    EXPECT_TRUE(PhotoLibrary::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
    EXPECT_TRUE(base::files::isDirectory(home_.path() + "/own"));

    bool anyDevice = false;
    std::error_code ec;
    // The error_code overloads end the scan instead of throwing when /dev cannot be read.
    for (std::filesystem::directory_iterator it("/dev", ec), end; !ec && it != end; it.increment(ec))
        anyDevice |= it->path().filename().string().rfind("video", 0) == 0;
    // The camera checks run only where no such device exists, since with one the result depends on
    // the hardware.
    if (!anyDevice) {
        EXPECT_FALSE(PhotoLibrary::isSourceTypeAvailable(ImagePickerSourceType::Camera));
        EXPECT_TRUE(ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType::Camera).empty());
        av::Error error;
        EXPECT_FALSE(av::CameraCapture::takePicture(&error));
        EXPECT_FALSE(error.message.empty());
    }
}

}  // namespace
