// Edit mode of the video manager: selection by button and long press, select all, delete and save
// to the album.
#include "VideoListFixture.h"

#include "MediaProbe.h"
#include "base/NotificationCenter.h"
#include "publish/VideoUploadToQiniu.h"
#include "ui/AlertView.h"
#include "ui/PhotoLibrary.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"

#include <filesystem>
#include <thread>

namespace {

class VideoListEditModeTest : public VideoListTest {
protected:
    void addFive() {
        for (int i = 0; i < 5; ++i) addRow("v" + std::to_string(i) + ".mov", {}, "movie");
        reload();
        // Newest first: v4 .. v0.
    }
    std::string title() const { return list->titleLabel()->text(); }
};

TEST_F(VideoListEditModeTest, TheSelectButtonAndALongPressEnterAndLeaveEditMode) {
    addFive();
    ASSERT_TRUE(driver.tap(*list->rightBtn()));
    EXPECT_TRUE(list->isEditorFlag());
    EXPECT_EQ(title(), "选中了0个视频");
    EXPECT_EQ(list->rightBtn()->currentTitle(), "取消");
    EXPECT_TRUE(list->leftBtn()->isHidden());
    EXPECT_TRUE(list->segmentedPager()->isLocked());
    EXPECT_TRUE(list->tabBarController()->tabBar().isHidden());
    ASSERT_TRUE(list->bottomTool()->superview());
    EXPECT_FALSE(list->bottomTool()->isHidden());
    const double w = list->bottomTool()->width();
    EXPECT_DOUBLE_EQ(list->allBtn()->width(), w / 3);
    EXPECT_DOUBLE_EQ(list->deleteBtn()->left(), list->saveBtn()->right() + 1);
    EXPECT_FALSE(cell(0)->selectBtn->isHidden());
    EXPECT_FALSE(cell(0)->shareBtn->isUserInteractionEnabled());

    // A tap on the row toggles its selection; tapping again unselects.
    ASSERT_TRUE(driver.tap(*cell(1)->title));
    EXPECT_EQ(title(), "选中了1个视频");
    EXPECT_TRUE(cell(1)->selectBtn->isSelected());
    ASSERT_TRUE(driver.tap(*cell(1)->title));
    EXPECT_EQ(title(), "选中了0个视频");

    ASSERT_TRUE(driver.tap(*list->rightBtn()));
    EXPECT_FALSE(list->isEditorFlag());
    EXPECT_EQ(title(), "视频管理");
    EXPECT_FALSE(list->bottomTool()->superview());
    EXPECT_FALSE(list->tabBarController()->tabBar().isHidden());
    EXPECT_TRUE(cell(0)->selectBtn->isHidden());

    // A long press outside edit mode enters it with that row selected; a second one leaves.
    ASSERT_TRUE(driver.longPress(*cell(2)->videoBtn, 1.1));
    EXPECT_TRUE(list->isEditorFlag());
    EXPECT_EQ(title(), "选中了1个视频");
    EXPECT_TRUE(cell(2)->selectBtn->isSelected());
    ASSERT_TRUE(driver.longPress(*cell(2)->videoBtn, 1.1));
    EXPECT_FALSE(list->isEditorFlag());
    EXPECT_EQ(list->selectArray().count(), 0u);
    ASSERT_TRUE(driver.longPress(*cell(2)->videoBtn, 0.5));
    EXPECT_FALSE(list->isEditorFlag()) << "a short press is no long press";
}

// A tip (the one a rename or a stored recording shows) lies over the navigation bar for two
// seconds; a tap on "选择" meanwhile still starts edit mode.
TEST_F(VideoListEditModeTest, TheSelectButtonTakesATapWhileATipShowsOverIt) {
    addFive();
    appDelegate->showTip("视频文件名不可以为空");
    driver.settle();
    const ui::Point select = automation::Driver::screenRect(*list->rightBtn()).center();
    ASSERT_TRUE(automation::Driver::screenRect(*appDelegate->tipView()).contains(select));
    ASSERT_TRUE(driver.tapAt(select));
    EXPECT_TRUE(list->isEditorFlag());
    EXPECT_EQ(tip(), "视频文件名不可以为空");
}

TEST_F(VideoListEditModeTest, SelectionNamesItemsAndEndsWhenTheListIsReplaced) {
    addFive();
    list->rightItemAction(nullptr);
    list->updateSelectArray(4);  // out of view: no cell to read a mark from
    list->updateSelectArray(4);
    EXPECT_EQ(list->selectArray().count(), 0u) << "a row without a cell is not selected twice";
    list->updateSelectArray(4);
    list->updateSelectArray(99);
    list->updateSelectArray(-1);
    EXPECT_EQ(list->selectArray().count(), 1u);

    list->loadLocalVideos();
    EXPECT_EQ(list->selectArray().count(), 0u);
    EXPECT_EQ(title(), "选中了0个视频");

    // Select all, leave, come back: the first "全选" selects everything again.
    ASSERT_TRUE(driver.tap(*list->allBtn()));
    EXPECT_EQ(list->selectArray().count(), 5u);
    EXPECT_EQ(list->allBtn()->currentTitle(), "取消全选");
    EXPECT_EQ(title(), "选中了5个视频");
    ASSERT_TRUE(driver.tap(*list->allBtn()));
    EXPECT_EQ(list->selectArray().count(), 0u);
    ASSERT_TRUE(driver.tap(*list->allBtn()));
    list->rightItemAction(nullptr);
    list->rightItemAction(nullptr);
    ASSERT_TRUE(driver.tap(*list->allBtn()));
    EXPECT_EQ(list->selectArray().count(), 5u);

    // A recording stored meanwhile switches to page 0 and leaves edit mode first.
    list->refreshTableView();
    EXPECT_FALSE(list->isEditorFlag());
    EXPECT_EQ(list->selectArray().count(), 0u);
}

TEST_F(VideoListEditModeTest, DeletingTwoOfFiveLeavesThreeInOrderWithTheirFiles) {
    addFive();
    list->rightItemAction(nullptr);
    list->updateSelectArray(1);  // v3
    list->updateSelectArray(3);  // v1
    ASSERT_TRUE(driver.tap(*list->deleteBtn()));
    advance(1);
    EXPECT_EQ(names(), (std::vector<std::string>{"v4.mov", "v2.mov", "v0.mov"}));
    for (const char* kept : {"v4.mov", "v2.mov", "v0.mov"}) EXPECT_TRUE(base::files::exists(pathOf(kept))) << kept;
    EXPECT_FALSE(base::files::exists(pathOf("v3.mov")));
    EXPECT_FALSE(base::files::exists(pathOf("v1.mov")));
    EXPECT_EQ(rows().size(), 3u);
    EXPECT_FALSE(list->isEditorFlag());
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 3);
}

