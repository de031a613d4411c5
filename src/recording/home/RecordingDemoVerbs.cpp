/*
 * Defines the "stored" script verb. It finds the home tab under the key window's root controller,
 * then runs the main loop until that tab is no longer busy or the allowed seconds run out. It then
 * checks how the last recording ended and looks up its row in the localVideos table. An empty
 * return string means success; any other text is the failure the script reports.
 */
#include "recording/home/RecordingDemoVerbs.h"

#include "automation/ScriptRunner.h"
#include "automation/ShownController.h"
#include "base/RunLoop.h"
#include "db/DBManager.h"
#include "recording/home/HomeViewController.h"

#include <ostream>

namespace {

std::string stored(automation::ScriptRunner& r, const automation::ScriptRunner::Line& l) {
    auto window = ui::Application::shared().keyWindow();
    auto home = automation::findController<HomeViewController>(window ? window->rootViewController() : nullptr);
    if (!home) return "no home tab";
    // isBusy stays true while a recording runs, is being finished, or waits to start. So a
    // recording that is never stopped ends in the timeout message.
    if (!base::RunLoop::main().runUntil([&] { return !home->isBusy(); }, l.seconds))
        return "the recording was not finished in time";
    r.driver().settle();
    // Every outcome except Stored returns its own failure text, so only a stored recording reaches
    // the database lookup.
    switch (home->lastOutcome()) {
        case HomeViewController::Outcome::Stored:
            break;
        case HomeViewController::Outcome::Dropped:
            return "the recording was too short and was dropped";
        case HomeViewController::Outcome::Failed:
            return "the recording could not be saved";
        case HomeViewController::Outcome::Unlisted:
            return "the recording was kept but is not listed";
        case HomeViewController::Outcome::None:
            return "nothing was recorded";
    }
    // Rows are matched on originPath against the movie's output path. When several match, only the
    // last one is printed, one column per line.
    const std::string path = home->videoOutPath();
    auto rows = DBManager::instance()
                    .initWithDBName("myDATABASE")
                    .doQueryAllWithTableColumnListConditionMap("localVideos", {}, {{"originPath", path}});
    if (rows.empty()) return "no row for " + path;
    r.out() << "stored " << path << "\n";
    for (const auto& [column, value] : rows.back()) r.out() << "  " << column << " = " << value << "\n";
    return "";
}

}  // namespace

void registerRecordingDemoVerbs(automation::ScriptRunner& runner) {
    using enum automation::ScriptRunner::Arg;
    runner.registerVerb("stored",
                        automation::ScriptRunner::checkedVerb({{}, {Seconds}}, "expects at most SECONDS", stored, 60));
}
