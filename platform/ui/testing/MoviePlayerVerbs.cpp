/*
 * Registers the script verb "playing", which waits for the topmost movie player to open its movie.
 * It writes the movie's address to the runner's output and answers "" on success; on failure it
 * answers with a message.
 */
#include "ui/testing/MoviePlayerVerbs.h"

#include "base/RunLoop.h"
#include "ui/Application.h"
#include "ui/MoviePlayerViewController.h"
#include "ui/testing/ScriptRunner.h"

#include <ostream>

namespace ui::testing {

namespace {

// The player shown topmost: the last presented controller of the key window's chain.
std::shared_ptr<MoviePlayerViewController> shownPlayer() {
    // Walks from the key window's root through each presented controller and keeps the last player
    // met, so a player presented over another one wins. It returns nullptr without a key window.
    auto window = Application::shared().keyWindow();
    std::shared_ptr<ViewController> top = window ? window->rootViewController() : nullptr;
    std::shared_ptr<MoviePlayerViewController> player;
    while (top) {
        if (auto p = std::dynamic_pointer_cast<MoviePlayerViewController>(top)) player = p;
        top = top->presentedViewController();
    }
    return player;
}

}  // namespace

void registerMoviePlayerVerbs(ScriptRunner& runner) {
    runner.registerVerb("playing", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        // Takes one optional argument, seconds, defaulting to 30. It rejects more arguments, a
        // non-number, zero or a negative value.
        double seconds = 30;
        if (a.size() > 1 || (a.size() == 1 && (!ScriptRunner::parseNumber(a[0], seconds) || seconds <= 0)))
            return "expects at most SECONDS";
        r.driver().settle();
        auto page = shownPlayer();
        if (!page) return "no movie player on screen";
        const auto player = page->moviePlayer();
        // A movie read over the network opens in real time, whatever clock the run uses.
        if (!base::RunLoop::main().runUntil([&] { return player->loadState() != MovieLoadState::Unknown; }, seconds))
            return "the movie did not open in time";
        r.driver().settle();
        // Only a Failed state is an error; any other state past Unknown counts as playing. The
        // player's error message is appended when there is one.
        if (player->loadState() == MovieLoadState::Failed)
            return "the movie " + player->contentURL() + " cannot be played" +
                   (player->error() ? ": " + player->error()->message : std::string());
        r.out() << "playing " << player->contentURL() << "\n";
        return "";
    });
}

}  // namespace ui::testing
