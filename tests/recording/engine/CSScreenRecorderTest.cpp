#include "MediaProbe.h"
#include "av/Asset.h"
#include "av/MovieFragments.h"
#include "av/CafAudioFile.h"
#include "base/Clock.h"
#include "recording/FakeFrameSource.h"
#include "recording/engine/EngineFixture.h"

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Frames at 16 fps from the one taken 2 s after the start, each once and none missing.
void expectFramesFromTheSessionStart(const std::vector<mediaprobe::Frame>& frames) {
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_TRUE(frames[i].timeCode) << i;
        EXPECT_EQ(std::llround(*frames[i].timeCode * 16 / 1000.0), int64_t(i) + 32) << i;
        EXPECT_EQ(std::llround(frames[i].pts * 16), int64_t(i)) << i;
    }
}

TEST(CSScreenRecorderCaptureSize, FollowsTheDevice) {
    struct Case {
        base::Idiom idiom;
        std::string machine;
        double w, h, scale;
        int expectW, expectH;
    };
    const Case cases[] = {
        {base::Idiom::Phone, "iPhone6,2", 320, 568, 2, 640, 1136},
        {base::Idiom::Phone, "iPhone7,2", 375, 667, 2, 640, 1136},   // capped
        {base::Idiom::Phone, "iPhone4,1", 320, 480, 2, 640, 960},
        {base::Idiom::Phone, "x", 100.7, 200.3, 1.5, 151, 300},      // fraction dropped
        {base::Idiom::Tablet, "iPad2,6", 768, 1024, 1, 768, 1024},
        {base::Idiom::Tablet, "iPad2,5", 768, 1024, 1, 768, 1024},
        {base::Idiom::Tablet, "iPad4,1", 768, 1024, 1, 1024, 768},
        {base::Idiom::Tablet, "iPad4,1", 768, 1024, 2, 2048, 1536},
    };
    for (const auto& c : cases) {
        base::DeviceProfile device;
        device.idiom = c.idiom;
        device.machineName = c.machine;
        device.screenWidth = c.w;
        device.screenHeight = c.h;
        device.scale = c.scale;
        EXPECT_EQ(CSScreenRecorder::captureSizeFor(device), std::make_pair(c.expectW, c.expectH)) << c.machine;
    }
}

// One engine, recordings in a row: the quality table, and "unchanged" keeping the previous
// recording's frame rate and bit rate but the full size.
TEST_F(EngineTest, QualityTableSetsRateAndOutputSizeAtEachRecording) {
    useDevice(320, 568, 2);  // 640 × 1136
    struct Case {
        std::optional<int> quality;
        VideoQuality rate;  // the frame rate and bit rate the recording takes
        int width, height;
    };
    const auto& [low, standard, high] = kVideoQualities;
    const Case cases[] = {
        {std::nullopt, kDefaultVideoQuality, 640, 1136},
        {1, standard, 540, 958},
        {std::nullopt, standard, 640, 1136},
        {3, standard, 640, 1136},
        {0, low, 400, 710},
        {2, high, 640, 1136},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality ? std::to_string(*c.quality) : "absent");
        if (c.quality)
            defaults().setInteger("videoquality", *c.quality);
        else
            defaults().removeObject("videoquality");
        start(++n);
        ASSERT_TRUE(waitForFrames(1));
        advance(1.9);
        recordFor(0.5);
        stopAndWait();
        EXPECT_EQ(recorder_->fps(), c.rate.fps);
        EXPECT_EQ(recorder_->kbps(), c.rate.kbps);
        auto file = mediaprobe::probe(videoPath(n));
        ASSERT_TRUE(file.video());
        EXPECT_EQ(file.formatName.find("mp4") != std::string::npos, true);
        EXPECT_EQ(file.video()->codec, "h264");
        EXPECT_EQ(file.video()->profile, 77);
        EXPECT_EQ(file.video()->level, 41);
        EXPECT_EQ(file.video()->width, c.width);
        EXPECT_EQ(file.video()->height, c.height);
        EXPECT_EQ(file.video()->timeBaseDen, c.rate.fps);
        EXPECT_DOUBLE_EQ(file.video()->frameRate, c.rate.fps);
        EXPECT_EQ(mediaprobe::movieTimeScale(videoPath(n)), uint32_t(c.rate.fps));
        EXPECT_EQ(file.audio(), nullptr);  // the microphone goes to its own file
    }
    EXPECT_EQ(listener_->stops, n);
}

