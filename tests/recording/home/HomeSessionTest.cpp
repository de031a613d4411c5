#include "HomeFixture.h"
#include "recording/FakeFrameSource.h"
#include "app/AppMain.h"
#include "MediaProbe.h"
#include "av/Asset.h"
#include "av/AssetImageGenerator.h"
#include "base/FileManager.h"
#include "base/NotificationCenter.h"
#include "kits/Analytics.h"
#include "library/VideoListViewController.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

namespace {

std::vector<std::string> analyticsEvents() {
    std::vector<std::string> events;
    for (const auto& entry : kits::Analytics::shared().entries())
        if (entry.value("kind", std::string()) == "event") events.push_back(entry.value("name", std::string()));
    return events;
}

struct NotificationCount {
    int posted = 0;
    base::NotificationCenter::Token token = base::NotificationCenter::defaultCenter().addObserver(
        "kRecordFinshedNotification", nullptr, [this](const base::Notification&) { ++posted; });
};

TEST(HomeLengthText, WholeSecondsAsMinutesOrHours) {
    const std::pair<int, const char*> cases[] = {
        {0, "00:00"}, {42, "00:42"}, {59, "00:59"}, {60, "01:00"}, {605, "10:05"},
        {3599, "59:59"}, {3600, "01:00:00"}, {3725, "01:02:05"}, {36000 + 61, "10:01:01"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(HomeViewController::lengthString(seconds), text) << seconds;
}

// The start is at 2015-11-03 21:07:45 in the device's zone (UTC+8 here): that moment names the
// movie; the row holds exactly the values of a fresh recording.
TEST_F(HomeTest, LandscapeRecordingIsMergedAndStoredAsARow) {
    useDevice();
    launch();
    NotificationCount notifications;
    ASSERT_TRUE(tapRecord(true));
    EXPECT_EQ(ui::Application::shared().applicationState(), ui::ApplicationState::Background);
    EXPECT_FLOAT_EQ(base::UserDefaults::standard().floatForKey("vidorientation"), 1.5707964f);
    recordFor(8.5);
    EXPECT_EQ(tab->videoTime(), 6);
    ui::Application::shared().resume();
    ASSERT_TRUE(tapRecord(true));
    finish();

    const std::string movie = documents("video/2015-11-03_21_07_45.mov");
    auto all = rows();
    ASSERT_EQ(all.size(), 1u);
    DBRow row = all[0];
    EXPECT_EQ(row["name"], "2015-11-03_21_07_45.mov");
    EXPECT_EQ(row["createDate"], "2015-11-03_21_07_45");
    EXPECT_EQ(row["originPath"], movie);
    EXPECT_EQ(row["size"], std::to_string(std::filesystem::file_size(movie)));
    EXPECT_EQ(row["coverPath"], "");
    EXPECT_EQ(row["coverTime"], "0");
    EXPECT_EQ(row["uploadSeccuss"], "0");

    auto file = mediaprobe::probe(movie);
    ASSERT_TRUE(file.video());
    EXPECT_EQ(file.video()->codec, "h264");
    EXPECT_NEAR(file.duration, 6.5, 0.3);  // from 2 s after the start to the stop
    ASSERT_TRUE(file.video()->rotation);
    EXPECT_NEAR(std::fabs(*file.video()->rotation), 90.0, 1e-3);
    EXPECT_TRUE(file.audio());
    EXPECT_EQ(row["length"], std::to_string(int(std::floor(file.duration))));
    EXPECT_EQ(row["lengthString"], HomeViewController::lengthString(std::stoi(row["length"])));

    EXPECT_EQ(tip(), "录制成功");
    EXPECT_EQ(notifications.posted, 1);
    EXPECT_EQ(main->selectedIndex(), 1u);  // the tab bar shows the video manager
    EXPECT_EQ(analyticsEvents(), (std::vector<std::string>{"record_count", "direction_home_left", "record_success"}));
    EXPECT_EQ(tab->lastOutcome(), HomeViewController::Outcome::Stored);

    // A merge's completion names the movie it made, from the export's own thread: the row is
    // that movie's, whatever the page's own fields hold by then.
    const std::string other = documents("video/2015-11-04_08_00_00.mov");
    std::filesystem::copy_file(movie, other);
    std::thread([&] { tab->mergedidFinish(other, std::nullopt); }).join();
    runUntilIdle();
    all = rows();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1]["originPath"], other);
    EXPECT_EQ(all[1]["name"], "2015-11-04_08_00_00.mov");
    EXPECT_EQ(all[1]["createDate"], "2015-11-04_08_00_00");
    EXPECT_EQ(all[1]["length"], row["length"]);
}

// Four ticks at 6.5 s: too short, dropped with its tip; the panels are ready again at once.
TEST_F(HomeTest, RecordingWithFewerThanFiveTicksIsDropped) {
    useDevice();
    launch();
    NotificationCount notifications;
    recordOnce(false, 6.5);
    EXPECT_EQ(tab->videoTime(), 4);
    EXPECT_EQ(tip(), "视频录制时间长度不能少于5秒");
    EXPECT_FALSE(base::files::exists(documents("video.mov")));
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(std::filesystem::is_empty(documents("video")));
    EXPECT_EQ(notifications.posted, 0);
    EXPECT_EQ(main->selectedIndex(), 0u);
    EXPECT_EQ(analyticsEvents(), (std::vector<std::string>{"record_count", "direction_home_default"}));
    EXPECT_EQ(tab->lastOutcome(), HomeViewController::Outcome::Dropped);
}

// While the landscape panel records: its button shows the stop images, the portrait panel is held
// and its button does nothing; ticks while away are only counted, and the clock is right at the
// first tick after the return.
TEST_F(HomeTest, WhileRecordingTheOtherPanelIsHeldAndTheClockRunsOnlyWhenBack) {
    useDevice();
    launch();
    auto& top = *tab->topView();
    auto& bottom = *tab->bottomView();
    ASSERT_TRUE(tapRecord(true));
    EXPECT_TRUE(button(true).isSelected());
    EXPECT_EQ(button(true).imageForState(ui::ControlStateNormal), ui::Image::named("stop_btn_click"));
    EXPECT_EQ(button(true).currentImage(), ui::Image::named("stop_btn"));
    EXPECT_FALSE(bottom.holdView()->isHidden());
    EXPECT_TRUE(top.holdView()->isHidden());

    recordFor(5.5);  // ticks at 3, 4 and 5 s, all while away
    EXPECT_EQ(tab->videoTime(), 3);
    EXPECT_EQ(top.recorderView()->label()->text(), "横屏录制");
    EXPECT_TRUE(top.recorderView()->redPoint()->isHidden());

    ui::Application::shared().resume();
    driver.tap(button(false));  // held: no start, no stop
    EXPECT_FALSE(button(false).isSelected());
    EXPECT_TRUE(button(true).isSelected());
    recordFor(0.5);  // the tick at 6 s, 4 s after the clock started
    EXPECT_EQ(tab->videoTime(), 4);
    EXPECT_EQ(top.recorderView()->label()->text(), "00:00:04");
    EXPECT_FALSE(top.recorderView()->redPoint()->isHidden());
    EXPECT_EQ(bottom.recorderView()->label()->text(), "竖屏录制");

    ASSERT_TRUE(tapRecord(true));
    EXPECT_FALSE(button(true).isSelected());
    EXPECT_EQ(button(true).imageForState(ui::ControlStateNormal), ui::Image::named("start_landscape_normal"));
    EXPECT_EQ(top.recorderView()->label()->text(), "横屏录制");
    EXPECT_TRUE(top.recorderView()->redPoint()->isHidden());
    EXPECT_TRUE(bottom.holdView()->isHidden());
    EXPECT_TRUE(button(false).isUserInteractionEnabled());
    finish();
}

// A start tapped while the previous recording is still being finished waits for its row; both
// recordings share the temporary files and give two rows with their own names and rotations.
TEST_F(HomeTest, TwoRecordingsInARowGiveTwoRows) {
    useDevice();
    launch();
    ASSERT_TRUE(tapRecord(true));
    recordFor(8.5);
    ui::Application::shared().resume();
    ASSERT_TRUE(tapRecord(true));
    ASSERT_TRUE(tapRecord(false));  // at once, while the first one is still being finished
    EXPECT_TRUE(button(false).isSelected());
    EXPECT_EQ(rows().size(), 0u);
    EXPECT_FLOAT_EQ(base::UserDefaults::standard().floatForKey("vidorientation"), 1.5707964f);
    // The first is stored, then the second starts.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (rows().empty() && std::chrono::steady_clock::now() < deadline) {
        advance(0.05);
        std::this_thread::yield();
    }
    ASSERT_EQ(rows().size(), 1u);
    driver.settle();
    EXPECT_FLOAT_EQ(base::UserDefaults::standard().floatForKey("vidorientation"), 0.0f);
    EXPECT_EQ(ui::Application::shared().applicationState(), ui::ApplicationState::Background);
    recordFor(8.5);
    ui::Application::shared().resume();
    main->setSelectedIndex(0);  // the stored first recording switched to the video manager
    driver.settle();
    ASSERT_TRUE(tapRecord(false));
    finish();

