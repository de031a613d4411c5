/*
 * Holds one process-wide application object, created on the first shared() and replaced by
 * reset(), and drives its lifecycle. Each move between active and background passes through
 * inactive, calling the delegate before posting the matching notification. suspend and resume
 * first offer the change to a background handler, while enterBackground and enterForeground carry
 * it out. URLs are checked by scheme before being recorded as opened. Local notifications wait on
 * the run loop, tracked by id so that cancellation and reset can drop them.
 */
#include "ui/Application.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "ui/Keyboard.h"
#include "ui/ModalView.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace ui {

namespace {

Application* gShared = nullptr;
// Bumped when tests replace the application, so work it scheduled earlier is dropped.
uint64_t gGeneration = 0;
uint64_t gNextNotificationId = 0;

std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string scheme = url.substr(0, colon);
    for (char c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return scheme;
}

}  // namespace

Application& Application::shared() {
    if (!gShared) gShared = new Application();
    return *gShared;
}

void Application::reset() {
    ModalView::reset();
    Keyboard::reset();
    delete gShared;
    gShared = new Application();
    // Notification deliveries scheduled before this bump return without acting.
    ++gGeneration;
}

void Application::setState(ApplicationState state) { state_ = state; }

bool Application::launch(const base::Dictionary& launchOptions) {
    bool ok = true;
    // didFinishLaunching runs only on the first launch. Every call still makes the app active and
    // sends the became-active message and notification.
    if (!launched_) {
        launched_ = true;
        if (auto d = delegate()) ok = d->didFinishLaunching(*this, launchOptions);
    }
    setState(ApplicationState::Active);
    if (auto d = delegate()) d->applicationDidBecomeActive(*this);
    base::NotificationCenter::defaultCenter().post(base::kApplicationDidBecomeActiveNotification, this);
    return ok;
}

int Application::run(const base::Dictionary& launchOptions) {
    launch(launchOptions);
    // Blocks until terminate() quits the main run loop.
    base::RunLoop::main().run();
    return 0;
}

namespace {
std::map<std::string, Application::DelegateFactory>& delegateClasses() {
    static std::map<std::string, Application::DelegateFactory> classes;
    return classes;
}
}  // namespace

void Application::registerDelegateClass(const std::string& name, DelegateFactory factory) {
    delegateClasses()[name] = std::move(factory);
}

int Application::main(const std::string& delegateClassName, const base::Dictionary& launchOptions) {
    auto it = delegateClasses().find(delegateClassName);
    if (it == delegateClasses().end() || !it->second) {
        base::log::error("no application delegate class named " + delegateClassName);
        return 1;
    }
    Application& app = shared();
    // The application only points at its delegate; the main loop owns it for the life of the run.
    std::shared_ptr<ApplicationDelegate> delegate = it->second();
    app.setDelegate(delegate);
    return app.run(launchOptions);
}

bool Application::perform(const std::string& message) {
    if (message == "suspend") {
        suspend();
        return true;
    }
    return false;
}

void Application::terminate() {
    if (auto d = delegate()) d->applicationWillTerminate(*this);
    base::RunLoop::main().quit();
}

void Application::suspend() {
    if (state_ == ApplicationState::Background) return;
    // A handler answering true takes over: nothing changes here, and the front end reports the
    // move later through enterBackground.
    if (backgroundHandler_ && backgroundHandler_(true)) return;
    enterBackground();
}

void Application::resume() {
    if (state_ == ApplicationState::Active) return;
    if (backgroundHandler_ && backgroundHandler_(false)) return;
    enterForeground();
}

void Application::enterBackground() {
    if (state_ == ApplicationState::Background) return;
    auto& center = base::NotificationCenter::defaultCenter();
    // From Active, the order is resign-active then enter-background. From Inactive, only the
    // background step runs.
    if (state_ == ApplicationState::Active) {
        setState(ApplicationState::Inactive);
        if (auto d = delegate()) d->applicationWillResignActive(*this);
        center.post(base::kApplicationWillResignActiveNotification, this);
    }
    setState(ApplicationState::Background);
    if (auto d = delegate()) d->applicationDidEnterBackground(*this);
    center.post(base::kApplicationDidEnterBackgroundNotification, this);
}

