/*
 * Registers the "signedout" script verb, which signs out a member left signed in by walking the
 * same screens a user would: the home tab, the user button, then the profile page's sign-out row.
 * Each step waits on the main run loop with a timeout. The verb returns "" when it succeeds or
 * when nobody is signed in, and otherwise a message naming the step that failed.
 */
#include "account/AccountDemoVerbs.h"

#include "account/SignedInUser.h"
#include "automation/ScriptRunner.h"
#include "base/RunLoop.h"

#include <ostream>

namespace {

std::string signedOut(automation::ScriptRunner& r, const automation::ScriptRunner::Line&) {
    if (!SignedInUser::isLogin()) return "";
    r.out() << "demo: signing out the member signed in before\n";
    auto& driver = r.driver();
    // Polls the main run loop until a view with this accessibility id appears or `seconds` pass;
    // null on timeout.
    const auto shown = [&](const char* id, double seconds) {
        std::shared_ptr<ui::View> view;
        base::RunLoop::main().runUntil([&] { return (view = driver.findByAccessibilityId(id)) != nullptr; }, seconds);
        return view;
    };
    // Tapping the home tab is optional: when its text isn't found, the user button is still looked
    // for.
    if (auto home = driver.findByText("首页")) driver.tap(*home);
    driver.settle();
    auto user = shown("userButton", 5);
    if (!user || !driver.tap(*user)) return "cannot open the profile page";
    auto out = shown("row:注销", 10);
    if (!out || !driver.tap(*out)) return "the profile page shows no \"注销\" row";
    // The tap only starts the sign-out, so the login state is polled for up to 5 seconds.
    if (!base::RunLoop::main().runUntil([] { return !SignedInUser::isLogin(); }, 5))
        return "the member is still signed in";
    // The profile page leaves for the home tab, and the log-out's tip goes before a demo taps the
    // bar it lies over.
    base::RunLoop::main().runUntil([&] { return driver.findByAccessibilityId("tipBanner") == nullptr; }, 5);
    driver.settle();
    return "";
}

}  // namespace

void registerAccountDemoVerbs(automation::ScriptRunner& runner) {
    // The verb takes no arguments: checkedVerb gets an empty pattern and the text "expects
    // nothing".
    runner.registerVerb("signedout", automation::ScriptRunner::checkedVerb({{}}, "expects nothing", signedOut));
}
