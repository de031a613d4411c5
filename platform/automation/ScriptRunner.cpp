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
#include "base/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace automation {

ScriptRunner::ScriptRunner(Driver& driver, std::ostream& out, std::ostream& err)
    : driver_(driver), out_(out), err_(err) {
    registerBuiltins();
}

void ScriptRunner::registerVerb(const std::string& name, Verb verb) {
    verbs_[name] = std::move(verb);
}

bool ScriptRunner::parseNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0';
}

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

std::string ScriptRunner::resolvePath(const std::string& path) const {
    std::filesystem::path p(path);
    if (p.is_absolute() || baseDir_.empty()) return path;
    return (std::filesystem::path(baseDir_) / p).string();
}

std::shared_ptr<ui::View> ScriptRunner::findTarget(const std::vector<std::string>& args, size_t index) const {
    if (index >= args.size()) return nullptr;
    const std::string& arg = args[index];
    if (!isQuoted(index) && arg.size() > 1 && arg[0] == '#') return driver_.findByAccessibilityId(arg.substr(1));
    return driver_.findByText(arg);
}

std::shared_ptr<ui::View> ScriptRunner::findTappableTarget(const std::vector<std::string>& args, size_t index) const {
    if (index >= args.size()) return nullptr;
    const std::string& arg = args[index];
    const bool byId = !isQuoted(index) && arg.size() > 1 && arg[0] == '#';
    return driver_.findTappable([&](const ui::View& v) {
        return byId ? v.accessibilityIdentifier() == arg.substr(1) : v.displayedText() == arg;
    });
}

std::shared_ptr<ui::ScrollView> ScriptRunner::listFor(const std::vector<std::string>& args, bool named) const {
    if (!named) return driver_.firstScrollView();
    auto view = findTarget(args, 0);
    return view ? Driver::scrollViewOf(*view) : nullptr;
}

int ScriptRunner::runFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        err_ << path << ": cannot read the script\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string saved = baseDir_;
    baseDir_ = std::filesystem::path(path).parent_path().string();
    int result = runText(text.str(), path);
    baseDir_ = saved;
    return result;
}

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
        if (words.empty() || (!quoted[0] && words[0].rfind("//", 0) == 0)) continue;
        auto it = verbs_.find(words[0]);
        if (quoted[0] || it == verbs_.end()) {
            err_ << name << ":" << number << ": unknown verb '" << words[0] << "'\n";
            return 1;
        }
        std::vector<std::string> args(words.begin() + 1, words.end());
        quoted_.assign(quoted.begin() + 1, quoted.end());
        std::string error = it->second(*this, args);
        if (base::RunLoop::main().isQuitting()) {
            // A wait the quit cut short fails its line; that is no fault of the app's.
            err_ << name << ":" << number << ": the app quit; the rest of the script is not run\n";
            return 0;
        }
        if (!error.empty()) {
            err_ << name << ":" << number << ": " << words[0] << ": " << error << "\n";
            return 1;
        }
    }
    return 0;
}

namespace {

std::string describe(const std::vector<std::string>& args, size_t index, bool quoted) {
    if (index >= args.size()) return {};
    return quoted ? "\"" + args[index] + "\"" : args[index];
}

// The list row (table or grid cell) a view is in, if any.
const ui::View* rowOf(const ui::View& view) {
    for (const ui::View* v = &view; v; v = v->superview())
        if (dynamic_cast<const ui::TableViewCell*>(v) || dynamic_cast<const ui::CollectionViewCell*>(v)) return v;
    return nullptr;
}

}  // namespace

