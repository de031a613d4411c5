// The app's start: first-launch flags, the daily version check, the poster request, the rebase of
// stored paths, the tab switch on a stored recording, the tip banner and the push set-up.
#include "AppFixture.h"

#include "app/BaseNavigationController.h"
#include "base/DeviceProfile.h"
#include "base/FileManager.h"
#include "base/NotificationCenter.h"
#include "base/Sandbox.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "db/DBManager.h"
#include "kits/Analytics.h"
#include "kits/Feedback.h"
#include "kits/Push.h"
#include "kits/Sharing.h"
#include "library/VideoListViewController.h"
#include "recording/home/HomeViewController.h"
#include "ui/Layer.h"
#include "ui/Screen.h"
#include "automation/Driver.h"

#include <algorithm>
#include <filesystem>

#include <thread>

namespace {
// Tests count the requests the local server received on these paths to tell whether a version
// check or a poster request was sent.
const char* kVersionPath = "/home/index/updateVersion.html";
const char* kPosterPath = "/home/index/launchImage.html";
}  // namespace

// Every test launches the app again on the same home, so stored defaults and the library carry
// over from one start to the next.
class StartupTest : public testsupport::AppTest {
protected:
    // Each start as the home left it: the first one on a fresh home is a first start.
    AppDelegate& launch() { return AppTest::launch(Start::AsStored); }
    // Waits for this start's poster request (sent last) and for everything else to finish.
    void settleStart(size_t postersSoFar) {
        // The count covers all of the test's starts, so the caller passes the running total: after
        // the third start that is 3, not 1.
        EXPECT_TRUE(waitFor([&] { return server.requestsTo(kPosterPath).size() == postersSoFar; }));
        // Other requests of the same start may still be in flight after the poster request, so the
        // test also waits until no request is pending.
        waitForNetworkIdle();
    }
};

// On a fresh home the first start sets firstLaunch, stores no launch date and sends no version
// request. It creates an empty library, and the poster request carries target i_vstl with an empty
// time.
TEST_F(StartupTest, FirstStartWritesFlagsAndSkipsTheVersionCheck) {
    launch();
    settleStart(1);
    auto& defaults = base::UserDefaults::standard();
    EXPECT_TRUE(defaults.boolForKey("firstLaunch"));
    // Set for the home tab, which shows its guide once and clears the flag.
    EXPECT_TRUE(defaults.hasKey("kShowGuideUser"));
    // The home tab's guide is on screen, found through its next button.
    EXPECT_TRUE(automation::Driver().findByAccessibilityId("guideNextButton"));
    EXPECT_FALSE(defaults.hasKey("kLaunchDate"));
    EXPECT_TRUE(mainController().firstLaunch());
    EXPECT_TRUE(server.requestsTo(kVersionPath).empty());
    EXPECT_TRUE(base::files::exists(base::Sandbox::documents() + "/myDATABASE"));
    // The localVideos table can be queried and holds no rows yet.
    EXPECT_TRUE(DBManager::instance().initWithDBName("myDATABASE").doQueryAllWithTable("localVideos").empty());

    auto poster = server.requestsTo(kPosterPath).at(0);
    EXPECT_EQ(poster.queryValue("target"), "i_vstl");
    EXPECT_EQ(poster.queryValue("time"), "");
}

// The launch date is stored as a day, so the check runs at most once per day. The second start
// checks, the third start on the same day does not, and after 24 virtual hours the fourth start
// checks again, making two requests in all.
TEST_F(StartupTest, VersionCheckRunsOnTheSecondStartAndOncePerDay) {
    launch();
    settleStart(1);
    launch();  // same day, but not the first start: checks
    settleStart(2);
    // Only the second start sent a version request; the first start sent none.
    ASSERT_EQ(server.requestsTo(kVersionPath).size(), 1u);
    auto check = server.requestsTo(kVersionPath).at(0);
    EXPECT_EQ(check.queryValue("target"), "i_vstl");
    // The check sends the build version from the settings.
    EXPECT_EQ(check.queryValue("build"), base::Settings::shared().buildVersion());
    EXPECT_FALSE(mainController().firstLaunch());
    // The date stored is the virtual clock's day, written by the second start.
    EXPECT_EQ(base::UserDefaults::standard().stringForKey("kLaunchDate").value_or(""), "2015-11-03");

    launch();  // third start, same day: no check
    settleStart(3);
    EXPECT_EQ(server.requestsTo(kVersionPath).size(), 1u);

    advance(24 * 3600);  // the next day checks again
    launch();
    settleStart(4);
    EXPECT_EQ(server.requestsTo(kVersionPath).size(), 2u);
}