    auto all = rows();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NE(all[0]["name"], all[1]["name"]);
    auto first = mediaprobe::probe(all[0]["originPath"]);
    auto second = mediaprobe::probe(all[1]["originPath"]);
    ASSERT_TRUE(first.video() && second.video());
    ASSERT_TRUE(first.video()->rotation);
    EXPECT_NEAR(std::fabs(*first.video()->rotation), 90.0, 1e-3);
    EXPECT_FALSE(second.video()->rotation.has_value() && std::fabs(*second.video()->rotation) > 1e-3);
    EXPECT_NEAR(first.duration, 6.5, 0.3);
    EXPECT_NEAR(second.duration, 6.5, 0.3);
}

// An X11 screen that cannot be read gives no picture: the recording ends at once with a tip that
// says so, and neither a movie nor a row is left (once, the merge failed on an empty movie and
// left the file behind).
TEST_F(HomeTest, AnUnreadableX11ScreenSaysSoAndLeavesNoFile) {
    useDevice();
    base::DeviceProfile device = base::DeviceProfile::current();
    device.frameSource = "screen";
    base::DeviceProfile::setCurrent(device);
    testsupport::ScopedEnv display("DISPLAY", ":no-such-display");
    testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    testsupport::ScopedEnv session("XDG_SESSION_TYPE", std::nullopt);
    launch();
    NotificationCount notifications;
    ASSERT_TRUE(tapRecord(true));
    finish();
    EXPECT_FALSE(button(true).isSelected());
    ui::Application::shared().resume();  // the tip waits for the user's return
    driver.settle();
    EXPECT_EQ(recorder().capturedFrameCount(), 0u);
    EXPECT_EQ(tip(), "无法读取屏幕画面，录制未开始");
    EXPECT_FALSE(std::filesystem::exists(documents("video.mov")));
    EXPECT_TRUE(std::filesystem::is_empty(documents("video")));
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(notifications.posted, 0);
    EXPECT_EQ(tab->lastOutcome(), HomeViewController::Outcome::Failed);
    auto events = analyticsEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), "record_success"), 0);
}

