#pragma once
// Runs a page's scripts (ECMAScript 5, through MuJS) against a small document model: `document`
// (title, body, getElementById, getElementsByTagName), `location` (href, protocol, host,
// pathname, search, hash), `console.log`, and elements with id, tagName, src, textContent,
// parentNode, getAttribute, setAttribute, play and pause. A script changes the page only through
// these properties and calls; there is no way to write markup, so text a script sets is shown as
// text.
//
// The engine has no way to stop a script that never ends, so the app runs it only in a process of
// its own (see PageScript). Within it every byte the interpreter holds is counted against a cap.

#include "web/HtmlDocument.h"

#include <cstddef>
#include <string>

struct js_State;

namespace web {

class ScriptEngine {
public:
    // What the page hears of a script's changes and what it is asked.
    class Host {
    public:
        virtual ~Host() = default;
        virtual void attributeChanged(Node&, const std::string& /*name*/) {}
        virtual void contentChanged(Node&) {}
        virtual void titleChanged() {}
        virtual void play(Node&) {}
        virtual void pause(Node&) {}
        virtual bool isPaused(const Node&) { return true; }
        virtual void log(const std::string&) {}
        // The interpreter asked for more than the cap allows. If this returns, the allocation
        // fails and the script sees an out-of-memory error.
        virtual void memoryExhausted() {}
    };

    ScriptEngine(HtmlDocument& document, std::string pageURL, Host& host, size_t memoryLimit);
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // False when the interpreter could not be made within the cap.
    bool isReady() const { return state_ != nullptr; }
    // Runs one script; false with the exception's text in `error` when it throws or does not parse.
    bool run(const std::string& source, std::string* error = nullptr);
    // Evaluates an expression or script and gives its value as text; false when it throws.
    bool evaluate(const std::string& source, std::string& result);

    HtmlDocument& document() { return document_; }
    Host& host() { return host_; }
    const std::string& pageURL() const { return pageURL_; }
    // An address as the page resolves it (relative to the page).
    std::string resolve(const std::string& address) const;
    // Bytes the interpreter holds now.
    size_t memoryInUse() const { return memory_.used; }

    struct Memory {
        size_t limit = 0;
        size_t used = 0;
        Host* host = nullptr;
    };

private:
    void defineGlobals();

    HtmlDocument& document_;
    std::string pageURL_;
    Host& host_;
    Memory memory_;
    js_State* state_ = nullptr;
};

}  // namespace web
