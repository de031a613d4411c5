#pragma once
// The desktop window's pictures on a Wayland desktop. SDL's Wayland driver (2.26) gives a window
// a drawable surface only through OpenGL, and the app draws in software (see DesktopWindow.cpp):
// so the pictures go to the compositor as the X11 driver sends them, from shared memory
// (wl_shm buffers), attached to the wl_surface of SDL's window. SDL keeps the window itself (its
// role, configure events, input); everything here runs on a private event queue, so SDL's
// dispatching and ours never meet.
//
// It also holds the window's wait: SDL's own, woken from another thread, leaves a wl_callback
// behind at every wake-up (SDL 2.26 sends a display sync and never destroys it), so that memory
// would grow with every piece of work posted to the main thread; here the wait watches the
// display's socket and a wake-up counter of its own.
//
// It also tells whether the compositor still shows the window. xdg-shell never tells a client
// that it was minimised, but a compositor answers a surface's frame request only when it shows
// the surface again (the core protocol asks it to hold the answer for a surface nobody sees).

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

struct SDL_Window;
struct wl_callback;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_surface;

namespace render {

class WaylandPresenter {
public:
    struct Area {
        int x, y, width, height;
    };
    // Where a frame is drawn: XRGB pixels (cairo's RGB24) of the window's size in pixels. It
    // holds the last frame drawn, unless `fresh` (the first, or after a resize): then it is to be
    // drawn whole.
    struct Canvas {
        unsigned char* pixels = nullptr;
        int width = 0, height = 0, stride = 0;
        bool fresh = false;
    };
    enum class Sight { Unknown, Shown, Hidden };

    // Null when the window is not on a Wayland display (or the display has no shared memory).
    static std::unique_ptr<WaylandPresenter> attach(SDL_Window* window);
    ~WaylandPresenter();
    WaylandPresenter(const WaylandPresenter&) = delete;
    WaylandPresenter& operator=(const WaylandPresenter&) = delete;

    Canvas canvas();
    // Sends the canvas's changed areas to the compositor. False when it could not (no buffer
    // free, the connection broken): the areas are kept and go with the next frame.
    bool present(const std::vector<Area>& areas);

    // Asks the compositor to answer once it shows the window (at once if it does now).
    void watchSight();
    // What the last watch found: Shown once the compositor answered; Hidden when it has answered
    // a request sent after the watch but still holds the frame's answer after a while. Reads what
    // the compositor has sent meanwhile without blocking.
    Sight sight();
    bool watching() const { return watchFrame_ != nullptr; }

    // Blocks until the display has something to read, wake() was called, or `milliseconds` pass
    // (-1: no limit). What arrives is left for SDL's next look at its events.
    void waitForInput(int milliseconds);
    // Ends the wait from any thread.
    void wake();

private:
    struct Buffer;
    WaylandPresenter() = default;
    void readEvents();
    Buffer* freeBuffer();
    void dropBuffers();
    static void frameDone(void* data, wl_callback* callback, uint32_t);
    static void syncDone(void* data, wl_callback* callback, uint32_t);

    wl_display* display_ = nullptr;
    wl_surface* surface_ = nullptr;
    wl_event_queue* queue_ = nullptr;
    wl_display* displayOnQueue_ = nullptr;
    wl_surface* surfaceOnQueue_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_shm* shm_ = nullptr;
    int wakeFd_ = -1;
    SDL_Window* window_ = nullptr;

    std::vector<uint32_t> canvasPixels_;
    int width_ = 0, height_ = 0;
    std::vector<std::unique_ptr<Buffer>> buffers_;

    wl_callback* watchFrame_ = nullptr;
    wl_callback* watchSync_ = nullptr;
    std::chrono::steady_clock::time_point syncAnswered_{};
    bool syncAnsweredSet_ = false;
    Sight sight_ = Sight::Unknown;
};

}  // namespace render
