#include "render/DesktopWindow.h"

#include "base/Clock.h"
#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "render/Renderer.h"
#include "render/ScreenPainter.h"
#include "render/WaylandPresenter.h"
#include "ui/Application.h"
#include "ui/Keyboard.h"
#include "ui/Pasteboard.h"
#include "ui/Screen.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <cairo.h>
#include <spawn.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace render {

namespace {

#if defined(__SANITIZE_ADDRESS__)
struct LeakCheckPause {
    LeakCheckPause() { __lsan_disable(); }
    ~LeakCheckPause() { __lsan_enable(); }
};
#else
// Nothing to pause; the constructor keeps the compiler from calling each guard unused.
struct LeakCheckPause {
    LeakCheckPause() {}
};
#endif

// Hands a web address to the system's browser without a shell, so the address is one argument.
bool launchBrowser(const std::string& url) {
    pid_t pid = 0;
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
    // Reaped by a detached waiter so it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

// The device's screen is taller than many desktops (1136 pixels at scale 2): shrink it until the
// window fits the room the desktop leaves for windows. Drawing and touches use the same scale, so
// a touch still lands on the point under the pointer.
double fittingScale(double wanted, const ui::Size& points) {
    SDL_Rect room{};
    if (SDL_GetDisplayUsableBounds(0, &room) != 0 || room.w <= 0 || room.h <= 0) return wanted;
    // A window manager's frame and title bar take some of the room too.
    constexpr double kDecoration = 40;
    const double fit = std::min(double(room.w) / points.width, (double(room.h) - kDecoration) / points.height);
    return fit > 0 && fit < wanted ? fit : wanted;
}

// SDL wakes its own wait by sending an event to the window over a second X connection. Requests on
// two connections reach the server in no set order, so that send can name a window the server
// does not have any more; the error is read when SDL next reads that connection, at the latest as
// SDL closes it, and Xlib's default handler would end the process. Only such a lost wake-up is let
// pass. SDL keeps the handler it finds at its video start and puts it back before it closes its
// connections, so this one is installed before SDL starts and taken away after SDL has stopped.
XErrorHandler previousXErrorHandler = nullptr;
int passLateWakeUps(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return previousXErrorHandler ? previousXErrorHandler(display, error) : 0;
}

}  // namespace

struct DesktopWindow::Impl {
    // A frame at the display's usual rate while something moves.
    static constexpr int kFrameMilliseconds = 16;
    // How often a window that waits for the compositor's answer looks for it.
    static constexpr int kSightMilliseconds = 50;

    SDL_Window* window = nullptr;
    double scale = 2;
    Uint32 wakeEvent = 0;
    bool animating = false;
    bool dirty = true;
    uint64_t frames = 0;
    uint64_t pixels = 0;
    ScreenPainter painter;
    SDL_Surface* lastSurface = nullptr;
    // On a Wayland desktop: where the pictures go, and how the window learns whether it is seen.
    std::unique_ptr<WaylandPresenter> wayland;
    bool hiddenByCompositor = false;
    bool keyHeld = false;
    std::weak_ptr<ui::Window> touchWindow;
    bool mouseDown = false;
    base::NotificationCenter::Token keyboardShows, keyboardHides;
    std::function<void()> closeHandler;

    ui::Point toPoints(int x, int y) const { return {x / scale, y / scale}; }

