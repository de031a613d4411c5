// The scripted tour of the whole app, as `make run DEMO=tour` plays it, against an in-process
// stand-in server: every step must leave what a user would find afterwards.

#include "DemoScriptTest.h"
#include "base/FileManager.h"
#include "base/UserDefaults.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

class TourScriptTest : public testsupport::DemoScriptTest {
protected:
    std::vector<std::string> movies() {
        std::vector<std::string> names;
        for (const auto& name : base::files::list(home.file("Documents/video")))
            if (name.size() > 4 && name.ends_with(".mov")) names.push_back(name);
        return names;
    }
};

TEST_F(TourScriptTest, TheTourLeavesWhatEachStepPromises) {
    std::ostringstream out, err;
    const int result = runDemo("demo/tour.txt", out, err);
    ASSERT_EQ(result, 0) << err.str() << out.str();
    EXPECT_NE(out.str().find("tour: done"), std::string::npos) << out.str();

    // The recording renamed, and its trimmed copy beside it.
    const auto names = movies();
    ASSERT_EQ(names.size(), 2u) << out.str();
    int renamed = 0, copies = 0;
    for (const auto& name : names) {
        if (name.find("_决赛") != std::string::npos) ++renamed;
        if (name.find("_精彩") != std::string::npos) ++copies;
    }
    EXPECT_EQ(renamed, 2) << "the copy is named after the renamed recording";
    EXPECT_EQ(copies, 1);

    // Signed in with the verified number, and the quality kept for the next recording.
    ASSERT_EQ(server.requestsTo("home/member/login.html").size(), 1u);
    EXPECT_EQ(server.requestsTo("home/member/login.html")[0].queryValue("key"), "13800138000");
    base::UserDefaults::resetStandard();
    EXPECT_TRUE(base::UserDefaults::standard().boolForKey("user_islogin"));
    EXPECT_EQ(base::UserDefaults::standard().integerForKey("videoquality"), 1);

    EXPECT_EQ(server.requestsTo("home/index/trvaTopicV.html").size(), 1u);
}

}  // namespace