void ScriptRunner::registerBuiltins() {
    registerPhotoLibraryVerbs(*this);
    registerMoviePlayerVerbs(*this);
    registerVerb("tap", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        double x, y;
        if (a.size() == 2 && parseNumber(a[0], x) && parseNumber(a[1], y))
            return r.driver().tapAt({x, y}) ? "" : "nothing at that point takes touches";
        if (a.size() != 1) return "expects \"text\", #id or X Y";
        auto view = r.findTappableTarget(a, 0);
        if (!view) return "no visible view " + describe(a, 0, r.isQuoted(0));
        return r.driver().tap(*view) ? "" : "cannot tap " + describe(a, 0, r.isQuoted(0));
    });
    registerVerb("drag", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        double n[4];
        if (a.size() == 4 && parseNumber(a[0], n[0]) && parseNumber(a[1], n[1]) && parseNumber(a[2], n[2]) &&
            parseNumber(a[3], n[3]))
            return r.driver().drag({n[0], n[1]}, {n[2], n[3]}) ? "" : "nothing at the start takes touches";
        if (a.size() != 3 || !parseNumber(a[1], n[0]) || !parseNumber(a[2], n[1]))
            return "expects \"text\"|#id DX DY, or X1 Y1 X2 Y2";
        auto view = r.findTarget(a, 0);
        if (!view) return "no visible view " + describe(a, 0, r.isQuoted(0));
        return r.driver().drag(*view, n[0], n[1]) ? "" : "cannot drag " + describe(a, 0, r.isQuoted(0));
    });
    registerVerb("tapitem", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        if (a.size() != 1) return "expects \"text\"";
        return r.driver().tapItem(a[0]) ? "" : "no list shows " + describe(a, 0, true);
    });
    registerVerb("tapinrow", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        double seconds = 30;
        if (a.size() < 2 || a.size() > 3 || !r.isQuoted(0) || a[0].empty() || r.isQuoted(1) || a[1].size() < 2 ||
            a[1][0] != '#' || (a.size() == 3 && (!parseNumber(a[2], seconds) || seconds <= 0)))
            return "expects \"words\" #id [SECONDS]";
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
                control = r.driver().find(
                    [&](const ui::View& v) { return v.accessibilityIdentifier() == id && v.isDescendantOf(row); });
                if (control) return true;
            }
            return false;
        };
        if (!base::RunLoop::main().runUntil(found, seconds))
            return "no row shows " + describe(a, 0, true) + " with " + a[1];
        // Into the middle of its list first, as a user scrolls a row clear of the bars over the list.
        if (auto list = Driver::scrollViewOf(*control)) {
            const ui::Rect inList = control->convertRectToView(control->bounds(), list.get());
            const double top = -list->contentInset().top;
            const double y = inList.midY() - list->bounds().height() / 2;
            list->setContentOffset(
                {list->contentOffset().x, std::clamp(y, top, std::max(top, list->maxContentOffset().y))});
            r.driver().settle();
            // A list lays its rows out again as it moves: the row may now be another cell.
            if (!found()) return "the row of " + describe(a, 0, true) + " went out of view";
        }
        return r.driver().tap(*control) ? "" : "cannot tap " + a[1];
    });
    registerVerb("tapfirstrow", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        if (a.size() != 1 || r.isQuoted(0) || a[0].size() < 2 || a[0][0] != '#') return "expects #id";
        const std::string id = a[0].substr(1);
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
        if (top == shown.end()) return "no row shows " + a[0];
        return r.driver().tap(**top) ? "" : "cannot tap " + a[0];
    });
    registerVerb("still", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        double seconds = 10;
        if (a.size() > 1 || (a.size() == 1 && (!parseNumber(a[0], seconds) || seconds <= 0)))
            return "expects at most SECONDS";
        // A page's move in or out ends with the work that finishes it (appearance, removal): a tap
        // before then may land on a screen that changes under it.
        auto moving = [] {
            const double now = base::Clock::monotonicNow();
            std::function<bool(const ui::View&)> animating = [&](const ui::View& view) {
                if (view.isAnimating(now)) return true;
                for (const auto& child : view.subviews())
                    if (animating(*child)) return true;
                return false;
            };
            for (const auto& window : ui::Window::windows())
                if (animating(*window)) return true;
            return false;
        };
        if (base::Clock::isVirtual()) {
            // The run's own clock moves the pictures: step it on until they rest.
            for (double passed = 0; moving() && passed < seconds; passed += 0.05) r.driver().advance(0.05);
            if (moving()) return "the screen kept moving";
        } else if (!base::RunLoop::main().runUntil([&] { return !moving(); }, seconds)) {
            return "the screen kept moving";
        }
        r.driver().settle();
        return "";
    });
    registerVerb("gone", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        double seconds = 30;
        if (a.empty() || a.size() > 2 || (a.size() == 2 && (!parseNumber(a[1], seconds) || seconds <= 0)))
            return "expects \"text\"|#id [SECONDS]";
        if (!base::RunLoop::main().runUntil([&] { return !r.findTarget(a, 0); }, seconds))
            return describe(a, 0, r.isQuoted(0)) + " still shows";
        r.driver().settle();
        return "";
    });
    registerVerb("seeitem", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        double seconds = 30;
        if (a.empty() || a.size() > 2 || (a.size() == 2 && (!parseNumber(a[1], seconds) || seconds <= 0)))
            return "expects \"text\" [SECONDS]";
        // The item may come with a server reply that is still on its way: look again until it shows.
        auto shown = [&] { return r.driver().scrollToText(a[0]) != nullptr; };
        return base::RunLoop::main().runUntil(shown, seconds) ? "" : "no list shows " + describe(a, 0, true);
    });
    registerVerb("scroll", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        double dy;
        if (a.empty() || a.size() > 2 || !parseNumber(a.back(), dy)) return "expects [\"text\"|#id] DY";
        auto list = r.listFor(a, a.size() == 2);
        if (!list) return a.size() == 2 ? "no list shows " + describe(a, 0, r.isQuoted(0)) : "no list on screen";
        r.driver().scroll(*list, 0, dy);
        return "";
    });
    auto pullVerb = [](bool down) {
        return [down](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
            if (a.size() > 1) return "expects at most \"text\" or #id";
            auto list = r.listFor(a, a.size() == 1);
            if (!list) return a.size() == 1 ? "no list shows " + describe(a, 0, r.isQuoted(0)) : "no list on screen";
            bool has = down ? ui::RefreshHeader::of(*list) != nullptr : ui::RefreshFooter::of(*list) != nullptr;
            if (!has) return down ? "the list has no refresh header" : "the list has no load-more footer";
            // A pull that started nothing (a footer with no more, a finger on a bar) is no success.
            if (down) return r.driver().pullToRefresh(*list) ? "" : "the pull started no refresh";
            return r.driver().loadMore(*list) ? "" : "the pull started no load-more";
        };
    };
    registerVerb("pull", pullVerb(true));
    registerVerb("loadmore", pullVerb(false));
    registerVerb("type", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        if (a.size() != 1) return "expects \"text\"";
        return r.driver().type(a[0]) ? "" : "no text field has focus";
    });
    registerVerb("compose", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        if (a.size() != 2) return "expects \"composition\" \"committed text\"";
        return r.driver().compose(a[0], a[1]) ? "" : "no text field has focus";
    });
    registerVerb("clear", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        if (!a.empty()) return "expects nothing";
        auto field = ui::View::currentFirstResponder();
        if (!field) return "no text field has focus";
        // As the end key, then the delete key held down: a character at a time until nothing is left.
        field->editingKey(ui::EditingKey::End);
        for (size_t left = Driver::textOf(*field).size(); left > 0 && !Driver::textOf(*field).empty(); --left)
            field->deleteBackward();
        r.driver().settle();
        return Driver::textOf(*field).empty() ? "" : "the field still holds \"" + Driver::textOf(*field) + "\"";
    });
    registerVerb("return", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        if (!a.empty()) return "takes no arguments";
        return r.driver().pressReturn() ? "" : "no text field has focus";
    });
    registerVerb("choose", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        if (a.size() != 1) return "expects \"button title\"";
        if (ui::ModalView::visibleModals().empty()) return "no alert or action sheet shows";
        return r.driver().chooseButton(a[0]) ? "" : "the alert or sheet has no button \"" + a[0] + "\"";
    });
    registerVerb("fieldtext", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        if (a.size() != 2) return "expects \"field\"|#id \"text\"";
        auto view = r.findTarget(a, 0);
        if (!view) return "no visible view " + describe(a, 0, r.isQuoted(0));
        std::string text = Driver::textOf(*view);
        return text == a[1] ? "" : "holds \"" + text + "\", not \"" + a[1] + "\"";
    });
    auto timeVerb = [](bool virtualTime) {
        return [virtualTime](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
            double seconds;
            if (a.size() != 1 || !parseNumber(a[0], seconds) || seconds < 0) return "expects SECONDS";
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
    };
    registerVerb("wait", timeVerb(false));
    registerVerb("advance", timeVerb(true));
    registerVerb("background", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        if (!a.empty()) return "takes no arguments";
        // The user leaves the app: it is away now, and a window follows as it can.
        auto& app = ui::Application::shared();
        app.suspend();
        app.enterBackground();
        r.driver().settle();
        return "";
    });
    registerVerb("foreground", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        if (!a.empty()) return "takes no arguments";
        auto& app = ui::Application::shared();
        app.resume();
        app.enterForeground();
        r.driver().settle();
        return "";
    });
    registerVerb("snapshot", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        if (a.size() != 1) return "expects FILE";
        std::string path = r.resolvePath(a[0]);
        return r.driver().snapshot(path) ? "" : "cannot write " + path;
    });
    registerVerb("expect", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        if (a.size() != 1) return "expects \"text\" or #id";
        return r.findTarget(a, 0) ? "" : "no visible view " + describe(a, 0, r.isQuoted(0));
    });
    registerVerb("dump", [](ScriptRunner& r, const std::vector<std::string>& a) -> std::string {
        if (a.size() > 1) return "expects at most FILE";
        std::string text = r.driver().dump();
        if (a.empty()) {
            r.out() << text;
            return "";
        }
        std::string path = r.resolvePath(a[0]);
        std::ofstream file(path, std::ios::trunc);
        file << text;
        return file ? "" : "cannot write " + path;
    });
}

}  // namespace automation