// After a move, a path under the old home's Documents folder gets the new home in front, and a
// path elsewhere stays as stored. uploadSeccuss 3 becomes 0 on both the moved and the outside row,
// while 1 and 2 are kept.
TEST_F(StartupTest, StoredPathsAreRebasedOntoAMovedHome) {
    launch();
    settleStart(1);
    const std::string oldHome = base::Sandbox::home();
    auto& db = DBManager::instance().initWithDBName("myDATABASE");
    auto row = [](std::string path, std::string state) {
        return DBValueMap{{"name", "a.mov"}, {"originPath", std::move(path)}, {"uploadSeccuss", std::move(state)}};
    };
    // Four rows cover each pairing: inside or outside the home, with a state that changes or one
    // that is kept.
    ASSERT_TRUE(db.insertWithTable("localVideos", row(oldHome + "/Documents/video/up.mov", "3")));
    ASSERT_TRUE(db.insertWithTable("localVideos", row(oldHome + "/Documents/video/done.mov", "1")));
    ASSERT_TRUE(db.insertWithTable("localVideos", row("/media/card/outside.mov", "3")));
    ASSERT_TRUE(db.insertWithTable("localVideos", row("/media/card/kept.mov", "2")));

    testsupport::TempDir elsewhere;
    const std::string newHome = elsewhere.file("moved");
    // The whole home is moved on disk and the sandbox pointed at its new place before the next
    // start.
    ASSERT_TRUE(base::files::move(oldHome, newHome));
    ASSERT_TRUE(base::Sandbox::setUp(newHome));
    launch();
    settleStart(2);

    auto rows = DBManager::instance().initWithDBName("myDATABASE").doQueryAllWithTable("localVideos");
    // The rebase rewrites rows in place, so no row is added or lost and the order of insertion is
    // kept.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]["originPath"], newHome + "/Documents/video/up.mov");
    EXPECT_EQ(rows[0]["uploadSeccuss"], "0");
    EXPECT_EQ(rows[1]["originPath"], newHome + "/Documents/video/done.mov");
    EXPECT_EQ(rows[1]["uploadSeccuss"], "1");
    EXPECT_EQ(rows[2]["originPath"], "/media/card/outside.mov");  // no "/Documents/": as stored
    EXPECT_EQ(rows[2]["uploadSeccuss"], "0");
    EXPECT_EQ(rows[3]["originPath"], "/media/card/kept.mov");
    EXPECT_EQ(rows[3]["uploadSeccuss"], "2");
    // Points the sandbox back at the fixture's home so later tests start there.
    ASSERT_TRUE(base::Sandbox::setUp(home()));
}

// Here the home itself lies below a folder named Documents, so the rebase must not split the path
// at that outer folder. Two restarts leave the stored path unchanged. After a move below two
// Documents folders, the path is the new home plus /Documents/video/a.mov.
TEST_F(StartupTest, AHomeUnderAFolderNamedDocumentsKeepsItsPathsOverRestartsAndMoves) {
    testsupport::TempDir outer;
    const std::string firstHome = outer.file("Documents/vh");
    ASSERT_TRUE(base::Sandbox::setUp(firstHome));
    launch();
    settleStart(1);
    const std::string stored = firstHome + "/Documents/video/a.mov";
    ASSERT_TRUE(DBManager::instance().initWithDBName("myDATABASE").insertWithTable(
        "localVideos", {{"name", "a.mov"}, {"originPath", stored}, {"uploadSeccuss", "1"}}));
    // Returns the one row's path, or the row count as text, so a lost or doubled row fails the
    // comparison with a readable message.
    auto storedPath = [] {
        auto rows = DBManager::instance().initWithDBName("myDATABASE").doQueryAllWithTable("localVideos");
        return rows.size() == 1 ? rows[0]["originPath"] : "rows: " + std::to_string(rows.size());
    };
    for (size_t start = 2; start <= 3; ++start) {
        launch();
        settleStart(start);
        EXPECT_EQ(storedPath(), stored) << "start " << start;
    }
    // Moved into another folder named "Documents", deeper than before.
    const std::string movedHome = outer.file("Documents/x/Documents/vh2");
    // The deeper parent folders are created first so the move has somewhere to go.
    ASSERT_TRUE(base::files::createDirectory(outer.file("Documents/x/Documents"), true));
    ASSERT_TRUE(base::files::move(firstHome, movedHome));
    ASSERT_TRUE(base::Sandbox::setUp(movedHome));
    for (size_t start = 4; start <= 5; ++start) {
        launch();
        settleStart(start);
        EXPECT_EQ(storedPath(), movedHome + "/Documents/video/a.mov") << "start " << start;
    }
    ASSERT_TRUE(base::Sandbox::setUp(home()));
}

