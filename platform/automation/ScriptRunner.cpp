/*
 * Runs text scripts line by line against the app through a Driver. Each line is split into words;
 * the first names a verb looked up in a name-to-function map, and the rest go to it as arguments.
 * Built-in verbs are wrapped by checkedVerb, which matches the arguments against a list of forms
 * and hands the chosen form to the action as a Line. A verb returns an empty string on success, or
 * a message. The first message, an unclosed quote or an unknown verb stops the run with 1, while a
 * quit of the main run loop stops it with 0.
 */
#include "automation/ScriptRunner.h"

#include "automation/MoviePlayerVerbs.h"
#include "automation/PhotoLibraryVerbs.h"

#include "ui/Application.h"
#include "ui/CollectionViewCell.h"
#include "ui/ModalView.h"
#include "ui/RefreshFooter.h"
#include "ui/RefreshHeader.h"
#include "ui/TableViewCell.h"

#include "base/Clock.h"
#include "base/FileManager.h"
#include "base/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

namespace automation {

// The built-in, photo and movie verbs are in the map before any script runs, so a caller's later
// registerVerb can replace one by name.
ScriptRunner::ScriptRunner(Driver& driver, std::ostream& out, std::ostream& err)
    : driver_(driver), out_(out), err_(err) {
    registerBuiltins();
}

// Assignment replaces a verb of the same name, so the latest registration wins.
void ScriptRunner::registerVerb(const std::string& name, Verb verb) {
    verbs_[name] = std::move(verb);
}

// Accepts only when strtod consumes the whole text: "2.5" gives 2.5, while "2s" stops at 's' and
// fails. An empty text fails before strtod is called.
bool ScriptRunner::parseNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0';
}

// Keeps a double-quoted run as one word and marks it in `quoted`, so callers can tell a quoted
// "#id" from an id. Inside quotes a backslash takes the next character as is, except that \n
// becomes a newline. A quote that is never closed fails the whole line. An unquoted word ends only
// at whitespace, so a quote inside it is kept as a character.
bool ScriptRunner::tokenize(const std::string& line, std::vector<std::string>& words, std::vector<bool>& quoted) {
    words.clear();
    quoted.clear();
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '\\' && i < line.size()) {
                    char n = line[i++];
                    word += n == 'n' ? '\n' : n;
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    word += c;
                }
            }
            if (!closed) return false;
            words.push_back(word);
            quoted.push_back(true);
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) word += line[i++];
            words.push_back(word);
            quoted.push_back(false);
        }
    }
    return true;
}

// With baseDir_ "tests/login", "shot.png" becomes "tests/login/shot.png". An absolute path is
// returned unchanged, and so is any path while no script folder is set.
std::string ScriptRunner::resolvePath(const std::string& path) const {
    std::filesystem::path p(path);
    if (p.is_absolute() || baseDir_.empty()) return path;
    return (std::filesystem::path(baseDir_) / p).string();
}

// An unquoted argument that starts with '#' and is longer than that one character names an
// accessibility id, so "#save" looks up "save". Anything else, including a quoted "#save" or a
// lone "#", is matched as shown text. Null when the argument is absent.
std::shared_ptr<ui::View> ScriptRunner::findTarget(const std::vector<std::string>& args, size_t index) const {
    if (index >= args.size()) return nullptr;
    const std::string& arg = args[index];
    if (!isQuoted(index) && arg.size() > 1 && arg[0] == '#') return driver_.findByAccessibilityId(arg.substr(1));
    return driver_.findByText(arg);
}

// Uses the same id-or-text rule as findTarget, but only a view a user could tap qualifies, and
// text must equal the view's displayed text exactly.
std::shared_ptr<ui::View> ScriptRunner::findTappableTarget(const std::vector<std::string>& args, size_t index) const {
    if (index >= args.size()) return nullptr;
    const std::string& arg = args[index];
    const bool byId = !isQuoted(index) && arg.size() > 1 && arg[0] == '#';
    return driver_.findTappable([&](const ui::View& v) {
        return byId ? v.accessibilityIdentifier() == arg.substr(1) : v.displayedText() == arg;
    });
}

// With a named target, the list is the scroll view holding that view, or null when the target is
// not found; without one, it is the first scrollable view on screen.
std::shared_ptr<ui::ScrollView> ScriptRunner::listFor(const std::vector<std::string>& args, bool named) const {
    if (!named) return driver_.firstScrollView();
    auto view = findTarget(args, 0);
    return view ? Driver::scrollViewOf(*view) : nullptr;
}

