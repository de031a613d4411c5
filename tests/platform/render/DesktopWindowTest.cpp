#include "../ui/UiTestSupport.h"
#include "Xvfb.h"
#include "render/DesktopWindow.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/TextField.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <sys/syscall.h>
#include <unistd.h>

// After the ui headers: Xlib defines names they use.
#include "XWindows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

using namespace ui;

namespace {

class DesktopWindowTest : public uitest::UiTest {
protected:
    explicit DesktopWindowTest(std::string screen = "800x1200x24") : screen_(std::move(screen)) {}

    void SetUp() override {
        UiTest::SetUp();
        if (!testsupport::Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
        std::string error;
        ASSERT_TRUE(xvfb.start(error, screen_)) << error;
        setenv("DISPLAY", xvfb.display().c_str(), 1);
        // The test process ends with SDL shut down completely, its session-bus link included,
        // so the leak checker sees nothing left over.
        SDL_SetHint("SDL_SHUTDOWN_DBUS_ON_QUIT", "1");
        x = XOpenDisplay(xvfb.display().c_str());
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override {
        desktop.close();
        if (x) XCloseDisplay(x);
        UiTest::TearDown();
    }

    // Pixels of the whole X screen with exactly this colour.
    long countPixels(unsigned long rgb) {
        ::Window root = DefaultRootWindow(x);
        XImage* image = XGetImage(x, root, 0, 0, 800, 1200, AllPlanes, ZPixmap);
        if (!image) return -1;
        long n = 0;
        for (int yy = 0; yy < 1200; ++yy)
            for (int xx = 0; xx < 800; ++xx)
                if ((XGetPixel(image, xx, yy) & 0xFFFFFF) == rgb) ++n;
        XDestroyImage(image);
        return n;
    }

    bool turnUntil(const std::function<bool()>& done) { return testsupport::turnUntil(x, done); }

    void push(Uint32 type, int px, int py) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = px;
        e.button.y = py;
        SDL_PushEvent(&e);
    }

    void pushText(Uint32 type, const char* text) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_TEXTEDITING) SDL_strlcpy(e.edit.text, text, sizeof e.edit.text);
        else SDL_strlcpy(e.text.text, text, sizeof e.text.text);
        SDL_PushEvent(&e);
    }
    void pushKey(SDL_Keycode key) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
    }

    // The app's window, found by its title among the top-level windows (no window manager runs).
    ::Window appWindow() {
        return testsupport::topLevelWindowNamed(x, "Vistrel");
    }
    // The window's size on the X screen.
    std::pair<int, int> appWindowSize() {
        XWindowAttributes attributes{};
        XGetWindowAttributes(x, appWindow(), &attributes);
        return {attributes.width, attributes.height};
    }

    std::string screen_;
    testsupport::Xvfb xvfb;
    Display* x = nullptr;
    render::DesktopWindow desktop;
    const long screenArea = 320 * 568;
};

TEST_F(DesktopWindowTest, ShowsTheScreenRedrawsOnlyOnChangeAndTakesTheMouse) {
    window->setBackgroundColor(Color::red());
    auto button = add<Button>(Rect{100, 300, 120, 60});
    button->setBackgroundColor(Color::rgb(0, 0, 255));
    int taps = 0;
    button->addTarget([&](Control&) { ++taps; }, ControlEventTouchUpInside);
    ASSERT_TRUE(desktop.open("Vistrel", 1));

    // The screenshot of the X screen shows the red screen with the blue button on it.
    ASSERT_TRUE(turnUntil([&] { return countPixels(0xFF0000) > screenArea * 8 / 10; }))
        << countPixels(0xFF0000) << " red pixels";
    EXPECT_NEAR(countPixels(0x0000FF), 120 * 60, 120 * 60 / 20);

    // Idle: once the window has been mapped and exposed, loop turns draw nothing.
    uint64_t frames = desktop.framesDrawn();
    for (int settled = 0, turns = 0; settled < 5 && turns < 5000; ++turns) {
        base::RunLoop::main().runOnce(0.02);
        settled = desktop.framesDrawn() == frames ? settled + 1 : 0;
        frames = desktop.framesDrawn();
    }
    for (int i = 0; i < 10; ++i) base::RunLoop::main().runOnce(0.02);
    EXPECT_EQ(desktop.framesDrawn(), frames);

    // A change is drawn once on the next turn.
    window->setBackgroundColor(Color::rgb(0, 255, 0));
    ASSERT_TRUE(turnUntil([&] { return countPixels(0x00FF00) > screenArea * 8 / 10; }));
    EXPECT_GT(desktop.framesDrawn(), frames);

    // A click on the button (window pixels are points at scale 1) reaches it as a tap.
    push(SDL_MOUSEBUTTONDOWN, 160, 330);
    push(SDL_MOUSEBUTTONUP, 160, 330);
    ASSERT_TRUE(turnUntil([&] { return taps == 1; }));
}

// A view that places its child from its own size in its layout pass.
class FillingView : public View {
public:
    using View::View;
    std::shared_ptr<View> child = std::make_shared<View>();
    void layoutSubviews() override {
        if (!child->superview()) addSubview(child);
        child->setFrame(bounds().insetBy(10, 10));
    }
};

