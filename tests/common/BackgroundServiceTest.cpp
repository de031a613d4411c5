// The home sends the app away through the shell it was started in: the one installed last, and
// no one once that shell has gone.
#include "common/BackgroundService.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class CountingShell : public AppBackgrounder {
public:
    void exitApplication() override { ++sent; }
    int sent = 0;
};

class BackgroundServiceTest : public ::testing::Test {
protected:
    void TearDown() override { BackgroundService::instance().install({}); }
};

TEST_F(BackgroundServiceTest, OnlyTheShellInstalledLastSendsTheAppAway) {
    auto& service = BackgroundService::instance();
    service.install({});
    service.exitApplication();  // shown on its own: nothing to send away, and no crash

    auto first = std::make_shared<CountingShell>();
    auto second = std::make_shared<CountingShell>();
    service.install(first);
    service.exitApplication();
    service.install(second);
    service.exitApplication();
    service.exitApplication();
    EXPECT_EQ(first->sent, 1);
    EXPECT_EQ(second->sent, 2);

    // The app ended: its shell is not reached through a dangling handle.
    second.reset();
    service.exitApplication();
    EXPECT_EQ(first->sent, 1);
}

}  // namespace