// The script's folder is the parent of its path, so "tests/login.txt" gives "tests". A bare
// "login.txt" gives an empty folder, which resolvePath treats as no folder.
std::optional<ScriptRunner::Script> ScriptRunner::readFile(const std::string& path, std::ostream& err) {
    auto text = base::files::readFile(path);
    if (!text) {
        err << path << ": cannot read the script\n";
        return std::nullopt;
    }
    return Script{std::move(*text), path, std::filesystem::path(path).parent_path().string()};
}

// Returns 1 when the file cannot be read, after readFile has reported it on err_.
int ScriptRunner::runFile(const std::string& path) {
    auto script = readFile(path, err_);
    return script ? runScript(*script) : 1;
}

int ScriptRunner::runScript(const Script& script) {
    // The previous folder is put back after the run, whatever its result.
    std::string saved = std::exchange(baseDir_, script.folder);
    int result = runText(script.text, script.name);
    baseDir_ = saved;
    return result;
}

// Line numbers count from 1 and include blank and comment lines, so messages point at the line as
// written.
int ScriptRunner::runText(const std::string& text, const std::string& name) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::vector<std::string> words;
        std::vector<bool> quoted;
        if (!tokenize(line, words, quoted)) {
            err_ << name << ":" << number << ": unclosed quote\n";
            return 1;
        }
        // Skips blank lines and lines whose first word is unquoted and starts with //.
        if (words.empty() || (!quoted[0] && words[0].rfind("//", 0) == 0)) continue;
        auto it = verbs_.find(words[0]);
        // A quoted first word is never taken as a verb, even when its text names one.
        if (quoted[0] || it == verbs_.end()) {
            err_ << name << ":" << number << ": unknown verb '" << words[0] << "'\n";
            return 1;
        }
        std::vector<std::string> args(words.begin() + 1, words.end());
        // quoted_ stays aligned with args index for index, so isQuoted(0) inside a verb refers to
        // its first argument, not to the verb name.
        quoted_.assign(quoted.begin() + 1, quoted.end());
        std::string error = it->second(*this, args);
        // Checked before the error, so a quit during a verb ends the run with 0 even when the verb
        // reported a failure.
        if (base::RunLoop::main().isQuitting()) {
            // A wait the quit cut short fails its line; that is no fault of the app's.
            err_ << name << ":" << number << ": the app quit; the rest of the script is not run\n";
            return 0;
        }
        if (!error.empty()) {
            err_ << name << ":" << number << ": " << words[0] << ": " << error << "\n";
            // failureHint_ is optional; when it is set and gives non-empty text, that text is
            // printed as an extra line under the failure.
            if (const std::string hint = failureHint_ ? failureHint_() : ""; !hint.empty())
                err_ << name << ":" << number << ": " << hint << "\n";
            return 1;
        }
    }
    return 0;
}

