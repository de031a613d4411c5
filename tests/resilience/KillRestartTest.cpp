// The app killed for real at its riskiest moments, then started again in the same home: the video
// manager lists exactly the recordings whose movies exist, no row names a missing file, nothing
// half-written stays in Documents/video/, and an upload cut short goes on from where it stood.
//
// Each kill point runs as a child process of this program. A child is ended either by SIGKILL
// from the test once it shows it has reached its point (a line it prints), or by the kernel the
// moment the export it is making passes a given size (its file size limit, SIGXFSZ): both end the
// process at once, with no handler, destructor or flush of its own.

#include "ChildProcess.h"
#include "MediaProbe.h"
#include "base/FileManager.h"
#include "base/NotificationCenter.h"
#include "base/Sandbox.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "library/LocalVideoListCell.h"
#include "library/VideoListViewController.h"
#include "ui/NavigationController.h"
#include "library/editor/VideoEditorViewController.h"
#include "publish/SharePageViewController.h"
#include "publish/VideoUploadToQiniu.h"
#include "recording/home/HomeFixture.h"
#include "ui/AlertView.h"
#include "ui/ModalView.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>

namespace {

constexpr uint64_t kPart = uint64_t(1) << 20;
const std::string kUploadKey = "video/kill-restart.mov";

// The parent's and the child's side of one kill point share this fixture: the parent's home is
// handed to the child, which works in it as the app of an earlier start.
class KillRestartTest : public HomeTest {
public:
    void SetUp() override {
        HomeTest::SetUp();
        if (const char* childHome = std::getenv(resilience::kChildHomeVariable)) {
            // Neither this home nor this server is used: the child lives in its parent's home and
            // talks to its parent's server. A killed process would leave them behind.
            std::filesystem::remove_all(home_.path());
            server.stop();
            std::filesystem::remove_all(server.storeDir());
            ASSERT_TRUE(base::Sandbox::setUp(childHome));
            base::Settings::shared().reload();
            homePath_ = childHome;
        } else {
            homePath_ = home();
        }
        base::Settings::shared().set("ServiceBaseURL", serviceURL());
    }

    // --- the children: each runs until it is killed; ending by itself is a failure ---

    void recordUntilKilled() {
        useDevice();
        launch();
        ASSERT_TRUE(tapRecord(true));
        recordFor(6.5);
        say("recording");
        for (int second = 0; second < 600; ++second) recordFor(1);
    }

    void mergeUntilKilled() {
        useDevice("phone", 1.0);
        launch();
        ASSERT_TRUE(tapRecord(true));
        recordFor(8);
        ui::Application::shared().resume();
        ASSERT_TRUE(tapRecord(true));
        // The recorder finishes its files on its own queue; the merge waits for the clock.
        // The recorder finishes its movie on its own queue; the merge then waits for the clock,
        // which stands still here.
        ASSERT_TRUE(waitUntil([&] { return mediaprobe::probe(inDocuments("video.mov")).video() != nullptr; }));
        const auto video = std::filesystem::file_size(inDocuments("video.mov"));
        const auto audio = std::filesystem::file_size(inDocuments("audio.caf"));
        // The merged movie holds the whole video: it passes half the video's size, while every
        // file written so far (the microphone's, the database) stays under it.
        const rlim_t limit = video / 2;
        ASSERT_GT(limit, audio);
        ASSERT_GT(limit, rlim_t(64 * 1024));
        limitFileSize(limit);
        say("merging");
        finish();
    }

    void trimUntilKilled() {
        auto editor = openEditor();
        ASSERT_TRUE(editor);
        editor->videoRangeDidChangeLeftPosition(*editor->slider(), 1, 9);
        ASSERT_TRUE(driver.tap(*editor->doneBtn()));
        driver.settle();
        // The copy keeps most of the movie: it passes a third of the original's size.
        limitFileSize(std::filesystem::file_size(clipPath()) / 3);
        say("trimming");
        ASSERT_TRUE(driver.chooseButton("确定"));
        waitFor([&] { return !editor->isBusy(); }, 120);
        advance(1);
    }