// A movie in the video folder with no row gets one at the next start. The row is filled from the
// file: its name as createDate, a length of 3 and 00:03, its size and state 0. A file that is not
// a movie gets no row. A third start adds nothing more, so the table holds just the pre-existing
// row and the new one.
TEST_F(StartupTest, AMovieWithoutItsRowIsListedAtTheNextStart) {
    launch();
    settleStart(1);
    const std::string folder = base::Sandbox::documents() + "/video/";
    const std::string clip = std::string(VISTREL_SOURCE_DIR) + "/tools/devserver/data/static/clips/clip01.mp4";
    ASSERT_TRUE(base::files::createDirectory(folder));
    ASSERT_TRUE(base::files::copy(clip, folder + "2026-01-02_03_04_05.mov"));  // its row was never written
    ASSERT_TRUE(base::files::copy(clip, folder + "listed.mov"));
    ASSERT_TRUE(base::files::writeAtomically(folder + "cut short.mov", "no index"));  // not a movie: left alone
    auto& db = DBManager::instance().initWithDBName("myDATABASE");
    // This row exists before the next start, so that movie must not be listed twice.
    ASSERT_TRUE(db.insertWithTable("localVideos", {{"name", "listed.mov"}, {"originPath", folder + "listed.mov"}}));

    launch();
    settleStart(2);
    // The third start must not list the movie again.
    launch();  // listed once, not at every start
    settleStart(3);
    auto rows = db.doQueryAllWithTable("localVideos");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["name"], "listed.mov");
    EXPECT_EQ(rows[1]["name"], "2026-01-02_03_04_05.mov");
    EXPECT_EQ(rows[1]["originPath"], folder + "2026-01-02_03_04_05.mov");
    EXPECT_EQ(rows[1]["createDate"], "2026-01-02_03_04_05");
    EXPECT_EQ(rows[1]["length"], "3");
    EXPECT_EQ(rows[1]["lengthString"], "00:03");
    EXPECT_EQ(rows[1]["size"], std::to_string(*base::files::fileSize(clip)));
    EXPECT_EQ(rows[1]["uploadSeccuss"], "0");
}

