#include "app/AppMain.h"

#include "account/SignedInUser.h"
#include "app/AppDelegate.h"
#include "app/MainViewController.h"
#include "base/DeviceProfile.h"
#include "base/FileLock.h"
#include "base/FileManager.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"
#include "base/Settings.h"
#include "base/TerminationSignals.h"
#include "db/DBManager.h"
#include "feedback/ZLFeedbackViewController.h"
#include "kits/Feedback.h"
#include "library/VideoListViewController.h"
#include "library/editor/VideoEditorViewController.h"
#include "library/player/VideoPlayerViewController.h"
#include "net/ImageLoader.h"
#include "publish/PublishDemoVerbs.h"
#include "recording/home/HomeViewController.h"
#include "render/DesktopWindow.h"
#include "ui/Application.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/ModalView.h"
#include "ui/NavigationController.h"
#include "ui/PhotoLibrary.h"
#include "ui/TabBarController.h"
#include "automation/Driver.h"
#include "automation/ScriptRunner.h"
#include "web/VideoElementView.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>

namespace {

template <class T>
std::shared_ptr<T> findController(const std::shared_ptr<ui::ViewController>& controller) {
    if (!controller) return nullptr;
    if (auto found = std::dynamic_pointer_cast<T>(controller)) return found;
    for (const auto& child : controller->childViewControllers())
        if (auto found = findController<T>(child)) return found;
    return findController<T>(controller->presentedViewController());
}

std::shared_ptr<HomeViewController> findHomeTab(const std::shared_ptr<ui::ViewController>& controller) {
    return findController<HomeViewController>(controller);
}

// The main window's root: an alert over it is a key window of its own.
std::shared_ptr<ui::ViewController> rootController() {
    auto* app = AppDelegate::shared();
    auto window = app ? app->window() : nullptr;
    return window ? window->rootViewController() : nullptr;
}

// A verb `NAME [SECONDS]` that runs the loop on the real clock until `done` holds; `late` when it
// does not within the seconds.
automation::ScriptRunner::Verb untilVerb(std::function<bool()> done, std::string late) {
    return [done = std::move(done), late = std::move(late)](automation::ScriptRunner& r,
                                                             const std::vector<std::string>& a) -> std::string {
        double seconds = 30;
        if (a.size() > 1 || (a.size() == 1 && (!automation::ScriptRunner::parseNumber(a[0], seconds) || seconds <= 0)))
            return "expects at most SECONDS";
        if (!base::RunLoop::main().runUntil(done, seconds)) return late;
        r.driver().settle();
        return "";
    };
}

}  // namespace

