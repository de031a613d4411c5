#pragma once
// A test that talks real HTTP over loopback to an in-process stand-in server, on real time: the
// main run loop is fresh per test and callbacks are awaited with runUntil, never with sleeps.

#include "base/Clock.h"
#include "base/RunLoop.h"
#include "devserver/DevServer.h"

#include <gtest/gtest.h>

#include <functional>

namespace testsupport {

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::Clock::useReal();
        base::RunLoop::resetMain();
        ASSERT_TRUE(server.start()) << "the stand-in server did not start";
    }
    void TearDown() override {
        base::RunLoop::main().runUntilIdle();
        server.stop();
    }

    // Runs the main loop until `done` holds; false after `seconds` of real time. The bound only
    // ends a wait for something that never comes: a loaded machine may take many seconds.
    bool waitFor(const std::function<bool()>& done, double seconds = 60) {
        return base::RunLoop::main().runUntil(done, seconds);
    }
    std::string url(const std::string& path) const { return server.baseURL() + path; }

    devserver::DevServer server;
};

}  // namespace testsupport
