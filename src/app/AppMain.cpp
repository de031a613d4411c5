#include "app/AppMain.h"

#include "account/AccountDemoVerbs.h"
#include "app/AppDelegate.h"
#include "app/AppDemoVerbs.h"
#include "app/MainViewController.h"
#include "automation/DemoVerbs.h"
#include "automation/Driver.h"
#include "automation/ScriptRunner.h"
#include "automation/ShownController.h"
#include "base/DeviceProfile.h"
#include "base/FileLock.h"
#include "base/FileManager.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"
#include "base/Settings.h"
#include "base/TerminationSignals.h"
#include "feedback/FeedbackDemoVerbs.h"
#include "feedback/ZLFeedbackViewController.h"
#include "library/LibraryDemoVerbs.h"
#include "publish/PublishDemoVerbs.h"
#include "recording/home/HomeViewController.h"
#include "recording/home/RecordingDemoVerbs.h"
#include "render/DesktopWindow.h"
#include "ui/Application.h"
#include "ui/Label.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

// Each area keeps the verbs of its own pages; these are the ones the demos play with.
void registerDemoVerbs(automation::ScriptRunner& runner) {
    automation::registerGeneralDemoVerbs(runner);
    registerAppDemoVerbs(runner);
    registerAccountDemoVerbs(runner);
    registerRecordingDemoVerbs(runner);
    registerLibraryDemoVerbs(runner);
    registerFeedbackDemoVerbs(runner);
}

namespace {

constexpr const char* kClosingNoticeId = "closingNotice";
constexpr const char* kHomeLockName = ".lock";

// Shown over the whole window while the app stores a recording before it ends.
void showClosingNotice(ui::Window& window) {
    auto notice = std::make_shared<ui::Label>(window.bounds());
    notice->setAccessibilityIdentifier(kClosingNoticeId);
    notice->setBackgroundColor(ui::Color::rgb(0, 0, 0, 0.6));
    notice->setTextColor(ui::Color::whiteColor());
    notice->setTextAlignment(ui::TextAlignment::Center);
    notice->setNumberOfLines(0);
    notice->setText("正在保存录像\n保存完成后退出");
    notice->setUserInteractionEnabled(true);  // nothing new starts underneath
    window.addSubview(notice);
}

std::shared_ptr<HomeViewController> findHomeTab(const std::shared_ptr<ui::ViewController>& controller) {
    return automation::findController<HomeViewController>(controller);
}

bool showsClosingNotice(ui::Window& window) {
    for (const auto& view : window.subviews())
        if (view->accessibilityIdentifier() == kClosingNoticeId) return true;
    return false;
}

// Checks now and then on the main loop (on whatever clock it runs) until storing is over.
void quitWhenStored(std::weak_ptr<HomeViewController> weak, std::function<void()> quit) {
    auto home = weak.lock();
    if (!home || !home->isBusy()) {
        quit();
        return;
    }
    base::dispatchAfter(0.1, [weak, quit = std::move(quit)] { quitWhenStored(weak, quit); });
}

}  // namespace

base::AppIdentity productIdentity() {
    base::AppIdentity identity;
    identity.name = "Vistrel";
    identity.homeFolder = "vistrel";
    identity.homeVariable = "VISTREL_HOME";
    identity.resourcesVariable = "VISTREL_RESOURCES";
    identity.netLogVariable = "VISTREL_NET_LOG";
    identity.serverPortVariable = "VISTREL_DEVSERVER_PORT";
    return identity;
}

void closeMainWindow(const std::function<void()>& quit) {
    AppDelegate* app = AppDelegate::shared();
    auto window = app ? app->window() : nullptr;
    auto home = findHomeTab(window ? window->rootViewController() : nullptr);
    if (!window || !home || !home->isBusy()) {
        quit();
        return;
    }
    if (showsClosingNotice(*window)) return;  // already on its way out
    // The window shows again (where it was iconified) so the notice is seen.
    ui::Application::shared().resume();
    showClosingNotice(*window);
    home->stopForExit();
    quitWhenStored(home, quit);
}

void installAppControllers() {
    AppDelegate::setRootControllerFactory([] { return std::make_shared<MainViewController>(); });
    AppDelegate::setFeedbackControllerFactory([] { return std::make_shared<ZLFeedbackViewController>(); });
}