namespace {

using Arg = ScriptRunner::Arg;
using Line = ScriptRunner::Line;

// Quoted arguments come back wrapped in quotes so messages show them as written; an index past the
// end gives an empty string.
std::string describe(const std::vector<std::string>& args, size_t index, bool quoted) {
    if (index >= args.size()) return {};
    return quoted ? "\"" + args[index] + "\"" : args[index];
}

// The list row (table or grid cell) a view is in, if any.
const ui::View* rowOf(const ui::View& view) {
    // Starts at the view itself, so a cell counts as its own row, then climbs superviews until it
    // meets a table or collection cell.
    for (const ui::View* v = &view; v; v = v->superview())
        if (dynamic_cast<const ui::TableViewCell*>(v) || dynamic_cast<const ui::CollectionViewCell*>(v)) return v;
    return nullptr;
}

// Whether the arguments are of `form`, word for word; the numbers they give go into `line`.
bool fits(const ScriptRunner& r, const std::vector<std::string>& a, const ScriptRunner::Form& form, Line& line) {
    // The argument count must match exactly, so a form with an optional SECONDS needs its own
    // entry.
    if (a.size() != form.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        double value = 0;
        // Word accepts any argument, quoted or not. Words needs a non-empty quoted one, and Id
        // needs an unquoted '#' plus at least one character. Number and Span values are appended
        // to line.numbers in argument order, and Span rejects negatives. Seconds also rejects zero
        // and sets line.seconds instead of appending.
        switch (form[i]) {
            case Arg::Word:
                break;
            case Arg::Words:
                if (!r.isQuoted(i) || a[i].empty()) return false;
                break;
            case Arg::Id:
                if (r.isQuoted(i) || a[i].size() < 2 || a[i][0] != '#') return false;
                break;
            case Arg::Number:
                if (!ScriptRunner::parseNumber(a[i], value)) return false;
                line.numbers.push_back(value);
                break;
            case Arg::Span:
                if (!ScriptRunner::parseNumber(a[i], value) || value < 0) return false;
                line.numbers.push_back(value);
                break;
            case Arg::Seconds:
                if (!ScriptRunner::parseNumber(a[i], value) || value <= 0) return false;
                line.seconds = value;
                break;
        }
    }
    return true;
}

ScriptRunner::Action pullVerb(bool down) {
    // One argument names the list by a view it shows; with none, the first scrollable list is
    // used. The header or footer is checked before the pull so the message says which one is
    // missing.
    return [down](ScriptRunner& r, const Line& l) -> std::string {
        const auto& a = l.args;
        auto list = r.listFor(a, a.size() == 1);
        if (!list) return a.size() == 1 ? "no list shows " + describe(a, 0, r.isQuoted(0)) : "no list on screen";
        bool has = down ? ui::RefreshHeader::of(*list) != nullptr : ui::RefreshFooter::of(*list) != nullptr;
        if (!has) return down ? "the list has no refresh header" : "the list has no load-more footer";
        // A pull that started nothing (a footer with no more, a finger on a bar) is no success.
        if (down) return r.driver().pullToRefresh(*list) ? "" : "the pull started no refresh";
        return r.driver().loadMore(*list) ? "" : "the pull started no load-more";
    };
}

ScriptRunner::Action timeVerb(bool virtualTime) {
    // advance always goes to the driver, and so does wait when the clock is real. Both forms are a
    // single Span, so numbers[0] is always there. wait under a virtual clock instead runs the main
    // loop one pass at a time against std::chrono::steady_clock, stopping early if the app quits.
    return [virtualTime](ScriptRunner& r, const Line& l) -> std::string {
        const double seconds = l.numbers[0];
        if (virtualTime || !base::Clock::isVirtual()) {
            r.driver().advance(seconds);
        } else {
            // Real time passes while the run keeps its virtual clock still.
            auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            auto& loop = base::RunLoop::main();
            while (std::chrono::steady_clock::now() < end && !loop.isQuitting()) loop.runOnce(0.01);
            r.driver().settle();
        }
        return "";
    };
}

// Lets the screen rest, then retries `found` on the main loop for up to line.seconds (30 when
// omitted). `found` gathers every view in a row whose shown text contains the words and orders
// them top to bottom. In each of those rows it looks for a tappable view with the id, and the
// first row that has one wins. Form Id guarantees the '#' that substr(1) drops.
std::string tapInRow(ScriptRunner& r, const Line& l) {
    const auto& a = l.args;
    r.letTheScreenRest();
    const std::string id = a[1].substr(1);
    // Only a list's rows: the words may also show in a field or an alert.
    std::shared_ptr<ui::View> control;
    // The row may come with a server reply that is still on its way.
    auto found = [&] {
        control = nullptr;
        auto shown = r.driver().findAll(
            [&](const ui::View& v) { return v.displayedText().find(a[0]) != std::string::npos && rowOf(v); });
        // The rows as the user reads them, from the top: a list keeps its cells in no order.
        std::stable_sort(shown.begin(), shown.end(), [](const auto& x, const auto& y) {
            return Driver::screenRect(*x).minY() < Driver::screenRect(*y).minY();
        });
        for (const auto& view : shown) {
            const ui::View* row = rowOf(*view);
            control = r.driver().find([&](const ui::View& v) {
                return v.accessibilityIdentifier() == id && v.isDescendantOf(row) && Driver::userCanTap(v);
            });
            if (control) return true;
        }
        return false;
    };
    if (!base::RunLoop::main().runUntil(found, l.seconds))
        return "no row shows " + describe(a, 0, true) + " with " + a[1];
    // Into the middle of its list first, as a user scrolls a row clear of the bars over the list.
    if (auto list = Driver::scrollViewOf(*control)) {
        const ui::Rect inList = control->convertRectToView(control->bounds(), list.get());
        const double top = -list->contentInset().top;
        // This offset puts the control's centre at the list's vertical centre. Example: centre at
        // 900, list 600 high, inset 64, max offset 1200 gives y = 900 - 300 = 600, inside [-64,
        // 1200]. std::max keeps the upper bound at least the lower one when the content is shorter
        // than the list, as std::clamp requires.
        const double y = inList.midY() - list->bounds().height() / 2;
        list->setContentOffset(
            {list->contentOffset().x, std::clamp(y, top, std::max(top, list->maxContentOffset().y))});
        r.driver().settle();
        // A list lays its rows out again as it moves: the row may now be another cell.
        if (!found()) return "the row of " + describe(a, 0, true) + " went out of view";
    }
    return r.driver().tap(*control) ? "" : "cannot tap " + a[1];
}

// Form Id guarantees a[0] starts with '#'. The controls are gathered once to find their list,
// which is then scrolled to its top inset. They are gathered again because the rows are laid out
// anew, and the one highest on screen is tapped only if a user could reach it.
std::string tapFirstRow(ScriptRunner& r, const Line& l) {
    const auto& a = l.args;
    const std::string id = a[0].substr(1);
    r.letTheScreenRest();
    const auto controls = [&] {
        return r.driver().findAll([&](const ui::View& v) { return v.accessibilityIdentifier() == id && rowOf(v); });
    };
    auto shown = controls();
    if (shown.empty()) return "no row shows " + a[0];
    // The list at its top, where its first row is.
    if (auto list = Driver::scrollViewOf(*shown.front())) {
        list->setContentOffset({list->contentOffset().x, -list->contentInset().top});
        r.driver().settle();
        shown = controls();
    }
    const auto top = std::min_element(shown.begin(), shown.end(), [](const auto& x, const auto& y) {
        return Driver::screenRect(*x).minY() < Driver::screenRect(*y).minY();
    });
    // After the scroll, the rows may hold none of these controls, which leaves `shown` empty.
    if (top == shown.end()) return "no row shows " + a[0];
    if (!Driver::userCanTap(**top)) return "the top row's " + a[0] + " is out of a user's reach";
    return r.driver().tap(**top) ? "" : "cannot tap " + a[0];
}

std::string still(ScriptRunner& r, const Line& l) {
    // The default wait is 10 seconds; the line fails when something still moves after it.
    return r.driver().rest(l.seconds) ? "" : "the screen kept moving";
}

// The delete count starts at size(), which counts bytes, so a field of multibyte characters can
// empty before the count runs out, and the emptiness check ends the loop then. The cap also stops
// the loop when a delete removes nothing.
std::string clearField(ScriptRunner& r, const Line&) {
    auto field = ui::View::currentFirstResponder();
    if (!field) return "no text field has focus";
    // As the end key, then the delete key held down: a character at a time until nothing is left.
    field->editingKey(ui::EditingKey::End);
    for (size_t left = Driver::textOf(*field).size(); left > 0 && !Driver::textOf(*field).empty(); --left)
        field->deleteBackward();
    r.driver().settle();
    return Driver::textOf(*field).empty() ? "" : "the field still holds \"" + Driver::textOf(*field) + "\"";
}

std::string dump(ScriptRunner& r, const Line& l) {
    // Without a file, the dump goes to the runner's output. With one, the path resolves against
    // the script's folder and the file is truncated first; a stream left failed after the write
    // fails the line.
    std::string text = r.driver().dump();
    if (l.args.empty()) {
        r.out() << text;
        return "";
    }
    std::string path = r.resolvePath(l.args[0]);
    std::ofstream file(path, std::ios::trunc);
    file << text;
    return file ? "" : "cannot write " + path;
}

std::string tap(ScriptRunner& r, const Line& l) {
    // Form 0 is X Y in screen points. Otherwise a view that shows but that no user could tap gets
    // its own message, apart from one that does not show at all.
    r.letTheScreenRest();
    if (l.form == 0) return r.driver().tapAt({l.numbers[0], l.numbers[1]}) ? "" : "nothing at that point takes touches";
    auto view = r.findTappableTarget(l.args, 0);
    if (!view) {
        if (r.findTarget(l.args, 0)) return describe(l.args, 0, r.isQuoted(0)) + " shows where no user can tap it";
        return "no visible view " + describe(l.args, 0, r.isQuoted(0));
    }
    return r.driver().tap(*view) ? "" : "cannot tap " + describe(l.args, 0, r.isQuoted(0));
}

std::string drag(ScriptRunner& r, const Line& l) {
    // Form 0 is X1 Y1 X2 Y2. In form 1 the Word adds no number, so n[0] and n[1] are DX and DY.
    // Unlike tap, the target here only needs to show, not to be tappable.
    const auto& n = l.numbers;
    if (l.form == 0) return r.driver().drag({n[0], n[1]}, {n[2], n[3]}) ? "" : "nothing at the start takes touches";
    auto view = r.findTarget(l.args, 0);
    if (!view) return "no visible view " + describe(l.args, 0, r.isQuoted(0));
    return r.driver().drag(*view, n[0], n[1]) ? "" : "cannot drag " + describe(l.args, 0, r.isQuoted(0));
}

std::string tapItem(ScriptRunner& r, const Line& l) {
    r.letTheScreenRest();
    // Always described in quotes, since tapItem matches the argument only as text.
    return r.driver().tapItem(l.args[0]) ? "" : "no list shows " + describe(l.args, 0, true) + " where a user can tap it";
}

std::string gone(ScriptRunner& r, const Line& l) {
    // Polls until the target no longer shows, for up to line.seconds (30 when omitted).
    if (!base::RunLoop::main().runUntil([&] { return !r.findTarget(l.args, 0); }, l.seconds))
        return describe(l.args, 0, r.isQuoted(0)) + " still shows";
    r.driver().settle();
    return "";
}

std::string seeItem(ScriptRunner& r, const Line& l) {
    // The item may come with a server reply that is still on its way: look again until it shows.
    auto shown = [&] { return r.driver().scrollToText(l.args[0]) != nullptr; };
    return base::RunLoop::main().runUntil(shown, l.seconds) ? "" : "no list shows " + describe(l.args, 0, true);
}

std::string scroll(ScriptRunner& r, const Line& l) {
    // DY is the last number in both forms, and only vertical scrolling is done. The scroll's
    // result is not checked, so a list already at its end does not fail the line.
    const bool named = l.form == 1;
    auto list = r.listFor(l.args, named);
    if (!list) return named ? "no list shows " + describe(l.args, 0, r.isQuoted(0)) : "no list on screen";
    r.driver().scroll(*list, 0, l.numbers.back());
    return "";
}

std::string type(ScriptRunner& r, const Line& l) {
    return r.driver().type(l.args[0]) ? "" : "no text field has focus";
}

std::string compose(ScriptRunner& r, const Line& l) {
    return r.driver().compose(l.args[0], l.args[1]) ? "" : "no text field has focus";
}

std::string pressReturn(ScriptRunner& r, const Line&) {
    return r.driver().pressReturn() ? "" : "no text field has focus";
}

std::string choose(ScriptRunner& r, const Line& l) {
    // Checked first so the message can tell no modal apart from a modal that lacks the title.
    if (ui::ModalView::visibleModals().empty()) return "no alert or action sheet shows";
    return r.driver().chooseButton(l.args[0]) ? "" : "the alert or sheet has no button \"" + l.args[0] + "\"";
}

std::string fieldText(ScriptRunner& r, const Line& l) {
    auto view = r.findTarget(l.args, 0);
    if (!view) return "no visible view " + describe(l.args, 0, r.isQuoted(0));
    std::string text = Driver::textOf(*view);
    // Compares the whole text exactly against the second argument.
    return text == l.args[1] ? "" : "holds \"" + text + "\", not \"" + l.args[1] + "\"";
}

// The user leaves the app (it is away now, and a window follows as it can), or comes back to it.
ScriptRunner::Action awayVerb(bool away) {
    // Leaving calls suspend before enterBackground, and coming back calls resume before
    // enterForeground. settle then runs the work those calls posted.
    return [away](ScriptRunner& r, const Line&) -> std::string {
        auto& app = ui::Application::shared();
        if (away) {
            app.suspend();
            app.enterBackground();
        } else {
            app.resume();
            app.enterForeground();
        }
        r.driver().settle();
        return "";
    };
}

std::string snapshot(ScriptRunner& r, const Line& l) {
    // FILE resolves against the running script's folder.
    std::string path = r.resolvePath(l.args[0]);
    return r.driver().snapshot(path) ? "" : "cannot write " + path;
}

std::string expect(ScriptRunner& r, const Line& l) {
    // Checks once, without waiting: the view must show now.
    return r.findTarget(l.args, 0) ? "" : "no visible view " + describe(l.args, 0, r.isQuoted(0));
}

// A built-in verb: its name, the forms its arguments may take (with what an omitted SECONDS stands
// for), what a line that fits none of them is told, and what it does.
struct Builtin {
    const char* name;
    // The forms are tried in order, and the index of the one that fits reaches the action as
    // line.form. Actions that branch on that index depend on this order.
    std::vector<ScriptRunner::Form> forms;
    // Seeds line.seconds for every form, so an omitted SECONDS uses it. It is 0 for verbs that
    // have no Seconds form.
    double seconds;
    const char* usage;
    ScriptRunner::Action action;
};

const std::vector<Builtin>& builtins() {
    using enum ScriptRunner::Arg;
    // Built on the first call and kept for the program's life. Form order matters here: tap and
    // drag read form 0 as coordinates, and scroll reads form 1 as naming a list.
    static const std::vector<Builtin> table = {
        {"tap", {{Number, Number}, {Word}}, 0, "expects \"text\", #id or X Y", tap},
        {"drag",
         {{Number, Number, Number, Number}, {Word, Number, Number}},
         0,
         "expects \"text\"|#id DX DY, or X1 Y1 X2 Y2",
         drag},
        {"tapitem", {{Word}}, 0, "expects \"text\"", tapItem},
        {"tapinrow", {{Words, Id}, {Words, Id, Seconds}}, 30, "expects \"words\" #id [SECONDS]", tapInRow},
        {"tapfirstrow", {{Id}}, 0, "expects #id", tapFirstRow},
        {"still", {{}, {Seconds}}, 10, "expects at most SECONDS", still},
        {"gone", {{Word}, {Word, Seconds}}, 30, "expects \"text\"|#id [SECONDS]", gone},
        {"seeitem", {{Word}, {Word, Seconds}}, 30, "expects \"text\" [SECONDS]", seeItem},
        {"scroll", {{Number}, {Word, Number}}, 0, "expects [\"text\"|#id] DY", scroll},
        {"pull", {{}, {Word}}, 0, "expects at most \"text\" or #id", pullVerb(true)},
        {"loadmore", {{}, {Word}}, 0, "expects at most \"text\" or #id", pullVerb(false)},
        {"type", {{Word}}, 0, "expects \"text\"", type},
        {"compose", {{Word, Word}}, 0, "expects \"composition\" \"committed text\"", compose},
        {"clear", {{}}, 0, "expects nothing", clearField},
        {"return", {{}}, 0, "takes no arguments", pressReturn},
        {"choose", {{Word}}, 0, "expects \"button title\"", choose},
        {"fieldtext", {{Word, Word}}, 0, "expects \"field\"|#id \"text\"", fieldText},
        {"wait", {{Span}}, 0, "expects SECONDS", timeVerb(false)},
        {"advance", {{Span}}, 0, "expects SECONDS", timeVerb(true)},
        {"background", {{}}, 0, "takes no arguments", awayVerb(true)},
        {"foreground", {{}}, 0, "takes no arguments", awayVerb(false)},
        {"snapshot", {{Word}}, 0, "expects FILE", snapshot},
        {"expect", {{Word}}, 0, "expects \"text\" or #id", expect},
        {"dump", {{}, {Word}}, 0, "expects at most FILE", dump},
    };
    return table;
}

}  // namespace

// The tapping verbs call this first so a tap does not land on a screen still in motion; they do
// not check its result.
bool ScriptRunner::letTheScreenRest(double seconds) { return driver_.rest(seconds); }

ScriptRunner::Verb ScriptRunner::checkedVerb(std::vector<Form> forms, std::string usage, Action action,
                                             double seconds) {
    // Each form gets a fresh Line, so numbers gathered by a form that failed part way do not carry
    // into the next. The first form that fits runs the action, and when none fits the usage text
    // becomes the error.
    return [forms = std::move(forms), usage = std::move(usage), action = std::move(action), seconds](
               ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        for (size_t form = 0; form < forms.size(); ++form) {
            Line line{a, form, {}, seconds};
            if (fits(r, a, forms[form], line)) return action(r, line);
        }
        return usage;
    };
}

void ScriptRunner::registerBuiltins() {
    // Photo and movie verbs go in before the table, so a table verb with the same name would
    // replace one of them.
    registerPhotoLibraryVerbs(*this);
    registerMoviePlayerVerbs(*this);
    for (const auto& verb : builtins())
        registerVerb(verb.name, checkedVerb(verb.forms, verb.usage, verb.action, verb.seconds));
}

}  // namespace automation