void Application::enterForeground() {
    if (state_ == ApplicationState::Active) return;
    auto& center = base::NotificationCenter::defaultCenter();
    if (state_ == ApplicationState::Background) {
        setState(ApplicationState::Inactive);
        if (auto d = delegate()) d->applicationWillEnterForeground(*this);
        center.post(base::kApplicationWillEnterForegroundNotification, this);
    }
    setState(ApplicationState::Active);
    if (auto d = delegate()) d->applicationDidBecomeActive(*this);
    center.post(base::kApplicationDidBecomeActiveNotification, this);
}

bool Application::canOpenURL(const std::string& url) const {
    std::string scheme = schemeOf(url);
    if (scheme.empty()) return false;
    // http and https always open. Other schemes match an installed one without regard to case, so
    // an installed "MyApp" accepts "myapp:x".
    if (scheme == "http" || scheme == "https") return true;
    return std::any_of(schemes_.begin(), schemes_.end(), [&](const std::string& s) {
        std::string lower = s;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return lower == scheme;
    });
}

bool Application::openURL(const std::string& url) {
    if (!canOpenURL(url)) return false;
    std::string scheme = schemeOf(url);
    // A browser handler can refuse a web URL. With no handler, web URLs are only recorded.
    if ((scheme == "http" || scheme == "https") && browser_ && !browser_(url)) return false;
    opened_.push_back(url);
    // Only the scheme is logged, not the rest of the URL.
    base::log::info("opened URL in another app: " + scheme + ":");
    return true;
}

bool Application::handleOpenURL(const std::string& url, const std::string& sourceApplication) {
    auto d = delegate();
    return d && d->openURL(*this, url, sourceApplication);
}

void Application::deliver(const LocalNotification& n) {
    delivered_.push_back(n);
    // A badge of 0 leaves the current badge as it is. Every notification is recorded, but the
    // delegate hears of it only while active.
    if (n.applicationIconBadgeNumber) badge_ = n.applicationIconBadgeNumber;
    if (auto d = delegate(); d && state_ == ApplicationState::Active) d->didReceiveLocalNotification(*this, n);
}

void Application::scheduleLocalNotification(const LocalNotification& n) {
    // Fire dates that are zero or in the past get a delay of 0.
    double delay = std::max(0.0, n.fireDate - base::Clock::wallNow());
    uint64_t id = ++gNextNotificationId;
    scheduled_.push_back(n);
    scheduledIds_.push_back(id);
    uint64_t generation = gGeneration;
    // The callback captures only the generation and id and looks the notification up when it
    // fires, so a cancelled one is never delivered.
    base::dispatchAfter(delay, [generation, id] {
        if (generation != gGeneration) return;
        Application& app = shared();
        auto it = std::find(app.scheduledIds_.begin(), app.scheduledIds_.end(), id);
        if (it == app.scheduledIds_.end()) return;  // cancelled meanwhile
        // scheduled_ and scheduledIds_ are parallel vectors kept in the same order, so one index
        // serves both.
        size_t index = size_t(it - app.scheduledIds_.begin());
        LocalNotification due = app.scheduled_[index];
        app.scheduled_.erase(app.scheduled_.begin() + long(index));
        app.scheduledIds_.erase(it);
        app.deliver(due);
    });
}

void Application::presentLocalNotificationNow(const LocalNotification& n) { deliver(n); }

void Application::cancelAllLocalNotifications() {
    // With the ids gone, pending callbacks find nothing and return.
    scheduled_.clear();
    scheduledIds_.clear();
}

void Application::setStatusBarStyle(StatusBarStyle style) {
    statusBarStyle_ = style;
    // The status bar is drawn by the screen, so a change asks it to redraw.
    Screen::setNeedsDisplay();
}

void Application::setStatusBarHidden(bool hidden) {
    statusBarHidden_ = hidden;
    Screen::setNeedsDisplay();
}

}  // namespace ui
