// The demo end to end: the app as `vistrel --headless --device phone --script` runs it, against an
// in-process stand-in server, on the real clock; the stored movie is decoded and its row read.

#include "DemoScriptTest.h"
#include "MediaProbe.h"
#include "db/DBManager.h"

#include <cmath>
#include <regex>
#include <sstream>

namespace {

class HomeDemoTest : public testsupport::DemoScriptTest {};

TEST_F(HomeDemoTest, DemoScriptRecordsStoresAndPrintsTheMovie) {
    std::ostringstream out, err;
    ASSERT_EQ(runDemo("demo/record.txt", out, err), 0) << err.str();

    std::smatch match;
    const std::string printed = out.str();
    ASSERT_TRUE(std::regex_search(printed, match, std::regex("stored (\\S+\\.mov)\\n"))) << printed;
    const std::string movie = match[1];
    EXPECT_EQ(movie.rfind(home.file("Documents/video/"), 0), 0u) << movie;

    testsupport::expectStoredPhoneLandscapeMovie(movie);
    auto file = mediaprobe::probe(movie);
    EXPECT_GT(file.duration, 5);

    auto rows = DBManager::instance().initWithDBName("myDATABASE").doQueryAllWithTable("localVideos");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["originPath"], movie);
    EXPECT_EQ(rows[0]["length"], std::to_string(int(std::floor(file.duration))));
    EXPECT_NE(printed.find("name = " + rows[0]["name"]), std::string::npos);
    // The app spoke to this server, not to another one.
    EXPECT_FALSE(server.requests().empty());
}

}  // namespace
