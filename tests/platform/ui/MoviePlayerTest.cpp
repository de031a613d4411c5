/*
 * Drives the full-screen movie player against generated movies and checks which picture is on
 * screen at each moment, using the frame number each scene picture carries. MoviePlayerTest writes
 * a four-second, 16 fps movie stored with a quarter-turn rotation and presents it through
 * present(). Its notification observers record every finish reason and full-screen exit. The tests
 * then step virtual time with advance() and compare frames, states, reasons and exit counts.
 * RealClockPlayerTest instead runs on the real clock with SDL's disk audio device, so both the
 * pictures and the sound can be checked after a seek.
 */
#include "MediaProbe.h"
#include "UiTestSupport.h"
#include "av/Asset.h"
#include "av/AssetExportSession.h"
#include "av/AudioRecorder.h"
#include "av/AudioSession.h"
#include "av/Composition.h"
#include "av/SceneFrameSource.h"
#include "base/FileManager.h"
#include "base/NotificationCenter.h"
#include "base/Sandbox.h"
#include "base/URL.h"
#include "ui/MoviePlayerViewController.h"

#include <httplib.h>

#include <cstring>
#include <future>
#include <thread>

using namespace ui;

namespace {

// Frames per second of every generated movie; a frame number is the time × 16 rounded down, so
// 1.28 s gives frame 20.
constexpr int kFps = 16;

// The scene's frame number in a picture shown turned a quarter clockwise (the movie's rotation).
std::optional<uint32_t> shownFrame(const MoviePlayerController& player) {
    // Returns nullopt while the player shows no picture, so a comparison with an expected frame
    // simply fails.
    auto image = player.shownImage();
    if (!image) return std::nullopt;
    // On screen the picture is 96 wide and 64 high, so the stored one is h (64) wide and w (96)
    // tall.
    int w = image->pixelWidth(), h = image->pixelHeight();
    // Turn back counter-clockwise into the stored picture, as luma.
    std::vector<uint8_t> luma(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Color c = image->pixelAt(x, y);
            // Displayed pixel (x, y) came from stored column y, row w−1−x, which with rows h long
            // is index (w−1−x)·h + y; the weights are the BT.601 luma ones, with channels taken as
            // 0–1.
            luma[size_t(w - 1 - x) * h + y] = uint8_t(255 * (0.299 * c.r + 0.587 * c.g + 0.114 * c.b));
        }
    // The stored picture is passed as h wide, with rows h apart, and w tall.
    return av::SceneFrameSource::readTimeCode(luma.data(), h, h, w);
}

class MoviePlayerTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        movie_ = home_.path() + "/scene.mp4";
        // 64 frames, numbered 0–63, over 4 s, stored with a quarter-turn rotation that the player
        // must undo.
        ASSERT_TRUE(mediaprobe::writeSceneMovie(movie_, {.fps = kFps, .frames = 4 * kFps, .rotation = M_PI / 2}));
        root_ = std::make_shared<ViewController>();
        window->setRootViewController(root_);
        // Each finish appends its reason code, so a test checks both which reason came and that
        // only one did.
        finished_ = base::NotificationCenter::defaultCenter().addObserver(
            kMoviePlayerPlaybackDidFinishNotification, nullptr, [this](const base::Notification& n) {
                reasons_.push_back(n.userInfo.at(kMoviePlayerPlaybackDidFinishReasonUserInfoKey).toInt());
            });
        // Only counts exits; the tests compare the count before and after the closing transition.
        exited_ = base::NotificationCenter::defaultCenter().addObserver(
            kMoviePlayerDidExitFullscreenNotification, nullptr, [this](const base::Notification&) { ++exits_; });
    }

    // Presents the full-screen player as the video manager does and waits until it plays.
    std::shared_ptr<MoviePlayerViewController> present(const std::string& url) {
        auto controller = std::make_shared<MoviePlayerViewController>(url);
        controller->moviePlayer()->prepareToPlay();
        presentMoviePlayerViewControllerAnimated(*root_, controller);
        // Waits up to 30 s for loading to end either way, Playable or Failed; ASSERT cannot be
        // used in a function returning a value, so a timeout is only recorded.
        EXPECT_TRUE(base::RunLoop::main().runUntil(
            [&] { return controller->moviePlayer()->loadState() != MovieLoadState::Unknown; }, 30));
        settle();
        return controller;
    }

    std::string movie_;
    std::shared_ptr<ViewController> root_;
    std::vector<int64_t> reasons_;
    int exits_ = 0;
    base::NotificationCenter::Token finished_, exited_;
};