TEST_F(VideoListEditModeTest, DeleteSparesTheUploadingMovieAndFilesOutsideTheRecordingsFolder) {
    const std::string outside = base::files::join(home(), "keep.mov");
    addRow("outside.mov", {{"originPath", outside}}, "mine");
    addRow("sending.mov", {{"uploadSeccuss", "3"}});
    reload();
    std::thread([] { base::NotificationCenter::defaultCenter().post(kuploadingNotification); }).join();
    runUntilIdle();
    list->rightItemAction(nullptr);
    list->updateSelectArray(0);
    list->updateSelectArray(1);
    ASSERT_TRUE(driver.tap(*list->deleteBtn()));
    EXPECT_EQ(tip(), "视频正在上传中...");
    EXPECT_EQ(names(), std::vector<std::string>{"sending.mov"});
    EXPECT_TRUE(base::files::exists(pathOf("sending.mov")));
    EXPECT_EQ(base::files::readFile(outside), "mine") << "the row went, the file outside stays";
    EXPECT_EQ(rows().size(), 1u);
}

// A damaged row may name the folder above the recordings or a link out of it: deleting the row
// never deletes anything outside the recordings' folder.
TEST_F(VideoListEditModeTest, DeletingADamagedRowDeletesNothingOutsideTheRecordingsFolder) {
    const std::string documents = base::Sandbox::documents();
    ASSERT_TRUE(base::files::writeAtomically(base::files::join(documents, "kept.txt"), "kept"));
    ASSERT_TRUE(base::files::createDirectory(folder()));
    std::filesystem::create_symlink(documents, pathOf("documents"));
    for (const std::string& path : {folder() + "/..", folder() + "/x/../..", pathOf("documents"),
                                    pathOf("documents") + "/video/.."}) {
        SCOPED_TRACE(path);
        addRow("damaged.mov", {{"originPath", path}}, nullptr);
        reload();
        list->rightItemAction(nullptr);
        list->updateSelectArray(0);
        ASSERT_TRUE(driver.tap(*list->deleteBtn()));
        advance(1);
        EXPECT_TRUE(rows().empty()) << "the row goes";
        EXPECT_EQ(base::files::readFile(base::files::join(documents, "kept.txt")), "kept");
        EXPECT_TRUE(base::files::isDirectory(folder()));
    }
}