TEST_F(DesktopWindowTest, WhatALayoutPassMovesIsDrawnInTheSameFrame) {
    auto filling = add<FillingView>(Rect{0, 0, 100, 100});
    ASSERT_TRUE(desktop.open("Vistrel", 1));
    ASSERT_TRUE(turnUntil([&] { return !desktop.redrawIfNeeded() && desktop.framesDrawn() > 0; }));

    filling->setFrame({0, 0, 200, 200});
    uint64_t frames = desktop.framesDrawn();
    EXPECT_TRUE(desktop.redrawIfNeeded());
    EXPECT_EQ(filling->child->frame(), (Rect{10, 10, 180, 180}));
    EXPECT_FALSE(desktop.redrawIfNeeded());
    EXPECT_EQ(desktop.framesDrawn(), frames + 1);
}

TEST_F(DesktopWindowTest, TypingAndTheInputMethodReachTheFocusedField) {
    auto field = add<TextField>(Rect{20, 100, 280, 40});
    ASSERT_TRUE(desktop.open("Vistrel", 1));
    EXPECT_FALSE(SDL_IsTextInputActive()) << "no field has the keys";

    push(SDL_MOUSEBUTTONDOWN, 160, 120);
    push(SDL_MOUSEBUTTONUP, 160, 120);
    ASSERT_TRUE(turnUntil([&] { return field->isEditing(); }));
    EXPECT_TRUE(SDL_IsTextInputActive());

    // The input method composes "nihao" and commits the characters it stands for.
    pushText(SDL_TEXTEDITING, "ni");
    ASSERT_TRUE(turnUntil([&] { return field->markedText() == "ni"; }));
    EXPECT_EQ(field->text(), "");
    pushText(SDL_TEXTEDITING, "nihao");
    pushText(SDL_TEXTINPUT, "你好");
    ASSERT_TRUE(turnUntil([&] { return field->text() == "你好"; }));
    EXPECT_EQ(field->markedText(), "");

    pushKey(SDLK_BACKSPACE);
    pushKey(SDLK_LEFT);
    pushText(SDL_TEXTINPUT, "A");
    ASSERT_TRUE(turnUntil([&] { return field->text() == "A你"; }));

    int returns = 0;
    field->addTarget([&](Control&) { ++returns; }, ControlEventEditingDidEndOnExit);
    pushKey(SDLK_RETURN);
    ASSERT_TRUE(turnUntil([&] { return returns == 1; }));
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(SDL_IsTextInputActive()) << "text input ends with the editing";
}

TEST_F(DesktopWindowTest, TheAppIsAwayOnlyWhileItsWindowIsReallyOutOfSight) {
    auto& app = Application::shared();
    app.launch();
    ASSERT_TRUE(desktop.open("Vistrel", 1));
    ASSERT_TRUE(turnUntil([&] { return appWindow() != 0 && desktop.framesDrawn() > 0; }));

    // The window system says the window was iconified, then restored.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    SDL_PushEvent(&e);
    ASSERT_TRUE(turnUntil([&] { return app.applicationState() == ApplicationState::Background; }));
    e.window.event = SDL_WINDOWEVENT_RESTORED;
    SDL_PushEvent(&e);
    ASSERT_TRUE(turnUntil([&] { return app.applicationState() == ApplicationState::Active; }));

    // The app's own move to the background (after a recording starts) asks for an icon; with no
    // window manager to make one the window stays in sight, and so does the app.
    app.suspend();
    EXPECT_EQ(app.applicationState(), ApplicationState::Active);
    for (int i = 0; i < 10; ++i) base::RunLoop::main().runOnce(0.02);
    EXPECT_EQ(app.applicationState(), ApplicationState::Active);

    // Really hidden, then shown again.
    XUnmapWindow(x, appWindow());
    XFlush(x);
    ASSERT_TRUE(turnUntil([&] { return app.applicationState() == ApplicationState::Background; }));
    XMapWindow(x, appWindow());
    XFlush(x);
    ASSERT_TRUE(turnUntil([&] { return app.applicationState() == ApplicationState::Active; }));
}

// Nobody sees an iconified or hidden window: it draws nothing, whatever changes or moves, and
// shows everything as it is once it is back.
TEST_F(DesktopWindowTest, AWindowOutOfSightDrawsNothingAndAllOnceBack) {
    auto& app = Application::shared();
    app.launch();
    window->setBackgroundColor(Color::red());
    auto box = add(Rect{40, 40, 100, 100});
    box->setBackgroundColor(Color::blue());
    ASSERT_TRUE(desktop.open("Vistrel", 1));
    ASSERT_TRUE(turnUntil([&] { return appWindow() != 0 && countPixels(0xFF0000) > screenArea * 8 / 10; }));

    XUnmapWindow(x, appWindow());
    XFlush(x);
    ASSERT_TRUE(turnUntil([&] { return app.applicationState() == ApplicationState::Background; }));
    const uint64_t frames = desktop.framesDrawn();
    window->setBackgroundColor(Color::rgb(0, 255, 0));
    Animation::animate(5.0, [&] { box->setCenter({200, 400}); });
    for (int i = 0; i < 20; ++i) {
        base::RunLoop::main().advance(0.1);
        base::RunLoop::main().runOnce(0.02);
    }
    EXPECT_EQ(desktop.framesDrawn(), frames);

    XMapWindow(x, appWindow());
    XFlush(x);
    ASSERT_TRUE(turnUntil([&] { return countPixels(0x00FF00) > screenArea * 7 / 10; }));
    EXPECT_GT(desktop.framesDrawn(), frames);
}