int runApplication(const LaunchOptions& options, std::ostream& out, std::ostream& err) {
    base::setAppIdentity(productIdentity());
    if (!options.device.empty()) base::DeviceProfile::setCurrent(*base::DeviceProfile::named(options.device));
    const auto named = [](const char* variable) {
        const char* value = std::getenv(variable);
        return std::string(value ? value : "");
    };
    const std::string display = !named("DISPLAY").empty() ? named("DISPLAY") : named("WAYLAND_DISPLAY");
    const bool hasDisplay = !display.empty();
    const bool headless = options.headless || !hasDisplay;
    // Without a window and without a script there is nothing for a user to see; such a run would
    // still count as the first start and use up the guide.
    if (headless && options.script.empty()) {
        if (hasDisplay)
            err << "vistrel: --headless runs a script (--script FILE); without one there is nothing to show.\n";
        else
            err << "vistrel: no display (DISPLAY and WAYLAND_DISPLAY are not set): the app needs one for its window.\n"
                   "Without one it plays a script headless (--script FILE); `make run` plays a demo that way.\n";
        return 1;
    }
    if (headless) {
        // Without a screen or a microphone to record, the built-in scene and tone stand in.
        base::DeviceProfile profile = base::DeviceProfile::current();
        profile.frameSource = "scene";
        profile.audioSource = "tone";
        base::DeviceProfile::setCurrent(profile);
    }
    // A mistyped script path is said before the home is made or touched: such a run must not use
    // up a first start.
    std::optional<automation::ScriptRunner::Script> script;
    if (!options.script.empty() && !(script = automation::ScriptRunner::readFile(options.script, err))) return 1;
    base::Sandbox::Report report;
    if (!base::Sandbox::setUp(options.home, &report)) {
        err << "vistrel: cannot use the home folder '"
            << (options.home.empty() ? base::Sandbox::defaultHome() : options.home) << "': " << report.problem << "\n";
        return 1;
    }
    if (!report.warning.empty()) err << "vistrel: " << report.warning << "\n";
    // Two copies on one home would write the same temporary recording, database and defaults: the
    // second one leaves before it writes anything. The lock goes with the process, however it ends.
    // A home on a read-only mount is written by no copy: it is shown without one.
    const std::string home = base::Sandbox::home();
    std::unique_ptr<base::FileLock> homeLock;
    if (base::Sandbox::readOnly()) {
        err << "vistrel: the home folder '" << home
            << "' is on a read-only file system: its recordings can be watched; recording and changes are off.\n";
    } else {
        base::FileLock::Outcome locking = base::FileLock::Outcome::Failed;
        int lockError = 0;
        homeLock = base::FileLock::tryLock(base::files::join(home, kHomeLockName), &locking, &lockError);
        if (!homeLock) {
            if (locking == base::FileLock::Outcome::HeldElsewhere)
                err << "vistrel: the home folder '" << home
                    << "' is in use by another copy of the app. Quit that copy first, or start this one with another "
                       "--home.\n";
            else
                err << "vistrel: cannot lock the home folder '" << home << "': " << std::strerror(lockError) << "\n";
            return 1;
        }
    }
    // A log-out, `kill`, Ctrl-C or a closed terminal ends the app as closing its window does: a
    // recording is stopped and stored first. Asked twice, it ends at once.
    const auto signals = base::TerminationSignals::watch(
        [](int) { closeMainWindow([] { ui::Application::shared().terminate(); }); });
    base::Settings::shared().reload();

    installAppControllers();
    ui::Application::registerDelegateClass("AppDelegate", [] { return std::make_shared<AppDelegate>(); });

    render::DesktopWindow window;
    std::string why;
    if (!headless && !window.open("Vistrel", 0, &why)) {
        err << "vistrel: no window on the display '" << display << "': " << why
            << ". Start the app where that display can be reached, or run it with --headless.\n";
        return 1;
    }
    window.setCloseHandler([] { closeMainWindow([] { ui::Application::shared().terminate(); }); });
    if (!headless && options.script.empty()) return ui::Application::main("AppDelegate");

    // A script, in the window or headless: the same delegate, launched without the interactive
    // loop.
    auto& app = ui::Application::shared();
    auto delegate = std::make_shared<AppDelegate>();
    app.setDelegate(delegate);
    if (!app.launch()) return 1;

    automation::Driver driver;
    automation::ScriptRunner runner(driver, out, err);
    registerDemoVerbs(runner);
    registerPublishDemoVerbs(runner);
    return runner.runScript(*script);
}