    // Brings the window's picture up to date: only what changed is drawn and sent to the
    // window system.
    bool draw(const ui::DisplayRequest& request) {
        unsigned char* data = nullptr;
        int width = 0, height = 0, pitch = 0;
        bool fresh = false;
        SDL_Surface* surface = nullptr;
        if (wayland) {
            const WaylandPresenter::Canvas canvas = wayland->canvas();
            data = canvas.pixels;
            width = canvas.width;
            height = canvas.height;
            pitch = canvas.stride;
            fresh = canvas.fresh;
            if (!data || width <= 0 || height <= 0) return false;
        } else {
            {
                LeakCheckPause pause;  // the first call sets up SDL's frame buffer for the process
                surface = SDL_GetWindowSurface(window);
            }
            if (!surface) return false;
            SDL_LockSurface(surface);
            data = static_cast<unsigned char*>(surface->pixels);
            width = surface->w;
            height = surface->h;
            pitch = surface->pitch;
            // A surface SDL made anew (the first, or after a resize) holds nothing yet.
            fresh = surface != lastSurface;
        }
        cairo_surface_t* cs =
            cairo_image_surface_create_for_data(data, CAIRO_FORMAT_RGB24, width, height, pitch);
        const bool whole = dirty || fresh;
        const ScreenPainter::Frame frame = painter.paint(cs, scale, base::Clock::monotonicNow(), request, whole);
        cairo_surface_destroy(cs);
        if (surface) SDL_UnlockSurface(surface);
        lastSurface = surface;
        dirty = false;
        animating = frame.animating;
        if (!frame.drawn) return false;
        if (wayland) {
            std::vector<WaylandPresenter::Area> areas;
            for (const auto& a : frame.areas) areas.push_back({a.x, a.y, a.width, a.height});
            // A frame the compositor could not take yet goes whole with the next one.
            if (!wayland->present(areas)) dirty = true;
        } else {
            std::vector<SDL_Rect> rects;
            for (const auto& a : frame.areas) rects.push_back({a.x, a.y, a.width, a.height});
            LeakCheckPause pause;
            SDL_UpdateWindowSurfaceRects(window, rects.data(), int(rects.size()));
        }
        for (const auto& a : frame.areas) pixels += uint64_t(a.width) * uint64_t(a.height);
        ++frames;
        return true;
    }

