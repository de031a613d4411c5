#include "../ui/UiTestSupport.h"
#include "WaylandSession.h"
#include "render/DesktopWindow.h"
#include "ui/Button.h"

#include <SDL.h>
#include <cairo.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

using namespace ui;

namespace {

// The app's window on a private headless Wayland desktop (sway), read back from the compositor's
// output as a user sees it.
class WaylandWindowTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        std::string missing;
        if (!testsupport::WaylandSession::installed(&missing)) GTEST_SKIP() << missing << " is not installed";
        std::string error;
        ASSERT_TRUE(session.start(error)) << error;
        session.exportEnvironment();
        SDL_SetHint("SDL_SHUTDOWN_DBUS_ON_QUIT", "1");
    }
    void TearDown() override {
        desktop.close();
        UiTest::TearDown();
    }

    // Runs loop turns until `done` holds. The compositor works in real time, so this waits for
    // it in real time, not on the test's virtual clock; the bound only ends a test whose answer
    // never comes.
    static bool turnUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < end) {
            base::RunLoop::main().runOnce(0.02);
            if (done()) return true;
        }
        return false;
    }

    // Pixels of the output's picture with exactly this colour (-1: no picture).
    long countOnOutput(uint32_t rgb) {
        const std::string path = testing::TempDir() + "wayland-window.png";
        std::string error;
        if (!session.screenshot(path, error)) {
            ADD_FAILURE() << error;
            return -1;
        }
        cairo_surface_t* shot = cairo_image_surface_create_from_png(path.c_str());
        long n = -1;
        if (cairo_surface_status(shot) == CAIRO_STATUS_SUCCESS) {
            n = 0;
            const int w = cairo_image_surface_get_width(shot), h = cairo_image_surface_get_height(shot);
            const int stride = cairo_image_surface_get_stride(shot);
            const unsigned char* data = cairo_image_surface_get_data(shot);
            for (int y = 0; y < h; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
                for (int x = 0; x < w; ++x) n += (row[x] & 0xFFFFFF) == rgb;
            }
        }
        cairo_surface_destroy(shot);
        return n;
    }

    void swaymsg(const std::string& command) {
        ASSERT_EQ(session.run({"swaymsg", command}, 60), 0) << command;
    }

    testsupport::WaylandSession session;
    render::DesktopWindow desktop;
    const long screenArea = 320 * 568;
};

// In a Wayland session the window is a Wayland window, also where an X display is named beside it
// (Xwayland's holds nobody's pixels), and the compositor shows what it draws, changes included.
TEST_F(WaylandWindowTest, TheWindowIsAWaylandWindowAndItsPicturesAreOnTheOutput) {
    setenv("DISPLAY", ":4242", 1);  // an X display that is not there: X11 would fail
    window->setBackgroundColor(Color::red());
    add<Button>(Rect{100, 300, 120, 60})->setBackgroundColor(Color::rgb(0, 0, 255));
    std::string error;
    ASSERT_TRUE(desktop.open("Vistrel", 1, &error)) << error;
    unsetenv("DISPLAY");
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "wayland");

    ASSERT_TRUE(turnUntil([&] { return countOnOutput(0xFF0000) > screenArea * 8 / 10; }))
        << countOnOutput(0xFF0000) << " red pixels\n" << session.log("sway");
    EXPECT_NEAR(countOnOutput(0x0000FF), 120 * 60, 120 * 60 / 20);

    // A change reaches the output with the next frame.
    window->setBackgroundColor(Color::rgb(0, 255, 0));
    ASSERT_TRUE(turnUntil([&] { return countOnOutput(0x00FF00) > screenArea * 8 / 10; }));
    EXPECT_EQ(countOnOutput(0xFF0000), 0);
    EXPECT_NEAR(countOnOutput(0x0000FF), 120 * 60, 120 * 60 / 20);
}

// sway has no minimising: asked to go, the window stays on the output and the app stays in the
// foreground (the app then tells the user the window shows in the recording). Where the
// compositor really takes the window out of sight (here: to another workspace) the app is away,
// draws nothing, and comes back with the window.
TEST_F(WaylandWindowTest, TheAppIsAwayOnlyWhileTheCompositorDoesNotShowTheWindow) {
    auto& app = Application::shared();
    app.launch();
    window->setBackgroundColor(Color::red());
    ASSERT_TRUE(desktop.open("Vistrel", 1));
    ASSERT_TRUE(turnUntil([&] { return desktop.framesDrawn() > 0 && countOnOutput(0xFF0000) > screenArea * 8 / 10; }));

    app.suspend();
    ASSERT_TRUE(turnUntil([&] { return !desktop.awaitingSight(); }));
    EXPECT_EQ(app.applicationState(), ApplicationState::Active);
    EXPECT_GT(countOnOutput(0xFF0000), screenArea * 8 / 10);

    // The window goes to another workspace; asked again, the compositor holds its frames back.
    swaymsg("[title=\"Vistrel\"] move container to workspace 2");
    ASSERT_TRUE(turnUntil([&] { return countOnOutput(0xFF0000) == 0; }));
    app.suspend();
    ASSERT_TRUE(turnUntil([&] { return app.applicationState() == ApplicationState::Background; }));
    const uint64_t frames = desktop.framesDrawn();
    window->setBackgroundColor(Color::rgb(0, 255, 0));
    for (int i = 0; i < 10; ++i) base::RunLoop::main().runOnce(0.02);
    EXPECT_EQ(desktop.framesDrawn(), frames);

    // Shown again, the app is back and draws what changed meanwhile.
    swaymsg("workspace 2");
    ASSERT_TRUE(turnUntil([&] { return app.applicationState() == ApplicationState::Active; }));
    ASSERT_TRUE(turnUntil([&] { return countOnOutput(0x00FF00) > screenArea * 8 / 10; }));
}

// Whether the thread is blocked in a poll with a time limit: the window's wait.
bool blockedInTimedPoll(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    std::string fds, count, timeout;
    in >> number >> fds >> count >> timeout;
    return (number == SYS_poll || number == SYS_ppoll) && timeout != "0x0";
}

// Work posted from another thread wakes the window's wait at once, again and again, and leaves
// nothing of the window system behind (the leak checker looks at the end of the test).
TEST_F(WaylandWindowTest, WorkPostedFromAnotherThreadWakesTheWait) {
    ASSERT_TRUE(desktop.open("Vistrel", 1));
    ASSERT_TRUE(turnUntil([&] { return desktop.framesDrawn() > 0; }));
    const pid_t loopThread = gettid();
    for (int i = 0; i < 20; ++i) {
        std::atomic<bool> ran{false};
        std::thread poster([&] {
            while (!blockedInTimedPoll(loopThread)) std::this_thread::yield();
            base::RunLoop::main().post([&] { ran = true; });
        });
        // A wake-up that did not come would hold the loop for the whole minute.
        const auto start = std::chrono::steady_clock::now();
        while (!ran && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
            base::RunLoop::main().runOnce(60);
        poster.join();
        ASSERT_TRUE(ran);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
}

}  // namespace
