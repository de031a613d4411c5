/*
 * Starts a local development server for each test, points the service URL setting at its feedback/
 * path, gives the shared Feedback kit its app key from settings, and installs a FeedbackReports
 * object as the kit's delegate. The reports object records what the kit calls back so a test can
 * assert on it afterwards. TearDown runs in the reverse order: it waits for the kit to go idle,
 * detaches the delegate, ends the virtual-time base and only then stops the server.
 */
#pragma once
// The feedback kit against the stand-in feedback service, on the virtual clock: the kit points at
// the service, its reports are kept, and every exchange has ended before a test leaves.

#include "TestSupport.h"
#include "base/FileManager.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"
#include "base/Settings.h"
#include "devserver/DevServer.h"
#include "kits/Feedback.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Each vector gets one entry per finished call, in arrival order; an empty optional means that
// call ended without an error.
struct FeedbackReports : kits::FeedbackDataDelegate, kits::FeedbackAudioPlayerDelegate {
    std::vector<std::optional<kits::FeedbackError>> posts;
    std::vector<std::optional<kits::FeedbackError>> gets;
    // Counts finished audio playbacks; nothing in this fixture resets it except building a new
    // reports object.
    int voicesEnded = 0;
    void feedbackPostFinished(const std::optional<kits::FeedbackError>& error) override { posts.push_back(error); }
    void feedbackGetFinished(const std::optional<kits::FeedbackError>& error) override { gets.push_back(error); }
    void feedbackAudioPlayerDidFinishPlaying() override { ++voicesEnded; }
};

class FeedbackServiceTest : public testsupport::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        // An assertion in SetUp ends the test here if the server did not start, before the kit is
        // pointed at its URL.
        ASSERT_TRUE(server.start());
        // The trailing slash keeps feedback/ as the base that request paths are appended to.
        base::Settings::shared().set("FeedbackServiceURL", server.baseURL() + "feedback/");
        kit.setAppkey(base::Settings::shared().get("KitAppKey"));
        reports = std::make_shared<FeedbackReports>();
        // The fixture holds the shared_ptr, so the reports object lives at least until TearDown
        // clears the delegate.
        kit.setDelegate(reports);
    }
    void TearDown() override {
        // Waits before clearing the delegate, so completions of requests still running are
        // recorded in this test's reports and reach a live server.
        waitIdle();
        // The kit is process-wide; clearing the delegate keeps this test's reports from receiving
        // callbacks meant for the next test.
        kit.setDelegate({});
        VirtualTimeTest::TearDown();
        server.stop();
    }
    bool waitIdle() {
        // Turns the main run loop until the kit has no request in flight or the limit of 60
        // passes, and returns whether the condition was met.
        return base::RunLoop::main().runUntil([this] { return kit.requestsInFlight() == 0; }, 60);
    }
    // The kit's Feedback folder inside the sandbox library directory.
    std::string folder() const { return base::files::join(base::Sandbox::library(), "Feedback"); }

    devserver::DevServer server;
    // A reference to the shared kit, so state left in it carries into later tests.
    kits::Feedback& kit = kits::Feedback::shared();
    std::shared_ptr<FeedbackReports> reports;
};
