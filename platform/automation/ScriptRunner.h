#pragma once
// Runs a line-based script against the live app through the driver, for demos and end-to-end
// checks:
//   tap "text" | tap #id | tap X Y        drag "text"|#id DX DY | drag X1 Y1 X2 Y2
//   type "text"      compose "pinyin" "汉字" (through the input method)      return (the return key)
//   clear (empties the focused field, as the end key and then the delete key held down do)
//   fieldtext "field"|#id "text" (the field holds exactly that text)
//   choose "title" (a button of the topmost alert or action sheet)
//   wait SECONDS (real time)      advance SECONDS (the run's clock)
//   background       foreground      snapshot FILE      expect "text"|#id      dump [FILE]
//   tapitem "text"   (a row or grid item, scrolled into view first)
//   seeitem "text" [SECONDS]   (the same item scrolled into view, not tapped; looks again on
//                              the real clock until it shows)
//   tapinrow "words" #id [SECONDS]   (the #id control in the first list row from the top whose
//                                    text holds the words; looks again on the real clock until
//                                    one shows)
//   tapfirstrow #id   (the #id control in the top row of its list, the list scrolled to its top)
//   gone "text"|#id [SECONDS]   (runs the loop on the real clock until no such view shows)
//   still [SECONDS]   (runs the loop until no view on screen is moving, and what finishes a move ran)
//   scroll ["text"|#id] DY   (the list showing that view, else the first list on screen)
//   pick "file name" (an item of the photo picker)      photos allow|deny (the photo permission)
//   pull ["text"|#id]    loadmore ["text"|#id]   (pull to refresh; pull up to load more;
//                                         each fails unless it started one)
//   playing [SECONDS]   (the movie player on screen has opened its movie; prints its address)
// Blank lines and lines starting with "//" are skipped. The first failing line stops the run
// with "NAME:LINE: message" on the error stream and a non-zero result. More verbs can be added.
// An app asked to quit (its window closed, a termination signal) ends the run where it stands,
// with a zero result: the app ended as asked, not the script's check.

#include "automation/Driver.h"

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace automation {

class ScriptRunner {
public:
    // Arguments as written, quotes removed; "#id" stays as is. Returns an error, or "" for success.
    using Verb = std::function<std::string(ScriptRunner& runner, const std::vector<std::string>& args)>;

    // What a verb's arguments may be: one form or more, each the kinds of its words in order.
    enum class Arg {
        Word,   // any word
        Words,  // a quoted word that is not empty
        Id,     // #id, unquoted
        Number,
        Span,     // a number of seconds, 0 or more
        Seconds,  // a number of seconds above 0
    };
    using Form = std::vector<Arg>;
    // A line that fits one of its verb's forms: which one, and what its numbers are.
    struct Line {
        const std::vector<std::string>& args;
        size_t form = 0;
        std::vector<double> numbers;  // its Number and Span words, in order
        double seconds = 0;           // its Seconds word, else what the verb takes without one
    };
    using Action = std::function<std::string(ScriptRunner& runner, const Line& line)>;
    // A verb that tries the line's arguments against `forms` in turn and acts on the first that
    // fits; a line that fits none fails with `usage`. `seconds` stands for an omitted SECONDS.
    static Verb checkedVerb(std::vector<Form> forms, std::string usage, Action action, double seconds = 0);

    ScriptRunner(Driver& driver, std::ostream& out, std::ostream& err);

    void registerVerb(const std::string& name, Verb verb);
    // Asked when a line fails: what the user should check beyond the line's own message (a
    // service that does not answer, say); "" when nothing more is known.
    void setFailureHint(std::function<std::string()> hint) { failureHint_ = std::move(hint); }
    bool hasVerb(const std::string& name) const { return verbs_.count(name) != 0; }

    // A script file read whole: its lines, the name its messages give, and the folder its
    // relative paths are taken from.
    struct Script {
        std::string text;
        std::string name;
        std::string folder;
    };
    // Nothing, said on `err`, when `path` is no file that can be read.
    static std::optional<Script> readFile(const std::string& path, std::ostream& err);

    // 0 when every line ran or the app quit meanwhile; 1 at the first failure (or an
    // unreadable file).
    int runFile(const std::string& path);
    int runScript(const Script& script);
    int runText(const std::string& text, const std::string& name = "script");

    Driver& driver() { return driver_; }
    std::ostream& out() { return out_; }
    // Relative paths in a script are taken from the script's folder.
    std::string resolvePath(const std::string& path) const;

    // Whether argument `index` of the line being run was written in quotes.
    bool isQuoted(size_t index) const { return index < quoted_.size() && quoted_[index]; }
    // A view named by argument `index` ("text", or #id when unquoted) among the visible ones.
    std::shared_ptr<ui::View> findTarget(const std::vector<std::string>& args, size_t index) const;
    // The same, for a tap: where a view lies over another that shows the same, the one a touch
    // reaches.
    std::shared_ptr<ui::View> findTappableTarget(const std::vector<std::string>& args, size_t index) const;
    // Runs until nothing on screen moves (a page sliding in, a list scrolling to a page), on the
    // run's clock; false when it still moves after `seconds`. The tap verbs wait so first: a user
    // lets the screen stop before tapping into it.
    bool letTheScreenRest(double seconds = 5);
    // The list named by argument 0 (the scroll view showing that view) when `named`, else the
    // first list on screen.
    std::shared_ptr<ui::ScrollView> listFor(const std::vector<std::string>& args, bool named) const;
    static bool parseNumber(const std::string& text, double& value);
    // Splits a line into words; quoted words may hold spaces and \" escapes. False on an open quote.
    static bool tokenize(const std::string& line, std::vector<std::string>& words, std::vector<bool>& quoted);

private:
    void registerBuiltins();
    Driver& driver_;
    std::ostream& out_;
    std::ostream& err_;
    std::string baseDir_;
    std::map<std::string, Verb> verbs_;
    std::vector<bool> quoted_;
    std::function<std::string()> failureHint_;
};

}  // namespace automation