// Every frame carries its capture time; frame n is taken at its due time n/fps after the start
// and presented at n/fps, and the movie shows frames from the 2 s one on, never repeating.
TEST_F(EngineTest, FramesAreNumberedFromTheStartAndTheMovieBeginsAtTwoSeconds) {
    struct Case {
        int quality, fps;
    };
    for (Case c : {Case{2, kVideoQualities[2].fps}, Case{1, kVideoQualities[1].fps}, Case{0, kVideoQualities[0].fps}}) {
        SCOPED_TRACE(c.fps);
        defaults().setInteger("videoquality", c.quality);
        start(c.fps);
        recordFor(3.2);
        stopAndWait();
        EXPECT_EQ(recorder_->droppedFrameCount(), 0u);
        auto frames = mediaprobe::decodeVideo(videoPath(c.fps));
        ASSERT_GT(frames.size(), size_t(c.fps));
        auto numberOf = [&](const mediaprobe::Frame& f) { return std::llround(*f.timeCode * c.fps / 1000.0); };
        int64_t previous = -1;
        int sinceKey = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            ASSERT_TRUE(frames[i].timeCode) << i;
            int64_t number = numberOf(frames[i]);
            EXPECT_EQ(number, std::llround(frames[i].pts * c.fps) + 2 * c.fps) << i;
            EXPECT_GT(number, previous) << i;
            previous = number;
            sinceKey = frames[i].key ? 0 : sinceKey + 1;
            EXPECT_LT(sinceKey, c.fps);
        }
        EXPECT_EQ(numberOf(frames.front()), 2 * c.fps);
        EXPECT_DOUBLE_EQ(frames.front().pts, 0.0);
    }
}

// Frames were once numbered by a whole-millisecond interval (62 ms at 16 fps) but presented in
// sixteenths of a second, so the picture ran 0.8% long and drifted from the sound. Now the movie
// lasts as long as the recording, within one frame, however long it runs.
TEST_F(EngineTest, TheMovieLastsAsLongAsTheRecording) {
    start();
    const double seconds = 32.0;
    recordFor(seconds);
    stopAndWait();
    auto frames = mediaprobe::decodeVideo(videoPath());
    ASSERT_FALSE(frames.empty());
    EXPECT_NEAR(frames.back().pts + 2.0, seconds, 1.0 / 16);
    EXPECT_NEAR(*frames.back().timeCode / 1000.0, seconds, 1.0 / 16);
    EXPECT_EQ(frames.size(), size_t(std::llround(frames.back().pts * 16)) + 1);  // one frame per due time
    // The sound ends where the last frame ends, a whole frame past its due time.
    auto sound = av::cafPacketTable(audioPath());
    ASSERT_TRUE(sound);
    EXPECT_NEAR(double(sound->validFrames) / 44100, frames.back().pts + 2.0 + 1.0 / 16, 0.002);
}

// A capture device keeps its own time: SDL's dummy input sleeps between its blocks and so hands
// over 5.6% less sound than time passes (a sound server may also begin seconds late). The sound
// is placed by the clock that times the picture, so the two last equally long: a recording on the
// real clock with that input, as the app makes it.
TEST_F(EngineTest, SoundFromACaptureDeviceLastsAsLongAsThePicture) {
    base::Clock::useReal();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    useDevice(48, 80, 2, base::Idiom::Phone, "microphone");
    start();
    base::RunLoop::main().runUntil([] { return false; }, 5.0);
    stopAndWait();
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_TRUE(listener_->recorderFailures.empty() && listener_->sessionFailures.empty());
    auto frames = mediaprobe::decodeVideo(videoPath());
    ASSERT_FALSE(frames.empty());
    const double picture = frames.back().pts + 2.0 + 1.0 / 16;
    auto sound = av::cafPacketTable(audioPath());
    ASSERT_TRUE(sound);
    EXPECT_NEAR(double(sound->validFrames) / 44100, picture, 0.05);
    EXPECT_NEAR(picture, 5.0, 0.5);
}