TEST_F(MoviePlayerTest, ShowsTheFrameDueAtEveryMomentUprightAndFollowsPauseAndSeek) {
    auto controller = present(movie_);
    auto player = controller->moviePlayer();
    ASSERT_EQ(player->loadState(), MovieLoadState::Playable);
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Playing);
    EXPECT_DOUBLE_EQ(player->duration(), 4.0);
    ASSERT_TRUE(player->shownImage());
    EXPECT_EQ(player->shownImage()->pixelWidth(), 96);  // the 64 × 96 picture turned upright
    EXPECT_EQ(player->shownImage()->pixelHeight(), 64);
    EXPECT_EQ(shownFrame(*player), 0u);

    struct Step {
        double advance;
        uint32_t frame;
    };
    // The times add up to 1.25, 1.28, 1.32 and 1.92 s, which are 20.0, 20.48, 21.12 and 30.72
    // frame periods; 0.03 s later the picture must not yet change, since frame 21 is due at 1.3125
    // s.
    for (const auto& s : std::vector<Step>{{1.25, 20}, {0.03, 20}, {0.04, 21}, {0.6, 30}}) {
        advance(s.advance);
        EXPECT_EQ(shownFrame(*player), s.frame) << player->currentPlaybackTime();
        // shownFrameTime is the shown frame's due time, not the clock: 30/16 = 1.875 s while the
        // clock reads 1.92.
        EXPECT_NEAR(*player->shownFrameTime(), s.frame / double(kFps), 1e-9);
    }
    EXPECT_NEAR(player->currentPlaybackTime(), 1.92, 1e-9);
    EXPECT_EQ(driver.findByAccessibilityId("moviePlayer.elapsed")->displayedText(), "00:01");
    // Remaining is 4 − 1.92 = 2.08 s, shown as -00:02, and elapsed 1.92 is shown as 00:01, so both
    // are cut down to whole seconds.
    EXPECT_EQ(driver.findByAccessibilityId("moviePlayer.remaining")->displayedText(), "-00:02");

    ASSERT_TRUE(driver.tap(*driver.findByAccessibilityId("moviePlayer.playPause")));
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Paused);
    // While paused, a second of virtual time moves neither the picture nor the playback time.
    advance(1.0);
    EXPECT_EQ(shownFrame(*player), 30u);
    EXPECT_NEAR(player->currentPlaybackTime(), 1.92, 1e-9);

    // A seek while paused shows the new frame at once: 3.0 × 16 = 48.
    player->setCurrentPlaybackTime(3.0);
    EXPECT_EQ(shownFrame(*player), 48u);
    player->play();
    advance(0.5);
    // 0.5 s after play resumes the time is 3.5 s, which is frame 56.
    EXPECT_EQ(shownFrame(*player), 56u);
    EXPECT_TRUE(reasons_.empty());

    // The end: the last frame stays, the player reports the end and closes itself.
    advance(0.6);
    // 3.5 + 0.6 = 4.1 s is past the 4 s duration, so the last frame, 63, stays on screen.
    EXPECT_EQ(shownFrame(*player), 63u);
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
    EXPECT_EQ(reasons_, std::vector<int64_t>{int64_t(MovieFinishReason::PlaybackEnded)});
    advance(kTransitionDuration);
    EXPECT_FALSE(root_->presentedViewController());
    EXPECT_EQ(exits_, 1);
}

