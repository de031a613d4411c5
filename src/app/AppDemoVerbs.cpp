/*
 * Registers the app-wide demo verbs on a script runner and installs a failure hint that probes the
 * configured server. leavestart clears the start screens in order: the guide, then the launch
 * poster, then any update modal, settling the driver between steps. picturesdone polls the image
 * loader until nothing is in flight.
 */
#include "app/AppDemoVerbs.h"

#include "app/AppDelegate.h"
#include "automation/DemoVerbs.h"
#include "automation/ScriptRunner.h"
#include "base/RunLoop.h"
#include "base/Settings.h"
#include "net/HttpRequest.h"
#include "net/ImageLoader.h"
#include "ui/ModalView.h"

#include <ostream>

namespace {

// Each step is skipped when its view is absent. A non-empty return is the failure message; an
// empty one means success.
std::string leaveStart(automation::ScriptRunner& r, const automation::ScriptRunner::Line&) {
    auto* app = AppDelegate::shared();
    if (!app) return "no application";
    auto& driver = r.driver();
    if (auto guide = app->guideView()) {
        // Jumps straight to the last page because the start button lives in the last page of the
        // scroll content: with three pages on a 375-wide guide the offset is 750.
        guide->scrollView()->setContentOffset({(GuideView::kPages - 1) * guide->frame().size.width, 0});
        driver.settle();
        if (!driver.tap(*guide->startButton())) return "cannot tap the guide's start button";
    }
    if (auto poster = app->launchScreenView()) {
        driver.tap(*poster->skipButton());
        // The skip tap's result is not checked. Success means the delegate lets go of the poster
        // within 5 seconds of run-loop time.
        if (!base::RunLoop::main().runUntil([app] { return !app->launchScreenView(); }, 5))
            return "the launch poster did not go";
    }
    driver.settle();
    auto modals = ui::ModalView::visibleModals();
    if (!modals.empty()) {
        // Tries the declining button first; only when that is absent does it confirm.
        if (driver.chooseButton("取消"))
            r.out() << "demo: the app offers an update; declined\n";
        else if (driver.chooseButton("确定"))
            r.out() << "demo: the app requires an update; confirmed, which opens its page in another app\n";
    }
    driver.settle();
    return "";
}

// Most demos wait for the stand-in server's replies: when one of their lines fails and that server
// does not answer, that is what the user should look at first.
std::string serverHint() {
    // An empty setting gives no hint, and so does any reply without an error. The probe is
    // synchronous with a 5-second timeout, so reporting a failing line can take that much longer.
    const std::string url = base::Settings::shared().get("ServiceBaseURL");
    if (url.empty()) return "";
    auto request = net::HttpRequest::create(url);
    request->addPostValue("x", "1");  // as scripts/run asks whether it answers
    request->setTimeOutSeconds(5);
    request->startSynchronous();
    if (!request->error()) return "";
    return "no server answers at " + url +
           ": the demos need the stand-in server there, started with --admin (`make run DEMO=NAME` starts it so)";
}

}  // namespace

void registerAppDemoVerbs(automation::ScriptRunner& runner) {
    runner.setFailureHint(serverHint);
    runner.registerVerb("leavestart", automation::ScriptRunner::checkedVerb({{}}, "expects nothing", leaveStart));
    // Fails with the given message if loads are still in flight when time runs out.
    runner.registerVerb("picturesdone",
                        automation::untilVerb([] { return net::ImageLoader::shared().loadsInFlight() == 0; },
                                              "the pictures were not all in in time"));
}
