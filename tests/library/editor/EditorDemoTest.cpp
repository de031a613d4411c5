// The editor demo end to end, as `vistrel --headless --script` runs it on the real clock: a
// recording is made, cut in the editor into a named copy, and the copy is listed; the copy is
// decoded and its row read.

#include "DemoScriptTest.h"
#include "MediaProbe.h"
#include "base/Settings.h"
#include "db/DBManager.h"

#include <regex>
#include <sstream>

namespace {

class EditorDemoTest : public testsupport::DemoScriptTest {};

TEST_F(EditorDemoTest, DemoScriptCutsARecordingIntoANamedCopyThatIsListed) {
    std::ostringstream out, err;
    ASSERT_EQ(runDemo("demo/editor.txt", out, err), 0) << err.str();

    std::smatch stored, edited;
    const std::string printed = out.str();
    ASSERT_TRUE(std::regex_search(printed, stored, std::regex("stored (\\S+)\\.mov\\n"))) << printed;
    ASSERT_TRUE(std::regex_search(printed, edited, std::regex("copied (\\S+\\.mov)\\n"))) << printed;
    const std::string copy = edited[1];
    EXPECT_EQ(copy, std::string(stored[1]) + "(1)_精彩.mov") << "the offered name with the typed words after it";

    auto original = mediaprobe::probe(std::string(stored[1]) + ".mov");
    auto trimmed = mediaprobe::probe(copy);
    ASSERT_TRUE(trimmed.video());
    ASSERT_TRUE(trimmed.video()->rotation);
    EXPECT_EQ(trimmed.video()->rotation, original.video()->rotation) << "no quarter turn keeps the angle";
    EXPECT_GT(trimmed.duration, 0.5);
    EXPECT_LT(trimmed.duration, original.duration - 0.5);

    auto rows = DBManager::instance().initWithDBName("myDATABASE").doQueryAllWithTable("localVideos");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]["originPath"], copy);
    EXPECT_EQ(rows[1]["name"], base::files::lastPathComponent(copy));
}

}  // namespace