// Zeroing the second 4096-byte block leaves a library that opens but cannot be fully read. The
// start must keep the damaged bytes whole as myDATABASE.unreadable and list both movies again from
// the folder. The new rows have fresh lengths and sizes and state 0 instead of the stored 1.
TEST_F(StartupTest, ALibraryWithADamagedPageIsListedAgainFromItsMoviesAndTheUserIsTold) {
    // A home whose library file still opens but has lost a page, as a process starting on it sees it.
    testsupport::TempDir damagedHome;
    // The damaged library gets a home of its own, and the sandbox is moved back to the fixture's
    // home at the end.
    ASSERT_TRUE(base::Sandbox::setUp(damagedHome.path()));
    const std::string folder = base::Sandbox::documents() + "/video/";
    const std::string clip = std::string(VISTREL_SOURCE_DIR) + "/tools/devserver/data/static/clips/clip01.mp4";
    ASSERT_TRUE(base::files::createDirectory(folder));
    ASSERT_TRUE(base::files::copy(clip, folder + "2026-01-02_03_04_05.mov"));
    ASSERT_TRUE(base::files::copy(clip, folder + "比赛.mov"));
    const std::string file = base::Sandbox::documents() + "/myDATABASE";
    {
        // A detached manager writes the library apart from the shared instance. It goes out of
        // scope at the end of the block, before the file is read and damaged.
        auto db = DBManager::makeDetached();
        db->initWithDBName("myDATABASE");
        for (const char* name : {"2026-01-02_03_04_05.mov", "比赛.mov"})
            ASSERT_TRUE(db->insertWithTable("localVideos", {{"name", name}, {"originPath", folder + name},
                                                            {"uploadSeccuss", "1"}, {"coverTime", "1.5"}}));
        // Two hundred search rows make the file longer than three blocks of 4096 bytes, so the
        // block zeroed below lies well inside it.
        for (int i = 0; i < 200; ++i) ASSERT_TRUE(db->insertWithTable("searchHistory", {{"name", std::to_string(i)}}));
    }
    std::string bytes = *base::files::readFile(file);
    ASSERT_GT(bytes.size(), 3u * 4096);
    // Bytes 4096 up to 8192 become zeros, and the file's start is left as written.
    std::fill(bytes.begin() + 4096, bytes.begin() + 2 * 4096, '\0');
    ASSERT_TRUE(base::files::writeAtomically(file, bytes));

    launch();
    settleStart(1);
    auto rows = DBManager::instance().initWithDBName("myDATABASE").doQueryAllWithTable("localVideos");
    ASSERT_EQ(rows.size(), 2u);
    for (auto& row : rows) {
        SCOPED_TRACE(row["name"]);
        EXPECT_EQ(row["originPath"], folder + row["name"]);
        EXPECT_EQ(row["length"], "3");
        EXPECT_EQ(row["lengthString"], "00:03");
        EXPECT_EQ(row["size"], std::to_string(*base::files::fileSize(clip)));
        EXPECT_EQ(row["uploadSeccuss"], "0");
        EXPECT_FALSE(row["createDate"].empty());
    }
    EXPECT_EQ(bytes, base::files::readFile(file + ".unreadable").value_or("")) << "the damaged file is kept whole";
    // Said once the first-start guide no longer covers the banner.
    runUntilIdle();
    // While the first-start guide is up, no tip is shown yet.
    EXPECT_EQ(appDelegate->label()->text(), "");
    ASSERT_TRUE(leaveGuide());
    EXPECT_EQ(appDelegate->label()->text(), MainViewController::kLibraryRebuiltTip);
    // Lets the tip run out before the next start.
    advance(3);

    // The second start reads the rebuilt library normally: no tip, and still two rows.
    launch();
    settleStart(2);
    runUntilIdle();
    EXPECT_EQ(appDelegate->label()->text(), "");
    EXPECT_EQ(DBManager::instance().initWithDBName("myDATABASE").doQueryAllWithTable("localVideos").size(), 2u);
    ASSERT_TRUE(base::Sandbox::setUp(home()));
}

// Settings that could not be read (the sign-in among them), a home the app may only read and a
// library that could not be read: each is said once the first-start guide no longer covers the
// banner, for its whole time, one after another. On the read-only home nothing records.
TEST_F(StartupTest, WhatTheStartCouldNotUseIsToldInTurnAfterTheGuide) {
    // A home of its own, as a process starting on it finds it.
    testsupport::TempDir damagedHome;
    ASSERT_TRUE(base::Sandbox::setUp(damagedHome.path()));
    base::UserDefaults::standard();  // the fixture's own start reads the defaults before the app does
    // Cutting the JSON short makes the stored settings unreadable.
    ASSERT_TRUE(base::files::writeAtomically(base::Sandbox::preferences() + "/defaults.json", "{\"firstLaunch\": tr"));
    // A directory under the journal's name keeps the library from being read at this start.
    ASSERT_TRUE(base::files::createDirectory(base::Sandbox::documents() + "/myDATABASE-journal"));
    // Marks the home as one the app may only read.
    base::Sandbox::setReadOnlyForTesting(true);
    launch();
    settleStart(1);
    EXPECT_EQ(appDelegate->label()->text(), "");
    ASSERT_TRUE(leaveGuide());
    // Each tip stays for two seconds and the next takes over at once, in this order: settings,
    // read-only home, rebuilt library. After the third one the banner is empty.
    for (const char* told : {MainViewController::kSettingsResetTip, HomeViewController::kReadOnlyTip,
                             MainViewController::kLibraryRebuiltTip}) {
        EXPECT_EQ(appDelegate->label()->text(), told);
        advance(2);
    }
    EXPECT_EQ(appDelegate->label()->text(), "");

    // The home tab's guide may cover the record button, so it is tapped away only if it is
    // present.
    if (auto homeGuide = driver.findByAccessibilityId("guideNextButton")) {
        ASSERT_TRUE(driver.tap(*homeGuide));
    }
    auto record = driver.findByAccessibilityId("landscapeRecordButton");
    ASSERT_TRUE(record);
    // On the read-only home a tap on record shows the read-only tip again instead of recording.
    // The app stays active, and ten seconds later no video.mov exists.
    ASSERT_TRUE(driver.tap(*record));
    EXPECT_EQ(appDelegate->label()->text(), HomeViewController::kReadOnlyTip);
    EXPECT_EQ(ui::Application::shared().applicationState(), ui::ApplicationState::Active) << "it went to record";
    advance(10);
    EXPECT_FALSE(base::files::exists(base::Sandbox::documents() + "/video.mov"));
    ASSERT_TRUE(base::Sandbox::setUp(home()));
}

