// The publishing demo end to end, as `make run DEMO=publish` plays it on the real clock: a
// recording made, signed in from the publish page, published with a game, its upload killed
// midway by the stand-in store after its first part, paused and resumed with only the parts the
// store lacked, confirmed.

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
    ASSERT_TRUE(std::regex_search(printed, halted,
                                  std::regex("upload halted at (\\d+)%, the store holding 1 of (\\d+) parts\\n")))
        << printed;
    ASSERT_TRUE(std::regex_search(
        printed, uploaded,
        std::regex("uploaded (\\S+) as (\\S+), \\d+ bytes, identical; the last run sent (\\d+) of (\\d+) parts, "
                   "the store held 1\\n")))
        << printed;
    const std::string path = uploaded[1], key = uploaded[2];
    // Midway: the bar shows the one part the store took, and the resume sends only the rest.
    const int parts = std::stoi(halted[2]);
    EXPECT_GE(parts, 3) << "the recording spans several parts";
    EXPECT_GT(std::stoi(halted[1]), 0);
    EXPECT_LT(std::stoi(halted[1]), 100 / (parts - 1)) << "one part of the file, not the bytes that went out";
    EXPECT_EQ(std::stoi(uploaded[4]), parts);
    EXPECT_EQ(std::stoi(uploaded[3]), parts - 1);
    size_t firstPartPuts = 0;
    for (const auto& request : server.requests())
        firstPartPuts += request.method == "PUT" && base::files::lastPathComponent(request.path) == "1";
    EXPECT_EQ(firstPartPuts, 1u) << "the part the store held is not sent again";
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
