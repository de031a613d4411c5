#pragma once
// The X side of the tests that open the desktop window on a private X server.

#include <X11/Xlib.h>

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

}  // namespace testsupport
