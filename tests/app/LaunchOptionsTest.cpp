/*
 * Checks the parsing of the command-line options and the refusals runApplication makes before the
 * app runs. Each run here returns 1 and names its problem on the error stream, and most also check
 * that the output stream stays empty. Each test sets or clears DISPLAY, WAYLAND_DISPLAY and
 * SDL_VIDEODRIVER itself, so the environment it was started in does not decide a case. Homes and
 * scripts live in per-test temporary folders, so the later tests can check that a refused run
 * created or changed nothing.
 */
#include "app/AppMain.h"
#include "app/LaunchOptions.h"

#include "TestSupport.h"
#include "base/FileManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

// Both forms are accepted: a flag and its value as two words ('--home /tmp/h') or joined with '='
// ('--device=tablet').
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
    // Each bad list must fail, and the error text must equal the message exactly, not just contain
    // it. A flag that takes a value but comes last, and a device name outside the known set, are
    // both errors.
    for (const auto& c : std::vector<Case>{{{"--frobnicate"}, "unknown option '--frobnicate'"},
                                           {{"--home"}, "--home needs a value"},
                                           {{"--device", "toaster"}, "unknown device 'toaster'"}}) {
        // Cleared so each exact comparison sees only this case's message.
        error.clear();
        EXPECT_FALSE(LaunchOptions::parse(c.args, error));
        EXPECT_EQ(error, c.message);
    }
}

// A display named but not there: the app says so and ends, rather than running with no window.
TEST(RunApplicationTest, AnUnreachableDisplayEndsWithAClearMessage) {
    // The error must name the display as it was given. The Wayland and SDL driver variables are
    // removed, so only DISPLAY decides which display is tried.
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
    // The advice names --headless as the way to run without a window.
    EXPECT_NE(err.str().find("--headless"), std::string::npos) << err.str();
}

// With no window to show and no script to play, or a script that cannot be read, the app says
// what is wrong and leaves the home as it was: such a run must not count as the first start.
TEST(RunApplicationTest, NothingToShowOrNoScriptToPlaySaysWhatIsWrongAndTouchesNoHome) {
    struct Case {
        const char* display;
        bool headless;
        const char* script;  // relative to the test's folder; "" for none
        const char* message;
    };
    // An empty display means DISPLAY is unset. A headless run with no script is refused even when
    // a display is named, and a script path that is missing or is a folder is refused in windowed
    // and headless runs alike. Messages are matched as substrings, so the short 'no display' also
    // matches a longer message.
    for (const auto& c : std::vector<Case>{
             {"", false, "", "no display (DISPLAY and WAYLAND_DISPLAY are not set)"},
             {"", true, "", "no display"},
             {":65000", true, "", "--headless runs a script (--script FILE)"},
             {"", true, "mistyped.txt", "mistyped.txt: cannot read the script"},
             {"", true, "scripts", "scripts: cannot read the script"},  // a folder
             {":65000", false, "mistyped.txt", "mistyped.txt: cannot read the script"},
         }) {
        SCOPED_TRACE(c.message);
        // The home is a child of a fresh folder that does not exist yet, so the exists check at
        // the end proves the refused run created nothing.
        testsupport::TempDir parent;
        const std::string home = parent.file("home");
        // A real folder named scripts supplies the case that passes a directory as the script.
        ASSERT_TRUE(base::files::createDirectory(parent.file("scripts")));
        if (*c.display)
            ::setenv("DISPLAY", c.display, 1);
        else
            ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        LaunchOptions options;
        options.home = home;
        options.headless = c.headless;
        // Scripts are given as full paths under the test folder; an empty name leaves
        // options.script unset.
        if (*c.script) options.script = parent.file(c.script);
        std::ostringstream out, err;
        EXPECT_EQ(runApplication(options, out, err), 1);
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        // Making the home would count as the first start, so it must stay absent when the run is
        // refused.
        EXPECT_FALSE(std::filesystem::exists(home)) << "the home was made for a run that showed nothing";
    }
}

