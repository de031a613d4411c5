// The scripted tour of the whole app, as `make run DEMO=tour` plays it, against an in-process
// stand-in server: every step must leave what a user would find afterwards, on disk, in the
// database, in what the server was sent and in the pages the app still holds.

#include "DemoScriptTest.h"
#include "MediaProbe.h"
#include "base/FileManager.h"
#include "base/UserDefaults.h"
#include "db/DBManager.h"
#include "kits/Feedback.h"
#include "library/editor/VideoEditorViewController.h"

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kTitle = "《极速飞车》决赛绝杀";

class TourScriptTest : public testsupport::DemoScriptTest {
protected:
    std::vector<std::string> documentsVideo() {
        auto names = base::files::list(home.file("Documents/video"));
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(TourScriptTest, TheTourLeavesWhatEachStepPromises) {
    std::ostringstream out, err;
    const int result = runDemo("demo/tour.txt", out, err);
    const std::string printed = out.str();
    ASSERT_EQ(result, 0) << err.str() << printed;
    EXPECT_NE(printed.find("tour: done"), std::string::npos) << printed;

    std::smatch stored, turned, uploaded;
    ASSERT_TRUE(std::regex_search(printed, stored, std::regex("stored (\\S+)\\.mov\\n"))) << printed;
    ASSERT_TRUE(std::regex_search(printed, turned, std::regex("turned (\\S+) to (\\d+)\\n"))) << printed;
    ASSERT_TRUE(std::regex_search(printed, uploaded, std::regex("uploaded (\\S+) as (\\S+), \\d+ bytes"))) << printed;
    const std::string recording = stored[1].str() + "_决赛.mov";
    const std::string published = uploaded[1], key = uploaded[2];

    // Renamed, cut into a copy, the copy turned and then published under its title: two movies and
    // no temporary left beside them.
    EXPECT_EQ(documentsVideo(), (std::vector<std::string>{base::files::lastPathComponent(recording), kTitle + ".mov"}));
    EXPECT_EQ(base::files::lastPathComponent(published), kTitle + ".mov");
    EXPECT_EQ(base::files::lastPathComponent(turned[1].str()),
              base::files::lastPathComponent(stored[1].str()) + "_决赛(1)_精彩.mov")
        << "the copy was turned, not the recording";
    const auto whole = mediaprobe::probe(recording), cut = mediaprobe::probe(published);
    ASSERT_TRUE(whole.opened && cut.opened);
    EXPECT_LT(cut.duration, whole.duration - 1) << "the copy keeps only the middle";
    EXPECT_GT(cut.duration, 10) << "long enough to publish";
    EXPECT_EQ(VideoEditorViewController::getVideoTransformWithURL(published), std::stoul(turned[2]));
    EXPECT_NE(VideoEditorViewController::getVideoTransformWithURL(recording), std::stoul(turned[2]));

    auto rows = DBManager::instance().initWithDBName("myDATABASE").doQueryAllWithTable("localVideos");
    ASSERT_EQ(rows.size(), 2u);
    std::sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a["originPath"] < b["originPath"]; });
    EXPECT_EQ(rows[0]["originPath"], recording);
    EXPECT_EQ(rows[0]["uploadSeccuss"], "0");
    EXPECT_EQ(rows[1]["originPath"], published);
    EXPECT_EQ(rows[1]["uploadSeccuss"], "1");
    EXPECT_EQ(rows[1]["videokey"], key);

    // Signed in with the verified number; the quality kept for the next recording.
    const auto login = server.requestsTo("home/member/login.html");
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login[0].queryValue("key"), "13800138000");
    base::UserDefaults::resetStandard();
    auto& defaults = base::UserDefaults::standard();
    EXPECT_TRUE(defaults.boolForKey("user_islogin"));
    const std::string member = defaults.stringForKey("user_id").value_or("");
    EXPECT_FALSE(member.empty());
    EXPECT_EQ(defaults.integerForKey("videoquality"), 1);

    // Published once: the resumed upload kept its key, and the store holds the file byte for byte.
    const auto marks = server.requestsTo("home/video/doVideoMark202.html");
    ASSERT_EQ(marks.size(), 1u) << "the resume used the same key";
    EXPECT_EQ(marks[0].formValue("videoTitle"), kTitle);
    EXPECT_EQ(marks[0].formValue("gameName"), "极速飞车");
    EXPECT_EQ(marks[0].formValue("memberID"), member);
    EXPECT_NE(printed.find("upload halted at"), std::string::npos) << "the store's dropped connections stopped it";
    ASSERT_TRUE(server.hasStoredObject(key));
    EXPECT_EQ(base::files::readFile(server.storedObjectPath(key)), base::files::readFile(published));

    // The member's cloud list, the community's daily videos and the search results each showed a
    // row of that title, and a tap on the row played the stored object of that key.
    const std::string stream = "playing " + base::Settings::shared().get("VideoCDNBaseURL") + key + "\n";
    for (const char* step : {"tour: published", "tour: listed in the cloud", "tour: shown in the community tab"}) {
        const size_t at = printed.find(step);
        ASSERT_NE(at, std::string::npos) << printed;
        ASSERT_NE(printed.find("playing ", at), std::string::npos) << "after \"" << step << "\":\n" << printed;
        EXPECT_EQ(printed.find("playing ", at), printed.find(stream, at)) << "after \"" << step << "\":\n" << printed;
    }
    EXPECT_GE(server.requestsTo("cdn/" + key).size(), 3u);

    const auto cloudRequests = server.requestsTo("home/video/authorVideoList.html");
    ASSERT_FALSE(cloudRequests.empty());
    EXPECT_EQ(cloudRequests.back().queryValue("member_id"), member);
    EXPECT_EQ(server.requestsTo("home/index/trvaTopicV.html").size(), 1u);
    EXPECT_EQ(server.requestsTo("home/video/homeDaily.html").size(), 1u);
    const auto searches = server.requestsTo("home/search/searchVideo.html");
    ASSERT_FALSE(searches.empty());
    EXPECT_NE(searches.back().queryValue("name").find("绝杀"), std::string::npos);

    // The question reached the support team's service, after the QQ number to answer to.
    const auto posts = server.requestsTo("/feedback/post");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].formValue("content"), "剪辑后的视频怎样发布到社区？");
    EXPECT_EQ(kits::contactValue(kits::Feedback::shared().contactInfo(), "contact.qq"), "10000");
}

}  // namespace