// The Wayland screen from the user's side: a desktop that shares no picture is told in words that
// say what to do, with nothing stored; one whose sharing ends mid-recording stores what was
// recorded, as a full disk does; and the time the user takes to answer the desktop's question
// does not count towards the five seconds.
TEST_F(HomeTest, AScreenThatGivesNoPictureIsToldAndOnlyPicturesAreStored) {
    struct Case {
        const char* name;
        std::optional<av::FrameSourceFailure> openFails;
        double asking;      // virtual seconds before the desktop shares
        double recording;   // seconds of pictures
        bool sharingEnds;   // the user stops sharing after them (else the stop button)
        const char* tip;
        HomeViewController::Outcome outcome;
    };
    using F = av::FrameSourceFailure;
    using O = HomeViewController::Outcome;
    const Case cases[] = {
        {"no portal", F::NoPortal, 0, 0, false, "请安装xdg-desktop-portal以录屏", O::Failed},
        {"no backend on GNOME", F::NoScreenCast, 0, 0, false, "请安装xdg-desktop-portal-gnome", O::Failed},
        {"no PipeWire", F::NoPipeWire, 0, 0, false, "PipeWire未运行，请安装并启动", O::Failed},
        {"declined", F::Declined, 0, 0, false, "未允许共享屏幕，录制未开始", O::Failed},
        {"never answers", F::NoAnswer, 0, 0, false, "录屏服务无响应，请重新登录后重试", O::Failed},
        {"no picture", F::NoFrames, 0, 0, false, "屏幕共享没有画面，请重试", O::Failed},
        {"sharing ended", std::nullopt, 0, 8.5, true, "屏幕共享已结束，录制已停止并保存", O::Stored},
        {"sharing ended early", std::nullopt, 0, 3.0, true, "屏幕共享已结束，录制不足5秒", O::Failed},
        {"a long question, a short recording", std::nullopt, 30, 3.0, false, "视频录制时间长度不能少于5秒",
         O::Dropped},
    };
    testsupport::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    useDevice();
    launch();
    int stored = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = std::make_shared<FakeScreen>();
        recorder().setFrameSourceFactory(
            [screen](const std::string&) { return std::make_shared<FakeFrameSource>(screen); });
        ASSERT_TRUE(driver.tap(button(true)));
        driver.settle();
        advance(c.asking);
        EXPECT_TRUE(recorder().isOpeningFrameSource());
        if (c.openFails)
            screen->fail(*c.openFails);
        else
            screen->open();
        ASSERT_TRUE(waitUntil([&] { return !recorder().isOpeningFrameSource(); }));
        if (!c.openFails) recordFor(c.recording);
        if (c.sharingEnds) {
            screen->sharingEnded = true;
            ASSERT_TRUE(waitUntil([&] { return recorder().isWriterReadyForMoreFrames(); }));
            advance(0.1);
        }
        if (c.openFails || c.sharingEnds) {
            // The recording stops itself.
            ASSERT_TRUE(waitUntil([&] { return !button(true).isSelected(); }));
        } else {
            ui::Application::shared().resume();
            ASSERT_TRUE(tapRecord(true));
        }
        finish();
        ui::Application::shared().resume();
        driver.settle();
        EXPECT_EQ(tip(), c.tip);
        EXPECT_EQ(tab->lastOutcome(), c.outcome);
        EXPECT_FALSE(std::filesystem::exists(documents("video.mov")));
        if (c.outcome == O::Stored) ++stored;
        EXPECT_EQ(rows().size(), size_t(stored));
        EXPECT_EQ(button(true).isSelected(), false);
        EXPECT_TRUE(button(false).isUserInteractionEnabled());
        advance(5.0);  // the tip goes
        main->setSelectedIndex(0);  // a stored recording switched to the video manager
        driver.settle();
    }
    ASSERT_EQ(rows().size(), 1u);
    const auto movie = mediaprobe::probe(rows()[0]["originPath"]);
    ASSERT_TRUE(movie.video());
    EXPECT_NEAR(movie.duration, 6.5, 0.3);
}

