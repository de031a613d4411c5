#pragma once
// The application object: its delegate and launch, the lifecycle (active, inactive, background)
// with the delegate calls and notifications in the phone's order, opening URLs in other apps,
// local notifications and the status bar.

#include "base/Value.h"
#include "ui/Window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Application;

struct LocalNotification {
    std::string alertBody;
    double fireDate = 0;  // wall clock seconds; 0 or past: now
    std::string soundName;
    int applicationIconBadgeNumber = 0;
    base::Dictionary userInfo;
};

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunching(Application&, const base::Dictionary& /*launchOptions*/) { return true; }
    virtual void applicationWillResignActive(Application&) {}
    virtual void applicationDidEnterBackground(Application&) {}
    virtual void applicationWillEnterForeground(Application&) {}
    virtual void applicationDidBecomeActive(Application&) {}
    virtual void applicationWillTerminate(Application&) {}
    virtual void didReceiveLocalNotification(Application&, const LocalNotification&) {}
    // An URL handed to the app by another one; true when handled.
    virtual bool openURL(Application&, const std::string& /*url*/, const std::string& /*sourceApplication*/) {
        return false;
    }
    // The delegate's main window, if it keeps one.
    virtual std::shared_ptr<Window> window() const { return nullptr; }
};

enum class ApplicationState { Active, Inactive, Background };
enum class StatusBarStyle { Default, LightContent };

class Application {
public:
    static Application& shared();
    // Tests start from a fresh application object.
    static void reset();

    // Not owned: whoever starts the application keeps its delegate (main() does, for its run).
    void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_.lock(); }

    // Finishes launching through the delegate and becomes active; returns the delegate's answer.
    bool launch(const base::Dictionary& launchOptions = {});
    // Launches and runs the main run loop until terminate(); returns the exit status.
    int run(const base::Dictionary& launchOptions = {});

    // Delegate classes by name, so the program's entry point can name its delegate class.
    using DelegateFactory = std::function<std::shared_ptr<ApplicationDelegate>()>;
    static void registerDelegateClass(const std::string& name, DelegateFactory factory);
    // The application main loop: creates the delegate of the named class (an unknown name is
    // an error, status 1), launches and runs until terminate().
    static int main(const std::string& delegateClassName, const base::Dictionary& launchOptions = {});

    // Messages sent to the application by name; "suspend" sends it to the background. False for
    // a message it does not understand.
    bool perform(const std::string& message);
    void terminate();

    ApplicationState applicationState() const { return state_; }
    // Sends the app to the background as the home button does; the process goes on running.
    // With a front end that shows the app (a desktop window), the app is in the background only
    // once the front end reports its window really out of sight.
    void suspend();
    // Brings it back to the foreground, in the same way.
    void resume();
    // The front end is asked to hide (true) or show (false) the app. It answers true when it will
    // report the change itself through enterBackground() and enterForeground(); false leaves the
    // change to suspend() and resume() at once.
    void setBackgroundHandler(std::function<bool(bool background)> handler) { backgroundHandler_ = std::move(handler); }
    // The app is now out of sight / in sight again: the state changes and the life-cycle messages
    // go out. Called by the front end, and by the automation standing in for the user.
    void enterBackground();
    void enterForeground();

    // Other apps: an URL opens when its scheme is installed; http and https go to the system's
    // browser. A handed-over URL is recorded in openedURLs().
    bool canOpenURL(const std::string& url) const;
    bool openURL(const std::string& url);
    void setInstalledSchemes(std::vector<std::string> schemes) { schemes_ = std::move(schemes); }
    const std::vector<std::string>& installedSchemes() const { return schemes_; }
    const std::vector<std::string>& openedURLs() const { return opened_; }
    // Where web URLs go; the desktop sets a launcher for the system browser, headless runs keep
    // only the record.
    void setBrowserHandler(std::function<bool(const std::string&)> handler) { browser_ = std::move(handler); }
    // Hands an URL to the app as another app would (the delegate's openURL).
    bool handleOpenURL(const std::string& url, const std::string& sourceApplication = {});

    // Local notifications: delivered to the delegate at their fire date while active; kept as
    // delivered while in the background.
    void scheduleLocalNotification(const LocalNotification& notification);
    void presentLocalNotificationNow(const LocalNotification& notification);
    void cancelAllLocalNotifications();
    const std::vector<LocalNotification>& scheduledLocalNotifications() const { return scheduled_; }
    const std::vector<LocalNotification>& deliveredLocalNotifications() const { return delivered_; }
    int applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(int n) { badge_ = n; }

    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style);
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden);
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool d) { idleTimerDisabled_ = d; }

    std::shared_ptr<Window> keyWindow() const { return Window::keyWindow(); }
    std::vector<std::shared_ptr<Window>> windows() const { return Window::windows(); }

private:
    Application() = default;
    void deliver(const LocalNotification& notification);
    void setState(ApplicationState state);

    std::weak_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::Inactive;
    bool launched_ = false;
    std::function<bool(bool)> backgroundHandler_;
    std::function<bool(const std::string&)> browser_;
    std::vector<std::string> schemes_;
    std::vector<std::string> opened_;
    std::vector<LocalNotification> scheduled_;
    std::vector<uint64_t> scheduledIds_;
    std::vector<LocalNotification> delivered_;
    int badge_ = 0;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    bool statusBarHidden_ = false;
    bool idleTimerDisabled_ = false;
};

}  // namespace ui