TEST_F(EngineTest, TrackRotationComesFromTheStoredOrientation) {
    struct Case {
        std::optional<float> orientation;
        std::optional<double> ffmpegDegrees;
    };
    const Case cases[] = {{std::nullopt, std::nullopt}, {0.0f, std::nullopt}, {1.5708f, -90.0}, {float(M_PI), 180.0}};
    int n = 0;
    for (const auto& c : cases) {
        if (c.orientation)
            defaults().setFloat("vidorientation", *c.orientation);
        else
            defaults().removeObject("vidorientation");
        start(++n);
        ASSERT_TRUE(waitForFrames(1));
        advance(2.1);
        ASSERT_TRUE(waitForFrames(2));
        stopAndWait();
        auto file = mediaprobe::probe(videoPath(n));
        ASSERT_TRUE(file.video());
        ASSERT_EQ(file.video()->rotation.has_value(), c.ffmpegDegrees.has_value()) << n;
        if (c.ffmpegDegrees) {
            // The quarter turn keeps its sign (it plays turned clockwise); a half turn has none.
            double expected = *c.ffmpegDegrees;
            double got = *file.video()->rotation;
            EXPECT_NEAR(expected == 180.0 ? std::fabs(got) : got, expected, 1e-3);
        }
    }
}

TEST_F(EngineTest, TicksStartThreeSecondsInAndStopWithTheRecording) {
    start();
    advance(1.0);
    stopAndWait();
    advance(10.0);
    EXPECT_TRUE(listener_->ticks.empty());
    EXPECT_EQ(listener_->stops, 1);

    start(1);
    for (int i = 0; i < 55; ++i) advance(0.1);  // 5.5 s
    ASSERT_EQ(listener_->ticks.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(listener_->ticks[i], double(i + 1), 1e-3);
    stopAndWait();
    advance(3.0);
    EXPECT_EQ(listener_->ticks.size(), 3u);
    EXPECT_EQ(listener_->stops, 2);
}

// A microphone that cannot be set up leaves a recording with video only; the delegate hears which
// step failed, once, and the audio session is not left active.
TEST_F(EngineTest, WithoutAMicrophoneTheRecordingHasVideoOnlyAndTheDelegateHearsOnce) {
    struct Case {
        std::string name;
        std::string audioSource;
        bool fileCannotBeMade;
        size_t sessionFailures, recorderFailures;
    };
    const Case cases[] = {
        {"no sound input", "microphone", false, 1, 0},
        {"no audio file", "tone", true, 0, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        *listener_ = RecorderListener{};
        useDevice(48, 80, 2, base::Idiom::Phone, c.audioSource);
        ++n;
        if (c.fileCannotBeMade) std::filesystem::create_directory(audioPath(n));  // a folder in its place
        setenv("SDL_AUDIODRIVER", "none", 1);  // no sound input can be opened
        start(n);
        unsetenv("SDL_AUDIODRIVER");
        EXPECT_FALSE(av::AudioSession::sharedInstance().isActive());
        ASSERT_TRUE(waitForFrames(1));
        advance(2.5);
        ASSERT_TRUE(waitForFrames(2));
        stopAndWait();
        EXPECT_EQ(listener_->sessionFailures.size(), c.sessionFailures);
        EXPECT_EQ(listener_->recorderFailures.size(), c.recorderFailures);
        EXPECT_TRUE(listener_->videoFailures.empty());
        EXPECT_FALSE(std::filesystem::is_regular_file(audioPath(n)));
        EXPECT_TRUE(mediaprobe::probe(videoPath(n)).video());
    }
}

TEST_F(EngineTest, AnExistingVideoFileIsLeftAloneAndTheRecordingStillEnds) {
    std::ofstream(videoPath()) << "earlier";
    start();
    advance(3.5);
    stopAndWait();
    ASSERT_EQ(listener_->videoFailures.size(), 1u);
    EXPECT_EQ(recorder_->capturedFrameCount(), 0u);
    EXPECT_EQ(listener_->stops, 1);
    EXPECT_EQ(std::filesystem::file_size(videoPath()), 7u);
    EXPECT_TRUE(recorder_->videoOutPath.empty());
    EXPECT_TRUE(recorder_->audioOutPath.empty());
}

// A writer that fails while writing (the disk full): every later frame is dropped, the delegate
// hears of it once, with the system's reason, and the movie keeps what was written whole: it
// plays to its end without an error. The stop still finishes and reports.
TEST_F(EngineTest, AWriteFailureKeepsWhatWasWrittenAsAMovieAndIsToldOnce) {
    start();
    recordFor(4.5);
    ASSERT_EQ(recorder_->droppedFrameCount(), 0u);
    {
        testsupport::FullDisk disk(std::filesystem::file_size(videoPath()) + 1);
        // A fragment goes to the file each second: the next one cannot be written.
        for (int i = 0; i < 40 && !recorder_->hasWriterFailed(); ++i) {
            ASSERT_TRUE(waitUntil([&] { return recorder_->isWriterReadyForMoreFrames() || recorder_->hasWriterFailed(); }));
            uint64_t next = recorder_->capturedFrameCount() + 1;
            advance(1.0 / 16 + 1e-6);
            ASSERT_TRUE(waitForFrames(next));
        }
        ASSERT_TRUE(waitUntil([&] { return recorder_->hasWriterFailed(); }));
        uint64_t dropped = recorder_->droppedFrameCount();
        for (int i = 1; i <= 5; ++i) {
            uint64_t next = recorder_->capturedFrameCount() + 1;
            advance(1.0 / 16 + 1e-6);
            ASSERT_TRUE(waitForFrames(next));
            EXPECT_EQ(recorder_->droppedFrameCount(), dropped + uint64_t(i));
        }
        runUntilIdle();
        ASSERT_EQ(listener_->writingFailures.size(), 1u);
        EXPECT_EQ(listener_->writingFailures[0].code, EFBIG);
        stopAndWait();
    }
    EXPECT_EQ(listener_->stops, 1);
    EXPECT_EQ(listener_->writingFailures.size(), 1u);
    // Whole seconds of movie from 2 s on, each frame once, up to the fragment that failed.
    const auto frames = mediaprobe::decodeVideo(videoPath());
    ASSERT_GE(frames.size(), size_t(2 * 16));
    expectFramesFromTheSessionStart(frames);
    EXPECT_LE(frames.back().pts + 2, 4.5 + 1.0 / 16);
    auto asset = av::Asset::open(videoPath());
    ASSERT_TRUE(asset);
    EXPECT_NEAR(asset->duration().seconds(), frames.back().pts + 1.0 / 16, 1e-3);
}

// What a kill leaves (the movie as it stands on disk while the recording runs) is a movie up to
// its last whole fragment once the fragment being written is cut off.
TEST_F(EngineTest, TheMovieBeingRecordedReadsUpToItsLastWholeFragment) {
    defaults().setFloat("vidorientation", 1.5708f);
    start();
    recordFor(5.2);
    const std::string killed = home() + "/killed.mov";
    std::filesystem::copy_file(videoPath(), killed);
    stopAndWait();
    ASSERT_TRUE(av::trimToWholeFragments(killed));
    auto asset = av::Asset::open(killed);
    ASSERT_TRUE(asset);
    ASSERT_TRUE(asset->creationDate());
    EXPECT_NEAR(*asset->creationDate(), base::Clock::wallNow() - 5.2, 1.0);
    const auto frames = mediaprobe::decodeVideo(killed);
    // The second from 2 s on at least, and at most up to 5 s, was whole on disk.
    ASSERT_GE(frames.size(), size_t(16));
    EXPECT_LE(frames.back().pts + 2, 5.0 + 1e-6);
    expectFramesFromTheSessionStart(frames);
    auto file = mediaprobe::probe(killed);
    ASSERT_TRUE(file.video() && file.video()->rotation);
    EXPECT_NEAR(*file.video()->rotation, -90.0, 1e-3);
}

TEST_F(EngineTest, AStartDuringTheFinishBeginsAfterIt) {
    start(1);
    ASSERT_TRUE(waitForFrames(1));
    advance(2.2);
    ASSERT_TRUE(waitForFrames(2));
    recorder_->stopRecordingScreen();
    start(2);  // the first recording is still finishing
    EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return listener_->stops == 1; }, 30));
    ASSERT_TRUE(waitForFrames(1));
    advance(2.2);
    ASSERT_TRUE(waitForFrames(2));
    stopAndWait();
    EXPECT_EQ(listener_->stops, 2);
    EXPECT_TRUE(mediaprobe::probe(videoPath(1)).video());
    EXPECT_TRUE(mediaprobe::probe(videoPath(2)).video());
}