// Another program holds the library when a recording is stored: the window never waits on it, the
// tip says the movie is kept, the next recording may start at once, and the row follows as soon
// as the library is let go. A row that cannot be written at all is said so, not called a failed save.
TEST_F(HomeTest, ALibraryHeldOrBrokenWhenARecordingEndsKeepsTheMovieAndSaysSo) {
    useDevice();
    launch();
    NotificationCount notifications;
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(documents("myDATABASE").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    recordOnce(true, 8.5);
    const std::string movie = documents("video/2015-11-03_21_07_45.mov");
    EXPECT_TRUE(mediaprobe::probe(movie).video());
    EXPECT_EQ(tip(), HomeViewController::kWaitingTip);
    EXPECT_EQ(tab->lastOutcome(), HomeViewController::Outcome::Unlisted);
    EXPECT_FALSE(tab->isBusy()) << "the next recording need not wait for the library";
    advance(20);
    EXPECT_EQ(notifications.posted, 0);
    EXPECT_EQ(main->selectedIndex(), 0u);

    ASSERT_EQ(sqlite3_exec(other, "commit", nullptr, nullptr, nullptr), SQLITE_OK);
    advance(DBManager::kLastRetrySeconds);
    EXPECT_EQ(tip(), "录制成功");
    EXPECT_EQ(notifications.posted, 1);
    EXPECT_EQ(main->selectedIndex(), 1u);
    auto all = rows();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["originPath"], movie);
    auto events = analyticsEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), "record_success"), 1);

    // The table is gone: the movie stays, and the tip does not call it lost.
    advance(3);
    ASSERT_EQ(sqlite3_exec(other, "drop table localVideos", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    main->setSelectedIndex(0);
    driver.settle();
    recordOnce(false, 8.5);
    EXPECT_EQ(tip(), HomeViewController::kUnlistedTip);
    EXPECT_EQ(tab->lastOutcome(), HomeViewController::Outcome::Unlisted);
    EXPECT_TRUE(base::files::exists(tab->videoOutPath()));
    EXPECT_EQ(notifications.posted, 1);
}

// The microphone cannot open: the movie is stored with its picture only, never with the sound
// an earlier recording left in the shared audio file.
TEST_F(HomeTest, RecordingWithoutMicrophoneNeverTakesAnEarlierSound) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    useDevice("phone", 0.3, "microphone");
    launch();
    std::filesystem::create_directories(documents(""));
    ASSERT_TRUE(mediaprobe::writeToneFile(documents("audio.caf"), 10));
    recordOnce(true, 8.5);
    unsetenv("SDL_AUDIODRIVER");
    auto all = rows();
    ASSERT_EQ(all.size(), 1u);
    auto file = mediaprobe::probe(all[0]["originPath"]);
    ASSERT_TRUE(file.video());
    EXPECT_FALSE(file.audio());
    EXPECT_EQ(tip(), "录制成功");
}

