#pragma once
// The publish page in the running app, pushed from the video manager's tab the way the video
// manager pushes it, over recordings written as the recording session stores them, against the
// in-process stand-in server and its cloud store.

#include "publish/SharePageViewController.h"
#include "publish/VideoUploadToQiniu.h"

#include "AppFixture.h"
#include "MediaProbe.h"
#include "account/SignedInUser.h"
#include "base/FileManager.h"
#include "base/Sandbox.h"
#include "base/Settings.h"
#include "base/URL.h"
#include "base/UserDefaults.h"
#include "db/DBManager.h"
#include "kits/Sharing.h"
#include "library/VideoListViewController.h"
#include "render/Renderer.h"
#include "ui/NavigationController.h"

#include <cstdlib>
#include <string>

class SharePageTest : public testsupport::AppTest {
protected:
    static constexpr const char* kMember = "1001";
    static constexpr const char* kMarkPath = "home/video/doVideoMark202.html";
    static constexpr const char* kResultPath = "home/video/qiniuTokenPass202.html";
    static constexpr const char* kCoverPath = "home/video/uploadPicQiniu.html";

    void SetUp() override {
        AppTest::SetUp();
        start();
    }
    void TearDown() override {
        VideoUploadToQiniu::instance().CancleUpload();
        waitFor([] { return VideoUploadToQiniu::instance().uploadsInFlight() == 0; });
        VideoUploadToQiniu::instance().setMydelegate({});
        AppTest::TearDown();
    }

    void start() {
        launch();
        auto& settings = base::Settings::shared();
        settings.set("CloudUploadBaseURL", server.baseURL());
        settings.set("VideoPageBaseURL", server.baseURL() + "v/");
        net::CloudUploadConfig config;
        config.uploadBaseURL = server.baseURL();
        config.partSize = 1 << 20;
        VideoUploadToQiniu::instance().setUploadConfig(config);
        list = page<VideoListViewController>();
        ASSERT_TRUE(list);
        ASSERT_TRUE(base::files::createDirectory(folder()));
    }

    static std::string folder() { return base::files::join(base::Sandbox::documents(), "video"); }
    static std::string pathOf(const std::string& name) { return base::files::join(folder(), name); }
    static DBManager& db() { return DBManager::instance().initWithDBName("myDATABASE"); }

    // A real 12-second movie at Documents/video/`name` with its row; `overrides` change the row.
    void addRecording(const std::string& name, const DBValueMap& overrides = {}, int width = 160, int height = 96) {
        ASSERT_TRUE(mediaprobe::writeSceneMovie(pathOf(name), {.fps = 8, .frames = 8 * 12, .width = width,
                                                               .height = height}));
        addRow(name, overrides);
    }
    void addRow(const std::string& name, const DBValueMap& overrides = {}) {
        DBValueMap row{{"name", name},      {"originPath", pathOf(name)}, {"lengthString", "00:12"},
                       {"length", "12"},    {"size", "0"},                {"coverPath", ""},
                       {"coverTime", "0"},  {"createDate", "2015-06-01_10_20_30"},
                       {"uploadSeccuss", "0"}};
        if (auto size = base::files::fileSize(row["originPath"])) row["size"] = std::to_string(*size);
        for (const auto& [k, v] : overrides) row[k] = v;
        ASSERT_TRUE(db().insertWithTable("localVideos", row));
    }
    DBRow rowOf(const std::string& originPath) {
        auto rows = db().doQueryAllWithTableColumnListConditionMap("localVideos", {}, {{"originPath", originPath}});
        return rows.empty() ? DBRow{} : rows.front();
    }

    // The page pushed as the video manager pushes it, for the recording at `path`.
    // `uploadFile`: the copy to upload in its place (the editor's trimmed copy), if any.
    std::shared_ptr<SharePageViewController> openPage(const std::string& name, const std::string& uploadFile = {}) {
        ShareVideo video;
        const std::string path = pathOf(name);
        video.fileURL = base::URL::fileURL(path).string();
        video.videoName = name;
        video.videoLength = 12;
        video.videoSize = base::files::fileSize(uploadFile.empty() ? path : uploadFile).value_or(0);
        video.uploadFilePath = uploadFile.empty() ? path : uploadFile;
        video.originFilePath = path;
        auto page = std::make_shared<SharePageViewController>();
        page->setShareVideo(video);
        page->setHidesBottomBarWhenPushed(true);
        page->setDismissBlock([this] { ++dismissed; });
        list->navigationController()->pushViewController(page, false);
        driver.settle();
        return page;
    }
    ui::NavigationController& nav() { return *list->navigationController(); }
    bool showing(const std::shared_ptr<SharePageViewController>& page) {
        driver.settle();
        return nav().topViewController() == page;
    }

    void signIn() {
        auto& defaults = base::UserDefaults::standard();
        defaults.setBool(SignedInUser::kIsLoginKey, true);
        defaults.setString(SignedInUser::kIdKey, kMember);
    }
    // The game as the pickers hand it over.
    static void pickGame(SharePageViewController& page, const std::string& name = "Race") {
        page.selectGameNameNew(name, "http://127.0.0.1/icon.png");
    }
    void tapTarget(SharePageViewController& page, int tag) {
        ASSERT_TRUE(driver.tap(*page.ShareBtns()[size_t(tag)]));
        driver.settle();
    }

    // A key and token the store takes, stored in the row as a code-1 reply `ageSeconds` ago leaves them.
    void storeKey(const std::string& path, const std::string& key, double ageSeconds, const std::string& state) {
        const std::string made =
            base::DateFormatter(SharePageViewController::kDateFormat).format(base::now() - ageSeconds);
        ASSERT_TRUE(db().updateWithTable("localVideos",
                                         {{"videokey", key},
                                          {"token", server.issueUploadToken(key)},
                                          {"tokenCreateDate", made},
                                          {"uploadSeccuss", state}},
                                         {{"originPath", path}}));
    }

    size_t requestsTo(const char* path) { return server.requestsTo(path).size(); }

    // With VISTREL_SNAPSHOT_DIR set, the screen as it shows now goes there as NAME.png, to be looked at.
    static void lookAt(const std::string& name) {
        if (const char* dir = std::getenv("VISTREL_SNAPSHOT_DIR"))
            render::Renderer::snapshot(std::string(dir) + "/" + name + ".png");
    }

    // A copy of `megabytes` MiB in Documents/uploadVideo/, uploaded in 1 MiB parts.
    std::string uploadCopy(const std::string& name, int megabytes) {
        const std::string dir = base::files::join(base::Sandbox::documents(), "uploadVideo");
        base::files::createDirectory(dir);
        const std::string path = base::files::join(dir, name);
        std::string bytes(size_t(megabytes) << 20, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919) >> 5);
        EXPECT_TRUE(base::files::writeAtomically(path, bytes));
        return path;
    }

    std::shared_ptr<VideoListViewController> list;
    int dismissed = 0;
};