    void rotateUntilKilled() {
        auto editor = openEditor();
        ASSERT_TRUE(editor);
        ASSERT_TRUE(driver.tap(*editor->rotateBtn()));
        driver.settle();
        ASSERT_EQ(editor->rotatoTime(), 1u);
        // The turned movie is the whole recording again: it passes a third of its size.
        limitFileSize(std::filesystem::file_size(clipPath()) / 3);
        say("rotating");
        // Only a quarter turn: the recording is turned in place while the editor closes at once.
        ASSERT_TRUE(driver.tap(*editor->doneBtn()));
        waitFor([&] { return !editor->isBusy(); }, 120);
        advance(1);
    }

    void uploadUntilKilled() {
        // Stops the upload's own thread once half the file has gone, as a kill would find it.
        struct Holder : VideoUploadToQiniuDelegate {
            void updateProgress(float fraction, const std::string&) override {
                if (fraction < 0.5f) return;
                say("uploading");
                std::mutex mutex;
                std::unique_lock lock(mutex);
                std::condition_variable never;
                never.wait_for(lock, std::chrono::minutes(2));
            }
        };
        auto holder = std::make_shared<Holder>();
        auto& uploader = VideoUploadToQiniu::instance();
        uploader.setUploadConfig(uploadConfig());
        uploader.setMydelegate(holder);
        const char* token = std::getenv("VISTREL_KILL_POINT_TOKEN");
        uploader.uploadToQiniu("1001", kUploadKey, token ? token : "", uploadFile(), "", "视频秀");
        waitFor([] { return false; }, 120);
    }

    // The user publishes the library's one recording from its row on the community target. The
    // upload's own thread is held once the store has taken two parts: the app is then killed with
    // its upload running.
    void publishUntilKilled() {
        launch();
        pointAtServer();
        auto& defaults = base::UserDefaults::standard();
        defaults.setBool("user_islogin", true);
        defaults.setString("user_id", kMember);
        auto held = base::NotificationCenter::defaultCenter().addObserver(
            kuploadingNotification, nullptr, [reports = 0](const base::Notification&) mutable {
                if (++reports < 2) return;
                say("uploading");
                std::mutex mutex;
                std::unique_lock lock(mutex);
                std::condition_variable never;
                never.wait_for(lock, std::chrono::minutes(2));
            });
        auto share = openSharePage();
        ASSERT_TRUE(share);
        share->selectGameNameNew("Race", "http://127.0.0.1/icon.png");
        ASSERT_TRUE(driver.tap(*share->ShareBtns()[0]));
        waitFor([] { return false; }, 120);
    }

protected:
    static constexpr const char* kMember = "1001";

