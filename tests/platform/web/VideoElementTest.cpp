#include "web/VideoElementView.h"

#include "base/FileManager.h"
#include "base/URL.h"
#include "MediaProbe.h"
#include "TestSupport.h"
#include "../net/LocalServer.h"

#include <chrono>
#include <cmath>

namespace {

using web::VideoElementView;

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
            advance(VideoElementView::kTickInterval);
            base::RunLoop::main().runOnce(0.002);
        }
        return true;
    }
    // Fails the test when the shown frame runs ahead of the clock (counted from the first frame
    // shown) or goes back.
    std::function<bool()> watching(const VideoElementView& video, const std::function<bool()>& done) {
        return [&video, done, first = -1.0, start = 0.0, last = 0.0]() mutable {
            const double now = base::Clock::monotonicNow();
            if (first < 0 && video.pictureView()->image()) {
                first = video.currentTime();
                start = now;
            }
            if (first >= 0) {
                EXPECT_LE(video.currentTime(), first + (now - start) + 1e-6);
            }
            EXPECT_GE(video.currentTime(), last);
            last = video.currentTime();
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
    auto picture = video->pictureView()->image();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 64);
    EXPECT_EQ(picture->pixelHeight(), 96);
    video->layoutIfNeeded();
    EXPECT_EQ(video->pictureView()->frame(), video->bounds());

    // Paused, the picture stays however far the clock moves.
    video->pause();
    const double pausedAt = video->currentTime();
    advance(1);
    EXPECT_EQ(video->currentTime(), pausedAt);
    EXPECT_EQ(video->pictureView()->image(), picture);

    video->play();
    ASSERT_TRUE(playUntil([&] { return video->hasEnded(); }));
    EXPECT_TRUE(video->isPaused());
    EXPECT_NEAR(video->currentTime(), 31.0 / 16, 1e-3);
    EXPECT_FALSE(video->hasFailed());
}

TEST_F(VideoElementTest, ATurnedMovieIsShownUpright) {
    const std::string path =
        movie("turned.mp4", {.fps = 16, .frames = 8, .width = 64, .height = 96, .rotation = M_PI / 2});
    auto video = std::make_shared<VideoElementView>();
    ASSERT_TRUE(video->setSource(base::URL::fileURL(path).string()));
    video->play();
    ASSERT_TRUE(playUntil([&] { return video->pictureView()->image() != nullptr; }));
    EXPECT_EQ(*video->naturalSize(), (ui::Size{96, 64}));
    EXPECT_EQ(video->pictureView()->image()->pixelWidth(), 96);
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
        const auto before = video->pictureView()->image();
        video->setCurrentTime(target);
        EXPECT_EQ(video->currentTime(), target);
        return playUntil([&] { return video->pictureView()->image() != before; }) && video->currentTime() >= target &&
               video->currentTime() < target + 0.5;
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
        EXPECT_EQ(video->pictureView()->image(), nullptr);
    }
}

}  // namespace
