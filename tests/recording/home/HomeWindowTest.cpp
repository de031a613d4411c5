#include "Xvfb.h"
#include "recording/home/HomeFixture.h"
#include "render/DesktopWindow.h"

#include <SDL.h>
#include <X11/Xlib.h>

// After the app headers: Xlib defines names they use.
#include "XWindows.h"

#include <cstdlib>

namespace {

// The app in its desktop window on a private X server where no window manager runs, as on a bare
// server: a recording cannot send the window to the background there.
class HomeWindowTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        if (!testsupport::Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
        std::string error;
        ASSERT_TRUE(xvfb.start(error)) << error;
        setenv("DISPLAY", xvfb.display().c_str(), 1);
        SDL_SetHint("SDL_SHUTDOWN_DBUS_ON_QUIT", "1");
        x = XOpenDisplay(xvfb.display().c_str());
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override {
        HomeTest::TearDown();
        desktop.close();
        if (x) XCloseDisplay(x);
        unsetenv("DISPLAY");
    }

    bool turnUntil(const std::function<bool()>& done) { return testsupport::turnUntil(x, done); }
    ::Window appWindow() {
        return testsupport::topLevelWindowNamed(x, "Vistrel");
    }

    struct Drawn {
        uint64_t frames = 0, pixels = 0, biggest = 0;
    };
    // Records on for `seconds`, with the window's loop end after every frame step; what it drew
    // meanwhile, and the most it drew in one step.
    Drawn recordWatching(double seconds) {
        Drawn d;
        const uint64_t frames = desktop.framesDrawn(), pixels = desktop.pixelsDrawn();
        uint64_t before = pixels;
        recordFor(seconds, [&](double) {
            desktop.redrawIfNeeded();
            d.biggest = std::max<uint64_t>(d.biggest, desktop.pixelsDrawn() - before);
            before = desktop.pixelsDrawn();
        });
        d.frames = desktop.framesDrawn() - frames;
        d.pixels = desktop.pixelsDrawn() - pixels;
        return d;
    }

    testsupport::Xvfb xvfb;
    Display* x = nullptr;
    render::DesktopWindow desktop;
};

// Recording in sight, the window draws the clock once a second, that alone; out of sight it draws
// nothing at all. And the user hears that the window stays in the recording.
TEST_F(HomeWindowTest, WhileRecordingTheWindowDrawsOnlyTheClockAndNothingOutOfSight) {
    useDevice("phone", 0.3);
    launch();
    ASSERT_TRUE(desktop.open("Vistrel", 1));
    ASSERT_TRUE(turnUntil([&] { return appWindow() != 0 && desktop.framesDrawn() > 0; }));

    ASSERT_TRUE(tapRecord(true));
    recordFor(1.2);
    EXPECT_EQ(tip(), "窗口无法最小化，会被录进视频");
    EXPECT_EQ(ui::Application::shared().applicationState(), ui::ApplicationState::Active);
    recordFor(3.0);  // the tip has gone; the clock runs
    desktop.redrawIfNeeded();  // what changed while the loop was held here, as the loop draws it

    // One frame a tick, each no more than the clock and its dot (80 × 21 points and the dot's 6
    // beside it, at one pixel a point, with the pixels of its edges around); the window has
    // 320 × 568.
    const Drawn inSight = recordWatching(3.0);
    EXPECT_EQ(inSight.frames, 3u);
    EXPECT_LE(inSight.biggest, uint64_t((86 + 4) * (21 + 4)));
    EXPECT_NE(tab->topView()->recorderView()->label()->text(), "横屏录制");

    XUnmapWindow(x, appWindow());
    XFlush(x);
    ASSERT_TRUE(turnUntil(
        [&] { return ui::Application::shared().applicationState() == ui::ApplicationState::Background; }));
    const Drawn outOfSight = recordWatching(3.0);
    EXPECT_EQ(outOfSight.frames, 0u);
    EXPECT_EQ(outOfSight.pixels, 0u);

    // Back in sight, the user ends the recording, which is stored.
    XMapWindow(x, appWindow());
    XFlush(x);
    ASSERT_TRUE(
        turnUntil([&] { return ui::Application::shared().applicationState() == ui::ApplicationState::Active; }));
    ASSERT_TRUE(tapRecord(true));
    finish();
}

}  // namespace
