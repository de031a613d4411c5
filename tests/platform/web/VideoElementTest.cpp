#include "web/VideoElementView.h"

#include "base/FileManager.h"
#include "base/URL.h"
#include "MediaProbe.h"
#include "TestSupport.h"
#include "../net/LocalServer.h"

#include <chrono>
#include <cmath>
#include <thread>

#include <httplib.h>

namespace {

using web::VideoElementView;

constexpr double kTick = 1.0 / 60;

class VideoElementTest : public testsupport::VirtualTimeTest {
protected:
    std::string movie(const std::string& name, mediaprobe::SceneMovie scene) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(mediaprobe::writeSceneMovie(path, scene));
        return path;
    }
    // Moves the app's clock on a tick at a time until `done` holds, giving the decoding thread
    // (on real time) a turn of the loop after each tick. False when it did not come to hold
    // within `seconds` of real time.
    bool playUntil(const std::function<bool()>& done, double seconds = 30) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            advance(kTick);
            base::RunLoop::main().runOnce(0.002);
        }
        return true;
    }
    // Fails the test when the frame on screen is ever one not yet due, or an earlier one than
    // before.
    std::function<bool()> watching(const VideoElementView& video, const std::function<bool()>& done) {
        return [&video, done, last = 0.0]() mutable {
            if (auto shown = video.shownFrameTime()) {
                EXPECT_LE(*shown, video.currentTime() + 1e-6);
                EXPECT_GE(*shown, last);
                last = *shown;
            }
            return done();
        };
    }

    testsupport::TempDir dir;
};

TEST_F(VideoElementTest, AFilePlaysFrameByFrameOnTheAppsClockToItsEnd) {
    const std::string path = movie("scene.mp4", {.fps = 16, .frames = 32, .width = 64, .height = 96});
    auto video = std::make_shared<VideoElementView>();
    video->setFrame({0, 0, 320, 240});
    ASSERT_TRUE(video->setSource(base::URL::fileURL(path).string()));
    video->play();
    EXPECT_FALSE(video->isPaused());
    ASSERT_TRUE(playUntil(watching(*video, [&] { return video->currentTime() >= 1.0; })));
    ASSERT_TRUE(video->naturalSize());
    EXPECT_EQ(*video->naturalSize(), (ui::Size{64, 96}));
    auto picture = video->shownImage();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 64);
    EXPECT_EQ(picture->pixelHeight(), 96);
    video->layoutIfNeeded();
    EXPECT_EQ(video->player()->view()->frame(), video->bounds());

    // Paused, the picture stays however far the clock moves.
    video->pause();
    const double pausedAt = video->currentTime();
    advance(1);
    EXPECT_EQ(video->currentTime(), pausedAt);
    EXPECT_EQ(video->shownImage(), picture);

    video->play();
    ASSERT_TRUE(playUntil([&] { return video->hasEnded(); }));
    EXPECT_TRUE(video->isPaused());
    EXPECT_NEAR(video->shownFrameTime().value_or(0), 31.0 / 16, 1e-3);
    EXPECT_FALSE(video->hasFailed());
}

