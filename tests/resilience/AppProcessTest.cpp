// The built app as a process of its own, started as a user starts it (`vistrel --headless --home
// DIR --script FILE`) against an in-process stand-in server: a termination signal ends it the way
// closing its window does, a second signal ends it at once and the next start keeps what it
// recorded, and a second copy leaves a home that is in use untouched.

#include "ChildProcess.h"
#include "DemoScriptTest.h"
#include "MediaProbe.h"
#include "TestSupport.h"
#include "base/FileManager.h"
#include "base/Sandbox.h"
#include "db/DBManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <tuple>

namespace {

// A recording of the landscape panel; the script says how long, then waits to be ended.
std::string recordingScript(double seconds) {
    return "leavestart\n"
           "tapif #guideNextButton\n"
           "tap #landscapeRecordButton\n"
           "say \"recording\"\n"
           "wait " + std::to_string(seconds) + "\n"
           "say \"recorded\"\n"
           "wait 600\n";
}

class AppProcessTest : public testsupport::ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        testsupport::writeServerSettings(home_, server.baseURL());
    }

    // Starts the app on the home with `script`; what it prints goes to a log named `name`.
    std::unique_ptr<resilience::ChildProcess> startApp(const std::string& name, const std::string& script) {
        const std::string path = logs_.file(name + ".txt");
        std::ofstream(path) << script;
        return std::make_unique<resilience::ChildProcess>(
            std::vector<std::string>{VISTREL_APP_BINARY, "--headless", "--device", "phone", "--home", home_.path(),
                                     "--script", path},
            std::map<std::string, std::string>{}, logs_.file(name + ".log"));
    }
    static bool printed(const resilience::ChildProcess& app, const std::string& line) {
        return app.output().find(line + "\n") != std::string::npos;
    }

    std::string documents(const std::string& name) const { return home_.file("Documents/" + name); }
    std::vector<std::string> movies() const { return base::files::list(documents("video")); }
    DBRows rows() {
        EXPECT_TRUE(base::Sandbox::setUp(home_.path()));
        return DBManager::instance().initWithDBName("myDATABASE").doQueryAllWithTable("localVideos");
    }

    // Every file of the home with its size and the time it was last changed.
    std::map<std::string, std::tuple<uintmax_t, int64_t, int64_t>> snapshot() const {
        std::map<std::string, std::tuple<uintmax_t, int64_t, int64_t>> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path())) {
            struct stat st {};
            if (::lstat(entry.path().c_str(), &st) != 0) continue;
            files[entry.path().string()] = {uintmax_t(st.st_size), int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec)};
        }
        return files;
    }

    testsupport::TempDir home_;
    testsupport::TempDir logs_;
};

