#include "MediaProbe.h"
#include "WaylandSession.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

// The whole app recording a Wayland desktop the way a user records theirs: the built app, in its
// window on a headless sway, plays a script that records the screen for some seconds while a
// native Wayland client moves on it, through the desktop's screen-cast portal and PipeWire. The
// stored movie must show that client, moving.
class WaylandRecordingTest : public testing::Test {
protected:
    void SetUp() override {
        std::string missing;
        if (!testsupport::WaylandSession::installed(&missing)) GTEST_SKIP() << missing << " is not installed";
        std::string error;
        ASSERT_TRUE(session.start(error)) << error;
        folder = session.makeUserFolder("test");
        ASSERT_FALSE(folder.empty());
    }

    // Starts the moving client and waits until the compositor has shown its first frame.
    void showMovingClient() {
        const std::string ready = folder + "/client-ready";
        ASSERT_EQ(mkfifo(ready.c_str(), 0600), 0);
        ASSERT_EQ(chown(ready.c_str(), session.uid(), session.gid()), 0);
        // Opened for reading before the client writes, so that its open does not wait for us.
        const int fd = open(ready.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::string client = session.reachable(VISTREL_BINARY_DIR "/tests/support/vistrel-moving-client");
        ASSERT_FALSE(client.empty());
        ASSERT_GT(session.spawn({client, "--ready", ready}, {}, folder + "/client.txt"), 0);
        std::string said;
        pollfd p{fd, POLLIN, 0};
        char buffer[16];
        // A generous limit for a loaded machine; the client says it at its first shown frame.
        for (int turns = 0; said.find('\n') == std::string::npos && turns < 100 && poll(&p, 1, 1200) >= 0; ++turns) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) said.append(buffer, size_t(n));
        }
        close(fd);
        ASSERT_EQ(said, "ready\n") << contents(folder + "/client.txt") << session.log("sway");
    }

    std::string write(const std::string& name, const std::string& text) {
        const std::string path = folder + "/" + name;
        std::ofstream(path) << text;
        chmod(path.c_str(), 0644);
        return path;
    }

    static std::string contents(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    testsupport::WaylandSession session;
    std::string folder;
};

TEST_F(WaylandRecordingTest, TheMovieShowsTheMovingNativeClientRecordedThroughThePortal) {
    ASSERT_NO_FATAL_FAILURE(showMovingClient());
    const std::string home = session.makeUserFolder("home");
    // sway cannot minimise: the window stays in sight while recording, and the app says so.
    const std::string script = write("record.txt",
                                     "leavestart\n"
                                     "tapif #guideNextButton\n"
                                     "expect \"横屏录制\"\n"
                                     "tap #landscapeRecordButton\n"
                                     "wait 10\n"
                                     "tap #landscapeRecordButton\n"
                                     "stored 180\n"
                                     "expect \"录制成功\"\n");
    const std::string app = session.reachable(VISTREL_BINARY_DIR "/vistrel");
    const std::string resources = session.reachable(VISTREL_RESOURCES_DIR);
    ASSERT_FALSE(app.empty());
    ASSERT_FALSE(resources.empty());
    const std::string output = folder + "/app.txt";
    const int status = session.run({app, "--home", home, "--script", script}, 600,
                                   {"VISTREL_RESOURCES=" + resources}, output);
    const std::string said = contents(output);
    ASSERT_EQ(status, 0) << said << "--- portal-wlr\n" << session.log("portal-wlr");
    EXPECT_NE(said.find("the window could not be iconified"), std::string::npos) << said;

    std::smatch stored;
    ASSERT_TRUE(std::regex_search(said, stored, std::regex("stored (\\S+)"))) << said;
    const std::string movie = stored[1];
    const mediaprobe::File file = mediaprobe::probe(movie);
    ASSERT_TRUE(file.opened) << movie;
    ASSERT_NE(file.video(), nullptr);
    EXPECT_GE(file.video()->duration, 5.0);

    // Every frame shows the client's saturated bands (a black or grey picture has none); the
    // app's own window covers a part of the desktop, and the turned desktop leaves bars.
    const auto looks = mediaprobe::lookAtVideo(movie);
    ASSERT_GE(looks.size(), 5u * 10);
    for (const auto& look : looks) ASSERT_GT(look.colourful, 0.25) << "at " << look.pts << " s";
    // And it moves all along: every frame differs from the one a second later. (Frame after frame
    // it may repeat now and then: the desktop delivers what it can copy, and a busy machine with
    // the app under the sanitizers copies less than the client draws.)
    const double fps = file.video()->frameRate;
    ASSERT_GT(fps, 0);
    const size_t second = size_t(fps + 0.5);
    size_t changed = 0;
    for (size_t i = 1; i < looks.size(); ++i) changed += mediaprobe::difference(looks[i - 1], looks[i]) > 0.5;
    for (size_t i = 0; i + second < looks.size(); ++i)
        EXPECT_GT(mediaprobe::difference(looks[i], looks[i + second]), 1.0)
            << "at " << looks[i].pts << " s (" << changed << " of " << looks.size() - 1 << " frames changed)";
    RecordProperty("framesChanged", std::to_string(changed) + " of " + std::to_string(looks.size() - 1));
}

}  // namespace
