#pragma once
// The community pages in the running app against the stand-in server, with replies of its own
// making where the sample data never gives what a case needs.

#include "AppFixture.h"
#include "base/Json.h"
#include "base/Settings.h"
#include "net/HttpClient.h"
#include "net/ImageLoader.h"

#include <string>
#include <vector>

class CommunityTest : public testsupport::AppTest {
protected:
    static constexpr const char* kTopicsPath = "/home/index/trvaTopicV.html";
    static constexpr const char* kDailyPath = "/home/video/homeDaily.html";
    static constexpr const char* kTopicListPath = "/home/recommend/topicList.html";

    void SetUp() override {
        AppTest::SetUp();
        launch();
        // Streams come from this test's own stand-in.
        base::Settings::shared().set("VideoCDNBaseURL", server.baseURL() + "cdn/");
    }
    void TearDown() override {
        // Pictures still on their way would be written into a home the next test no longer has.
        waitFor([] { return net::ImageLoader::shared().loadsInFlight() == 0; });
        HttpClient::instance().setTimeOutSeconds(HttpClient::kDefaultTimeOutSeconds);
        AppTest::TearDown();
    }

    static base::Json video(const std::string& name, const std::string& qnKey = "k.mp4") {
        return {{"id", "1"},           {"name", name},        {"flag", "g"},          {"flagPath", ""},
                {"time_length", "61"}, {"flower_count", "1"}, {"comment_count", "2"}, {"view_count", "3"},
                {"url", ""},           {"qn_key", qnKey}};
    }
    // A topic reply: topic i is named "T<i>" with mark "m<i>" and `counts[i]` videos "T<i>v<j>".
    static std::string topicsBody(const std::vector<int>& counts) {
        base::Json topics = base::Json::array();
        for (size_t i = 0; i < counts.size(); ++i) {
            const std::string name = "T" + std::to_string(i);
            base::Json list = base::Json::array();
            for (int j = 0; j < counts[i]; ++j) list.push_back(video(name + "v" + std::to_string(j)));
            topics.push_back({{"id", std::to_string(i + 1)},
                              {"name", name},
                              {"flag", ""},
                              {"mark", "m" + std::to_string(i)},
                              {"flagPath", ""},
                              {"topicList", list}});
        }
        return base::Json{{"result", true}, {"data", topics}, {"data1", {{"bannerFlag", ""}}}}.dump();
    }
    static std::string videosBody(const std::vector<base::Json>& videos) {
        return base::Json{{"result", true}, {"data", videos}}.dump();
    }

    void settleNetwork() {
        waitForNetworkIdle();
        driver.settle();
    }
};
