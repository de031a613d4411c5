#pragma once
// The X side of the tests that open the desktop window on a private X server.

#include "base/RunLoop.h"

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

// A top-level window found by its title (no window manager runs, so nothing reparents it); 0 when
// there is none.
inline ::Window topLevelWindowNamed(Display* x, const std::string& title) {
    ::Window root = 0, parent = 0, *children = nullptr, found = 0;
    unsigned count = 0;
    XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(x, children[i], &name) && name && title == name) found = children[i];
        XFree(name);
    }
    XFree(children);
    return found;
}

// Runs loop turns until `done` holds; the X server works on its own, so this waits for its events in
// real time, not on the test's virtual clock. The bound only ends a test whose event never comes: a
// loaded machine may take many seconds.
inline bool turnUntil(Display* x, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
        base::RunLoop::main().runOnce(0.02);
        XSync(x, False);
        if (done()) return true;
    }
    return false;
}

}  // namespace testsupport
