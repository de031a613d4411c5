// Where the desktop offers no notification service, the success of an upload whose page is gone
// shows in the app's own tip banner.
#include "publish/VideoUploadToQiniu.h"

#include "AppFixture.h"
#include "base/FileManager.h"
#include "base/NotificationCenter.h"
#include "base/Sandbox.h"
#include "kits/Push.h"

#include <gtest/gtest.h>

namespace {

class UploadNotificationInAppTest : public testsupport::AppTest {};

TEST_F(UploadNotificationInAppTest, WithoutADesktopServiceTheTipBannerShowsTheSuccess) {
    launch();
    // The notifier reports failure for every notification, so there is no desktop service and the
    // local notification has to fall back to the app itself, which the shownOn check below expects
    // to read "app".
    kits::Push::shared().setDesktopNotifier([](const kits::LocalNotification&) { return false; });
    net::CloudUploadConfig config;
    config.uploadBaseURL = server.baseURL();
    // The 300000-byte movie written below is smaller than this 1 MiB part size, so the whole
    // upload is a single part.
    config.partSize = 1 << 20;
    auto& uploader = VideoUploadToQiniu::instance();
    uploader.setUploadConfig(config);
    // An empty delegate means no page is listening, which is the case where the upload's success
    // goes to a local notification instead of page callbacks.
    uploader.setMydelegate({});
    const std::string file = base::files::join(base::Sandbox::documents(), "video/clip.mov");
    ASSERT_TRUE(base::files::createDirectory(base::files::deletingLastPathComponent(file)));
    ASSERT_TRUE(base::files::writeAtomically(file, std::string(300000, 'c')));
    bool finished = false;
    // finished takes the "ok" flag of the finish notification, and waitFor polls it; token keeps
    // the observer registered for the rest of the test.
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        kuploadFinishNotification, nullptr, [&](const base::Notification& n) { finished = n.userInfo.at("ok").toBool(); });

    uploader.uploadToQiniu("1001", "vstl-tip.mp4", server.issueUploadToken("vstl-tip.mp4"), file,
                           base::files::join(base::Sandbox::documents(), "Cover/cover.jpg"), "《Race》Run");
    ASSERT_TRUE(waitFor([&] { return finished; }, 20));
    // The banner text is the title passed to uploadToQiniu followed by the fixed success suffix.
    EXPECT_EQ(appDelegate->label()->text(), "《Race》Run视频上传成功");
    EXPECT_EQ(kits::Push::shared().state()["localNotifications"][0]["shownOn"], "app");

    // Push::shared is process-wide, so the failing notifier is removed once the network is idle to
    // keep it from leaking into later tests.
    waitForNetworkIdle();
    kits::Push::shared().setDesktopNotifier(nullptr);
}

}  // namespace
