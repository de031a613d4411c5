// The community demo end to end: the app as `vistrel --headless --script` runs it, against an
// in-process stand-in server.

#include "DemoScriptTest.h"

#include <sstream>

namespace {

class CommunityScriptTest : public testsupport::DemoScriptTest {};

TEST_F(CommunityScriptTest, BrowsesTheTopicsADailyPageAndATopicsList) {
    std::ostringstream out, err;
    const int result = runDemo("demo/community.txt", out, err);
    ASSERT_EQ(result, 0) << err.str() << out.str();
    EXPECT_NE(out.str().find("demo: done"), std::string::npos) << out.str();

    ASSERT_EQ(server.requestsTo("home/index/trvaTopicV.html").size(), 1u);
    const auto daily = server.requestsTo("home/video/homeDaily.html");
    ASSERT_EQ(daily.size(), 1u);
    EXPECT_EQ(daily[0].queryValue("page"), "1");
    const auto topic = server.requestsTo("home/recommend/topicList.html");
    ASSERT_EQ(topic.size(), 1u);
    EXPECT_EQ(topic[0].queryValue("mark"), "hot");
}

}  // namespace
