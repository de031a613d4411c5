#pragma once
// The desktop front end: an SDL2 window showing the device's screen. It owns the main run loop's
// blocking wait, so input, posted work and timers share one wait; it redraws at most once per
// loop turn, only when something changed or is animating, only the part that changed, and
// nothing at all while the window is iconified or hidden, so an idle or unseen window costs no
// CPU.
// Mouse presses and drags become touches, the wheel scrolls, typed text, the input method's
// composition and the editing keys go to the focused field (text input is on only while one has
// the keys); the app is in the background while the window is iconified or hidden and comes back
// when it shows again; the app's own move to the background asks for the icon.
// In a Wayland session the window is a Wayland window (X11 stays for X11 sessions). There the
// compositor never says the window was minimised: after the app asks, the window is away once the
// compositor stops showing it (it holds back the window's frames), and stays in sight otherwise.

#include <functional>
#include <memory>
#include <string>

namespace render {

class DesktopWindow {
public:
    DesktopWindow();
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Opens the window (points × `scale` pixels; 0: the device's scale; smaller where the display
    // has no room for that) and installs the wait hooks, the background handler and the browser
    // launcher. False when there is no display; `error` then says why.
    bool open(const std::string& title, double scale = 0, std::string* error = nullptr);
    // What the window's close button does; without a handler the application terminates.
    void setCloseHandler(std::function<void()> handler);

    // Pixels per point of the open window.
    double scale() const;
    void close();
    bool isOpen() const;

    // Draws now if anything changed; returns true if it drew.
    bool redrawIfNeeded();
    // How many frames have been drawn (tells an idle window from a busy one).
    uint64_t framesDrawn() const;
    // How many pixels those frames drew (tells a frame that drew a small part from a whole one).
    uint64_t pixelsDrawn() const;
    // Whether the window still waits to learn if the window system shows it, after the app asked
    // to go or come back (Wayland only; false when that is settled).
    bool awaitingSight() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace render
