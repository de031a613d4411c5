/*
 * Implements the general demo verbs and the untilVerb helper. Each verb takes the runner and the
 * parsed line, and returns an empty string on success or a message saying what went wrong.
 * registerGeneralDemoVerbs wraps each one with checkedVerb, which receives the accepted argument
 * shapes and the usage text. The waiting verbs run the main loop through runUntil and then settle
 * the driver, so the next step sees a laid-out screen.
 */
#include "automation/DemoVerbs.h"

#include "base/FileManager.h"
#include "base/RunLoop.h"
#include "ui/Application.h"
#include "ui/Image.h"
#include "ui/NavigationController.h"
#include "ui/PhotoLibrary.h"
#include "ui/TabBarController.h"

#include <ostream>
#include <sstream>

namespace automation {

namespace {

using Line = ScriptRunner::Line;

std::string say(ScriptRunner& r, const Line& l) {
    r.out() << l.args[0] << std::endl;
    return "";
}

std::string tapIf(ScriptRunner& r, const Line& l) {
    // Waiting for motion to stop first means a view still sliding in is found. A missing target is
    // not an error, and the screen is settled either way.
    r.letTheScreenRest();
    if (auto view = r.findTappableTarget(l.args, 0)) r.driver().tap(*view);
    r.driver().settle();
    return "";
}

std::string await(ScriptRunner& r, const Line& l) {
    // l.seconds is 30 when the script gives none, the default passed to checkedVerb at
    // registration. The message quotes the target only when the script quoted it, so an #id reads
    // back as written.
    if (!base::RunLoop::main().runUntil([&] { return r.findTarget(l.args, 0) != nullptr; }, l.seconds)) {
        const std::string& what = l.args[0];
        std::ostringstream late;
        late << (r.isQuoted(0) ? "\"" + what + "\"" : what) << " did not show within " << l.seconds << " s";
        return late.str();
    }
    r.driver().settle();
    return "";
}

std::string showing(ScriptRunner&, const Line& l) {
    // Walks key window → root as a tab bar → the selected tab as a navigation controller → its top
    // page. Any step of another type ends in "no page in front".
    auto window = ui::Application::shared().keyWindow();
    auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(window ? window->rootViewController() : nullptr);
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(tabs ? tabs->selectedViewController() : nullptr);
    auto top = nav ? nav->topViewController() : nullptr;
    if (!top) return "no page in front";
    return top->className() == l.args[0] ? "" : "in front: " + top->className();
}

std::string albumPhoto(ScriptRunner& r, const Line& l) {
    const std::string from = r.resolvePath(l.args[0]);
    if (!ui::Image::withContentsOfFile(from)) return "no picture at " + from;
    const std::string album = ui::PhotoLibrary::albumPath();
    base::files::createDirectory(album);
    const std::string to = base::files::join(album, base::files::lastPathComponent(from));
    // A demo played again finds its picture from the last time; a picture of the user's own
    // under that name is neither replaced nor taken for it.
    if (base::files::exists(to)) {
        // Both files are read whole and compared: identical content counts as done, anything else
        // is refused rather than overwritten.
        if (base::files::readFile(to) == base::files::readFile(from)) return "";
        return "the album already holds another picture named " + base::files::lastPathComponent(from);
    }
    if (!base::files::copy(from, to)) return "cannot copy " + from + " into the album";
    return "";
}

}  // namespace

void registerGeneralDemoVerbs(ScriptRunner& runner) {
    using enum ScriptRunner::Arg;
    runner.registerVerb("say", ScriptRunner::checkedVerb({{Word}}, "expects \"text\"", say));
    runner.registerVerb("tapif", ScriptRunner::checkedVerb({{Word}}, "expects \"text\" or #id", tapIf));
    runner.registerVerb(
        "await", ScriptRunner::checkedVerb({{Word}, {Word, Seconds}}, "expects \"text\"|#id [SECONDS]", await, 30));
    runner.registerVerb("showing", ScriptRunner::checkedVerb({{Word}}, "expects \"class name\"", showing));
    runner.registerVerb("albumphoto", ScriptRunner::checkedVerb({{Word}}, "expects \"FILE\"", albumPhoto));
}

ScriptRunner::Verb untilVerb(std::function<bool()> done, std::string late) {
    // Accepts either no argument or a Seconds argument, defaulting to 30. `done` and `late` are
    // moved into the lambda, so the verb owns its copies.
    return ScriptRunner::checkedVerb(
        {{}, {ScriptRunner::Arg::Seconds}}, "expects at most SECONDS",
        [done = std::move(done), late = std::move(late)](ScriptRunner& r, const Line& l) -> std::string {
            if (!base::RunLoop::main().runUntil(done, l.seconds)) return late;
            r.driver().settle();
            return "";
        },
        30);
}

}  // namespace automation
