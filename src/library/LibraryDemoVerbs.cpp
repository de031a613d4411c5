/*
 * Adds three script verbs to the automation runner that drive the video editor and the web-page
 * player and then check what they did. Each verb finds the controller on show and acts through the
 * runner's driver. It then polls the main run loop with runUntil under a time limit and returns an
 * empty string on success, or a sentence naming what went wrong. makeCopy and turned both wait
 * twice: first until the editor is no longer busy, then until it has left the controller tree, and
 * only then check the result. makeCopy checks the video manager's list, turned checks the
 * recording's transform, and playPage waits on the page's first video element.
 * registerLibraryDemoVerbs binds each verb to its name and its allowed argument shapes.
 */
#include "library/LibraryDemoVerbs.h"

#include "automation/ScriptRunner.h"
#include "automation/ShownController.h"
#include "base/RunLoop.h"
#include "base/Settings.h"
#include "common/TipService.h"
#include "library/VideoListViewController.h"
#include "library/editor/VideoEditorViewController.h"
#include "library/player/VideoPlayerViewController.h"
#include "web/VideoElementView.h"

#include <algorithm>
#include <ostream>

namespace {

using automation::findController;
using automation::mainRootController;
using Runner = automation::ScriptRunner;
using Line = Runner::Line;

// The editor is taken before the confirmation: a short copy may be done before the next line runs.
std::string makeCopy(Runner& r, const Line& l) {
    // This pointer is kept after the editor closes: findController stops finding it, but its
    // shareVideo is still read below for the copy's name and path.
    auto editor = findController<VideoEditorViewController>(mainRootController());
    if (!editor) return "no editor shows";
    // Reads the tip on show at the moment of the call.
    const auto tip = [] { return TipService::instance().shown(); };
    // A tip goes after two seconds: the last one shown since the confirmation is kept as it
    // shows.
    const std::string tipBefore = tip();
    // The last tip that differed from tipBefore when it was sampled; it stays empty if none was
    // seen.
    std::string seen;
    // This is sampled on every poll of the waits below, so a tip counts only if it is on show at
    // one of the polls.
    const auto watch = [&] {
        const std::string now = tip();
        if (!now.empty() && now != tipBefore) seen = now;
    };
    // Builds the suffix for a failure message, for example ` (tip "X")` when a tip was seen, or `
    // (no tip)` when none was.
    const auto told = [&] {
        watch();
        return seen.empty() ? std::string(" (no tip)") : " (tip \"" + seen + "\")";
    };
    // Fails when no alert offers that button to choose.
    if (!r.driver().chooseButton("确定")) return "no name alert shows";
    // A name that cannot be used, or a movie that cannot be exported, starts nothing.
    if (!editor->isBusy()) return "no copy was started" + told();
    // The comma expression samples the tip before it tests busy, so a tip raised while the copy
    // runs is caught. The time limit is the line's seconds.
    if (!base::RunLoop::main().runUntil([&] { return watch(), !editor->isBusy(); }, l.seconds))
        return "the copy was not made in time";
    // A copy that could not be made, or not turned in place, keeps the editor open.
    if (!base::RunLoop::main().runUntil(
            [&] { return watch(), !findController<VideoEditorViewController>(mainRootController()); }, 5))
        return "the editor stayed open: the copy was not made or not turned in place" + told();
    // The list is read only after the driver settles, because the list controller replaces its
    // rows when its database query answers.
    r.driver().settle();
    auto list = findController<VideoListViewController>(mainRootController());
    if (!list) return "no video manager";
    // A list item must carry exactly this name, extension included, as its videoName.
    const std::string& name = editor->shareVideo().videoName;
    const auto& items = list->videoItemArray();
    if (std::none_of(items.begin(), items.end(), [&](const auto& item) { return item->videoName == name; }))
        return "the video manager does not list " + name;
    // The path printed is uploadFilePath, which is also the file the list controller checks and
    // stores for a copy.
    r.out() << "copied " << editor->shareVideo().uploadFilePath << "\n";
    return "";
}

// Checks the editor's turn by comparing the recording's transform before and after its done button
// is tapped.
std::string turned(Runner& r, const Line& l) {
    auto editor = findController<VideoEditorViewController>(mainRootController());
    if (!editor) return "no editor shows";
    // A count that is a multiple of four leaves nothing to turn, for example four quarter turns.
    if (editor->rotatoTime() % 4 == 0) return "the editor has no turn to make";
    const std::string path = editor->shareVideo().originFilePath;
    // The transform is read before the tap, from the same original path that is read again
    // afterwards.
    const uint32_t before = VideoEditorViewController::getVideoTransformWithURL(path);
    if (!r.driver().tap(*editor->doneBtn())) return "cannot tap the editor's done button";
    // The line's seconds cover only the busy wait; closing then gets a fixed 5 seconds.
    if (!base::RunLoop::main().runUntil([&] { return !editor->isBusy(); }, l.seconds))
        return "the turn was not made in time";
    if (!base::RunLoop::main().runUntil([] { return !findController<VideoEditorViewController>(mainRootController()); },
                                        5))
        return "the editor stayed open";
    r.driver().settle();
    const uint32_t after = VideoEditorViewController::getVideoTransformWithURL(path);
    // Equal transforms mean the file at the path was not rewritten.
    if (after == before) return "the recording at " + path + " was not turned";
    r.out() << "turned " << path << " to " << after << "\n";
    return "";
}

std::string playPage(Runner& r, const Line& l) {
    // a[0] is always present, because both shapes registered for playpage begin with a word.
    const auto& a = l.args;
    auto window = ui::Application::shared().keyWindow();
    auto top = window ? window->rootViewController() : nullptr;
    // The page is presented over the topmost presented controller of the key window's root.
    if (!top) return "no window";
    while (top->presentedViewController()) top = top->presentedViewController();
    // A path names a video on the app's server, wherever that runs.
    const std::string address =
        a[0].find("://") == std::string::npos ? base::Settings::shared().get("ServiceBaseURL") + a[0] : a[0];
    // An address containing "://" is used as given. Otherwise the ServiceBaseURL setting is
    // prefixed with no separator added, so the two must join on their own.
    auto page = std::make_shared<VideoPlayerViewController>();
    page->setQnKey("");
    page->setVideoUrl(address);
    // With no second argument the title is empty.
    page->setMytitle(a.size() > 1 ? a[1] : "");
    top->presentViewController(page, true);
    r.driver().settle();
    // The movie streams in real time, whatever clock the run uses.
    std::shared_ptr<web::VideoElementView> video;
    // Finds the page's first video element lazily, because the web player or its videos may not
    // exist yet when polling starts. Once found, the element is kept, and the wait ends when it
    // has failed or shows a picture.
    const auto settled = [&] {
        if (!video && page->webViewPlayer()) {
            const auto videos = page->webViewPlayer()->videoViews();
            if (!videos.empty()) video = videos.front();
        }
        return video && (video->hasFailed() || video->shownImage());
    };
    // The wait is a fixed 30 seconds, not the line's seconds.
    if (!base::RunLoop::main().runUntil(settled, 30))
        return video ? "the page's video showed nothing in time" : "the page shows no video";
    r.driver().settle();
    if (video->hasFailed()) {
        const auto& player = video->player();
        // The player's error message is added only when there is a player that reports an error.
        return "the page cannot play " + address +
               (player && player->error() ? ": " + player->error()->message : std::string());
    }
    r.out() << "playing " << video->source() << " in the page\n";
    return "";
}

}  // namespace

// Each verb lists its allowed argument shapes: makecopy and turned take nothing or one Seconds,
// and playpage takes one or two Words. The string is the message given when a line fits none of
// the shapes.
void registerLibraryDemoVerbs(Runner& runner) {
    using enum Runner::Arg;
    runner.registerVerb("makecopy", Runner::checkedVerb({{}, {Seconds}}, "expects at most SECONDS", makeCopy, 60));
    runner.registerVerb("turned", Runner::checkedVerb({{}, {Seconds}}, "expects at most SECONDS", turned, 60));
    runner.registerVerb("playpage",
                        Runner::checkedVerb({{Word}, {Word, Word}}, "expects \"ADDRESS\" [\"TITLE\"]", playPage));
}