    // Iconified, or hidden: nothing is seen, so nothing is drawn.
    bool outOfSight() const {
        return hiddenByCompositor || (SDL_GetWindowFlags(window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
    }

    // A Wayland compositor never says the window was minimised; the window watches whether the
    // compositor still shows it after the app asked to go or come back (see WaylandPresenter).
    // It is away only once the compositor holds back its frames, as when iconified on X11.
    void followSight() {
        if (!wayland || !wayland->watching()) return;
        auto& app = ui::Application::shared();
        switch (wayland->sight()) {
        case WaylandPresenter::Sight::Hidden:
            if (!hiddenByCompositor) {
                hiddenByCompositor = true;
                if (app.applicationState() == ui::ApplicationState::Active) app.enterBackground();
            }
            break;
        case WaylandPresenter::Sight::Shown:
            if (hiddenByCompositor) {
                hiddenByCompositor = false;
                dirty = true;
                if (app.applicationState() == ui::ApplicationState::Background) app.enterForeground();
            }
            break;
        case WaylandPresenter::Sight::Unknown: break;
        }
    }

    void touch(ui::TouchPhase phase, int x, int y) {
        ui::Point p = toPoints(x, y);
        std::shared_ptr<ui::Window> w;
        if (phase == ui::TouchPhase::Began) {
            w = ui::Window::windowAt(p);
            touchWindow = w;
        } else {
            w = touchWindow.lock();
        }
        if (!w) return;
        ui::Point local{p.x - w->frame().origin.x, p.y - w->frame().origin.y};
        w->sendTouch(phase, local, base::Clock::monotonicNow());
    }

    // Keys that edit rather than type; the characters themselves arrive as text input.
    static void key(ui::View& responder, const SDL_Keysym& k) {
        switch (k.sym) {
        case SDLK_BACKSPACE: responder.deleteBackward(); break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: responder.insertText("\n"); break;
        case SDLK_DELETE: responder.editingKey(ui::EditingKey::DeleteForward); break;
        case SDLK_LEFT: responder.editingKey(ui::EditingKey::Left); break;
        case SDLK_RIGHT: responder.editingKey(ui::EditingKey::Right); break;
        case SDLK_UP: responder.editingKey(ui::EditingKey::Up); break;
        case SDLK_DOWN: responder.editingKey(ui::EditingKey::Down); break;
        case SDLK_HOME: responder.editingKey(ui::EditingKey::Home); break;
        case SDLK_END: responder.editingKey(ui::EditingKey::End); break;
        case SDLK_v:
            if (k.mod & KMOD_CTRL) responder.insertText(ui::Pasteboard::general().string());
            break;
        default: break;
        }
    }

    // Text input (and with it the input method) is on only while a field has the keys, and the
    // method's candidates show beside the caret.
    void followKeyboard(bool shown) {
        if (!window) return;
        if (!shown) {
            SDL_StopTextInput();
            return;
        }
        if (auto r = ui::View::currentFirstResponder()) {
            ui::Rect rect = r->convertRectToView(r->textInputRect(), nullptr);
            if (auto* w = r->window()) rect = rect.offsetBy(w->frame().origin.x, w->frame().origin.y);
            SDL_Rect px{int(rect.origin.x * scale), int(rect.origin.y * scale), int(std::ceil(rect.width() * scale)),
                        int(std::ceil(rect.height() * scale))};
            SDL_SetTextInputRect(&px);
        }
        SDL_StartTextInput();
    }

    void handle(const SDL_Event& e) {
        switch (e.type) {
        case SDL_QUIT:
            if (closeHandler)
                closeHandler();
            else
                ui::Application::shared().terminate();
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                mouseDown = true;
                touch(ui::TouchPhase::Began, e.button.x, e.button.y);
            }
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown) touch(ui::TouchPhase::Moved, e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown) {
                mouseDown = false;
                touch(ui::TouchPhase::Ended, e.button.x, e.button.y);
            }
            break;
        case SDL_MOUSEWHEEL: {
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            ui::Point p = toPoints(mx, my);
            if (auto w = ui::Window::windowAt(p)) w->sendScroll(p, -e.wheel.x * 40.0, -e.wheel.y * 40.0);
            break;
        }
        case SDL_TEXTEDITING:
            if (auto r = ui::View::currentFirstResponder()) r->setMarkedText(e.edit.text);
            break;
        case SDL_TEXTEDITING_EXT:
            if (auto r = ui::View::currentFirstResponder()) r->setMarkedText(e.editExt.text ? e.editExt.text : "");
            SDL_free(e.editExt.text);
            break;
        case SDL_TEXTINPUT:
            if (auto r = ui::View::currentFirstResponder()) r->insertText(e.text.text);
            break;
        case SDL_KEYDOWN:
            keyHeld = true;
            if (auto r = ui::View::currentFirstResponder()) key(*r, e.key.keysym);
            break;
        case SDL_KEYUP: keyHeld = false; break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            // The app is away only while its window is really out of sight: asking for an icon
            // does nothing where no window manager runs.
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN: {
                auto& app = ui::Application::shared();
                if (app.applicationState() == ui::ApplicationState::Active) app.enterBackground();
                break;
            }
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN: {
                auto& app = ui::Application::shared();
                if (app.applicationState() == ui::ApplicationState::Background) app.enterForeground();
                dirty = true;
                break;
            }
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED: dirty = true; break;
            default: break;
            }
            break;
        default: break;
        }
    }

