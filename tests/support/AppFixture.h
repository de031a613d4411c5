#pragma once
// The whole app started headless as a process starts it (its identity handed to the platform),
// on the virtual clock, in a fresh home folder, against the in-process stand-in server; hands a
// test the page of a given type.
//
//   class SettingsPageTest : public testsupport::AppTest {};
//   TEST_F(SettingsPageTest, ...) {
//       launch();
//       auto settings = page<SettingViewController>();      // selects its tab
//       auto about = push<AboutViewController>();           // a new page on the selected tab
//       EXPECT_TRUE(testsupport::matchesGoldenText(testsupport::dumpTree(*about), "tests/.../about.txt"));
//   }

#include "Golden.h"
#include "TestSupport.h"
#include "app/AppDelegate.h"
#include "app/MainViewController.h"
#include "base/DeviceProfile.h"
#include "common/NetActivityIndicator.h"
#include "common/TipService.h"
#include "devserver/DevServer.h"
#include "ui/ViewController.h"
#include "automation/Driver.h"

#include <functional>
#include <memory>
#include <string>

namespace testsupport {

class AppTest : public VirtualTimeTest {
public:
    // Returning: a user who has started the app before (no first-start guide) and has had today's
    // version check (the date is set when the test left it unset). AsStored: whatever
    // the home folder holds, so a fresh home is a first start.
    enum class Start { Returning, AsStored };

protected:
    void SetUp() override;
    void TearDown() override;

    // A start of the app as a new process would see it: the application object, user defaults and
    // settings read afresh from the home (what the test wrote to the defaults before is kept), the
    // service pointed at the stand-in server. Settles before it returns.
    AppDelegate& launch(Start start = Start::Returning);
    MainViewController& mainController() const;
    // A first start shows the guide window over everything: swipes it to its last page and taps
    // its button, as a user leaves it. False when no guide shows or its button cannot be tapped.
    bool leaveGuide();

    // The page of type T among the window's controllers (tabs, navigation stacks, presented
    // pages); its tab is selected and the tree settled. Null when there is none.
    template <class T>
    std::shared_ptr<T> page() {
        return std::dynamic_pointer_cast<T>(
            findPage([](const ui::ViewController& c) { return dynamic_cast<const T*>(&c) != nullptr; }));
    }
    // A page pushed, without animation, onto the selected tab's navigation stack, and settled.
    template <class T, class... Args>
    std::shared_ptr<T> push(Args&&... args) {
        auto page = std::make_shared<T>(std::forward<Args>(args)...);
        pushPage(page);
        return page;
    }

    // Runs the main loop until `done` holds (real time: the server answers in real time).
    // The bound only ends a wait for something that never comes: a loaded machine may be slow.
    bool waitFor(const std::function<bool()>& done, double seconds = 60);
    void waitForNetworkIdle();

    // What the tip banner says now; empty while it says nothing.
    static std::string tip() { return TipService::instance().shown(); }
    // Whether the status bar's network activity spinner turns.
    static bool spinning() { return NetActivityIndicator::instance().activityIndicatorView()->isAnimating(); }

    devserver::DevServer server;
    automation::Driver driver;
    std::shared_ptr<AppDelegate> appDelegate;  // the application only points at it

private:
    std::shared_ptr<ui::ViewController> findPage(const std::function<bool(const ui::ViewController&)>& match);
    void pushPage(const std::shared_ptr<ui::ViewController>& page);
    base::DeviceProfile savedDevice_;
};

}  // namespace testsupport
