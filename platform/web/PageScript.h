#pragma once
// Runs a page's scripts (ECMAScript 5, through MuJS) against a small document model: `document`
// (title, getElementById, getElementsByTagName), `location` (href, protocol, host, pathname,
// search, hash), `console.log`, and elements with id, tagName, src, textContent, getAttribute,
// setAttribute, play and pause. A script changes the page only through these properties and
// calls; there is no way to write markup, so text a script sets is shown as text.

#include "web/HtmlDocument.h"

#include <string>

struct js_State;

namespace web {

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

    PageScript(HtmlDocument& document, std::string pageURL, Host& host);
    ~PageScript();
    PageScript(const PageScript&) = delete;
    PageScript& operator=(const PageScript&) = delete;

    // Runs one script; false with the exception's text in `error` when it throws or does not parse.
    bool run(const std::string& source, std::string* error = nullptr);
    // Evaluates an expression or script in the page and gives its value as text; false when it
    // throws.
    bool evaluate(const std::string& source, std::string& result);

    HtmlDocument& document() { return document_; }
    const std::string& pageURL() const { return pageURL_; }
    Host& host() { return host_; }
    // An address as the page resolves it (relative to the page).
    std::string resolve(const std::string& address) const;

private:
    void defineGlobals();

    HtmlDocument& document_;
    std::string pageURL_;
    Host& host_;
    js_State* state_ = nullptr;
};

}  // namespace web
