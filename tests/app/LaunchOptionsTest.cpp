#include "app/AppMain.h"
#include "app/LaunchOptions.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

TEST(LaunchOptionsTest, ParsesFlagsAndRejectsBadOnes) {
    std::string error;
    auto ok = LaunchOptions::parse({"--home", "/tmp/h", "--headless", "--device=tablet", "--script", "demo.txt"}, error);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(ok->home, "/tmp/h");
    EXPECT_TRUE(ok->headless);
    EXPECT_EQ(ok->device, "tablet");
    EXPECT_EQ(ok->script, "demo.txt");

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    for (const auto& c : std::vector<Case>{{{"--frobnicate"}, "unknown option '--frobnicate'"},
                                           {{"--home"}, "--home needs a value"},
                                           {{"--device", "toaster"}, "unknown device 'toaster'"}}) {
        error.clear();
        EXPECT_FALSE(LaunchOptions::parse(c.args, error));
        EXPECT_EQ(error, c.message);
    }
}

// A display named but not there: the app says so and ends, rather than running with no window.
TEST(RunApplicationTest, AnUnreachableDisplayEndsWithAClearMessage) {
    testsupport::TempDir home;
    ::setenv("DISPLAY", ":65000", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    LaunchOptions options;
    options.home = home.path();
    std::ostringstream out, err;
    EXPECT_EQ(runApplication(options, out, err), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("no window on the display ':65000'"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("--headless"), std::string::npos) << err.str();
}

// With no window to show and no script to play, the app says what it needs and leaves the home as
// it was: such a run must not count as the first start.
TEST(RunApplicationTest, NoWindowAndNoScriptSaysWhatIsNeededAndTouchesNoHome) {
    struct Case {
        const char* display;
        bool headless;
        const char* message;
    };
    for (const auto& c : std::vector<Case>{{"", false, "no display (DISPLAY and WAYLAND_DISPLAY are not set)"},
                                           {"", true, "no display"},
                                           {":65000", true, "--headless runs a script (--script FILE)"}}) {
        testsupport::TempDir parent;
        const std::string home = parent.file("home");
        if (*c.display)
            ::setenv("DISPLAY", c.display, 1);
        else
            ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        LaunchOptions options;
        options.home = home;
        options.headless = c.headless;
        std::ostringstream out, err;
        EXPECT_EQ(runApplication(options, out, err), 1) << c.message;
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        EXPECT_FALSE(std::filesystem::exists(home)) << "the home was made for a run that showed nothing";
    }
}
