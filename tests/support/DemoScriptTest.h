#pragma once
// A demo script end to end: the app as `vistrel --headless --device phone --script` runs it, in a
// fresh home whose service is the in-process stand-in server.

#include "MediaProbe.h"
#include "TestSupport.h"
#include "app/AppMain.h"
#include "base/DeviceProfile.h"
#include "base/FileManager.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "devserver/ServerFixture.h"
#include "ui/Application.h"

#include <cmath>
#include <fstream>
#include <ostream>
#include <string>

namespace testsupport {

// The home's settings: the service, the cloud store, the CDN, the video pages and the feedback
// service are all the stand-in server at `base`.
inline void writeServerSettings(const TempDir& home, const std::string& base) {
    base::files::createDirectory(home.file("Library"));
    std::ofstream(home.file("Library/settings.json"))
        << R"({"ServiceBaseURL": ")" << base << R"(", "CloudUploadBaseURL": ")" << base
        << R"(", "VideoCDNBaseURL": ")" << base << R"(cdn/", "VideoPageBaseURL": ")" << base
        << R"(v/", "FeedbackServiceURL": ")" << base << R"(feedback/"})";
}

// A landscape recording of the phone as the app stores it: H.264 at the capture size, turned a
// quarter, with its sound.
inline void expectStoredPhoneLandscapeMovie(const std::string& movie) {
    auto file = mediaprobe::probe(movie);
    ASSERT_TRUE(file.video()) << movie;
    EXPECT_EQ(file.video()->codec, "h264");
    EXPECT_EQ(file.video()->width, 640);
    EXPECT_EQ(file.video()->height, 1136);
    ASSERT_TRUE(file.video()->rotation);
    EXPECT_NEAR(std::fabs(*file.video()->rotation), 90.0, 1e-3);
    EXPECT_TRUE(file.audio());
}

class DemoScriptTest : public ServerTest {
protected:
    // The demos set the stand-in store's faults through its admin path, as `make run` lets them.
    void SetUp() override {
        server.setAdminEnabled(true);
        ServerTest::SetUp();
    }
    void TearDown() override {
        ui::Application::reset();
        base::DeviceProfile::setCurrent(*base::DeviceProfile::named("phone"));
        ServerTest::TearDown();
    }

    // `script` is a resource path such as "demo/record.txt"; answers the app's exit status.
    int runDemo(const std::string& script, std::ostream& out, std::ostream& err) {
        writeServerSettings(home, server.baseURL());
        base::UserDefaults::resetStandard();
        ui::Application::reset();
        // As `make run` starts the stand-in: its store takes the small parts the demos upload in.
        server.setStoreMinPartSize(128 * 1024);

        LaunchOptions options;
        options.headless = true;
        options.device = "phone";
        options.home = home.path();
        options.script = base::resourcePath(script);
        return runApplication(options, out, err);
    }

    TempDir home;
};

}  // namespace testsupport
