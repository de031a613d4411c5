/*
 * Tests of the shared Application: lifecycle changes, launching by a registered delegate name, URL
 * opening, local notifications driven by the test clock, and the general pasteboard. A
 * RecordingDelegate and four NotificationCenter observers write into one CallLog. Comparing the
 * log to an expected list therefore checks both which callbacks ran and their order, with each
 * delegate call placed against its notification.
 */
#include "UiTestSupport.h"
#include "base/NotificationCenter.h"
#include "ui/Pasteboard.h"

using namespace ui;

namespace {

// Logs each callback as "delegate:" plus its name; didFinishLaunching returns true so launching
// goes on.
class RecordingDelegate : public ApplicationDelegate {
public:
    // Keeps a reference to the log. In ApplicationTest the log is declared before the delegate, so
    // the log is built first and destroyed last.
    explicit RecordingDelegate(uitest::CallLog& log) : log_(log) {}
    bool didFinishLaunching(Application&, const base::Dictionary&) override {
        log_("delegate:launch");
        return true;
    }
    void applicationWillResignActive(Application&) override { log_("delegate:willResignActive"); }
    void applicationDidEnterBackground(Application&) override { log_("delegate:didEnterBackground"); }
    void applicationWillEnterForeground(Application&) override { log_("delegate:willEnterForeground"); }
    void applicationDidBecomeActive(Application&) override { log_("delegate:didBecomeActive"); }
    void didReceiveLocalNotification(Application&, const LocalNotification& n) override {
        log_("delegate:local:" + n.alertBody);
    }

private:
    uitest::CallLog& log_;
};

class ApplicationTest : public uitest::UiTest {
protected:
    // Installs the delegate and observes the four lifecycle notifications, logging each as "note:"
    // plus the notification's name.
    void SetUp() override {
        UiTest::SetUp();
        app().setDelegate(delegate);
        for (const char* name : {base::kApplicationWillResignActiveNotification,
                                 base::kApplicationDidEnterBackgroundNotification,
                                 base::kApplicationWillEnterForegroundNotification,
                                 base::kApplicationDidBecomeActiveNotification})
            tokens.push_back(base::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const base::Notification& n) { log("note:" + n.name); }));
    }
    Application& app() { return Application::shared(); }
    uitest::CallLog log;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>(log);
    std::vector<base::NotificationCenter::Token> tokens;
};

TEST_F(ApplicationTest, LifecycleRunsInThePhonesOrder) {
    EXPECT_TRUE(app().launch());
    EXPECT_EQ(app().applicationState(), ApplicationState::Active);
    bool iconified = false;
    // A front end that leaves the change to the application.
    app().setBackgroundHandler([&](bool background) { return iconified = background, false; });
    log.clear();
    app().suspend();
    EXPECT_TRUE(iconified);
    EXPECT_EQ(app().applicationState(), ApplicationState::Background);
    // Already in the background, this second suspend adds nothing to the log and does not call the
    // handler.
    app().suspend();  // already there: nothing more
    app().resume();
    EXPECT_FALSE(iconified);
    // Each step logs its delegate callback first and then the matching notification.
    EXPECT_EQ(log.calls, (std::vector<std::string>{
                             "delegate:willResignActive", "note:UIApplicationWillResignActiveNotification",
                             "delegate:didEnterBackground", "note:UIApplicationDidEnterBackgroundNotification",
                             "delegate:willEnterForeground", "note:UIApplicationWillEnterForegroundNotification",
                             "delegate:didBecomeActive", "note:UIApplicationDidBecomeActiveNotification"}));
}

TEST_F(ApplicationTest, MainCreatesTheNamedDelegateAndSuspendCanBeSentByName) {
    // An unregistered delegate name makes main return 1.
    EXPECT_EQ(Application::main("NoSuchDelegate"), 1);
    // The factory posts terminate onto the main queue, so the loop that main runs ends right after
    // launch and main returns 0.
    Application::registerDelegateClass("RecordingDelegate", [this] {
        auto d = std::make_shared<RecordingDelegate>(log);
        // Ends the loop once launched, so main returns.
        base::dispatchMain([] { Application::shared().terminate(); });
        return d;
    });
    log.clear();
    EXPECT_EQ(Application::main("RecordingDelegate"), 0);
    ASSERT_GE(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0], "delegate:launch");
    EXPECT_EQ(log.calls[1], "delegate:didBecomeActive");
    // perform runs a command given by name and returns false for a name it does not know.
    EXPECT_TRUE(app().perform("suspend"));
    EXPECT_EQ(app().applicationState(), ApplicationState::Background);
    EXPECT_FALSE(app().perform("explode"));
}

TEST_F(ApplicationTest, UrlsOpenOnlyForInstalledSchemesAndTheBrowser) {
    std::vector<std::string> browsed;
    app().setBrowserHandler([&](const std::string& url) {
        browsed.push_back(url);
        return true;
    });
    app().setInstalledSchemes({"weixin", "com.quorbit.Kestrab"});
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {{"weixin://", true},      {"WEIXIN://dl/chat", true},         {"com.quorbit.Kestrab://", true},
                 {"mqqapi://card", false}, {"https://example.org/a?b=c", true}, {"http://example.org", true},
                 {"no scheme here", false}, {"", false},                       {"://nothing", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(app().canOpenURL(c.url), c.opens) << c.url;
        EXPECT_EQ(app().openURL(c.url), c.opens) << c.url;
    }
    EXPECT_EQ(browsed, (std::vector<std::string>{"https://example.org/a?b=c", "http://example.org"}));
    // Three scheme URLs plus the two browser URLs.
    EXPECT_EQ(app().openedURLs().size(), 5u);
    // A browser that cannot start reports the URL as not opened.
    app().setBrowserHandler([](const std::string&) { return false; });
    EXPECT_FALSE(app().openURL("https://example.org"));
}

TEST_F(ApplicationTest, LocalNotificationsFireOnTheClock) {
    app().launch();
    log.clear();
    LocalNotification later, sooner;
    later.alertBody = "视频上传成功";
    later.fireDate = base::Clock::wallNow() + 10;
    sooner.alertBody = "sooner";
    sooner.fireDate = base::Clock::wallNow() + 5;
    app().scheduleLocalNotification(later);
    app().scheduleLocalNotification(sooner);
    EXPECT_EQ(app().scheduledLocalNotifications().size(), 2u);
    // After 6 s only the 5 s notification has fired, and it goes to the delegate because the app
    // is active.
    advance(6);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"delegate:local:sooner"}));
    app().suspend();
    log.clear();
    // 11 s in total passes the 10 s notification while the app is in the background.
    advance(5);
    // In the background it is delivered to the system, not to the app.
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(app().deliveredLocalNotifications().back().alertBody, "视频上传成功");
    EXPECT_TRUE(app().scheduledLocalNotifications().empty());

    app().scheduleLocalNotification(later);
    // The rescheduled notification is cancelled before it fires, so only the two earlier
    // deliveries are left.
    app().cancelAllLocalNotifications();
    advance(20);
    EXPECT_EQ(app().deliveredLocalNotifications().size(), 2u);
}

TEST_F(ApplicationTest, PasteboardHoldsOneThing) {
    auto& board = Pasteboard::general();
    board.setString("QQ群 123456");
    EXPECT_EQ(board.string(), "QQ群 123456");
    // Setting an image replaces the string, so the board then returns an empty string.
    board.setImage(Image::withColor(Color::red(), {1, 1}));
    EXPECT_EQ(board.string(), "");
    EXPECT_TRUE(board.image());
}

}  // namespace