// A home opened through a link and then by its own path (or the other way round) is one home:
// each movie keeps one row.
TEST_F(StartupTest, AHomeReachedByTwoSpellingsListsEachMovieOnce) {
    // Four starts alternate between the link and the real path. Each start must recognise the one
    // movie as already listed, whichever spelling it was stored under, so the count stays 1
    // instead of growing.
    testsupport::TempDir outer;
    const std::string real = outer.file("real");
    const std::string link = outer.file("link");
    ASSERT_TRUE(base::files::createDirectory(real));
    std::filesystem::create_symlink(real, link);
    ASSERT_TRUE(base::Sandbox::setUp(link));
    const std::string clip = std::string(VISTREL_SOURCE_DIR) + "/tools/devserver/data/static/clips/clip01.mp4";
    ASSERT_TRUE(base::files::createDirectory(link + "/Documents/video"));
    ASSERT_TRUE(base::files::copy(clip, link + "/Documents/video/2026-01-02_03_04_05.mov"));
    size_t starts = 0;
    for (const std::string& spelling : {link, real, link, real}) {
        SCOPED_TRACE(spelling);
        ASSERT_TRUE(base::Sandbox::setUp(spelling));
        launch();
        settleStart(++starts);
        EXPECT_EQ(DBManager::instance().initWithDBName("myDATABASE").doQueryAllWithTable("localVideos").size(), 1u);
    }
    ASSERT_TRUE(base::Sandbox::setUp(home()));
}

// Each of the four tabs must be a BaseNavigationController whose top page has the expected class
// and title, with the same title on its tab item, both tab images set and an opaque bar.
TEST_F(StartupTest, FourTabsInNavigationControllersInOrder) {
    launch();
    settleStart(1);
    auto& tabs = mainController();
    ASSERT_EQ(tabs.viewControllers().size(), 4u);
    const std::vector<std::pair<std::string, std::string>> expected = {{"首页", "HomeViewController"},
                                                                       {"视频管理", "VideoListViewController"},
                                                                       {"精彩视频", "GreatVideosViewControllerNew"},
                                                                       {"设置", "SettingViewController"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        auto nav = std::dynamic_pointer_cast<BaseNavigationController>(tabs.viewControllers()[i]);
        ASSERT_TRUE(nav) << i;
        auto page = nav->topViewController();
        EXPECT_EQ(page->className(), expected[i].second);
        EXPECT_EQ(page->title(), expected[i].first);
        EXPECT_EQ(page->tabBarItem().title, expected[i].first);
        EXPECT_TRUE(page->tabBarItem().image) << "tab image of " << expected[i].first;
        EXPECT_TRUE(page->tabBarItem().selectedImage);
        // Asks for the view so the navigation bar is set up before its translucency is read.
        nav->view();
        EXPECT_FALSE(nav->navigationBar().isTranslucent());
    }
    // savedVC must be the top page of the second tab, the video manager.
    EXPECT_EQ(tabs.savedVC(), std::dynamic_pointer_cast<ui::NavigationController>(tabs.viewControllers()[1])
                                  ->topViewController());
    // The tab controller allows portrait only and does not rotate.
    EXPECT_EQ(tabs.supportedInterfaceOrientations(), unsigned(ui::InterfaceOrientationMaskPortrait));
    EXPECT_FALSE(tabs.shouldAutorotate());
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::LightContent);
    // A first start: the guide stands over the main window until its button.
    EXPECT_TRUE(AppDelegate::shared()->window()->isVisible());
    ASSERT_TRUE(AppDelegate::shared()->guideView());
    EXPECT_TRUE(AppDelegate::shared()->guideView()->isKeyWindow());
}