// Errors the X connections of the process report, in the order they arrive.
std::vector<std::pair<int, int>> xErrors;  // error code, request code
int recordXError(Display*, XErrorEvent* error) {
    xErrors.emplace_back(error->error_code, error->request_code);
    return 0;
}

// Whether the thread is blocked in a poll with a time limit: SDL's event wait. (Xlib waits for a
// reply with no limit; a wake-up is only sent while SDL waits.)
bool blockedInTimedPoll(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    std::string fds, count, timeout;
    in >> number >> fds >> count >> timeout;
    return number == SYS_poll && std::stoll(timeout, nullptr, 16) < 0x7FFFFFFF;
}

// SDL wakes its event wait with an event sent over a second X connection; the server may take
// it after the window is gone (requests on two connections keep no order between them). The
// error is read only as SDL closes that connection on its way down, after SDL has put back the
// error handler the process had when the video started: by default Xlib's, which ends the
// process. Here the window is taken away behind SDL's back, so the wake-up is lost that way.
TEST_F(DesktopWindowTest, AWakeUpThatFindsTheWindowGoneDoesNotEndTheProcess) {
    xErrors.clear();
    XErrorHandler before = XSetErrorHandler(recordXError);
    ASSERT_TRUE(desktop.open("Vistrel", 1));
    ASSERT_TRUE(turnUntil([&] { return appWindow() != 0 && desktop.framesDrawn() > 0; }));
    const ::Window gone = appWindow();
    XDestroyWindow(x, gone);
    XSync(x, False);

    // Work posted from another thread while the loop blocks in SDL's wait wakes it through X.
    // The server is held meanwhile, so the error cannot come back while SDL still sends: it is
    // left for SDL to read as it shuts down.
    const pid_t loopThread = gettid();
    std::atomic<bool> ran{false};
    std::thread poster([&] {
        while (!blockedInTimedPoll(loopThread)) std::this_thread::yield();
        XGrabServer(x);
        XSync(x, False);
        base::RunLoop::main().post([&] { ran = true; });
        XUngrabServer(x);
        XSync(x, False);
    });
    while (!ran) base::RunLoop::main().runOnce(0.5);
    poster.join();

    desktop.close();
    EXPECT_EQ(std::count(xErrors.begin(), xErrors.end(), std::pair<int, int>{BadWindow, X_SendEvent}), 0);

    // Any other error still reaches the handler the process had.
    xErrors.clear();
    XMapWindow(x, gone);
    XSync(x, False);
    XSetErrorHandler(before);
    ASSERT_EQ(xErrors.size(), 1u);
    EXPECT_EQ(xErrors[0], (std::pair<int, int>{BadWindow, X_MapWindow}));
}

// A desktop lower than the device's screen at its scale (1136 pixels).
class SmallDesktopTest : public DesktopWindowTest {
protected:
    SmallDesktopTest() : DesktopWindowTest("1280x1024x24") {}
};

TEST_F(SmallDesktopTest, TheWindowFitsTheDisplayAndTouchesStillLandInPoints) {
    auto button = add<Button>(Rect{100, 500, 120, 60});
    int taps = 0;
    button->addTarget([&](Control&) { ++taps; }, ControlEventTouchUpInside);
    ASSERT_TRUE(desktop.open("Vistrel", 2));
    ASSERT_TRUE(turnUntil([&] { return appWindow() != 0 && desktop.framesDrawn() > 0; }));

    const auto [width, height] = appWindowSize();
    EXPECT_LE(height, 1024);
    EXPECT_GT(height, 800);  // shrunk as little as needed
    EXPECT_LT(desktop.scale(), 2);
    EXPECT_NEAR(double(width) / height, 320.0 / 568, 0.01);

    // The button's centre, in the window's pixels at its scale, is the button's centre in points.
    const int px = int(160 * desktop.scale()), py = int(530 * desktop.scale());
    push(SDL_MOUSEBUTTONDOWN, px, py);
    push(SDL_MOUSEBUTTONUP, px, py);
    ASSERT_TRUE(turnUntil([&] { return taps == 1; }));
    // Just below the button, pixels of the old scale would still have hit it.
    push(SDL_MOUSEBUTTONDOWN, px, int(565 * desktop.scale()));
    push(SDL_MOUSEBUTTONUP, px, int(565 * desktop.scale()));
    for (int i = 0; i < 10; ++i) base::RunLoop::main().runOnce(0.02);
    EXPECT_EQ(taps, 1);
}

}  // namespace