TEST_F(MoviePlayerTest, DoneStopsClosesAndReportsTheUserLeaving) {
    av::Error error;
    EXPECT_TRUE(av::AudioSession::sharedInstance().setCategory(av::AudioSession::kCategorySoloAmbient, 0, &error));
    // The same movie, given here as a file URL rather than a plain path.
    auto controller = present(base::URL::fileURL(movie_).string());
    ASSERT_EQ(controller->moviePlayer()->loadState(), MovieLoadState::Playable);
    advance(1.0);
    EXPECT_TRUE(controller->controlsShown());
    // Controls hide while playing and come back with a tap on the picture.
    advance(2.5);
    // The controls are still up after 1 s but gone by 3.5 s of playing.
    EXPECT_FALSE(controller->controlsShown());
    ASSERT_TRUE(driver.tap(*controller->moviePlayer()->view()));
    EXPECT_TRUE(controller->controlsShown());
    ASSERT_TRUE(driver.tap(*driver.findByText("完成")));
    // Done stops playback and posts UserExited at once, but the exit notification waits for the
    // transition.
    EXPECT_EQ(controller->moviePlayer()->playbackState(), MoviePlaybackState::Stopped);
    EXPECT_EQ(reasons_, std::vector<int64_t>{int64_t(MovieFinishReason::UserExited)});
    EXPECT_EQ(exits_, 0);
    advance(kTransitionDuration);
    EXPECT_FALSE(root_->presentedViewController());
    EXPECT_EQ(exits_, 1);
    // Ten more seconds would pass the movie's end, yet no PlaybackEnded follows the UserExited.
    advance(10);
    EXPECT_EQ(reasons_.size(), 1u);
}

TEST_F(MoviePlayerTest, AMovieThatCannotBeReadReportsAnErrorAndCloses) {
    // A path with no file still ends present()'s wait, because the load state moves to Failed.
    auto controller = present(home_.path() + "/missing.mov");
    EXPECT_EQ(controller->moviePlayer()->loadState(), MovieLoadState::Failed);
    EXPECT_TRUE(controller->moviePlayer()->error().has_value());
    // The failure comes through the same finish notification, with PlaybackError.
    EXPECT_EQ(reasons_, std::vector<int64_t>{int64_t(MovieFinishReason::PlaybackError)});
    advance(kTransitionDuration);
    EXPECT_FALSE(root_->presentedViewController());
    EXPECT_EQ(exits_, 1);
}

TEST_F(MoviePlayerTest, StreamsAnHttpAddressSeekingWithRangeRequests) {
    httplib::Server server;
    std::atomic<int> ranges{0};
    // The logger runs for each served request; counting those with a Range header shows that the
    // seeks were served by ranged reads.
    server.set_logger([&](const httplib::Request& request, const httplib::Response&) {
        if (request.has_header("Range")) ++ranges;
    });
    // Serves the fixture's home folder, where scene.mp4 was written, under /cdn.
    ASSERT_TRUE(server.set_mount_point("/cdn", home_.path()));
    int port = server.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks, so it runs on its own thread while the main loop drives the
    // player.
    std::thread serving([&] { server.listen_after_bind(); });

    auto controller = present("http://127.0.0.1:" + std::to_string(port) + "/cdn/scene.mp4");
    auto player = controller->moviePlayer();
    EXPECT_EQ(player->loadState(), MovieLoadState::Playable);
    EXPECT_DOUBLE_EQ(player->duration(), 4.0);
    player->setCurrentPlaybackTime(2.5);
    // 2.5 × 16 = 40; 0.25 s later, 2.75 × 16 = 44.
    EXPECT_EQ(shownFrame(*player), 40u);
    advance(0.25);
    EXPECT_EQ(shownFrame(*player), 44u);
    EXPECT_GT(ranges.load(), 0);
    // stop() makes listen_after_bind return so join() can finish; the thread uses server and
    // ranges by reference, so it must end before they go out of scope.
    server.stop();
    serving.join();
}

}  // namespace

