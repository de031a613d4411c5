#pragma once
// The whole app launched on the virtual clock (application delegate, tab bar, home tab), with
// helpers that drive a recording the way the engine's own tests do: one frame interval at a time,
// waiting for each frame hand-over, since the encoder works in real time while the clock races.

#include "AppFixture.h"
#include "av/AudioSession.h"
#include "base/Date.h"
#include "base/DeviceProfile.h"
#include "base/UserDefaults.h"
#include "db/DBManager.h"
#include "recording/home/HomeViewController.h"
#include "ui/Application.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

class HomeTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        base::TimeZone::setDeviceDefault(base::TimeZone::fixed(8 * 3600, "UTC+8"));
    }
    void TearDown() override {
        if (tab && tab->isBusy()) {
            if (tab->screenRecorder()) tab->screenRecorder()->stopRecordingScreen();
            finish();
        }
        tab.reset();
        main.reset();
        av::AudioSession::sharedInstance().setActive(false, nullptr);
        base::TimeZone::setDeviceDefault(std::nullopt);
        AppTest::TearDown();
    }

    // A phone screen in points; a small pixel scale keeps the recorded frames small and fast.
    void useDevice(const std::string& profile = "phone", double scale = 0.3, const std::string& audio = "tone") {
        base::DeviceProfile device = *base::DeviceProfile::named(profile);
        device.scale = scale;
        device.frameSource = "scene";
        device.audioSource = audio;
        base::DeviceProfile::setCurrent(device);
    }

    // Launches as the app does; `firstStart` leaves the first-launch flag unset (guide shown).
    void launch(bool firstStart = false) {
        AppTest::launch(firstStart ? Start::AsStored : Start::Returning);
        // The app's own guide stands over the home tab on a first start; the home tab's one-time
        // guide lies under it.
        if (firstStart) {
            ASSERT_TRUE(leaveGuide());
        }
        main = std::dynamic_pointer_cast<MainViewController>(appDelegate->window()->rootViewController());
        ASSERT_TRUE(main);
        tab = page<HomeViewController>();
        ASSERT_TRUE(tab);
    }

    ui::Button& button(bool landscape) {
        return *(landscape ? tab->topView() : tab->bottomView())->recorderBtn();
    }
    // A tap that starts a recording returns once its frame source is open: the recording's
    // time counts from there.
    bool tapRecord(bool landscape) {
        bool tapped = driver.tap(button(landscape));
        driver.settle();
        return tapped && waitUntil([&] { return !recorder().isOpeningFrameSource(); });
    }

    CSScreenRecorder& recorder() { return *tab->screenRecorder(); }
    // Runs what the engine's threads hand to the main thread while it waits.
    bool waitUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            base::RunLoop::main().runOnce(0);
            std::this_thread::yield();
        }
        return true;
    }
    // Moves the clock on one frame interval at a time, each step one capture; `during` runs
    // after every step with the time passed.
    void recordFor(double seconds, const std::function<void(double)>& during = {}) {
        ASSERT_TRUE(waitUntil([&] { return recorder().capturedFrameCount() >= 1; }));
        double step = (1000 / recorder().fps() + 0.5) / 1000.0;
        for (double t = step; t <= seconds + 1e-9; t += step) {
            ASSERT_TRUE(waitUntil([&] { return recorder().isWriterReadyForMoreFrames(); }));
            uint64_t next = recorder().capturedFrameCount() + 1;
            advance(step);
            ASSERT_TRUE(waitUntil([&] { return recorder().capturedFrameCount() >= next; })) << "no frame at " << t;
            if (during) during(t);
        }
    }
    // Lets the clock run until the last recording has been stored or dropped.
    void finish() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (tab->isBusy() && std::chrono::steady_clock::now() < deadline) {
            advance(0.05);
            std::this_thread::yield();
        }
        driver.settle();
        ASSERT_FALSE(tab->isBusy()) << "the recording was never stored or dropped";
    }
    // A whole recording: tap, away for `seconds`, back, tap again, stored or dropped.
    void recordOnce(bool landscape, double seconds) {
        ASSERT_TRUE(tapRecord(landscape));
        recordFor(seconds);
        ui::Application::shared().resume();
        ASSERT_TRUE(tapRecord(landscape));
        finish();
    }

    DBRows rows() { return DBManager::instance().initWithDBName("myDATABASE").doQueryAllWithTable("localVideos"); }
    std::string documents(const std::string& name) const { return home() + "/Documents/" + name; }

    std::shared_ptr<MainViewController> main;
    std::shared_ptr<HomeViewController> tab;
};
