// The platform layer takes the program's name and folders from the identity the program hands in.
#include "base/AppIdentity.h"
#include "base/LocalizedStrings.h"
#include "base/Log.h"
#include "base/Sandbox.h"
#include "base/Settings.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

// Each test here runs under an identity whose variable names only these tests use. SetUp clears
// those variables so the host's environment cannot steer the results, and TearDown installs an
// empty identity and puts XDG_DATA_HOME back as it was.
class AppIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::AppIdentity identity;
        identity.name = "Recorder";
        identity.homeFolder = "recorder";
        identity.homeVariable = "RECORDER_TEST_HOME";
        identity.resourcesVariable = "RECORDER_TEST_RESOURCES";
        base::setAppIdentity(identity);
        saveEnv("XDG_DATA_HOME");
        unsetenv("RECORDER_TEST_HOME");
        unsetenv("RECORDER_TEST_RESOURCES");
    }
    void TearDown() override {
        base::setAppIdentity({});
        unsetenv("RECORDER_TEST_HOME");
        unsetenv("RECORDER_TEST_RESOURCES");
        if (savedXdg_)
            setenv("XDG_DATA_HOME", savedXdg_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    // Whatever name it is given, the value ends up in savedXdg_, and TearDown restores it only as
    // XDG_DATA_HOME.
    void saveEnv(const char* name) {
        if (const char* v = std::getenv(name)) savedXdg_ = v;
    }
    std::optional<std::string> savedXdg_;
    testsupport::TempDir dir;
};

TEST_F(AppIdentityTest, TheHomeIsFoundByTheProgramsVariableAndFolder) {
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    // With neither of the identity's variables set, the home is the identity's homeFolder inside
    // XDG_DATA_HOME.
    EXPECT_EQ(base::Sandbox::defaultHome(), dir.file("recorder"));
    setenv("RECORDER_TEST_HOME", dir.file("elsewhere").c_str(), 1);
    EXPECT_EQ(base::Sandbox::defaultHome(), dir.file("elsewhere"));
    setenv("VISTREL_HOME", dir.file("not-this-one").c_str(), 1);
    EXPECT_EQ(base::Sandbox::defaultHome(), dir.file("elsewhere")) << "another program's variable is not read";
    unsetenv("VISTREL_HOME");
}

TEST_F(AppIdentityTest, ResourcesAndLogLinesFollowTheIdentity) {
    setenv("RECORDER_TEST_RESOURCES", dir.path().c_str(), 1);
    EXPECT_EQ(base::resourcesDir(), dir.path());
    unsetenv("RECORDER_TEST_RESOURCES");
    // Unsetting the variable must move the resources folder away from dir.
    EXPECT_NE(base::resourcesDir(), dir.path());

    ::testing::internal::CaptureStderr();
    base::log::warning("disk nearly full");
    // Every warning line starts with the identity's name, followed by the level.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Recorder warning: disk nearly full\n");
}

// A request still opening a movie on another thread reads the identity (its User-Agent) and
// texts while the process exits; neither may be torn down under it.
TEST(AppIdentityAtExitTest, AnotherThreadMayReadTheIdentityWhileTheProcessExits) {
    // In the threadsafe style, gtest runs the child as a fresh run of the test binary. That fresh
    // run repeats the setup inside the block before std::exit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            base::AppIdentity identity;
            identity.serverPortVariable = "A_VARIABLE_NAME_LONG_ENOUGH_TO_BE_ON_THE_HEAP";
            base::setAppIdentity(identity);
            std::atomic<bool> reading{false};
            std::thread([&reading] {
                // The thread reads the identity and the texts forever, so it is still reading
                // while std::exit runs the destructors of static objects. The child passes only if
                // it ends with code 0 and no crash.
                for (;;) {
                    std::size_t length = base::appIdentity().serverPortVariable.size();
                    length += base::localizedString("for email address", "ZLFeedbackLocalizable").size();
                    // reading becomes true only after one full pass, so the main thread does not
                    // call exit until reading has actually started.
                    if (length > 0) reading = true;
                }
            }).detach();
            while (!reading) std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
