// The publishing demo end to end, as `make run DEMO=publish` plays it on the real clock: a
// recording made, signed in from the publish page, published with a game, its upload killed
// midway by the stand-in store, paused and resumed, confirmed.

#include "DemoScriptTest.h"
#include "base/FileManager.h"
#include "db/DBManager.h"

#include <regex>
#include <sstream>

namespace {

class PublishDemoTest : public testsupport::DemoScriptTest {};

TEST_F(PublishDemoTest, TheWholeRoadEndsWithTheRenamedRecordingStoredByteForByte) {
    std::ostringstream out, err;
    ASSERT_EQ(runDemo("demo/publish.txt", out, err), 0) << err.str() << out.str();

    std::smatch stored, halted, uploaded;
    const std::string printed = out.str();
    ASSERT_TRUE(std::regex_search(printed, stored, std::regex("stored (\\S+\\.mov)\\n"))) << printed;
    ASSERT_TRUE(std::regex_search(printed, halted, std::regex("upload halted at (\\d+)%\\n"))) << printed;
    ASSERT_TRUE(std::regex_search(printed, uploaded, std::regex("uploaded (\\S+) as (\\S+), \\d+ bytes"))) << printed;
    const std::string path = uploaded[1], key = uploaded[2];
    EXPECT_EQ(base::files::lastPathComponent(path), "《极速飞车》视频秀.mov");
    EXPECT_FALSE(base::files::exists(stored[1])) << "the recording was moved, not copied";

    auto rows = DBManager::instance().initWithDBName("myDATABASE").doQueryAllWithTable("localVideos");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["originPath"], path);
    EXPECT_EQ(rows[0]["uploadSeccuss"], "1");
    EXPECT_EQ(rows[0]["videokey"], key);
    EXPECT_EQ(rows[0]["token"], "");
    ASSERT_TRUE(server.hasStoredObject(key));
    EXPECT_EQ(base::files::readFile(server.storedObjectPath(key)), base::files::readFile(path));
    EXPECT_EQ(server.requestsTo("home/video/doVideoMark202.html").size(), 1u) << "the resume used the same key";
}

}  // namespace