    // The service, the store and the video pages are the parent's stand-in server.
    void pointAtServer() {
        auto& settings = base::Settings::shared();
        settings.set("ServiceBaseURL", serviceURL());
        settings.set("CloudUploadBaseURL", serviceURL());
        settings.set("VideoPageBaseURL", serviceURL() + "v/");
        VideoUploadToQiniu::instance().setUploadConfig(uploadConfig());
    }
    // The publish page of the library's one recording, opened from its row's share button.
    std::shared_ptr<SharePageViewController> openSharePage() {
        auto list = page<VideoListViewController>();
        if (!list) return nullptr;
        list->refreshTableView();
        advance(1);
        driver.settle();
        auto cell = std::dynamic_pointer_cast<LocalVideoListCell>(
            list->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
        if (!cell || !driver.tap(*cell->shareBtn)) return nullptr;
        advance(1);
        driver.settle();
        return std::dynamic_pointer_cast<SharePageViewController>(list->navigationController()->topViewController());
    }
    // A real 12-second movie padded with a top-level "free" box of random bytes, which players
    // skip: a valid recording of `parts` whole store parts and a half.
    std::optional<std::string> storeLongClip(int parts) {
        if (!base::files::createDirectory(videoFolder()) ||
            !mediaprobe::writeSceneMovie(clipPath(), {.fps = 8, .frames = 8 * 12, .width = 160, .height = 96}))
            return {};
        auto movie = base::files::readFile(clipPath());
        if (!movie) return {};
        const uint64_t target = uint64_t(parts) * kPart + kPart / 2;
        if (movie->size() + 8 >= target) return {};
        const uint32_t box = uint32_t(target - movie->size());
        std::string padding{char(box >> 24), char(box >> 16), char(box >> 8), char(box), 'f', 'r', 'e', 'e'};
        std::mt19937 engine(17);
        padding.resize(box);
        for (size_t i = 8; i < padding.size(); ++i) padding[i] = char(engine());
        const std::string bytes = *movie + padding;
        if (!base::files::writeAtomically(clipPath(), bytes) || !listClip(12, bytes.size())) return {};
        return bytes;
    }

    // The library's one recording opened in the editor from its row, as a user opens it.
    std::shared_ptr<VideoEditorViewController> openEditor() {
        launch();
        auto list = page<VideoListViewController>();
        if (!list) return nullptr;
        list->refreshTableView();
        advance(1);
        driver.settle();
        EXPECT_EQ(list->videoItemArray().size(), 1u);
        auto cell = std::dynamic_pointer_cast<LocalVideoListCell>(
            list->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
        if (!cell || !driver.tap(*cell->editorBtn)) return nullptr;
        advance(1);
        return std::dynamic_pointer_cast<VideoEditorViewController>(mainController().presentedViewController());
    }
    std::string clipPath() const { return base::files::join(videoFolder(), "clip.mov"); }
    // The part numbers the store was sent, each as often as it was sent.
    std::multiset<int> storePartsSent() const {
        std::multiset<int> parts;
        for (const auto& r : server.requests())
            if (r.method == "PUT" && r.path.rfind("/buckets/", 0) == 0)
                parts.insert(std::stoi(r.path.substr(r.path.rfind('/') + 1)));
        return parts;
    }
    // The clip's row in the library, `seconds` long.
    bool listClip(int seconds, size_t size) const {
        return DBManager::instance().initWithDBName("myDATABASE").insertWithTable(
            "localVideos", {{"name", "clip.mov"},
                            {"originPath", clipPath()},
                            {"lengthString", "00:" + std::to_string(seconds)},
                            {"length", std::to_string(seconds)},
                            {"size", std::to_string(size)},
                            {"coverPath", ""},
                            {"coverTime", "0"},
                            {"createDate", "2015-06-01_10_20_30"},
                            {"uploadSeccuss", "0"}});
    }
    // A recording of the library: its movie and its row. Answers the movie's bytes.
    std::optional<std::string> storeClip() {
        mediaprobe::SceneMovie scene;
        scene.frames = 160;
        scene.width = 640;
        scene.height = 960;
        if (!base::files::createDirectory(videoFolder()) || !mediaprobe::writeSceneMovie(clipPath(), scene)) return {};
        auto bytes = base::files::readFile(clipPath());
        if (!bytes || !listClip(10, bytes->size())) return {};
        return bytes;
    }

    static void say(const std::string& line) { std::cout << "kill point: " << line << std::endl; }
    static void limitFileSize(rlim_t bytes) {
        rlimit limit{bytes, bytes};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    std::string serviceURL() const {
        const char* url = std::getenv("VISTREL_KILL_POINT_SERVER");
        return url ? url : server.baseURL();
    }
    net::CloudUploadConfig uploadConfig() const {
        net::CloudUploadConfig config;
        config.uploadBaseURL = serviceURL();
        config.partSize = kPart;
        config.retries = 0;
        return config;
    }
    std::string uploadFile() const { return base::files::join(homePath_, "Documents/video/upload.mov"); }
    std::string videoFolder() const { return base::files::join(homePath_, "Documents/video"); }
    std::string inDocuments(const std::string& name) const { return base::files::join(homePath_, "Documents/" + name); }

    // --- the parent's side ---

    resilience::ChildProcess runChild(const std::string& childCase, std::map<std::string, std::string> env = {}) {
        env[resilience::kChildHomeVariable] = homePath_;
        env["VISTREL_KILL_POINT_SERVER"] = server.baseURL();
        return resilience::ChildProcess(childCase, env, base::files::join(logs_.path(), childCase + ".log"));
    }
    static bool printed(const resilience::ChildProcess& child, const std::string& line) {
        return child.output().find("kill point: " + line + "\n") != std::string::npos;
    }
    std::vector<std::string> videoFiles() const { return base::files::list(videoFolder()); }

    // The app started again in the same home: what the video manager lists and what the home
    // holds agree, once a recording left unstored has been stored.
    void expectLibraryMatchesFiles() {
        launch();
        finish();
        auto list = page<VideoListViewController>();
        ASSERT_TRUE(list);
        std::set<std::string> listed;
        for (const auto& item : list->videoItemArray()) {
            listed.insert(item->videoOriginPath);
            EXPECT_TRUE(base::files::exists(item->videoOriginPath)) << "listed but missing: " << item->videoOriginPath;
        }
        for (auto row : rows())
            EXPECT_TRUE(base::files::exists(row["originPath"])) << "a row names nothing: " << row["originPath"];
        std::set<std::string> stored;
        for (const auto& name : videoFiles()) {
            EXPECT_FALSE(base::files::isTemporaryName(name)) << "left half-written: " << name;
            stored.insert(base::files::join(videoFolder(), name));
        }
        EXPECT_EQ(listed, stored);
    }

    std::string homePath_;
    testsupport::TempDir logs_;
};

// Killed while the screen is being recorded: the movie, written in fragments, reads up to its last
// whole one, and the next start stores that much of the recording and lists it, named by the
// moment it began. The microphone's file, never finished, has no packet table: the picture is
// stored alone.
TEST_F(KillRestartTest, MidRecording) {
    auto child = runChild("recordUntilKilled");
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitUntil([&] {
        return printed(child, "recording") && base::files::exists(inDocuments("video.mov"));
    })) << child.output();
    child.kill();
    EXPECT_TRUE(videoFiles().empty());
    expectLibraryMatchesFiles();
    ASSERT_EQ(rows().size(), 1u);
    const std::string movie = rows().front()["originPath"];
    EXPECT_EQ(movie, base::files::join(videoFolder(), "2015-11-03_21_07_45.mov"));
    auto file = mediaprobe::probe(movie);
    ASSERT_TRUE(file.video());
    ASSERT_TRUE(file.video()->rotation);
    EXPECT_NEAR(std::fabs(*file.video()->rotation), 90.0, 1e-3);
    // 4.5 s of movie were due at the kill; at most the fragment being written is lost.
    EXPECT_GE(file.duration, 3.0);
    const auto frames = mediaprobe::decodeVideo(movie);
    ASSERT_FALSE(frames.empty());
    EXPECT_NEAR(frames.back().pts, file.duration, 0.1);
    EXPECT_FALSE(base::files::exists(inDocuments("video.mov")));
    EXPECT_EQ(tip(), "已恢复上次未保存的录像");
}

// Killed while the recording and its sound are merged into the listed movie: the movie is made
// beside its place, so the next start finds only a temporary, clears it, and merges the
// recording again from the files the engine finished.
TEST_F(KillRestartTest, MidMerge) {
    auto child = runChild("mergeUntilKilled");
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.waitForEnd(), SIGXFSZ) << child.output();
    ASSERT_TRUE(printed(child, "merging")) << child.output();
    ASSERT_EQ(videoFiles().size(), 1u) << "the merge had begun its movie";
    expectLibraryMatchesFiles();
    ASSERT_EQ(rows().size(), 1u);
    auto file = mediaprobe::probe(rows().front()["originPath"]);
    ASSERT_TRUE(file.video());
    EXPECT_TRUE(file.audio());
    EXPECT_NEAR(file.duration, 6.0, 0.5);
}

// Killed while the editor writes a trimmed copy, or while it turns a recording in place: the
// recording keeps its whole movie under its name and its one row, and the new movie's beginnings
// are gone.
TEST_F(KillRestartTest, MidTrimAndMidRotate) {
    const struct {
        const char* childCase;
        const char* point;
    } cases[] = {{"trimUntilKilled", "trimming"}, {"rotateUntilKilled", "rotating"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.childCase);
        DBManager::instance().initWithDBName("myDATABASE").deleteWithTable("localVideos");
        base::files::remove(videoFolder());
        const auto original = storeClip();
        ASSERT_TRUE(original);

        auto child = runChild(c.childCase);
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.waitForEnd(), SIGXFSZ) << child.output();
        ASSERT_TRUE(printed(child, c.point)) << child.output();
        ASSERT_EQ(videoFiles().size(), 2u) << "the new movie had begun";

        expectLibraryMatchesFiles();
        EXPECT_EQ(videoFiles(), std::vector<std::string>{"clip.mov"});
        EXPECT_EQ(base::files::readFile(clipPath()), original);
        ASSERT_EQ(rows().size(), 1u);
        EXPECT_EQ(rows().front()["originPath"], clipPath());
    }
}

// Killed halfway through an upload: started again, it asks the store what it holds, sends only
// the rest, and the stored object is the file byte for byte.
TEST_F(KillRestartTest, MidUploadResumes) {
    std::string bytes(3 * kPart + kPart / 2, '\0');
    std::mt19937 engine(11);
    for (auto& b : bytes) b = char(engine());
    ASSERT_TRUE(base::files::createDirectory(videoFolder()));
    ASSERT_TRUE(base::files::writeAtomically(uploadFile(), bytes));
    const std::string token = server.issueUploadToken(kUploadKey);
    const auto partsSent = [&] { return storePartsSent(); };

    auto child = runChild("uploadUntilKilled", {{"VISTREL_KILL_POINT_TOKEN", token}});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitUntil([&] { return printed(child, "uploading"); })) << child.output();
    child.kill();
    const auto before = partsSent();
    ASSERT_FALSE(before.empty()) << "parts were stored before the kill";
    EXPECT_FALSE(server.hasStoredObject(kUploadKey));