namespace {

// The desktop's way: the real clock, pictures decoded on a background queue, and the sound played
// on an output device (SDL's disk device, which writes what it plays to a file).
class RealClockPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Real time replaces the virtual clock, and the main loop is reset before anything
        // schedules work on it.
        base::Clock::useReal();
        base::RunLoop::resetMain();
        ASSERT_TRUE(base::Sandbox::setUp(dir_.path()));
        // SDL reads these when its audio opens, so they must be set before the player is made; the
        // disk driver writes every sample it plays to sound_.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", sound_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    testsupport::TempDir dir_;
    // Declared after dir_, so dir_ already exists when this initializer calls dir_.file.
    std::string sound_ = dir_.file("played.raw");
};

TEST_F(RealClockPlayerTest, PicturesFollowTheClockAndTheSoundPlaysFromTheChosenMoment) {
    // A movie of 3 s of the scene with 3 s of the tone, whose pitch says which second it is.
    std::string video = dir_.file("v.mp4"), tone = dir_.file("t.caf"), movie = dir_.file("movie.mov");
    ASSERT_TRUE(mediaprobe::writeSceneMovie(video, {.fps = kFps, .frames = 3 * kFps}));
    ASSERT_TRUE(mediaprobe::writeToneFile(tone, 3.0));
    auto composition = av::MutableComposition::composition();
    auto v = av::Asset::open(video), a = av::Asset::open(tone);
    ASSERT_TRUE(v && a);
    // Both tracks start at the composition's time zero, so second n of the tone plays with second
    // n of the scene.
    ASSERT_TRUE(composition->addMutableTrack(av::MediaType::Video)
                    ->insertTimeRange({av::Time::zero(), v->duration()}, v->tracks()[0], av::Time::zero()));
    ASSERT_TRUE(composition->addMutableTrack(av::MediaType::Audio)
                    ->insertTimeRange({av::Time::zero(), a->duration()}, a->tracks()[0], av::Time::zero()));
    auto session = av::AssetExportSession::create(composition, av::AssetExportSession::kPresetPassthrough);
    session->outputPath = movie;
    session->outputFileType = av::AssetExportSession::kFileTypeQuickTimeMovie;
    std::promise<void> exported;
    session->exportAsynchronously([&] { exported.set_value(); });
    // The export's completion handler fulfils the promise, and the test blocks until it has run
    // before checking for an error.
    exported.get_future().wait();
    ASSERT_FALSE(session->error());

    auto player = MoviePlayerController::create(movie);
    // With autoplay off, playback starts only at the chosen moment, 1.2 s, not at 0.
    player->shouldAutoplay = false;
    player->prepareToPlay();
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return player->loadState() != MovieLoadState::Unknown; }, 30));
    ASSERT_EQ(player->loadState(), MovieLoadState::Playable);
    player->setCurrentPlaybackTime(1.2);
    player->play();
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return player->shownFrameTime().value_or(0) >= 1.5; }, 30));
    // The shown frame is never due later than the clock.
    EXPECT_LE(*player->shownFrameTime(), player->currentPlaybackTime());

    // What the device played, once there is a quarter second of it: the second second's pitch.
    auto played = [&] { return base::files::readFile(sound_).value_or(""); };
    // 44100 × 4 bytes is one second of 44.1 kHz 16-bit stereo, at four bytes per frame.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return played().size() > 44100 * 4; }, 30));
    player->pause();
    std::string raw = played();
    std::vector<float> samples;
    // Each 4-byte frame holds left then right; the first two bytes are copied into an int16 in the
    // machine's byte order.
    for (size_t i = 0; i + 4 <= raw.size(); i += 4) {  // 16-bit stereo: the left channel
        int16_t left;
        std::memcpy(&left, raw.data() + i, 2);
        // Only zeros before the first non-zero sample are skipped; once samples has an entry,
        // later zeros are kept.
        if (samples.empty() && left == 0) continue;  // the device's silence before the sound came
        samples.push_back(left / 32768.0f);
    }
    ASSERT_GT(samples.size(), 11025u);
    // 11025 samples are a quarter second at 44100 Hz.
    samples.resize(11025);
    // Sound from the seek point falls in the tone's second second, so its pitch must be within 15
    // Hz of the tone at 1.2 s.
    EXPECT_NEAR(mediaprobe::pitch(samples, 44100), av::ToneGenerator::frequencyAt(1.2), 15);
}

}  // namespace
