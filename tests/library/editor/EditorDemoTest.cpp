// The editor demo end to end, as `vistrel --headless --script` runs it on the real clock: a
// recording is made, cut in the editor into a named copy, and the copy is listed; the copy is
// decoded and its row read.

#include "MediaProbe.h"
#include "TestSupport.h"
#include "app/AppMain.h"
#include "base/DeviceProfile.h"
#include "base/FileManager.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "db/DBManager.h"
#include "devserver/ServerFixture.h"
#include "ui/Application.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace {

class EditorDemoTest : public testsupport::ServerTest {
protected:
    void TearDown() override {
        ui::Application::reset();
        base::DeviceProfile::setCurrent(*base::DeviceProfile::named("phone"));
        ServerTest::TearDown();
    }
    testsupport::TempDir home;
    testsupport::TempDir scripts;
};

TEST_F(EditorDemoTest, DemoScriptCutsARecordingIntoANamedCopyThatIsListed) {
    base::files::createDirectory(home.file("Library"));
    std::ofstream(home.file("Library/settings.json")) << R"({"ServiceBaseURL": ")" << url("/") << R"("})";
    base::UserDefaults::resetStandard();
    ui::Application::reset();
    // The script's snapshots go beside it: a copy keeps them out of the source tree.
    const std::string script = scripts.file("editor.txt");
    ASSERT_TRUE(base::files::copy(base::resourcePath("demo/editor.txt"), script));

    LaunchOptions options;
    options.headless = true;
    options.device = "phone";
    options.home = home.path();
    options.script = script;
    std::ostringstream out, err;
    ASSERT_EQ(runApplication(options, out, err), 0) << err.str();

    std::smatch stored, edited;
    const std::string printed = out.str();
    ASSERT_TRUE(std::regex_search(printed, stored, std::regex("stored (\\S+)\\.mov\\n"))) << printed;
    ASSERT_TRUE(std::regex_search(printed, edited, std::regex("edited (\\S+\\.mov)\\n"))) << printed;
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
    EXPECT_TRUE(base::files::exists(scripts.file("edited.png")));
}

}  // namespace