    // The run loop's wait: draw what changed, then block in SDL until input, a wake-up or the
    // next due work; while something animates in sight, wake for the next frame.
    void wait(double timeout) {
        redraw();
        int ms = timeout < 0 ? -1 : int(std::ceil(timeout * 1000));
        if (animating && (ms < 0 || ms > kFrameMilliseconds)) ms = kFrameMilliseconds;
        // The compositor's answer comes to the window's own queue, which SDL's wait does not
        // watch: while one is awaited, the wait looks again now and then.
        const bool watching = wayland && wayland->watching();
        if (watching && (ms < 0 || ms > kSightMilliseconds)) ms = kSightMilliseconds;
        SDL_Event e;
        if (wayland) {
            // SDL's key repeat runs in its event pump: while a key is held, look every frame.
            if (keyHeld && (ms < 0 || ms > kFrameMilliseconds)) ms = kFrameMilliseconds;
            bool any = false;
            while (nextEvent(e, 0)) {
                any = true;
                handle(e);
            }
            if (!any) {
                wayland->waitForInput(ms);
                while (nextEvent(e, 0)) handle(e);
            }
        } else if (nextEvent(e, ms)) {
            if (e.type != wakeEvent) handle(e);
            while (nextEvent(e, 0))
                if (e.type != wakeEvent) handle(e);
        }
        followSight();
    }

    // SDL's event pump also services its session-bus link, whose allocations live as long as
    // the process; the leak checker looks away while SDL pumps (not while our handlers run).
    static bool nextEvent(SDL_Event& e, int ms) {
        LeakCheckPause pause;
        if (ms == 0) return SDL_PollEvent(&e);
        return ms < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, ms);
    }

    bool redraw() {
        // Layout first: what it moves belongs to this frame, not to a second one next turn.
        ui::Screen::layoutIfNeeded();
        const ui::DisplayRequest request = ui::Screen::takeDisplayRequest();
        if (!(request.any() || dirty || animating) || !window) return false;
        if (outOfSight()) {
            // Whatever changes meanwhile is drawn whole when the window shows again.
            dirty = true;
            animating = false;
            return false;
        }
        return draw(request);
    }
};

DesktopWindow::DesktopWindow() : impl_(std::make_unique<Impl>()) {}

DesktopWindow::~DesktopWindow() { close(); }