// The notification is posted on another thread, and that thread is joined. The selection must stay
// on tab 0 until the main loop runs, then switch to tab 1, whose list holds the row inserted just
// before.
TEST_F(StartupTest, RecordingNotificationFromABackgroundThreadSelectsTheVideoManagerOnMain) {
    launch();
    settleStart(1);
    auto& tabs = mainController();
    ASSERT_EQ(tabs.selectedIndex(), 0u);
    ASSERT_TRUE(DBManager::instance().initWithDBName("myDATABASE").insertWithTable(
        "localVideos", {{"name", "2015-06-01_10_20_30.mov"}, {"originPath", home() + "/x.mov"}}));
    std::thread poster([] { base::NotificationCenter::defaultCenter().post("kRecordFinshedNotification"); });
    poster.join();
    EXPECT_EQ(tabs.selectedIndex(), 0u);  // nothing touched off the main thread
    runUntilIdle();
    EXPECT_EQ(tabs.selectedIndex(), 1u);
    ASSERT_EQ(tabs.savedVC()->videoItemArray().size(), 1u) << "the stored recording is listed";
    EXPECT_EQ(tabs.savedVC()->videoItemArray()[0]->videoName, "2015-06-01_10_20_30.mov");

    // Posted on the main thread, this notification switches to tab 2 at once, with no main-loop
    // turn.
    base::NotificationCenter::defaultCenter().post("kOpenGreateVideosNotification");
    EXPECT_EQ(tabs.selectedIndex(), 2u);
}

// Timeline: tip A is shown at 0 and fades in over 0.35 s, and tip B is shown at 1.0 s. At 1.999 s
// alpha is still 1. At 2.001 s, A's hide runs even though B came later: it clears the text, sets
// alpha to 0 and moves the banner back to y = −64. B's own hide at 3.0 s finds the banner already
// hidden.
TEST_F(StartupTest, TipShowsForTwoSecondsAndALaterTipDoesNotCancelTheEarlierHide) {
    auto& app = launch();
    settleStart(1);
    auto& tip = *app.tipView();
    const double width = ui::Screen::bounds().size.width;
    // Before any tip, the 64-high banner waits just above the screen's top edge.
    EXPECT_EQ(tip.frame(), (ui::Rect{0, -64, width, 64}));

    app.showTip("录制成功");
    EXPECT_EQ(tip.frame(), (ui::Rect{0, 0, width, 64}));
    EXPECT_EQ(tip.alpha(), 1);
    EXPECT_EQ(tip.backgroundColor(), ui::Color::rgb(49, 196, 125));
    EXPECT_EQ(app.label()->text(), "录制成功");
    // The fade-in runs for 0.35 s and then leaves the layer.
    EXPECT_TRUE(tip.layer().hasAnimations());
    advance(0.36);
    EXPECT_FALSE(tip.layer().hasAnimations());

    advance(0.64);
    app.showTip("视频保存失败");
    EXPECT_EQ(app.label()->text(), "视频保存失败");
    advance(0.999);
    EXPECT_EQ(tip.alpha(), 1);
    advance(0.002);  // two seconds after the first tip: its hide runs
    EXPECT_EQ(app.label()->text(), "");
    EXPECT_EQ(tip.alpha(), 0);
    EXPECT_EQ(tip.frame(), (ui::Rect{0, -64, width, 64}));
    advance(1.0);  // the second tip's own hide finds it hidden already
    EXPECT_EQ(tip.alpha(), 0);
}

TEST_F(StartupTest, ExitApplicationSendsTheAppToTheBackground) {
    auto& app = launch();
    settleStart(1);
    std::vector<std::string> seen;
    auto& center = base::NotificationCenter::defaultCenter();
    // Both observers append to one list, so the check sees the order in which the two
    // notifications were posted.
    auto t1 = center.addObserver(base::kApplicationWillResignActiveNotification, nullptr,
                                 [&](const base::Notification& n) { seen.push_back(n.name); });
    auto t2 = center.addObserver(base::kApplicationDidEnterBackgroundNotification, nullptr,
                                 [&](const base::Notification& n) { seen.push_back(n.name); });
    // The resign notification must come before the background one, and the application state must
    // end as Background.
    app.exitApplication();
    EXPECT_EQ(ui::Application::shared().applicationState(), ui::ApplicationState::Background);
    EXPECT_EQ(seen, (std::vector<std::string>{base::kApplicationWillResignActiveNotification,
                                              base::kApplicationDidEnterBackgroundNotification}));
}

