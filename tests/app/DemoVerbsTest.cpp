// The demo scripts' own verbs where they touch the user's home: a demo played again, or in a home
// whose album holds the user's own pictures, neither fails for what it left last time nor
// replaces what the user keeps.

#include "AppFixture.h"
#include "app/AppMain.h"
#include "base/FileManager.h"
#include "base/Settings.h"
#include "ui/PhotoLibrary.h"
#include "automation/ScriptRunner.h"

#include <fstream>
#include <optional>
#include <sstream>

namespace {

class DemoVerbsTest : public testsupport::AppTest {
protected:
    // The script's result and what it wrote to its error stream.
    std::pair<int, std::string> run(const std::string& text) {
        std::ostringstream out, err;
        automation::ScriptRunner runner(driver, out, err);
        registerDemoVerbs(runner);
        const int result = runner.runText(text);
        return {result, err.str()};
    }
    std::string inAlbum(const std::string& name) const {
        return base::files::join(ui::PhotoLibrary::albumPath(), name);
    }
};

TEST_F(DemoVerbsTest, AlbumPhotoPutsItsPictureOnceAndLeavesTheUsersOwnAlone) {
    launch();
    const std::string picture = std::string(VISTREL_SOURCE_DIR) + "/tools/devserver/data/static/covers/cover02.png";
    const std::string line = "albumphoto \"" + picture + "\"\n";
    const auto bytes = base::files::readFile(picture);
    ASSERT_TRUE(bytes);

    struct Case {
        const char* name;
        std::optional<std::string> albumHolds;  // under the picture's name, before the run
        bool passes;
    };
    for (const auto& c : {Case{"a fresh album", std::nullopt, true}, Case{"the demo's picture from last time", bytes, true},
                          Case{"another picture of that name", "the user's own", false}}) {
        SCOPED_TRACE(c.name);
        base::files::remove(inAlbum("cover02.png"));
        if (c.albumHolds) {
            base::files::createDirectory(ui::PhotoLibrary::albumPath());
            std::ofstream(inAlbum("cover02.png"), std::ios::binary) << *c.albumHolds;
        }
        const auto [result, err] = run(line);
        EXPECT_EQ(result == 0, c.passes) << err;
        if (!c.passes) {
            EXPECT_NE(err.find("the album already holds another picture named cover02.png"), std::string::npos) << err;
        }
        EXPECT_EQ(base::files::readFile(inAlbum("cover02.png")), c.passes ? bytes : c.albumHolds)
            << "the album keeps the user's own picture";
    }
}

// A demo line that fails says what it waited for, and, when the stand-in server does not answer,
// where the user should look.
TEST_F(DemoVerbsTest, AFailedLineNamesWhatItAwaitedAndAServerThatDoesNotAnswer) {
    launch();
    const std::string url = base::Settings::shared().get("ServiceBaseURL");
    for (const bool serverUp : {true, false}) {
        SCOPED_TRACE(serverUp ? "the server answers" : "the server is down");
        if (!serverUp) server.stop();
        const auto [result, err] = run("await \"no such view\" 0.2\n");
        EXPECT_EQ(result, 1);
        EXPECT_NE(err.find("script:1: await: \"no such view\" did not show within 0.2 s"), std::string::npos) << err;
        const bool hinted = err.find("no server answers at " + url) != std::string::npos;
        EXPECT_EQ(hinted, !serverUp) << err;
        if (!serverUp) {
            EXPECT_NE(err.find("--admin"), std::string::npos) << err;
        }
    }
}

}  // namespace