bool DesktopWindow::open(const std::string& title, double scale, std::string* error) {
    if (impl_->window) return true;
    // SDL's video start-up opens a session-bus link (and its helpers) that lives as long as the
    // process and is never freed; the leak checker of sanitised builds looks away from it.
    LeakCheckPause pause;
    // Long compositions of an input method arrive whole.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // Frames are drawn in software by cairo: SDL would otherwise put its window surface on an
    // OpenGL texture, loading a GL driver whose own worker threads and thread-local storage
    // outlive the window and race the process's exit (the leak checker's thread walk then
    // crashes). The window system's own shared-memory surface shows the same pixels directly:
    // SDL's on X11, ours on Wayland, where SDL offers none (WaylandPresenter).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Only a display someone looks at will do: SDL would otherwise fall back to a driver that
    // draws nowhere and run the app with no window at all. A driver named by the user still wins.
    // A Wayland session's own window is a Wayland window, even where Xwayland offers an X11 one;
    // X11 is the way left should the Wayland display refuse.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool onX11 = x11 && *x11, onWayland = wayland && *wayland;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, onWayland ? (onX11 ? "wayland,x11" : "wayland") : "x11");
    previousXErrorHandler = XSetErrorHandler(passLateWakeUps);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = std::string("the display cannot be reached: ") + SDL_GetError();
        XSetErrorHandler(previousXErrorHandler);
        return false;
    }
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "dummy" || driver == "offscreen") {
        if (error) *error = "SDL's " + driver + " video driver shows no window";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        XSetErrorHandler(previousXErrorHandler);
        return false;
    }
    const ui::Rect screen = ui::Screen::bounds();
    impl_->scale = fittingScale(scale > 0 ? scale : ui::Screen::scale(), screen.size);
    impl_->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     int(std::floor(screen.width() * impl_->scale)),
                                     int(std::floor(screen.height() * impl_->scale)), SDL_WINDOW_SHOWN);
    if (!impl_->window) {
        if (error) *error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        XSetErrorHandler(previousXErrorHandler);
        return false;
    }
    if (driver == "wayland") {
        // The window has the device's size: said as its least and largest size, which also keeps a
        // tiling compositor from stretching it over its tile (a fixed-size window floats).
        int w = 0, h = 0;
        SDL_GetWindowSize(impl_->window, &w, &h);
        SDL_SetWindowMinimumSize(impl_->window, w, h);
        SDL_SetWindowMaximumSize(impl_->window, w, h);
        impl_->wayland = WaylandPresenter::attach(impl_->window);
        if (!impl_->wayland) {
            if (error) *error = "the Wayland display offers no shared memory for the window's pictures";
            SDL_DestroyWindow(impl_->window);
            impl_->window = nullptr;
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            XSetErrorHandler(previousXErrorHandler);
            return false;
        }
    }
    impl_->wakeEvent = SDL_RegisterEvents(1);
    Impl* impl = impl_.get();
    auto& center = base::NotificationCenter::defaultCenter();
    impl_->keyboardShows = center.addObserver(ui::kKeyboardWillShowNotification, nullptr,
                                              [impl](const base::Notification&) { impl->followKeyboard(true); });
    impl_->keyboardHides = center.addObserver(ui::kKeyboardWillHideNotification, nullptr,
                                              [impl](const base::Notification&) { impl->followKeyboard(false); });
    impl_->followKeyboard(ui::Keyboard::shared().isVisible());
    Uint32 wakeType = impl_->wakeEvent;
    base::RunLoop::main().setWaitHooks([impl](double timeout) { impl->wait(timeout); },
                                       [impl, wakeType] {
                                           if (impl->wayland) return impl->wayland->wake();
                                           SDL_Event e{};
                                           e.type = wakeType;
                                           SDL_PushEvent(&e);
                                       });
    auto& app = ui::Application::shared();
    app.setBackgroundHandler([impl](bool background) {
        if (!impl->window) return false;
        LeakCheckPause pause;
        if (background) SDL_MinimizeWindow(impl->window);
        else SDL_RestoreWindow(impl->window);
        // On Wayland the compositor's frames tell whether it took the window away or brought it back.
        if (impl->wayland) impl->wayland->watchSight();
        return true;  // the window's own events say when it is really hidden or shown
    });
    app.setBrowserHandler(launchBrowser);
    ui::Pasteboard::general().setSystemClipboard(
        [] {
            LeakCheckPause pause;
            char* text = SDL_GetClipboardText();
            std::string s = text ? text : "";
            SDL_free(text);
            return s;
        },
        [](const std::string& s) {
            LeakCheckPause pause;
            SDL_SetClipboardText(s.c_str());
        });
    impl_->dirty = true;
    return true;
}

void DesktopWindow::close() {
    if (!impl_->window) return;
    base::RunLoop::main().setWaitHooks({}, {});
    ui::Application::shared().setBackgroundHandler({});
    ui::Application::shared().setBrowserHandler({});
    ui::Pasteboard::general().setSystemClipboard({}, {});
    impl_->keyboardShows.reset();
    impl_->keyboardHides.reset();
    SDL_StopTextInput();
    impl_->wayland.reset();
    impl_->hiddenByCompositor = false;
    SDL_DestroyWindow(impl_->window);
    impl_->window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The last SDL user shuts SDL down fully, which also closes its session-bus connection.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    XSetErrorHandler(previousXErrorHandler);
}

bool DesktopWindow::isOpen() const { return impl_->window != nullptr; }

bool DesktopWindow::redrawIfNeeded() { return impl_->redraw(); }

uint64_t DesktopWindow::framesDrawn() const { return impl_->frames; }

uint64_t DesktopWindow::pixelsDrawn() const { return impl_->pixels; }

bool DesktopWindow::awaitingSight() const { return impl_->wayland && impl_->wayland->watching(); }

double DesktopWindow::scale() const { return impl_->scale; }

void DesktopWindow::setCloseHandler(std::function<void()> handler) { impl_->closeHandler = std::move(handler); }

}  // namespace render
