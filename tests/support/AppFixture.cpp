#include "AppFixture.h"

#include "app/AppMain.h"
#include "base/Date.h"
#include "base/RunLoop.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "net/HttpClient.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"

#include <set>
#include <vector>

namespace testsupport {

void AppTest::SetUp() {
    // Set before the base fixture starts and cleared last in TearDown.
    base::setAppIdentity(productIdentity());
    VirtualTimeTest::SetUp();
    // Saved so that TearDown can restore the profile this test replaced.
    savedDevice_ = base::DeviceProfile::current();
    base::DeviceProfile::setCurrent(*base::DeviceProfile::named("phone"));
    base::UserDefaults::resetStandard();
    ASSERT_TRUE(server.start()) << "the stand-in server did not start";
    // Installed again in `launch`, after the application object has been reset.
    installAppControllers();
}

void AppTest::TearDown() {
    // Requests are drained while the app and server still exist, so that none reaches the next
    // test.
    waitForNetworkIdle();
    appDelegate.reset();
    ui::Application::reset();
    VirtualTimeTest::TearDown();
    server.stop();
    base::DeviceProfile::setCurrent(savedDevice_);
    base::setAppIdentity({});
}

AppDelegate& AppTest::launch(Start start) {
    // What the test (or an earlier start) left in the defaults is on disk, as a process leaves it.
    base::UserDefaults::standard().synchronize();
    ui::Application::reset();
    base::UserDefaults::resetStandard();
    base::Settings::shared().reload();
    base::Settings::shared().set("ServiceBaseURL", server.baseURL());
    base::Settings::shared().set("FeedbackServiceURL", server.baseURL() + "feedback/");
    // Setting "firstLaunch" to true marks the home as one the app has started from before, so no
    // guide shows.
    if (start == Start::Returning) {
        auto& defaults = base::UserDefaults::standard();
        defaults.setBool("firstLaunch", true);
        // Today's version check already ran for a returning user: its dialog would stand over the
        // page under test. A test that wants the check clears or sets the date itself.
        if (!defaults.hasKey("kLaunchDate"))
            defaults.setString("kLaunchDate", base::DateFormatter("yyyy-MM-dd").format(base::now()));
    }
    installAppControllers();
    // A new delegate on every launch. The application only points at it, so this shared pointer is
    // what keeps it alive.
    appDelegate = std::make_shared<AppDelegate>();
    auto& app = ui::Application::shared();
    app.setDelegate(appDelegate);
    // Non-fatal, so the caller still gets the delegate when the launch reports failure.
    EXPECT_TRUE(app.launch());
    driver.settle();
    return *appDelegate;
}

MainViewController& AppTest::mainController() const {
    // A reference `dynamic_cast` throws `std::bad_cast` when the root is not a MainViewController.
    return dynamic_cast<MainViewController&>(*appDelegate->window()->rootViewController());
}

bool AppTest::leaveGuide() {
    auto guide = appDelegate ? appDelegate->guideView() : nullptr;
    if (!guide) return false;
    // kPages - 1 leftward drags of half the guide's width each; with three pages, that is two
    // drags before the button.
    for (int page = 1; page < GuideView::kPages; ++page) {
        if (!driver.drag(*guide->scrollView(), -guide->frame().size.width / 2, 0)) return false;
        advance(1);  // the page settles
    }
    const bool tapped = driver.tap(*guide->startButton());
    driver.settle();
    return tapped && !appDelegate->guideView();
}

std::shared_ptr<ui::ViewController> AppTest::findPage(const std::function<bool(const ui::ViewController&)>& match) {
    if (!appDelegate || !appDelegate->window()) return nullptr;
    auto root = appDelegate->window()->rootViewController();
    // Breadth first from the root; the tab a page sits in is selected so that it shows.
    std::vector<std::pair<std::shared_ptr<ui::ViewController>, ui::ViewController*>> queue{{root, nullptr}};
    std::set<ui::ViewController*> seen;
    for (size_t i = 0; i < queue.size(); ++i) {
        auto [controller, tab] = queue[i];
        // Skips null entries and any controller already reached by another route, for example as
        // both a child and a tab.
        if (!controller || !seen.insert(controller.get()).second) continue;
        if (match(*controller)) {
            // Only a match found under a tab bar selects a tab.
            if (auto* tabs = tab ? tab->tabBarController() : nullptr) {
                const auto& all = tabs->viewControllers();
                for (size_t t = 0; t < all.size(); ++t)
                    if (all[t].get() == tab) tabs->setSelectedIndex(t);
            }
            driver.settle();
            return controller;
        }
        auto* tabs = dynamic_cast<ui::TabBarController*>(controller.get());
        auto* nav = dynamic_cast<ui::NavigationController*>(controller.get());
        std::vector<std::shared_ptr<ui::ViewController>> next = controller->childViewControllers();
        if (tabs) next.insert(next.end(), tabs->viewControllers().begin(), tabs->viewControllers().end());
        if (nav) next.insert(next.end(), nav->viewControllers().begin(), nav->viewControllers().end());
        if (controller->presentedViewController()) next.push_back(controller->presentedViewController());
        // Under a tab bar, each child becomes its own tab; deeper descendants inherit their
        // ancestor's tab.
        for (auto& child : next) queue.emplace_back(child, tabs ? child.get() : tab);
    }
    return nullptr;
}

void AppTest::pushPage(const std::shared_ptr<ui::ViewController>& page) {
    auto& main = mainController();
    // The selected tab must itself be a navigation stack; a page inside one is not searched for.
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(main.selectedViewController());
    ASSERT_TRUE(nav) << "the selected tab holds no navigation stack";
    nav->pushViewController(page, false);
    driver.settle();
}

bool AppTest::waitFor(const std::function<bool()>& done, double seconds) {
    // Returns whether `done` held before the bound of `seconds` ran out.
    return base::RunLoop::main().runUntil(done, seconds);
}

void AppTest::waitForNetworkIdle() {
    // The serial queue is the process's too: a request left in it would hold back the next test's.
    waitFor([] { return HttpClient::instance().requestsInFlight() == 0 && HttpClient::instance().queuedRequests() == 0; });
}

}  // namespace testsupport