// An earlier version listed one movie twice when the home was reached through a link and by its
// own path. Deleting one of the two rows keeps the file the other still shows; deleting both, or
// the last, deletes it.
TEST_F(VideoListEditModeTest, DeletingOneOfTwoRowsOfOneMovieKeepsItsFile) {
    testsupport::TempDir outer;
    const std::string link = outer.file("link");
    std::filesystem::create_symlink(home(), link);
    const std::string throughLink = base::files::join(link, "Documents/video/dup.mov");
    ASSERT_EQ(base::files::resolvedPath(throughLink), base::files::resolvedPath(pathOf("dup.mov")));
    struct Case {
        const char* name;
        std::vector<int> deleted;  // the rows picked, in one batch
        bool fileKept;
    };
    for (const Case& c : {Case{"the newer row", {0}, true}, Case{"the older row", {1}, true},
                          Case{"both at once", {0, 1}, false}}) {
        SCOPED_TRACE(c.name);
        db().deleteWithTable("localVideos");
        addRow("dup.mov", {}, "movie");
        addRow("dup.mov", {{"originPath", throughLink}}, nullptr);
        reload();
        ASSERT_EQ(list->videoItemArray().size(), 2u);
        list->rightItemAction(nullptr);
        for (int row : c.deleted) list->updateSelectArray(row);
        ASSERT_TRUE(driver.tap(*list->deleteBtn()));
        advance(1);
        EXPECT_EQ(rows().size(), 2 - c.deleted.size());
        EXPECT_EQ(base::files::exists(pathOf("dup.mov")), c.fileKept);
        if (!c.fileKept) continue;
        list->rightItemAction(nullptr);
        list->updateSelectArray(0);
        ASSERT_TRUE(driver.tap(*list->deleteBtn()));
        advance(1);
        EXPECT_TRUE(rows().empty());
        EXPECT_FALSE(base::files::exists(pathOf("dup.mov"))) << "the last row takes the file with it";
    }
}

TEST_F(VideoListEditModeTest, SavingCountsEachBatchAndAsksForThePermissionWhenNothingSaved) {
    ASSERT_TRUE(mediaprobe::writeSceneMovie(pathOf("good1.mov"), {.fps = 16, .frames = 32}));
    ASSERT_TRUE(mediaprobe::writeSceneMovie(pathOf("good2.mov"), {.fps = 16, .frames = 32}));
    addRow("good1.mov", {}, nullptr);
    addRow("bad.mov", {}, "not a movie");
    addRow("good2.mov", {}, nullptr);
    reload();

    auto save = [&](std::vector<int> rowsToSave, const std::string& expectedTip) {
        appDelegate->label()->setText("");
        list->rightItemAction(nullptr);
        for (int r : rowsToSave) list->updateSelectArray(r);
        ASSERT_TRUE(driver.tap(*list->saveBtn()));
        EXPECT_FALSE(list->isEditorFlag()) << "edit mode ends at once";
        EXPECT_TRUE(waitFor([&] { return tip() == expectedTip; }, 30)) << tip();
    };
    save({0, 1, 2}, "2个视频保存成功, 1个视频保存失败");
    EXPECT_FALSE(driver.findType<ui::AlertView>());
    EXPECT_EQ(ui::PhotoLibrary::items({ui::kMediaTypeMovie}).size(), 2u);

    save({2}, "成功保存到相册");
    save({0, 2}, "2个视频成功保存到相册");

    save({1}, "保存到相册失败");
    auto alert = driver.findType<ui::AlertView>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "温馨提示");
    ASSERT_TRUE(driver.chooseButton("确定"));

    // Every save of a batch failing: the tip, then the permission alert.
    for (const char* name : {"bad2.mov", "bad3.mov"}) addRow(name, {}, "nope");
    reload();  // bad3, bad2, good2, bad, good1
    save({0, 1, 3}, "0个视频保存成功, 3个视频保存失败");
    EXPECT_TRUE(driver.findType<ui::AlertView>());
}

TEST_F(VideoListEditModeTest, CloudPageToolbarHasTwoHalfWidthButtons) {
    list->segmentedPager()->scrollToPage(1, false);
    driver.settle();
    ASSERT_EQ(list->segmentedPagerIndex(), 1);
    list->rightItemAction(nullptr);
    const double w = list->bottomTool()->width();
    EXPECT_FALSE(list->saveBtn()->superview());
    EXPECT_DOUBLE_EQ(list->allBtn()->width(), w / 2);
    EXPECT_EQ(list->deleteBtn()->currentTitle(), "清除记录");
    EXPECT_DOUBLE_EQ(list->deleteBtn()->width(), w / 2 - 1);
}

}  // namespace