// Sharing must be set up for platforms 1, 997 and 998 in that order; 998 uses web authorization
// and the app id from the settings, 1 uses both, and 6 has no configuration. Analytics must hold a
// start entry with the channel, policy 1 and crash reports on. Feedback must use its own view
// controller, not pushed, with logging off.
TEST_F(StartupTest, KitsAreRegisteredWithTheirSettings) {
    launch();
    settleStart(1);
    EXPECT_EQ(kits::Sharing::shared().activePlatforms(), (std::vector<int>{1, 997, 998}));
    auto qq = kits::Sharing::shared().configuration(998);
    ASSERT_TRUE(qq);
    EXPECT_EQ(qq->appId, base::Settings::shared().get("QQAppId"));
    EXPECT_EQ(qq->authType, "web");
    EXPECT_EQ(kits::Sharing::shared().configuration(1)->authType, "both");
    EXPECT_FALSE(kits::Sharing::shared().configuration(6));

    auto entries = kits::Analytics::shared().entries();
    auto start = std::find_if(entries.begin(), entries.end(), [](const base::Json& e) { return e["kind"] == "start"; });
    ASSERT_NE(start, entries.end());
    EXPECT_EQ((*start)["channel"], "Quorbit");
    EXPECT_EQ((*start)["policy"], 1);
    EXPECT_EQ((*start)["crashReports"], true);

    auto& feedback = kits::Feedback::shared();
    ASSERT_TRUE(feedback.feedbackViewController());
    EXPECT_EQ(feedback.feedbackViewController()->className(), "ZLFeedbackViewController");
    EXPECT_FALSE(feedback.pushesFeedbackViewController());
    EXPECT_FALSE(feedback.isLogEnabled());
}

// The push alias follows the stored user_id: 0 when none was ever stored, empty when it is empty,
// and the id itself otherwise. Categories are registered on systems 8.0 and 8.1 but not on 7.1.2.
TEST_F(StartupTest, PushAliasAndRegistrationFollowTheUserAndTheSystemVersion) {
    struct Case {
        const char* name;
        std::optional<std::string> userId;
        std::string systemVersion;
        std::string alias;
        bool categories;
    };
    const std::vector<Case> cases = {
        {"never signed in", std::nullopt, "8.1", "0", true},
        {"signed out", "", "8.0", "", true},
        {"signed in", "1024", "7.1.2", "1024", false},
    };
    // The real profile is kept so it can be restored after the loop.
    const auto original = base::DeviceProfile::current();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh defaults and a fresh push state for each case, so no user id or registration leaks
        // from the case before.
        base::UserDefaults::resetStandard();
        if (c.userId)
            base::UserDefaults::standard().setString("user_id", *c.userId);
        else
            base::UserDefaults::standard().removeObject("user_id");
        auto profile = original;
        profile.systemVersion = c.systemVersion;
        base::DeviceProfile::setCurrent(profile);
        kits::Push::shared().reset();
        launch();
        auto state = kits::Push::shared().state();
        EXPECT_EQ(state["alias"], c.alias);
        EXPECT_EQ(state["aliasType"], "");
        EXPECT_EQ(state["channel"], "Quorbit");
        EXPECT_EQ(state["types"], kits::kPushBadge | kits::kPushSound | kits::kPushAlert);
        if (c.categories) {
            ASSERT_EQ(state["categories"].size(), 1u);
            auto actions = state["categories"][0]["actions"];
            EXPECT_EQ(state["categories"][0]["identifier"], "category1");
            EXPECT_EQ(actions[0]["identifier"], "action1_identifier");
            EXPECT_EQ(actions[0]["foreground"], true);
            EXPECT_EQ(actions[1]["title"], "Reject");
            EXPECT_EQ(actions[1]["destructive"], true);
            EXPECT_EQ(actions[1]["authenticationRequired"], true);
        } else {
            EXPECT_TRUE(state["categories"].empty());
        }
    }
    base::DeviceProfile::setCurrent(original);
}
