// The community demo end to end: the app as `vistrel --headless --script` runs it, against an
// in-process stand-in server.

#include "DemoScriptTest.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

class CommunityScriptTest : public testsupport::DemoScriptTest {};

// runDemo runs the script headless and returns its exit code. Success means code 0 plus "demo:
// done" in the output. The server log must then show exactly one topics request, one daily request
// for page 1 and one topic list with mark "hot".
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

// Only the last suggestion request is checked, since typing may send several. The search requests
// are sorted because their order is not fixed. Both searches use the same name on page 1, one
// sorted by flowers and one by time.
TEST_F(CommunityScriptTest, SearchesATypedWordPicksASuggestionAndPlaysAResult) {
    std::ostringstream out, err;
    const int result = runDemo("demo/search.txt", out, err);
    ASSERT_EQ(result, 0) << err.str() << out.str();
    EXPECT_NE(out.str().find("demo: done"), std::string::npos) << out.str();

    const auto typed = server.requestsTo("home/search/associate.html");
    ASSERT_FALSE(typed.empty());
    EXPECT_EQ(typed.back().queryValue("keyWord"), "无伤");
    std::vector<std::string> searched;
    for (const auto& r : server.requestsTo("home/search/searchVideo.html"))
        searched.push_back(r.queryValue("name") + " " + r.queryValue("sort") + " " + r.queryValue("page"));
    std::sort(searched.begin(), searched.end());
    EXPECT_EQ(searched,
              (std::vector<std::string>{"《星海守卫》第三关无伤通关 flower 1", "《星海守卫》第三关无伤通关 time 1"}));
}

}  // namespace
