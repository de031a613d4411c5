// The app fixture finds pages where the app keeps them and shows the one it hands over.
#include "AppFixture.h"

#include "account/LoginViewController.h"
#include "base/UserDefaults.h"
#include "library/VideoListViewController.h"
#include "recording/home/HomeViewController.h"
#include "settings/SettingViewController.h"
#include "ui/NavigationController.h"

// Empty fixture: launch, page, push, mainController, waitFor and server all come from
// testsupport::AppTest, and each test starts its own app with launch().
class AppFixtureTest : public testsupport::AppTest {};

// page<T>() selects the tab whose stack holds a T. The indexes checked below put home at 0, the
// video list at 1 and settings at 3 once the app has launched.
TEST_F(AppFixtureTest, PageSelectsTheTabThatHoldsItAndPushShowsANewPageOnTop) {
    launch();
    EXPECT_EQ(mainController().selectedIndex(), 0u);
    auto settings = page<SettingViewController>();
    ASSERT_TRUE(settings);
    EXPECT_EQ(mainController().selectedIndex(), 3u);
    EXPECT_TRUE(settings->isAppeared());
    auto list = page<VideoListViewController>();
    ASSERT_TRUE(list);
    EXPECT_EQ(mainController().selectedIndex(), 1u);
    // page<T>() never creates a page: when no tab holds a T it returns empty, and only push<T>()
    // makes one.
    EXPECT_FALSE(page<LoginViewController>()) << "no sign-in page is open yet";

    // push<T>() puts the new page on top of the navigation stack of the tab that is selected now,
    // which is still tab 1 after the list lookup above.
    auto login = push<LoginViewController>();
    EXPECT_TRUE(login->isAppeared());
    EXPECT_EQ(login->navigationController()->topViewController(), login);
    EXPECT_EQ(page<LoginViewController>(), login);
    EXPECT_EQ(mainController().selectedIndex(), 1u) << "pushed onto the tab that was showing";

    // Asking for home moves the selection back to tab 0, so the login page pushed on tab 1 is no
    // longer on screen.
    ASSERT_TRUE(page<HomeViewController>());
    EXPECT_EQ(mainController().selectedIndex(), 0u);
    EXPECT_FALSE(login->isAppeared());
}

TEST_F(AppFixtureTest, TheAppsRequestsCarryItsName) {
    launch();
    // First wait until at least one request has arrived, then until none are in flight. The loop
    // below then sees every request of the start and cannot pass with nothing to check.
    ASSERT_TRUE(waitFor([&] { return !server.requests().empty(); }));
    waitForNetworkIdle();
    for (const auto& request : server.requests()) EXPECT_EQ(request.userAgent, "Vistrel") << request.path;
}

TEST_F(AppFixtureTest, ReturningStartShowsNoGuideAndWhatTheTestWroteBeforeIsKept) {
    // Written before launch(), and this stored value makes the start a returning one; the last
    // line checks that launch kept it.
    base::UserDefaults::standard().setBool("user_islogin", true);
    launch();
    EXPECT_FALSE(page<HomeViewController>()->holedView()) << "a returning user sees no first-start guide";
    EXPECT_TRUE(base::UserDefaults::standard().boolForKey("user_islogin"));
}