    server.clearLog();
    bool finished = false, ok = false;
    auto observer = base::NotificationCenter::defaultCenter().addObserver(
        kuploadFinishNotification, nullptr, [&](const base::Notification& n) {
            finished = true;
            ok = n.userInfo.count("ok") && n.userInfo.at("ok").toBool();
        });
    auto& uploader = VideoUploadToQiniu::instance();
    uploader.setMydelegate({});
    uploader.setUploadConfig(uploadConfig());
    uploader.uploadToQiniu("1001", kUploadKey, token, uploadFile(), "", "视频秀");
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_TRUE(ok);
    waitFor([&] { return uploader.uploadsInFlight() == 0; });

    const auto after = partsSent();
    for (int part : before) EXPECT_EQ(after.count(part), 0u) << "part " << part << " was sent again";
    std::set<int> all(before.begin(), before.end());
    all.insert(after.begin(), after.end());
    EXPECT_EQ(all, (std::set<int>{1, 2, 3, 4}));
    EXPECT_EQ(base::files::readFile(server.storedObjectPath(kUploadKey)), bytes);
}

// Killed while the publish page's first upload of a recording runs: the key, the token and the
// running state were kept before the first part left, so the next start's publish goes on under
// the same key without registering again, the store is sent only what it lacked (at most the part
// on the wire when the app died, again), and it ends holding the movie byte for byte.
TEST_F(KillRestartTest, MidFirstUploadFromThePublishPageResumesUnderTheSameKey) {
    const auto bytes = storeLongClip(4);
    ASSERT_TRUE(bytes);
    const auto partsSent = [&] { return storePartsSent(); };
    constexpr const char* kMarkPath = "home/video/doVideoMark202.html";

    auto child = runChild("publishUntilKilled");
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitUntil([&] { return printed(child, "uploading"); })) << child.output();
    child.kill();
    const auto before = partsSent();
    ASSERT_EQ(server.requestsTo(kMarkPath).size(), 1u);
    const DBRow killed = rows().at(0);
    EXPECT_EQ(killed.at("uploadSeccuss"), "3");
    const std::string key = killed.at("videokey");
    ASSERT_FALSE(key.empty()) << "the key was kept before the first part left";
    EXPECT_FALSE(killed.at("token").empty());
    EXPECT_FALSE(server.hasStoredObject(key));

    // Started again, the user publishes the recording once more.
    server.clearLog();
    launch();
    pointAtServer();
    EXPECT_EQ(rows().at(0).at("uploadSeccuss"), "0") << "nothing runs after a start";
    auto& defaults = base::UserDefaults::standard();
    defaults.setBool("user_islogin", true);
    defaults.setString("user_id", kMember);
    auto share = openSharePage();
    ASSERT_TRUE(share);
    auto* stack = share->navigationController();
    ASSERT_TRUE(stack);
    share->selectGameNameNew("Race", "http://127.0.0.1/icon.png");
    ASSERT_TRUE(driver.tap(*share->ShareBtns()[0]));
    ASSERT_TRUE(waitFor([&] {
        driver.settle();
        return stack->topViewController() != share;
    })) << "the publish page closes once the upload is confirmed";

    EXPECT_TRUE(server.requestsTo(kMarkPath).empty()) << "no second registration";
    ASSERT_EQ(server.requestsTo("home/video/qiniuTokenPass202.html").size(), 1u);
    EXPECT_EQ(server.requestsTo("home/video/qiniuTokenPass202.html")[0].formValue("videokey"), key);
    const auto after = partsSent();
    size_t again = 0;
    for (int part : std::set<int>(before.begin(), before.end())) again += after.count(part);
    EXPECT_LE(again, 1u) << "only the part on the wire at the kill may go twice";
    std::set<int> all(before.begin(), before.end());
    all.insert(after.begin(), after.end());
    EXPECT_EQ(all, (std::set<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(base::files::readFile(server.storedObjectPath(key)), bytes);
    const DBRow done = rows().at(0);
    EXPECT_EQ(done.at("uploadSeccuss"), "1");
    EXPECT_EQ(done.at("videokey"), key);
}

// The child's cases, registered only in a child so that the test runner never lists them.
struct ChildCase : KillRestartTest {
    explicit ChildCase(void (KillRestartTest::*body)()) : body_(body) {}
    void TestBody() override { (this->*body_)(); }
    void (KillRestartTest::*body_)();
};

void registerChildCase(const std::string& name) {
    static const std::map<std::string, void (KillRestartTest::*)()> cases{
        {"recordUntilKilled", &KillRestartTest::recordUntilKilled},
        {"mergeUntilKilled", &KillRestartTest::mergeUntilKilled},
        {"trimUntilKilled", &KillRestartTest::trimUntilKilled},
        {"rotateUntilKilled", &KillRestartTest::rotateUntilKilled},
        {"uploadUntilKilled", &KillRestartTest::uploadUntilKilled},
        {"publishUntilKilled", &KillRestartTest::publishUntilKilled},
    };
    auto found = cases.find(name);
    if (found == cases.end()) return;
    auto body = found->second;
    testing::RegisterTest("KillPointChild", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          [body]() -> KillRestartTest* { return new ChildCase(body); });
    GTEST_FLAG_SET(filter, "KillPointChild." + name);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (const char* childCase = std::getenv(resilience::kChildCaseVariable)) registerChildCase(childCase);
    return RUN_ALL_TESTS();
}