// Script verbs of the demos: `say "text"` prints the text (what the demo is doing), `tapif
// "text"|#id` taps only when the view shows (the first-start guide does not always), `stored
// [SECONDS]` waits on the real clock until the last recording has been stored, then prints the
// movie's path and its "localVideos" row, `playpage "ADDRESS" ["TITLE"]` opens a server video
// without a key as the lists do: the web-page player presented over what shows (an ADDRESS without
// a scheme is a path on the app's server), waits on the real clock until the page's video shows
// its first picture and prints its address, failing when it cannot be played, and `leavestart`
// leaves what a start shows over the tabs as a user would: the guide (swiped to its last page,
// then its button), a launch poster (its skip button) and the update offer (declined, or
// confirmed when it is forced). `albumphoto "FILE"` puts a picture file into the photo album as one
// the user took earlier, `feedbackdone [SECONDS]` waits on the real clock until the feedback
// kit has no exchange with its service under way, and `picturesdone [SECONDS]` until no picture
// the pages asked for by address is still being read from the cache or fetched.
void registerDemoVerbs(automation::ScriptRunner& runner) {
    runner.registerVerb("albumphoto", [](automation::ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        if (a.size() != 1) return "expects \"FILE\"";
        const std::string from = r.resolvePath(a[0]);
        if (!ui::Image::withContentsOfFile(from)) return "no picture at " + from;
        const std::string album = ui::PhotoLibrary::albumPath();
        base::files::createDirectory(album);
        const std::string to = base::files::join(album, base::files::lastPathComponent(from));
        // A demo played again finds its picture from the last time; a picture of the user's own
        // under that name is neither replaced nor taken for it.
        if (base::files::exists(to)) {
            if (base::files::readFile(to) == base::files::readFile(from)) return "";
            return "the album already holds another picture named " + base::files::lastPathComponent(from);
        }
        if (!base::files::copy(from, to)) return "cannot copy " + from + " into the album";
        return "";
    });
    runner.registerVerb("feedbackdone", untilVerb([] { return kits::Feedback::shared().requestsInFlight() == 0; },
                                                  "the feedback service did not answer in time"));
    runner.registerVerb("picturesdone", untilVerb([] { return net::ImageLoader::shared().loadsInFlight() == 0; },
                                                  "the pictures were not all in in time"));
    runner.registerVerb("say", [](automation::ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        if (a.size() != 1) return "expects \"text\"";
        r.out() << a[0] << std::endl;
        return "";
    });
    runner.registerVerb("playpage", [](automation::ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        if (a.empty() || a.size() > 2) return "expects \"ADDRESS\" [\"TITLE\"]";
        auto window = ui::Application::shared().keyWindow();
        auto top = window ? window->rootViewController() : nullptr;
        if (!top) return "no window";
        while (top->presentedViewController()) top = top->presentedViewController();
        // A path names a video on the app's server, wherever that runs.
        const std::string address =
            a[0].find("://") == std::string::npos ? base::Settings::shared().get("ServiceBaseURL") + a[0] : a[0];
        auto page = std::make_shared<VideoPlayerViewController>();
        page->setQnKey("");
        page->setVideoUrl(address);
        page->setMytitle(a.size() > 1 ? a[1] : "");
        top->presentViewController(page, true);
        r.driver().settle();
        // The movie streams in real time, whatever clock the run uses.
        std::shared_ptr<web::VideoElementView> video;
        const auto settled = [&] {
            if (!video && page->webViewPlayer()) {
                const auto videos = page->webViewPlayer()->videoViews();
                if (!videos.empty()) video = videos.front();
            }
            return video && (video->hasFailed() || video->shownImage());
        };
        if (!base::RunLoop::main().runUntil(settled, 30))
            return video ? "the page's video showed nothing in time" : "the page shows no video";
        r.driver().settle();
        if (video->hasFailed()) {
            const auto& player = video->player();
            return "the page cannot play " + address +
                   (player && player->error() ? ": " + player->error()->message : std::string());
        }
        r.out() << "playing " << video->source() << " in the page\n";
        return "";
    });
    runner.registerVerb("tapif", [](automation::ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        if (a.size() != 1) return "expects \"text\" or #id";
        if (auto view = r.findTarget(a, 0)) r.driver().tap(*view);
        r.driver().settle();
        return "";
    });
    runner.registerVerb(
        "leavestart", [](automation::ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
            if (!a.empty()) return "expects nothing";
            auto* app = AppDelegate::shared();
            if (!app) return "no application";
            auto& driver = r.driver();
            if (auto guide = app->guideView()) {
                guide->scrollView()->setContentOffset({(GuideView::kPages - 1) * guide->frame().size.width, 0});
                driver.settle();
                if (!driver.tap(*guide->startButton())) return "cannot tap the guide's start button";
            }
            if (auto poster = app->launchScreenView()) {
                driver.tap(*poster->skipButton());
                if (!base::RunLoop::main().runUntil([app] { return !app->launchScreenView(); }, 5))
                    return "the launch poster did not go";
            }
            driver.settle();
            auto modals = ui::ModalView::visibleModals();
            if (!modals.empty()) {
                if (driver.chooseButton("取消"))
                    r.out() << "demo: the app offers an update; declined\n";
                else if (driver.chooseButton("确定"))
                    r.out() << "demo: the app requires an update; confirmed, which opens its page in another app\n";
            }
            driver.settle();
            return "";
        });
    // `signedout`: a member an earlier run signed in is signed out as a user signs out, from the
    // home tab's user button and the profile page's "注销" row, so that a demo that signs in starts
    // where it expects to.
    runner.registerVerb("signedout", [](automation::ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        if (!a.empty()) return "expects nothing";
        if (!SignedInUser::isLogin()) return "";
        r.out() << "demo: signing out the member signed in before\n";
        auto& driver = r.driver();
        const auto shown = [&](const char* id, double seconds) {
            std::shared_ptr<ui::View> view;
            base::RunLoop::main().runUntil([&] { return (view = driver.findByAccessibilityId(id)) != nullptr; }, seconds);
            return view;
        };
        if (auto home = driver.findByText("首页")) driver.tap(*home);
        driver.settle();
        auto user = shown("userButton", 5);
        if (!user || !driver.tap(*user)) return "cannot open the profile page";
        auto out = shown("row:注销", 10);
        if (!out || !driver.tap(*out)) return "the profile page shows no \"注销\" row";
        if (!base::RunLoop::main().runUntil([] { return !SignedInUser::isLogin(); }, 5)) return "the member is still signed in";
        // The profile page leaves for the home tab, and the log-out's tip goes before a demo taps the
        // bar it lies over.
        base::RunLoop::main().runUntil([&] { return driver.findByAccessibilityId("tipBanner") == nullptr; }, 5);
        driver.settle();
        return "";
    });
    // `await "text"|#id [SECONDS]`: runs the loop until the view shows (a server reply arrives in
    // real time whatever clock the run uses).
    runner.registerVerb("await", [](automation::ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        double seconds = 30;
        if (a.empty() || a.size() > 2 || (a.size() == 2 && (!automation::ScriptRunner::parseNumber(a[1], seconds) ||
                                                            seconds <= 0)))
            return "expects \"text\"|#id [SECONDS]";
        if (!base::RunLoop::main().runUntil([&] { return r.findTarget(a, 0) != nullptr; }, seconds))
            return "nothing showed it in time";
        r.driver().settle();
        return "";
    });
    // `showing "Class"`: the page in front of the selected tab is of that class.
    runner.registerVerb("showing", [](automation::ScriptRunner&, const std::vector<std::string>& a) -> std::string {
        if (a.size() != 1) return "expects \"class name\"";
        auto window = ui::Application::shared().keyWindow();
        auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(window ? window->rootViewController() : nullptr);
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(tabs ? tabs->selectedViewController() : nullptr);
        auto top = nav ? nav->topViewController() : nullptr;
        if (!top) return "no page in front";
        return top->className() == a[0] ? "" : "in front: " + top->className();
    });
    // `makecopy [SECONDS]`: confirms the editor's name alert, waits on the real clock until the copy
    // is made and the editor has closed, then prints the copy's path; fails unless the video
    // manager lists it. A confirmation that starts no copy fails at once. Failures name the tip
    // the editor showed, which says why. The editor is taken before the confirmation: a short copy
    // may be done before the next line runs.
    runner.registerVerb("makecopy", [](automation::ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        double seconds = 60;
        if (a.size() > 1 || (a.size() == 1 && (!automation::ScriptRunner::parseNumber(a[0], seconds) || seconds <= 0)))
            return "expects at most SECONDS";
        auto editor = findController<VideoEditorViewController>(rootController());
        if (!editor) return "no editor shows";
        auto* app = AppDelegate::shared();
        const auto tip = [app] { return app ? app->label()->text() : std::string(); };
        // A tip goes after two seconds: the last one shown since the confirmation is kept as it
        // shows.
        const std::string tipBefore = tip();
        std::string seen;
        const auto watch = [&] {
            const std::string now = tip();
            if (!now.empty() && now != tipBefore) seen = now;
        };
        const auto told = [&] {
            watch();
            return seen.empty() ? std::string(" (no tip)") : " (tip \"" + seen + "\")";
        };
        if (!r.driver().chooseButton("确定")) return "no name alert shows";
        // A name that cannot be used, or a movie that cannot be exported, starts nothing.
        if (!editor->isBusy()) return "no copy was started" + told();
        if (!base::RunLoop::main().runUntil([&] { return watch(), !editor->isBusy(); }, seconds))
            return "the copy was not made in time";
        // A copy that could not be made, or not turned in place, keeps the editor open.
        if (!base::RunLoop::main().runUntil(
                [&] { return watch(), !findController<VideoEditorViewController>(rootController()); }, 5))
            return "the editor stayed open: the copy was not made or not turned in place" + told();
        r.driver().settle();
        auto list = findController<VideoListViewController>(rootController());
        if (!list) return "no video manager";
        const std::string& name = editor->shareVideo().videoName;
        const auto& items = list->videoItemArray();
        if (std::none_of(items.begin(), items.end(), [&](const auto& item) { return item->videoName == name; }))
            return "the video manager does not list " + name;
        r.out() << "copied " << editor->shareVideo().uploadFilePath << "\n";
        return "";
    });
    // `turned [SECONDS]`: confirms the editor's quarter turns (its "完成"), waits on the real clock
    // until the turned movie has replaced the recording (the editor closes at once and turns it
    // behind), then prints the recording's path and angle; fails unless the angle changed.
    runner.registerVerb("turned", [](automation::ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        double seconds = 60;
        if (a.size() > 1 || (a.size() == 1 && (!automation::ScriptRunner::parseNumber(a[0], seconds) || seconds <= 0)))
            return "expects at most SECONDS";
        auto editor = findController<VideoEditorViewController>(rootController());
        if (!editor) return "no editor shows";
        if (editor->rotatoTime() % 4 == 0) return "the editor has no turn to make";
        const std::string path = editor->shareVideo().originFilePath;
        const uint32_t before = VideoEditorViewController::getVideoTransformWithURL(path);
        if (!r.driver().tap(*editor->doneBtn())) return "cannot tap the editor's done button";
        if (!base::RunLoop::main().runUntil([&] { return !editor->isBusy(); }, seconds))
            return "the turn was not made in time";
        if (!base::RunLoop::main().runUntil([] { return !findController<VideoEditorViewController>(rootController()); }, 5))
            return "the editor stayed open";
        r.driver().settle();
        const uint32_t after = VideoEditorViewController::getVideoTransformWithURL(path);
        if (after == before) return "the recording at " + path + " was not turned";
        r.out() << "turned " << path << " to " << after << "\n";
        return "";
    });
    runner.registerVerb("stored", [](automation::ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        double seconds = 60;
        if (a.size() > 1 || (a.size() == 1 && (!automation::ScriptRunner::parseNumber(a[0], seconds) || seconds <= 0)))
            return "expects at most SECONDS";
        auto window = ui::Application::shared().keyWindow();
        auto home = findHomeTab(window ? window->rootViewController() : nullptr);
        if (!home) return "no home tab";
        if (!base::RunLoop::main().runUntil([&] { return !home->isBusy(); }, seconds))
            return "the recording was not finished in time";
        r.driver().settle();
        switch (home->lastOutcome()) {
            case HomeViewController::Outcome::Stored: break;
            case HomeViewController::Outcome::Dropped: return "the recording was too short and was dropped";
            case HomeViewController::Outcome::Failed: return "the recording could not be saved";
            case HomeViewController::Outcome::Unlisted: return "the recording was kept but is not listed";
            case HomeViewController::Outcome::None: return "nothing was recorded";
        }
        const std::string path = home->videoOutPath();
        auto rows = DBManager::instance().initWithDBName("myDATABASE")
                        .doQueryAllWithTableColumnListConditionMap("localVideos", {}, {{"originPath", path}});
        if (rows.empty()) return "no row for " + path;
        r.out() << "stored " << path << "\n";
        for (const auto& [column, value] : rows.back()) r.out() << "  " << column << " = " << value << "\n";
        return "";
    });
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
    if (!base::Sandbox::setUp(options.home)) {
        err << "vistrel: cannot create the home folder '"
            << (options.home.empty() ? base::Sandbox::defaultHome() : options.home) << "'\n";
        return 1;
    }
    // Two copies on one home would write the same temporary recording, database and defaults: the
    // second one leaves before it writes anything. The lock goes with the process, however it ends.
    const std::string home = base::Sandbox::home();
    base::FileLock::Outcome locking = base::FileLock::Outcome::Failed;
    int lockError = 0;
    const auto homeLock = base::FileLock::tryLock(base::files::join(home, kHomeLockName), &locking, &lockError);
    if (!homeLock) {
        if (locking == base::FileLock::Outcome::HeldElsewhere)
            err << "vistrel: the home folder '" << home
                << "' is in use by another copy of the app. Quit that copy first, or start this one with another --home.\n";
        else
            err << "vistrel: cannot lock the home folder '" << home << "': " << std::strerror(lockError) << "\n";
        return 1;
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
    return runner.runFile(options.script);
}