// A wall-clock step back (a time-zone or network time change) must not stall the frames.
TEST_F(EngineTest, AWallClockStepBackDoesNotStallTheFrames) {
    start();
    recordFor(0.5);
    base::Clock::setVirtualWall(base::Clock::wallNow() - 3600);
    uint64_t before = recorder_->capturedFrameCount();
    recordFor(0.5);
    EXPECT_GT(recorder_->capturedFrameCount(), before);
}

// A desktop that asks the user which screen to share: while it asks, nothing is written and no
// time counts (the main thread goes on: its timers fire); the movie, the sound and the ticks
// start at the first picture.
TEST_F(EngineTest, TheRecordingCountsFromTheFirstPicture) {
    auto screen = std::make_shared<FakeScreen>();
    recorder_->setFrameSourceFactory([screen](const std::string&) { return std::make_shared<FakeFrameSource>(screen); });
    recorder_->videoOutPath = videoPath();
    recorder_->audioOutPath = audioPath();
    recorder_->startRecordingScreen();
    recording_ = true;
    bool mainThreadWent = false;
    base::dispatchAfter(5.0, [&] { mainThreadWent = true; });
    advance(30.0);  // the user takes half a minute to answer
    EXPECT_TRUE(mainThreadWent);
    EXPECT_TRUE(recorder_->isOpeningFrameSource());
    EXPECT_TRUE(listener_->ticks.empty());
    EXPECT_FALSE(std::filesystem::exists(videoPath()));
    EXPECT_FALSE(std::filesystem::exists(audioPath()));
    screen->open();
    ASSERT_TRUE(waitUntil([&] { return !recorder_->isOpeningFrameSource(); }));
    recordFor(5.5);
    EXPECT_EQ(listener_->ticks.size(), 3u);
    stopAndWait();
    expectFramesFromTheSessionStart(mediaprobe::decodeVideo(videoPath()));
    EXPECT_TRUE(listener_->sourceFailures.empty());
}