// A full disk keeps what was recorded. Met while recording, it stops the recording as the stop
// button would (the player is still in the game) and what was written is stored; met by the
// merge, the picture the engine wrote is stored without its sound. The tip says which, once the
// player is back in the app.
TEST_F(HomeTest, WhatWasRecordedIsKeptWhenTheDiskFills) {
    struct Case {
        const char* name;
        bool whileRecording;
        const char* tip;
    };
    const Case cases[] = {
        {"while recording", true, "存储空间不足，录制已停止并保存"},
        {"while merging", false, "声音合成失败，已保存无声视频"},
    };
    size_t stored = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useDevice("phone", 1.0);
        launch();
        NotificationCount notifications;
        ASSERT_TRUE(tapRecord(true));
        recordFor(8.5);
        const auto size = [&](const std::string& name) { return std::filesystem::file_size(documents(name)); };
        std::optional<testsupport::FullDisk> disk;
        if (c.whileRecording) {
            // The movie may grow no more; every other file of the home stays well within that.
            const auto limit = size("video.mov") + 1;
            ASSERT_GT(limit, 2 * std::max(size("audio.caf"), size("myDATABASE")));
            disk.emplace(limit);
            // Each frame waits for the writer, as a recording at the real pace would: frames dropped
            // while a busy machine's writer lags write nothing, so the limit would be met later.
            for (int i = 0; i < 64 && button(true).isSelected(); ++i) {
                ASSERT_TRUE(
                    waitUntil([&] { return recorder().isWriterReadyForMoreFrames() || recorder().hasWriterFailed(); }));
                const uint64_t next = recorder().capturedFrameCount() + 1;
                advance(1.0 / 16 + 1e-6);
                waitUntil([&] { return recorder().capturedFrameCount() >= next || !recorder().isBusy(); });
            }
            EXPECT_FALSE(button(true).isSelected()) << "the recording went on with nothing written";
            EXPECT_TRUE(button(false).isUserInteractionEnabled());
            finish();
            EXPECT_NE(tip(), c.tip) << "said while the player was away";
            ui::Application::shared().resume();
        } else {
            ui::Application::shared().resume();
            ASSERT_TRUE(tapRecord(true));
            ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !recorder().isBusy(); }, 30));
            // The merged movie holds the whole recording: it cannot pass half of it.
            const auto limit = size("video.mov") / 2;
            ASSERT_GT(limit, 2 * size("myDATABASE"));
            disk.emplace(limit);
            finish();
        }
        disk.reset();
        EXPECT_EQ(tip(), c.tip);
        EXPECT_EQ(tab->lastOutcome(), HomeViewController::Outcome::Stored);
        EXPECT_EQ(notifications.posted, 1);
        const auto all = rows();
        ASSERT_EQ(all.size(), ++stored);
        const std::string movie = all.back().at("originPath");
        auto file = mediaprobe::probe(movie);
        ASSERT_TRUE(file.video());
        ASSERT_TRUE(file.video()->rotation);
        EXPECT_NEAR(std::fabs(*file.video()->rotation), 90.0, 1e-3);
        if (!c.whileRecording) {
            EXPECT_FALSE(file.audio());
        }
        // Up to 6.5 s from 2 s after the start; the disk may have cut the last second.
        EXPECT_GT(file.duration, 5.0);
        EXPECT_LT(file.duration, 6.6);
        const auto frames = mediaprobe::decodeVideo(movie);
        ASSERT_FALSE(frames.empty());
        EXPECT_NEAR(frames.back().pts, file.duration, 0.1);
        // The library takes its pictures from it as from any recording (the cover, the editor).
        auto generator = av::AssetImageGenerator::assetImageGeneratorWithAsset(av::Asset::open(movie));
        ASSERT_TRUE(generator);
        av::Time shown;
        EXPECT_TRUE(generator->copyImageAtTime(av::Time::seconds(3.0, 600), &shown));
        EXPECT_NEAR(shown.seconds(), 3.0, 1.0 / 16);
        EXPECT_EQ(all.back().at("size"), std::to_string(std::filesystem::file_size(movie)));
        // Stored: nothing is left for the next start to take for an unstored recording.
        EXPECT_FALSE(base::files::exists(documents("video.mov")));
        tab.reset();
        main.reset();
        advance(1);  // no two recordings share a name
    }
}

