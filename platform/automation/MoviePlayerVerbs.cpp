/*
 * Registers the playing verb, which finds the movie player page shown on top and waits on the main
 * run loop until its player leaves the Unknown load state. A Failed state fails the line with the
 * address and any error message; any other state prints the address to the runner's output.
 */
#include "automation/MoviePlayerVerbs.h"

#include "automation/ScriptRunner.h"
#include "automation/ShownController.h"
#include "base/RunLoop.h"
#include "ui/Application.h"
#include "ui/MoviePlayerViewController.h"

#include <ostream>

namespace automation {

namespace {

std::string playing(ScriptRunner& r, const ScriptRunner::Line& l) {
    const double seconds = l.seconds;
    r.driver().settle();
    auto page = shownController<ui::MoviePlayerViewController>();
    if (!page) return "no movie player on screen";
    const auto player = page->moviePlayer();
    // A movie read over the network opens in real time, whatever clock the run uses.
    if (!base::RunLoop::main().runUntil([&] { return player->loadState() != ui::MovieLoadState::Unknown; }, seconds))
        return "the movie did not open in time";
    r.driver().settle();
    if (player->loadState() == ui::MovieLoadState::Failed)
        return "the movie " + player->contentURL() + " cannot be played" +
               (player->error() ? ": " + player->error()->message : std::string());
    r.out() << "playing " << player->contentURL() << "\n";
    return "";
}

}  // namespace

void registerMoviePlayerVerbs(ScriptRunner& runner) {
    using enum ScriptRunner::Arg;
    // The two forms allow the line bare or with SECONDS; when it is bare, the wait gets 30
    // seconds.
    runner.registerVerb("playing", ScriptRunner::checkedVerb({{}, {Seconds}}, "expects at most SECONDS", playing, 30));
}

}  // namespace automation