// A source that gives no picture, or stops giving one: the delegate hears why, once; nothing is
// written for one that never gave a picture, and what was recorded stays a movie for one that
// stopped. A stop while the source still opens cancels it, and nothing is said.
TEST_F(EngineTest, ASourceWithoutPicturesIsToldAndLeavesNoEmptyMovie) {
    struct Case {
        const char* name;
        std::optional<av::FrameSourceFailure> openFails;  // else it opens
        double endsAfter;                                 // seconds of pictures before the sharing ends
        bool stopWhileOpening;
        std::optional<av::FrameSourceFailure> told;
        bool movie;
    };
    const Case cases[] = {
        {"no portal", av::FrameSourceFailure::NoPortal, 0, false, av::FrameSourceFailure::NoPortal, false},
        {"declined", av::FrameSourceFailure::Declined, 0, false, av::FrameSourceFailure::Declined, false},
        {"stopped while asking", std::nullopt, 0, true, std::nullopt, false},
        {"sharing ended", std::nullopt, 4.5, false, av::FrameSourceFailure::StreamEnded, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *listener_ = RecorderListener{};
        auto screen = std::make_shared<FakeScreen>();
        recorder_->setFrameSourceFactory(
            [screen](const std::string&) { return std::make_shared<FakeFrameSource>(screen); });
        ++n;
        recorder_->videoOutPath = videoPath(n);
        recorder_->audioOutPath = audioPath(n);
        recorder_->startRecordingScreen();
        recording_ = true;
        if (c.stopWhileOpening) {
            advance(1.0);
            stopAndWait();
        } else {
            if (c.openFails)
                screen->fail(*c.openFails);
            else
                screen->open();
            ASSERT_TRUE(waitUntil([&] { return !recorder_->isOpeningFrameSource(); }));
            if (!c.openFails) {
                recordFor(c.endsAfter);
                screen->sharingEnded = true;
                ASSERT_TRUE(waitForWriter());
                advance(1.0 / 16 + 1e-6);
            }
            ASSERT_TRUE(waitUntil([&] { return !listener_->sourceFailures.empty(); }));
            advance(3.0);
            stopAndWait();
        }
        EXPECT_EQ(listener_->stops, 1);
        ASSERT_EQ(listener_->sourceFailures.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(listener_->sourceFailures[0].domain, av::kFrameSourceErrorDomain);
            EXPECT_EQ(listener_->sourceFailures[0].code, int(*c.told));
        }
        EXPECT_EQ(std::filesystem::exists(videoPath(n)), c.movie);
        EXPECT_EQ(std::filesystem::exists(audioPath(n)), c.movie);
        if (c.movie) {
            // Every frame up to the last picture, from the session start on.
            const auto frames = mediaprobe::decodeVideo(videoPath(n));
            ASSERT_FALSE(frames.empty());
            expectFramesFromTheSessionStart(frames);
            EXPECT_NEAR(frames.back().pts + 2, c.endsAfter, 2.0 / 16);
        }
    }
}

}  // namespace
