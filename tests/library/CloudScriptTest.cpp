// The cloud page demo end to end: the app as `vistrel --headless --script` runs it, against the
// in-process stand-in server, whose phone member has published ten videos.

#include "DemoScriptTest.h"

#include <sstream>

namespace {

class CloudScriptTest : public testsupport::DemoScriptTest {};

TEST_F(CloudScriptTest, SignsInSeesTheTenVideosPullsForMoreAndDeletesOne) {
    std::ostringstream out, err;
    const int result = runDemo("demo/cloud.txt", out, err);
    std::string asked;
    for (const auto& request : server.requests()) asked += request.path + "?page=" + request.queryValue("page") + "\n";
    ASSERT_EQ(result, 0) << err.str() << out.str() << "server heard:\n" << asked;
    EXPECT_NE(out.str().find("demo: done"), std::string::npos) << out.str();

    std::vector<std::string> pages;
    for (const auto& request : server.requestsTo("home/video/authorVideoList.html")) {
        EXPECT_EQ(request.queryValue("member_id"), "1001");
        pages.push_back(request.queryValue("page"));
    }
    // The first page, the empty second, and the first again after the deletion.
    ASSERT_GE(pages.size(), 3u);
    EXPECT_EQ(pages.front(), "1");
    EXPECT_NE(std::find(pages.begin(), pages.end(), "2"), pages.end());
    EXPECT_EQ(pages.back(), "1");

    const auto deletions = server.requestsTo("home/video/displayVideo.html");
    ASSERT_EQ(deletions.size(), 1u);
    EXPECT_EQ(deletions[0].queryValue("qn_key"), "vstl20151123104206.mp4");
}

}  // namespace
