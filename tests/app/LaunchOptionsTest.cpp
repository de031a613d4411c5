#include "app/LaunchOptions.h"

#include <gtest/gtest.h>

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
