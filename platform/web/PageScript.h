#pragma once
// A page's scripts, run where they can be stopped: in a process of their own (see
// PageScriptRunner), which holds its own copy of the page and reports every change a script makes;
// the changes are made to this page as they come. A page's scripts together get a time budget and
// a memory cap. Past either, the process is ended: the script stops where it was, what it changed
// until then stays, no further script of the page runs, and the app goes on answering.
//
// run() and evaluate() wait for the script on the calling (main) thread, at most for what is left
// of the budget; the budget runs on the real monotonic clock, since a script that never ends
// cannot be made to end by any virtual one.

#include "web/HtmlDocument.h"

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace web {

struct PageScriptLimits {
    // All of the page's scripts together, from the first one on.
    double seconds = 0.25;
    // What the interpreter may hold at once.
    size_t memoryBytes = size_t(32) << 20;
    // Only as long as a process on a busy machine takes to start; not counted in `seconds`.
    double startSeconds = 5;
};

class PageScript {
public:
    // What the page does when a script changes it.
    class Host {
    public:
        virtual ~Host() = default;
        virtual void elementSourceChanged(Node&) {}
        virtual void elementPlay(Node&) {}
        virtual void elementPause(Node&) {}
        virtual void elementContentChanged(Node&) {}
        virtual void titleChanged() {}
        virtual bool isPaused(const Node&) const { return true; }
    };

    using Limits = PageScriptLimits;

    enum class Stop { None, OutOfTime, OutOfMemory, Lost };

    // `markup` is what `document` was parsed from; the script process parses it again.
    PageScript(HtmlDocument& document, std::string markup, std::string pageURL, Host& host, Limits limits = {});
    ~PageScript();
    PageScript(const PageScript&) = delete;
    PageScript& operator=(const PageScript&) = delete;

    // Runs one script; false with the exception's text in `error` when it throws, does not parse
    // or was stopped.
    bool run(const std::string& source, std::string* error = nullptr);
    // Evaluates an expression or script in the page and gives its value as text; false when it
    // throws or was stopped. Each evaluation has a budget of its own.
    bool evaluate(const std::string& source, std::string& result);

    // Why the page's scripts were stopped; once stopped, nothing of the page runs again.
    Stop stopped() const { return stop_; }

    HtmlDocument& document() { return document_; }
    const std::string& pageURL() const { return pageURL_; }
    // An address as the page resolves it (relative to the page).
    std::string resolve(const std::string& address) const;

    // The program that runs the scripts.
    static std::string runnerPath();

private:
    bool start();
    bool exchange(const std::string& op, const std::string& source, double deadline, std::string& outcome);
    bool apply(const std::vector<std::string>& message, double deadline);
    void end(Stop why);

    HtmlDocument& document_;
    std::string markup_;
    std::string pageURL_;
    Host& host_;
    Limits limits_;
    Stop stop_ = Stop::None;
    pid_t pid_ = -1;
    int socket_ = -1;
    double pageDeadline_ = -1;
    struct Channel;
    std::unique_ptr<Channel> channel_;
};

}  // namespace web
