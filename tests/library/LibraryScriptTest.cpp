// The library and web-page player demos end to end, as `make run DEMO=...` plays them, against the
// in-process stand-in server on a port of its own: what a demo says it did is what happened, and a
// step that does not hold fails the run.

#include "DemoScriptTest.h"
#include "base/FileManager.h"
#include "db/DBManager.h"

#include <sstream>

namespace {

class LibraryScriptTest : public testsupport::DemoScriptTest {};

TEST_F(LibraryScriptTest, TheLibraryDemoRecordsAndRenamesTheRecording) {
    std::ostringstream out, err;
    ASSERT_EQ(runDemo("demo/library.txt", out, err), 0) << err.str() << out.str();
    EXPECT_NE(out.str().find("demo: done"), std::string::npos) << out.str();

    const auto rows = DBManager::instance().initWithDBName("myDATABASE").doQueryAllWithTable("localVideos");
    ASSERT_EQ(rows.size(), 1u);
    const std::string name = rows[0].at("name"), path = rows[0].at("originPath");
    EXPECT_TRUE(name.ends_with("_决赛.mov")) << name;
    EXPECT_EQ(base::files::lastPathComponent(path), name);
    EXPECT_TRUE(base::files::exists(path));
}

TEST_F(LibraryScriptTest, ThePlayPageDemoPlaysTheClipFromTheServerItRunsAgainst) {
    std::ostringstream out, err;
    ASSERT_EQ(runDemo("demo/playpage.txt", out, err), 0) << err.str() << out.str();
    EXPECT_NE(out.str().find("playing " + server.baseURL() + "static/clips/clip01.mp4 in the page"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("demo: done"), std::string::npos) << out.str();
    EXPECT_FALSE(server.requestsTo("static/clips/clip01.mp4").empty());
}

TEST_F(LibraryScriptTest, ThePlayPageDemoFailsWhenTheClipCannotBePlayed) {
    server.setReply("static/clips/clip01.mp4", 404, "text/plain", "no such clip");
    std::ostringstream out, err;
    EXPECT_NE(runDemo("demo/playpage.txt", out, err), 0) << out.str();
    EXPECT_NE(err.str().find("the page cannot play " + server.baseURL() + "static/clips/clip01.mp4"), std::string::npos)
        << err.str();
    EXPECT_EQ(out.str().find("demo: done"), std::string::npos) << out.str();
}

}  // namespace