// A home that cannot be used: the app names the path that stands in the way and what is wrong
// with it, and changes nothing.
TEST(RunApplicationTest, AHomeThatCannotBeUsedIsNamedWithWhatIsWrong) {
    // make builds the obstacle inside the test folder. blocker is the path the error must quote,
    // and what is the reason that must follow it.
    struct Case {
        const char* name;
        const char* home;  // relative to the test's folder
        std::function<void(const testsupport::TempDir& dir)> make;
        const char* blocker;  // relative to the test's folder
        const char* what;
    };
    // Creates every home folder except Library/Preferences, so in the first case the file written
    // at that path is the only thing wrong.
    const auto folders = [](const testsupport::TempDir& dir) {
        for (const char* folder : {"Documents", "Library/Caches", "tmp"})
            ASSERT_TRUE(base::files::createDirectory(dir.file("home/" + std::string(folder))));
    };
    // A file stands in the place of a subfolder, of the home itself, or of a parent folder above a
    // home that does not exist yet.
    const Case cases[] = {
        {"preferences are a file", "home",
         [&](const testsupport::TempDir& dir) {
             folders(dir);
             ASSERT_TRUE(base::files::writeAtomically(dir.file("home/Library/Preferences"), "not a folder"));
         },
         "home/Library/Preferences", "is a file, not a folder"},
        {"the home is a file", "home",
         [](const testsupport::TempDir& dir) { ASSERT_TRUE(base::files::writeAtomically(dir.file("home"), "x")); },
         "home", "is a file, not a folder"},
        {"a folder above it is a file", "above/home",
         [](const testsupport::TempDir& dir) { ASSERT_TRUE(base::files::writeAtomically(dir.file("above"), "x")); },
         "above", "is a file, not a folder"},
    };
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        c.make(dir);
        // A readable script and a headless run leave the home as the only possible reason for
        // refusal.
        ASSERT_TRUE(base::files::writeAtomically(dir.file("script.txt"), "say \"started\"\n"));
        // A recursive listing taken before the run; the same listing afterwards shows the run
        // neither made folders nor removed the obstacle.
        const auto before = base::files::list(dir.path(), true);
        LaunchOptions options;
        options.home = dir.file(c.home);
        options.headless = true;
        options.script = dir.file("script.txt");
        std::ostringstream out, err;
        EXPECT_EQ(runApplication(options, out, err), 1);
        EXPECT_EQ(out.str(), "");
        // The quoted path is the first thing in the way, not the home asked for. For example, with
        // home 'above/home' the message reads '<dir>/above' is a file, not a folder.
        EXPECT_NE(err.str().find("'" + dir.file(c.blocker) + "' " + c.what), std::string::npos) << err.str();
        EXPECT_EQ(base::files::list(dir.path(), true), before) << "the set-up changed the home";
    }
}

// An existing home the user may not write into: which folder, and why.
TEST(RunApplicationTest, AHomeThatCannotBeWrittenIsNamed) {
    testsupport::TempDir dir;
    // A complete home with all four folders, so write permission is the only thing wrong.
    for (const char* folder : {"Documents", "Library/Preferences", "Library/Caches", "tmp"})
        ASSERT_TRUE(base::files::createDirectory(dir.file("home/" + std::string(folder))));
    ASSERT_TRUE(base::files::writeAtomically(dir.file("script.txt"), "say \"started\"\n"));
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    LaunchOptions options;
    options.home = dir.file("home");
    options.headless = true;
    options.script = dir.file("script.txt");
    std::ostringstream out, err;
    {
        // Scoped to this block together with the chmod to 0500. The ASSERT stops the test if
        // access could not be denied, since the run would then not be refused for this reason.
        testsupport::NoAccess denied(dir.file("home/Documents"));
        ASSERT_TRUE(denied.denied());
        ::chmod(dir.file("home/Documents").c_str(), 0500);  // readable, not writable
        EXPECT_EQ(runApplication(options, out, err), 1);
    }
    // The message quotes the folder and then appends the system's reason text.
    EXPECT_NE(err.str().find("'" + dir.file("home/Documents") + "' cannot be written: Permission denied"),
              std::string::npos)
        << err.str();
    // No lock file remains in the home after the refused run.
    EXPECT_FALSE(base::files::exists(dir.file("home/.lock")));
}
