#pragma once
// A recording engine on the virtual clock with the built-in scene and tone, and a delegate that
// writes down every message (checking each comes on the main thread).

#include "av/AudioSession.h"
#include "base/DeviceProfile.h"
#include "base/UserDefaults.h"
#include "recording/engine/CSScreenRecorder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

struct RecorderListener : CSScreenRecorderDelegate {
    int stops = 0;
    std::vector<double> ticks;
    std::vector<av::Error> videoFailures, sessionFailures, recorderFailures, writingFailures;
    bool offMainThread = false;

    void note() { offMainThread |= !base::RunLoop::isMainThread(); }
    void screenRecorderDidStopRecording(CSScreenRecorder*) override { note(), ++stops; }
    void screenRecorderRecordingTimeChanged(CSScreenRecorder*, double s) override { note(), ticks.push_back(s); }
    void screenRecorderVideoContextSetupFailedWithError(CSScreenRecorder*, const av::Error& e) override {
        note(), videoFailures.push_back(e);
    }
    void screenRecorderAudioSessionSetupFailedWithError(CSScreenRecorder*, const av::Error& e) override {
        note(), sessionFailures.push_back(e);
    }
    void screenRecorderAudioRecorderSetupFailedWithError(CSScreenRecorder*, const av::Error& e) override {
        note(), recorderFailures.push_back(e);
    }
    void screenRecorderVideoWritingFailedWithError(CSScreenRecorder*, const av::Error& e) override {
        note(), writingFailures.push_back(e);
    }
};

class EngineTest : public testsupport::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        saved_ = base::DeviceProfile::current();
        // A small screen keeps the suite fast where the size is not the point: 96 × 160 pixels.
        useDevice(48, 80, 2);
        recorder_ = std::make_shared<CSScreenRecorder>();
        listener_ = std::make_shared<RecorderListener>();
        recorder_->setDelegate(listener_);
    }
    void TearDown() override {
        if (recording_) stopAndWait();
        EXPECT_FALSE(listener_->offMainThread);
        av::AudioSession::sharedInstance().setActive(false, nullptr);
        base::DeviceProfile::setCurrent(saved_);
        VirtualTimeTest::TearDown();
    }

    void useDevice(double width, double height, double scale, base::Idiom idiom = base::Idiom::Phone,
                   const std::string& audio = "tone") {
        base::DeviceProfile device = saved_;
        device.idiom = idiom;
        device.screenWidth = width;
        device.screenHeight = height;
        device.scale = scale;
        device.frameSource = "scene";
        device.audioSource = audio;
        base::DeviceProfile::setCurrent(device);
    }

    base::UserDefaults& defaults() { return base::UserDefaults::standard(); }
    std::string videoPath(int n = 0) const { return home() + "/video" + std::to_string(n) + ".mov"; }
    std::string audioPath(int n = 0) const { return home() + "/audio" + std::to_string(n) + ".caf"; }

    // Starts a recording and, unless it waits for the one before to finish, waits until its
    // frame source is open: the recording's time counts from there.
    void start(int n = 0) {
        recorder_->videoOutPath = videoPath(n);
        recorder_->audioOutPath = audioPath(n);
        const bool waits = recorder_->isBusy();
        recorder_->startRecordingScreen();
        recording_ = true;
        if (!waits) ASSERT_TRUE(waitUntil([&] { return !recorder_->isOpeningFrameSource(); }));
    }

    // The source, capture and writer threads react on their own; wait (with a generous bound)
    // until `done` holds, running what they hand to the main thread meanwhile.
    template <typename Condition>
    bool waitUntil(Condition done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            base::RunLoop::main().runOnce(0);
            std::this_thread::yield();
        }
        return true;
    }
    bool waitForFrames(uint64_t count) {
        return waitUntil([&] { return recorder_->capturedFrameCount() >= count; });
    }
    // The encoder works in real time while the clock here races: let it catch up, as it would
    // between frames on a real clock.
    bool waitForWriter() {
        return waitUntil([&] { return recorder_->isWriterReadyForMoreFrames(); });
    }

    // Moves the clock `seconds` on, one frame interval at a time, each step one capture. Each
    // step reaches just past the next due time.
    void recordFor(double seconds) {
        ASSERT_TRUE(waitForFrames(1));
        double step = 1.0 / recorder_->fps() + 1e-6;
        for (double t = 0; t + step <= seconds + 1e-9; t += step) {
            ASSERT_TRUE(waitForWriter());
            uint64_t next = recorder_->capturedFrameCount() + 1;
            advance(step);
            ASSERT_TRUE(waitForFrames(next)) << "no frame at " << t + step << " s";
        }
    }

    void stopAndWait() {
        int before = listener_->stops;
        recorder_->stopRecordingScreen();
        recording_ = false;
        EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return listener_->stops > before; }, 30));
    }

    base::DeviceProfile saved_;
    std::shared_ptr<CSScreenRecorder> recorder_;
    std::shared_ptr<RecorderListener> listener_;
    bool recording_ = false;
};