// Streamed over http, a seek asks the server for the bytes from there on.
TEST_F(VideoElementTest, AStreamSeeksByRangeRequests) {
    const std::string path = movie("stream.mp4", {.fps = 16, .frames = 160, .width = 320, .height = 240});
    testsupport::LocalServer cdn;
    cdn.serve("/cdn/stream.mp4", *base::files::readFile(path), "video/mp4");
    auto video = std::make_shared<VideoElementView>();
    ASSERT_TRUE(video->setSource(cdn.url("/cdn/stream.mp4")));
    video->play();
    ASSERT_TRUE(playUntil(watching(*video, [&] { return video->currentTime() > 0.25; })));
    EXPECT_NEAR(video->duration(), 10, 0.2);

    // The time is the target at once; the picture follows when the frame there is in.
    auto shownAfterSeekTo = [&](double target) {
        const auto before = video->shownImage();
        video->setCurrentTime(target);
        EXPECT_EQ(video->currentTime(), target);
        return playUntil([&] { return video->shownImage() != before; }) &&
               video->shownFrameTime().value_or(-1) >= target - 1.0 / 16 && video->shownFrameTime().value_or(-1) < target + 0.5;
    };
    ASSERT_TRUE(shownAfterSeekTo(8));
    // Back to where the stream has long gone past: the bytes are asked for again from there.
    const auto before = cdn.ranges("/cdn/stream.mp4");
    ASSERT_TRUE(shownAfterSeekTo(1));
    const auto after = cdn.ranges("/cdn/stream.mp4");
    ASSERT_GT(after.size(), before.size()) << testing::PrintToString(after);
    EXPECT_EQ(after.back().rfind("bytes=", 0), 0u);
    EXPECT_NE(after.back(), "bytes=0-");
    ASSERT_TRUE(playUntil([&] { return video->hasEnded(); }));
    EXPECT_FALSE(video->hasFailed());
}

TEST_F(VideoElementTest, WhatIsNoMovieFailsAndStops) {
    ASSERT_TRUE(base::files::writeAtomically(dir.file("page.mp4"), "<html>not a movie</html>"));
    testsupport::LocalServer cdn;
    for (const std::string& source : {base::URL::fileURL(dir.file("page.mp4")).string(),
                                     base::URL::fileURL(dir.file("missing.mp4")).string(), cdn.url("/cdn/missing.mp4")}) {
        SCOPED_TRACE(source);
        auto video = std::make_shared<VideoElementView>();
        ASSERT_TRUE(video->setSource(source));
        video->play();
        ASSERT_TRUE(playUntil([&] { return video->hasFailed(); }));
        EXPECT_TRUE(video->isPaused());
        EXPECT_FALSE(video->hasEnded());
        EXPECT_EQ(video->shownImage(), nullptr);
    }
}

}  // namespace

namespace {

// The movie player (under every video element) opens files and http(s) streams only, and a
// stream's server must prove who it is.
TEST_F(VideoElementTest, MoviesOpenOnlyFromFilesAndVerifiedHttp) {
    const std::string movieFile = movie("scene.mp4", {.fps = 16, .frames = 16});
    const std::string data = std::string(VISTREL_SOURCE_DIR) + "/tests/platform/net/data/";
    httplib::SSLServer tls((data + "untrusted-cert.pem").c_str(), (data + "untrusted-key.pem").c_str());
    ASSERT_TRUE(tls.is_valid());
    bool served = false;
    tls.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        served = true;
        res.set_content(*base::files::readFile(movieFile), "video/mp4");
    });
    const int port = tls.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { tls.listen_after_bind(); });

    for (const std::string& address : {"https://127.0.0.1:" + std::to_string(port) + "/scene.mp4",
                                       "concat:" + movieFile + "|" + movieFile, "subfile:" + movieFile,
                                       std::string("ftp://127.0.0.1/scene.mp4"), std::string("data:video/mp4;base64,AAAA")}) {
        SCOPED_TRACE(address);
        auto player = ui::MoviePlayerController::create(address);
        player->prepareToPlay();
        ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return player->loadState() != ui::MovieLoadState::Unknown; }, 10));
        EXPECT_EQ(player->loadState(), ui::MovieLoadState::Failed);
    }
    EXPECT_FALSE(served);
    // The same movie as a file plays.
    auto player = ui::MoviePlayerController::create(movieFile);
    player->prepareToPlay();
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return player->loadState() != ui::MovieLoadState::Unknown; }, 10));
    EXPECT_EQ(player->loadState(), ui::MovieLoadState::Playable);

    while (!tls.is_running()) std::this_thread::yield();
    tls.stop();
    listener.join();
}

}  // namespace