// A recording an earlier run left in the temporary movie (killed while it recorded: the movie
// cut in the middle of a fragment) is stored at the next start, named by the moment it began,
// beside the one stored under that name already; a temporary movie this recorder did not stamp
// (an earlier version's, stored back then) or that holds no movie is left alone.
TEST_F(HomeTest, ARecordingLeftByAnEarlierRunIsStoredAtTheNextStart) {
    useDevice();
    launch();
    ASSERT_TRUE(tapRecord(true));
    recordFor(8.5);
    testsupport::TempDir left;
    const std::string cut = left.file("cut.mov");
    std::filesystem::copy_file(documents("video.mov"), cut);
    ui::Application::shared().resume();
    ASSERT_TRUE(tapRecord(true));
    finish();
    ASSERT_EQ(rows().size(), 1u);
    const std::string first = rows()[0]["originPath"];
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - 100);
    const std::string unstamped = left.file("unstamped.mov");
    ASSERT_TRUE(std::filesystem::copy_file(first, unstamped));

    struct Case {
        const char* name;
        std::function<void(const std::string& at)> leave;
        bool stored;
    };
    const Case cases[] = {
        {"cut mid-fragment", [&](const std::string& at) { std::filesystem::copy_file(cut, at); }, true},
        {"an earlier version's", [&](const std::string& at) { std::filesystem::copy_file(unstamped, at); }, false},
        {"no movie", [](const std::string& at) { std::ofstream(at) << "not a movie"; }, false},
        {"a folder", [](const std::string& at) { std::filesystem::create_directory(at); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tab.reset();
        main.reset();
        base::files::remove(documents("video.mov"));
        c.leave(documents("video.mov"));
        launch();
        finish();
        const auto all = rows();
        ASSERT_EQ(all.size(), c.stored ? 2u : 1u);
        EXPECT_EQ(base::files::list(documents("video")).size(), all.size());
        if (!c.stored) {
            EXPECT_TRUE(base::files::exists(documents("video.mov"))) << "left for the next recording, as before";
            continue;
        }
        EXPECT_EQ(tip(), "已恢复上次未保存的录像");
        EXPECT_EQ(all[1].at("originPath"), documents("video/2015-11-03_21_07_46.mov")) << "a second on from its own";
        auto list = page<VideoListViewController>();
        ASSERT_TRUE(list);
        const auto& items = list->videoItemArray();
        EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                                [&](const auto& item) { return item->videoOriginPath == all[1].at("originPath"); }));
        auto file = mediaprobe::probe(all[1].at("originPath"));
        ASSERT_TRUE(file.video());
        ASSERT_TRUE(file.video()->rotation);
        EXPECT_NEAR(std::fabs(*file.video()->rotation), 90.0, 1e-3);
        // Up to the fragment the cut fell in: less than the 6.5 s recorded when it was copied.
        EXPECT_GE(file.duration, 4.0);
        EXPECT_LT(file.duration, 6.5);
        EXPECT_FALSE(base::files::exists(documents("video.mov")));
        DBManager::instance().initWithDBName("myDATABASE").deleteWithTable("localVideos", {{"originPath", all[1].at("originPath")}});
        base::files::remove(all[1].at("originPath"));
    }
}

}  // namespace