// Each signal a user's session sends: the recording is stopped and stored (or dropped, by the
// 5-tick rule), then the app ends by that signal. Nothing is left for the next recording to delete.
TEST_F(AppProcessTest, ATerminationSignalStoresTheRecordingBeforeTheAppEnds) {
    struct Case {
        const char* name;
        int signal;
        double seconds;  // recorded before the signal; 0: no recording
        bool stored;
    };
    const Case cases[] = {
        {"log-out or kill", SIGTERM, 8.5, true},
        {"Ctrl-C, too short", SIGINT, 2, false},
        {"closed terminal, nothing recording", SIGHUP, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script =
            c.seconds > 0 ? recordingScript(c.seconds) : "leavestart\ntapif #guideNextButton\nsay \"recorded\"\nwait 600\n";
        auto app = startApp(c.name, script);
        ASSERT_TRUE(app->started());
        ASSERT_TRUE(app->waitUntil([&] { return printed(*app, "recorded"); })) << app->output();
        app->signal(c.signal);
        EXPECT_EQ(app->waitForEnd(), c.signal) << app->output();

        EXPECT_FALSE(base::files::exists(documents("video.mov"))) << "the temporary movie was left";
        const auto stored = rows();
        ASSERT_EQ(stored.size(), c.stored ? 1u : 0u) << app->output();
        ASSERT_EQ(movies().size(), stored.size());
        if (!c.stored) continue;
        // The next case starts from an empty library.
        struct Clear {
            ~Clear() { DBManager::instance().initWithDBName("myDATABASE").deleteWithTable("localVideos"); }
        } clear;
        const std::string movie = stored[0].at("originPath");
        EXPECT_EQ(movie, documents("video/" + movies()[0]));
        testsupport::expectStoredPhoneLandscapeMovie(movie);
        auto file = mediaprobe::probe(movie);
        // From 2 s after the start to the signal, which came once 8.5 s had passed.
        EXPECT_GT(file.duration, 6.0);
        EXPECT_EQ(stored[0].at("length"), std::to_string(int(std::floor(file.duration))));
        const auto frames = mediaprobe::decodeVideo(movie);
        ASSERT_FALSE(frames.empty());
        EXPECT_NEAR(frames.back().pts, file.duration, 0.2);
        base::files::remove(movie);
    }
}

// Asked twice, the app does not wait for the store: it ends at once. What it recorded is left in
// its temporary movie, readable up to its last whole fragment, and the next start stores it.
TEST_F(AppProcessTest, ASecondSignalEndsTheAppAtOnceAndTheNextStartStoresTheRecording) {
    auto app = startApp("signalled twice", recordingScript(7));
    ASSERT_TRUE(app->started());
    ASSERT_TRUE(app->waitUntil([&] { return printed(*app, "recorded"); })) << app->output();
    app->signal(SIGTERM);
    app->signal(SIGINT);
    // The system hands pending signals over lowest first: either may be the second one.
    const int ended = app->waitForEnd();
    EXPECT_TRUE(ended == SIGTERM || ended == SIGINT) << ended << "\n" << app->output();
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(movies().empty());
    ASSERT_TRUE(base::files::exists(documents("video.mov")));

    auto next = startApp("next start", "stored 60\n");
    ASSERT_TRUE(next->started());
    EXPECT_EQ(next->waitForEnd(), 0) << next->output();
    EXPECT_EQ(next->exitCode(), 0) << next->output();
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u) << next->output();
    EXPECT_NE(next->output().find("stored " + stored[0].at("originPath") + "\n"), std::string::npos);
    auto file = mediaprobe::probe(stored[0].at("originPath"));
    ASSERT_TRUE(file.video());
    ASSERT_TRUE(file.video()->rotation);
    EXPECT_NEAR(std::fabs(*file.video()->rotation), 90.0, 1e-3);
    // 5 s of movie were due; the last fragment may have been cut short.
    EXPECT_GT(file.duration, 3.0);
    EXPECT_FALSE(base::files::exists(documents("video.mov")));
}

// A second copy on a home in use (here one that is recording, held still while the copy runs)
// says so and ends before it writes anything; once the first has died, however it died, the home
// is free again.
TEST_F(AppProcessTest, ASecondCopyOnAHomeInUseSaysSoAndWritesNothing) {
    auto first = startApp("first", recordingScript(600));
    ASSERT_TRUE(first->started());
    ASSERT_TRUE(first->waitUntil([&] { return printed(*first, "recording"); })) << first->output();
    first->signal(SIGSTOP);
    const auto before = snapshot();
    ASSERT_TRUE(before.count(documents("video.mov")));

    auto second = startApp("second", recordingScript(10));
    ASSERT_TRUE(second->started());
    EXPECT_EQ(second->waitForEnd(), 0);
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_NE(second->output().find("is in use by another copy of the app"), std::string::npos) << second->output();
    EXPECT_FALSE(printed(*second, "recording"));
    EXPECT_EQ(snapshot(), before);

    first->kill();  // held still, it goes all the same, with no word of its own
    auto third = startApp("third", "leavestart\nsay \"started\"\n");
    ASSERT_TRUE(third->started());
    EXPECT_EQ(third->waitForEnd(), 0);
    EXPECT_EQ(third->exitCode(), 0) << third->output();
    EXPECT_TRUE(printed(*third, "started"));
}

}  // namespace
