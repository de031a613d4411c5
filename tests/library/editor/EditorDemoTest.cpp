// The editor demo end to end, as `vistrel --headless --script` runs it on the real clock: a
// recording is made, cut in the editor into a named copy, and the copy is listed; the copy is
// decoded and its row read.

#include "../VideoListFixture.h"
#include "DemoScriptTest.h"
#include "MediaProbe.h"
#include "app/AppMain.h"
#include "base/Settings.h"
#include "db/DBManager.h"
#include "library/LocalVideoListCell.h"
#include "library/editor/VideoEditorViewController.h"
#include "automation/ScriptRunner.h"

#include <regex>
#include <sstream>

namespace {

// Adds nothing to the shared demo fixture; `runDemo` comes from it.
class EditorDemoTest : public testsupport::DemoScriptTest {};

TEST_F(EditorDemoTest, DemoScriptCutsARecordingIntoANamedCopyThatIsListed) {
    std::ostringstream out, err;
    // The script must exit with status 0; on failure its error stream is shown.
    ASSERT_EQ(runDemo("demo/editor.txt", out, err), 0) << err.str();

    std::smatch stored, edited;
    const std::string printed = out.str();
    // The first capture drops the extension, so a printed "stored rec.mov" gives "rec", while the
    // second keeps ".mov" on the copy's name.
    ASSERT_TRUE(std::regex_search(printed, stored, std::regex("stored (\\S+)\\.mov\\n"))) << printed;
    ASSERT_TRUE(std::regex_search(printed, edited, std::regex("copied (\\S+\\.mov)\\n"))) << printed;
    const std::string copy = edited[1];
    // With "rec" stored, the expected copy is "rec(1)_精彩.mov".
    EXPECT_EQ(copy, std::string(stored[1]) + "(1)_精彩.mov") << "the offered name with the typed words after it";

    auto original = mediaprobe::probe(std::string(stored[1]) + ".mov");
    auto trimmed = mediaprobe::probe(copy);
    ASSERT_TRUE(trimmed.video());
    // Requiring a nonzero rotation first keeps the next check from passing as zero equals zero.
    ASSERT_TRUE(trimmed.video()->rotation);
    EXPECT_EQ(trimmed.video()->rotation, original.video()->rotation) << "no quarter turn keeps the angle";
    // The copy must be longer than half a second yet at least half a second shorter than the
    // recording, so a cut really happened.
    EXPECT_GT(trimmed.duration, 0.5);
    EXPECT_LT(trimmed.duration, original.duration - 0.5);

    // The recording and its copy are the only rows, with the copy second.
    auto rows = DBManager::instance().initWithDBName("myDATABASE").doQueryAllWithTable("localVideos");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]["originPath"], copy);
    EXPECT_EQ(rows[1]["name"], base::files::lastPathComponent(copy));
}

// The script's verb for the editor's copy, over a name the editor turns down: the run stops at the
// confirmation, saying that no copy was started and what the editor told the user.
class MakeCopyVerbTest : public VideoListTest {};

TEST_F(MakeCopyVerbTest, FailsAtOnceWithTheEditorsTipWhenTheConfirmationStartsNoCopy) {
    const struct {
        const char* name;
        const char* tip;
    } cases[] = {
        {"taken", "该视频名字已经重复，请重试"},
        {"", "视频文件名不可以为空"},
    };
    mediaprobe::SceneMovie scene;
    // 80 frames at 8 per second make ten seconds, matching the row's length of 10.
    scene.fps = 8;
    scene.frames = 80;
    ASSERT_TRUE(mediaprobe::writeSceneMovie(pathOf("clip.mov"), scene));
    addRow("clip.mov", {{"lengthString", "00:10"}, {"length", "10"}}, nullptr);
    addRow("taken.mov");
    list->refreshTableView();
    // Lets the list build its cells before the row is looked up.
    advance(1);
    driver.settle();
    const auto& items = list->videoItemArray();
    const auto clip =
        std::find_if(items.begin(), items.end(), [](const auto& item) { return item->videoName == "clip.mov"; });
    ASSERT_NE(clip, items.end());
    auto cell = std::dynamic_pointer_cast<LocalVideoListCell>(
        list->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(int(clip - items.begin()), 0)));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver.tap(*cell->editorBtn));
    advance(1);
    auto editor = std::dynamic_pointer_cast<VideoEditorViewController>(mainController().presentedViewController());
    ASSERT_TRUE(editor);
    // A range of 2 to 8 out of 10 differs from the whole movie, so done asks for a name rather
    // than closing.
    editor->videoRangeDidChangeLeftPosition(*editor->slider(), 2, 8);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the label so text from the previous case is not left showing.
        appDelegate->label()->setText("");
        ASSERT_TRUE(driver.tap(*editor->doneBtn()));
        advance(1);
        driver.settle();
        std::shared_ptr<ui::AlertView> alert;
        // The name prompt is found among the visible modals by its title.
        for (const auto& modal : ui::ModalView::visibleModals())
            if (auto shown = std::dynamic_pointer_cast<ui::AlertView>(modal); shown && shown->title() == "视频名字")
                alert = shown;
        ASSERT_TRUE(alert);
        // The name is typed but the alert is left open for the script's verb to confirm.
        alert->textFieldAtIndex(0)->setText(c.name);

        std::ostringstream out, err;
        automation::ScriptRunner runner(driver, out, err);
        registerDemoVerbs(runner);
        // The verb must fail, and its error must carry the editor's tip for this case.
        EXPECT_NE(runner.runText("makecopy 60\n"), 0);
        EXPECT_NE(err.str().find(std::string("no copy was started (tip \"") + c.tip + "\")"), std::string::npos)
            << err.str();
        EXPECT_FALSE(editor->isBusy());
        EXPECT_EQ(mainController().presentedViewController(), editor) << "the editor stays open";
        advance(3);
        driver.settle();
    }
    // After both cases the folder still holds only two files.
    EXPECT_EQ(base::files::list(folder()).size(), 2u) << "nothing was written";
}

}  // namespace