// Closing the window: a recording running or being stored is stopped and stored (or dropped, by
// the usual rule) before the app ends, and the window says so meanwhile.
TEST_F(HomeTest, ClosingTheWindowFinishesTheRecordingBeforeTheAppEnds) {
    struct Case {
        const char* name;
        double seconds;      // recorded before the close; 0: nothing recorded
        bool stoppedFirst;   // the user stopped it just before closing
        HomeViewController::Outcome outcome;
    };
    size_t listed = 0;
    for (const Case& c : {Case{"while recording", 8.5, false, HomeViewController::Outcome::Stored},
                          Case{"right after its stop", 8.5, true, HomeViewController::Outcome::Stored},
                          Case{"while recording too short", 6.5, false, HomeViewController::Outcome::Dropped},
                          Case{"with nothing recorded", 0, false, HomeViewController::Outcome::None}}) {
        SCOPED_TRACE(c.name);
        useDevice();
        launch();
        if (c.seconds > 0) {
            ASSERT_TRUE(tapRecord(true));
            recordFor(c.seconds);
        }
        if (c.stoppedFirst) {
            ui::Application::shared().resume();
            ASSERT_TRUE(tapRecord(true));
        }
        int quits = 0;
        closeMainWindow([&] { ++quits; });
        if (c.seconds == 0) {
            EXPECT_EQ(quits, 1);
            continue;
        }
        EXPECT_EQ(quits, 0);
        EXPECT_EQ(ui::Application::shared().applicationState(), ui::ApplicationState::Active);
        EXPECT_TRUE(driver.findByAccessibilityId("closingNotice"));
        closeMainWindow([&] { ++quits; });  // a second close changes nothing
        finish();
        advance(0.2);
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(tab->lastOutcome(), c.outcome);
        // Every movie in the folder is listed: none was left without its row.
        if (c.outcome == HomeViewController::Outcome::Stored) ++listed;
        const auto stored = rows();
        ASSERT_EQ(stored.size(), listed);
        EXPECT_EQ(base::files::list(documents("video")).size(), listed);
        for (const auto& row : stored) EXPECT_TRUE(base::files::exists(row.at("originPath")));
        tab.reset();
        main.reset();
        advance(1);  // no two recordings share a name
    }
}

// A recording stored while the user records anew (one cut off last time, stored at the start
// after they tapped record) leaves them on the recording they can stop; one that they stop
// themselves opens the video manager as before.
TEST_F(HomeTest, AStoredRecordingDoesNotTakeTheUserAwayFromARunningOne) {
    useDevice();
    launch();
    ASSERT_TRUE(tapRecord(true));
    base::NotificationCenter::defaultCenter().post("kRecordFinshedNotification");
    runUntilIdle();
    EXPECT_EQ(main->selectedIndex(), 0u) << "taken away from the running recording";
    recordFor(8.5);
    ui::Application::shared().resume();
    ASSERT_TRUE(tapRecord(true));
    finish();
    runUntilIdle();
    EXPECT_EQ(main->selectedIndex(), 1u);
}
