// The video manager's local list and the operations on one recording.
#include "VideoListFixture.h"

#include "MediaProbe.h"
#include "av/SceneFrameSource.h"
#include "base/Date.h"
#include "base/NotificationCenter.h"
#include "common/DiskSpaceTool.h"
#include "library/editor/VideoEditorViewController.h"
#include "publish/SharePageViewController.h"
#include "publish/VideoUploadToQiniu.h"
#include "ui/AlertView.h"
#include "ui/ImagePickerController.h"
#include "ui/NavigationController.h"
#include "ui/PhotoLibrary.h"

#include <set>
#include <thread>

namespace {

// Every coloured range of the header line must carry this colour.
const ui::Color kBlue = ui::Color::rgb(76, 165, 251);

// Locations count characters, not bytes. Two characters precede the count, so it starts at 2. One
// digit plus the eight characters after it put the used size at 11, and a two-digit count moves it
// to 12. The free size follows six characters of used size and three separating characters, so 11
// + 6 + 3 = 20, and its length 13 covers " 2.0GB/ 9.0GB".
TEST(VideoListHeaderTest, CountUsedAndFreeOverTotalAreColouredWhereverTheCountsDigitsEnd) {
    const struct {
        int count;
        size_t usedAt;
    } cases[] = {{0, 11}, {9, 11}, {10, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const auto line = VideoListViewController::headerLine(c.count, " 1.5MB", " 2.0GB", " 9.0GB");
        EXPECT_EQ(line.text, "共有" + std::to_string(c.count) + "个视频,占用空间 1.5MB,剩余 2.0GB/ 9.0GB");
        ASSERT_EQ(line.ranges.size(), 3u);
        const size_t n = std::to_string(c.count).size();
        EXPECT_EQ(line.ranges[0].location, 2u);
        EXPECT_EQ(line.ranges[0].length, n);
        EXPECT_EQ(line.ranges[1].location, c.usedAt);
        EXPECT_EQ(line.ranges[1].length, 6u);
        EXPECT_EQ(line.ranges[2].location, c.usedAt + 6 + 3);
        EXPECT_EQ(line.ranges[2].length, 13u);
        for (const auto& r : line.ranges) EXPECT_TRUE(r.color == kBlue);
    }
    // 126 holds for 480 and 568; at 667 the height is scaled as 126 * 667 / 568, about 147.96.
    EXPECT_EQ(VideoListViewController::rowHeightForScreenHeight(480), 126);
    EXPECT_EQ(VideoListViewController::rowHeightForScreenHeight(568), 126);
    EXPECT_DOUBLE_EQ(VideoListViewController::rowHeightForScreenHeight(667), 126.0 * 667 / 568);
}

// The expected order is the reverse of insertion, and the damaged row, whose date does not parse,
// stays between the other two.
TEST_F(VideoListTest, RowsComeNewestFirstAndDamagedNumbersReadAsZero) {
    addRow("first.mov");
    addRow("second.mov", {{"length", "abc"}, {"size", "-5"}, {"uploadSeccuss", "x9"}, {"coverTime", "nan"},
                          {"createDate", "not a date"}});
    addRow("天空之城.mov", {{"createDate", "2015-06-02_08_09_10"}});
    reload();
    EXPECT_EQ(names(), (std::vector<std::string>{"天空之城.mov", "second.mov", "first.mov"}));
    // Index 1 is second.mov. Its non-numeric, negative or "nan" columns all read as 0, and its
    // unparsable date leaves videoCreateDate empty.
    const auto& damaged = *list->videoItemArray()[1];
    EXPECT_EQ(damaged.videoSize, 0u);
    EXPECT_EQ(damaged.uploadSeccuss, 0);
    EXPECT_EQ(damaged.videoCoverTime, 0.f);
    EXPECT_FALSE(damaged.videoCreateDate);

    auto top = cell(0);
    ASSERT_TRUE(top);
    // Four characters are dropped from the end, so the title of the first row loses ".mov" but
    // keeps its four CJK characters whole.
    EXPECT_EQ(top->title->text(), "天空之城") << "the .mov is cut by characters";
    EXPECT_EQ(top->dateLable->text(), "2015-06-02 08:09");
    EXPECT_EQ(top->sizeLable->text(), DiskSpaceTool::humanReadableStringFromBytes(1000));
    // Row 1 is the damaged one, so its date label is empty rather than showing a made-up date.
    EXPECT_EQ(cell(1)->dateLable->text(), "");

    auto header = driver.findByAccessibilityId("localVideoHeader");
    ASSERT_TRUE(header);
    // rfind with position 0 succeeds only at the start, so this checks that the header begins with
    // the count of 3.
    EXPECT_EQ(driver.textOf(*header).rfind("共有3个视频,占用空间", 0), 0u);
}

// States 0 and 1 share the first title and the blue; states 2 and 3 share the green and differ
// only in title.
TEST_F(VideoListTest, ShareButtonShowsTheUploadState) {
    const struct {
        const char* state;
        const char* title;
        ui::Color color;
    } cases[] = {{"0", "分享", ui::Color::rgb(81, 147, 255)},
                 {"1", "分享", ui::Color::rgb(81, 147, 255)},
                 {"2", "继续", ui::Color::rgb(61, 170, 73)},
                 {"3", "上传中", ui::Color::rgb(61, 170, 73)}};
    for (const auto& c : cases) addRow(std::string("s") + c.state + ".mov", {{"uploadSeccuss", c.state}});
    reload();
    for (int i = 0; i < 4; ++i) {
        // Rows show in reverse of insertion, so row i holds the case inserted at 3 - i.
        const auto& c = cases[3 - i];
        SCOPED_TRACE(c.state);
        auto row = cell(i);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->shareBtn->currentTitle(), c.title);
        EXPECT_TRUE(row->shareBtn->backgroundColor() == c.color);
    }
}

// The frame number the scene painted into a thumbnail.
std::optional<uint32_t> frameShown(const ui::Image& image) {
    // One byte per pixel, row after row, so the width also serves as the stride passed below.
    std::vector<uint8_t> luma(size_t(image.pixelWidth()) * image.pixelHeight());
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x) {
            const ui::Color c = image.pixelAt(x, y);
            // Channels are in 0..1; the 0.299/0.587/0.114 weights give luma, which is scaled to
            // 0..255 and rounded.
            luma[size_t(y) * image.pixelWidth() + x] = uint8_t(std::lround(255 * (0.299 * c.r + 0.587 * c.g + 0.114 * c.b)));
        }
    return av::SceneFrameSource::readTimeCode(luma.data(), image.pixelWidth(), image.pixelWidth(), image.pixelHeight());
}

TEST_F(VideoListTest, ThumbnailShowsTheCoverFrameOrTheMiddleAndTheLengthIsMeasured) {
    // 20 seconds at 16 fps makes 320 frames; the middle is frame 160.
    constexpr int kFps = 16;
    const std::string movie = pathOf("scene.mov");
    ASSERT_TRUE(mediaprobe::writeSceneMovie(movie, {.fps = kFps, .frames = 20 * kFps}));
    const struct {
        const char* coverTime;
        uint32_t frame;
    } cases[] = {{"0", 160}, {"-1", 160}, {"25", 160}, {"12.5", 200}};
    for (const auto& c : cases)
        addRow(std::string("cover") + c.coverTime + ".mov",
               {{"originPath", movie}, {"coverTime", c.coverTime}, {"lengthString", "99:99"}}, nullptr);
    // Inserted last, broken.mov becomes item 0; its file holds no movie.
    addRow("broken.mov", {}, "not a movie");
    reload();
    // The comma runs cell() and then the scroll for every row, so each row gets a cell and asks
    // for its thumbnail.
    for (int row = 0; row < 5; ++row) cell(row), list->tableView()->scrollToRowAtIndexPath(ui::IndexPath::forRow(row, 0), ui::TableViewScrollPosition::Top, false);
    ASSERT_TRUE(waitFor([&] {
        for (const auto& item : list->videoItemArray())
            if (!item->videoCover) return false;
        return true;
    }, 30));
    const auto& items = list->videoItemArray();
    // The broken movie yields a one-pixel picture and a length of "00:00" instead of leaving the
    // cover null, which would stall the wait above.
    EXPECT_EQ(items[0]->videoCover->pixelWidth(), 1) << "no frame gives an empty picture";
    EXPECT_EQ(items[0]->videoLengthString, "00:00");
    for (int i = 0; i < 4; ++i) {
        const auto& c = cases[3 - i];
        SCOPED_TRACE(c.coverTime);
        // Item i + 1 pairs with cases[3 - i], because broken.mov occupies item 0 and the rest show
        // in reverse.
        EXPECT_EQ(frameShown(*items[size_t(i) + 1]->videoCover), c.frame);
        EXPECT_EQ(items[size_t(i) + 1]->videoLength, 20);
        EXPECT_EQ(items[size_t(i) + 1]->videoLengthString, "00:20");
    }
    list->tableView()->scrollToRowAtIndexPath(ui::IndexPath::forRow(1, 0), ui::TableViewScrollPosition::Top, false);
    auto shown = cell(1);
    ASSERT_TRUE(shown);
    // The row's image view holds the very image stored on the item.
    EXPECT_EQ(shown->videoImgView->image(), items[1]->videoCover) << "handed to the row on the main queue";
    // The time label is set when a row is configured, so only a reload shows the measured "00:20"
    // in place of "99:99".
    list->tableView()->reloadData();
    EXPECT_EQ(cell(1)->timeLable->text(), "00:20") << "the measured length shows once the row is configured again";
}

TEST_F(VideoListTest, PublishOpensOnlyForAnUploadableRecordingWhileNoOtherUploads) {
    // The list measures each movie itself: the lengths are the movies' own.
    ASSERT_TRUE(mediaprobe::writeSceneMovie(pathOf("10.mov"), {.fps = 16, .frames = 16 * 10}));
    ASSERT_TRUE(mediaprobe::writeSceneMovie(pathOf("11.mov"), {.fps = 16, .frames = 16 * 11}));
    const struct {
        const char* movie;
        const char* size;
        const char* tip;  // null: the publish page opens
    } cases[] = {{"10.mov", "1000", "抱歉,上传的视频要求大于10秒"},
                 {"11.mov", "1000", nullptr},
                 {"11.mov", "838860800", nullptr},
                 {"11.mov", "838860801", "抱歉,上传的视频不允许超出800M"},
                 {"10.mov", "838860801", "抱歉,上传的视频不允许超出800M"}};
    auto nav = list->navigationController();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.movie) + ", " + c.size + " bytes");
        // Each case starts from an empty table, so its row is always item 0.
        db().deleteWithTable("localVideos");
        // The stored length 99 is ignored: the page later gets the measured 10 or 11.
        addRow(c.movie, {{"length", "99"}, {"size", c.size}, {"coverTime", "3.5"}}, nullptr);
        reload();
        ASSERT_TRUE(waitFor([&] { return list->videoItemArray()[0]->videoCover != nullptr; }, 30));
        // The label is cleared so that a tip left from an earlier case cannot pass the check.
        appDelegate->label()->setText("");
        ASSERT_TRUE(driver.tap(*cell(0)->shareBtn));
        advance(1);
        auto top = std::dynamic_pointer_cast<SharePageViewController>(nav->topViewController());
        if (c.tip) {
            EXPECT_EQ(tip(), c.tip);
            EXPECT_FALSE(top);
            continue;
        }
        ASSERT_TRUE(top);
        const ShareVideo& video = top->shareVideo();
        EXPECT_EQ(video.originFilePath, pathOf(c.movie));
        EXPECT_EQ(video.uploadFilePath, pathOf(c.movie));
        EXPECT_EQ(video.fileURL, "file://" + pathOf(c.movie));
        EXPECT_EQ(video.videoSize, std::stoull(c.size));
        EXPECT_EQ(video.videoLength, 11);
        EXPECT_EQ(video.coverTime, 3.5f);
        EXPECT_TRUE(top->hidesBottomBarWhenPushed());
        // The page is popped without animation and the app settled, so the next case starts on the
        // list.
        nav->popViewController(false);
        driver.settle();
    }

    // While an upload runs only the row whose upload it is may open the page.
    db().deleteWithTable("localVideos");
    // Both rows point at the 11-second movie; sending.mov, inserted last, is item 0 and is the one
    // in upload state 3.
    addRow("other.mov", {{"originPath", pathOf("11.mov")}}, nullptr);
    addRow("sending.mov", {{"originPath", pathOf("11.mov")}, {"uploadSeccuss", "3"}}, nullptr);
    reload();
    ASSERT_TRUE(waitFor([&] { return list->videoItemArray()[1]->videoCover && list->videoItemArray()[0]->videoCover; }, 30));
    // The notification is posted from another thread and joined; runUntilIdle then lets the list
    // handle it before isUploading is read.
    std::thread([] { base::NotificationCenter::defaultCenter().post(kuploadingNotification); }).join();
    runUntilIdle();
    ASSERT_TRUE(list->isUploading());
    // Row 1 is other.mov, which is refused while sending.mov uploads.
    ASSERT_TRUE(driver.tap(*cell(1)->shareBtn));
    EXPECT_EQ(tip(), "视频正在上传中...");
    EXPECT_FALSE(std::dynamic_pointer_cast<SharePageViewController>(nav->topViewController()));
    advance(1);
    // A second later the refused button is back to the blue of states 0 and 1.
    EXPECT_TRUE(cell(1)->shareBtn->backgroundColor() == ui::Color::rgb(81, 147, 255)) << "the refused button recovers";
    // Row 0 is the uploading row itself, so it may open the page.
    ASSERT_TRUE(driver.tap(*cell(0)->shareBtn));
    advance(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<SharePageViewController>(nav->topViewController()));
}

TEST_F(VideoListTest, ReturningFromThePublishPageReadsTheRowsStateAgain) {
    ASSERT_TRUE(mediaprobe::writeSceneMovie(pathOf("clip.mov"), {.fps = 16, .frames = 16 * 12}));
    addRow("clip.mov", {}, nullptr);
    reload();
    ASSERT_TRUE(waitFor([&] { return list->videoItemArray()[0]->videoCover != nullptr; }, 30));
    ASSERT_TRUE(driver.tap(*cell(0)->shareBtn));
    advance(1);
    auto page = std::dynamic_pointer_cast<SharePageViewController>(list->navigationController()->topViewController());
    ASSERT_TRUE(page);
    // The row is changed in the store behind the list's back, so only a fresh read can show state
    // 2 and cover time 4.5.
    db().updateWithTable("localVideos", {{"uploadSeccuss", "2"}, {"coverTime", "4.5"}},
                         {{"originPath", pathOf("clip.mov")}});
    list->navigationController()->popViewController(false);
    // dismissBlock() returns a callable, which is invoked here after the pop, as the page's own
    // dismissal would.
    page->dismissBlock()();
    driver.settle();
    EXPECT_EQ(list->videoItemArray()[0]->uploadSeccuss, 2);
    EXPECT_EQ(list->videoItemArray()[0]->videoCoverTime, 4.5f);
    EXPECT_EQ(cell(0)->shareBtn->currentTitle(), "继续");
}

TEST_F(VideoListTest, EditorGetsTheSerialNumberOfTheNextCopyAndItsCopyBecomesARow) {
    // Rows show in reverse, so the plain name ends up at index 2 and the copies (2) and (1) at 0
    // and 1.
    addRow("2015-06-01_10_20_30.mov");
    addRow("2015-06-01_10_20_30(1).mov");
    addRow("2015-06-01_10_20_30(2).mov");
    reload();
    ASSERT_EQ(names()[2], "2015-06-01_10_20_30.mov");
    // Serial numbers are asked by row: the plain name plus its two copies gives 3, a copy's name
    // matches only itself, and a row past the end gives 0.
    EXPECT_EQ(list->fileSerialNum(2), 3);
    EXPECT_EQ(list->fileSerialNum(1), 1) << "a copy matches only itself";
    EXPECT_EQ(list->fileSerialNum(7), 0);

    // Scrolling to row 2 first makes sure its cell exists to be tapped.
    list->tableView()->scrollToRowAtIndexPath(ui::IndexPath::forRow(2, 0), ui::TableViewScrollPosition::Bottom, false);
    ASSERT_TRUE(driver.tap(*cell(2)->editorBtn));
    advance(1);
    auto editor = std::dynamic_pointer_cast<VideoEditorViewController>(mainController().presentedViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->fileSerialNum(), 3);
    EXPECT_EQ(editor->shareVideo().videoName, "2015-06-01_10_20_30.mov");
    EXPECT_EQ(editor->shareVideo().originFilePath, pathOf("2015-06-01_10_20_30.mov"));
    // The editor's delegate is the list itself, which is what receives the copy through
    // changeShareVideoInfo.
    EXPECT_EQ(editor->delegate().get(), static_cast<VideoEditorViewControllerDelegate*>(list.get()));

    // The trimmed copy comes back; one whose file is missing or whose name would leave the folder does not.
    const std::string copy = pathOf("2015-06-01_10_20_30(3).mov");
    ASSERT_TRUE(mediaprobe::writeSceneMovie(copy, {.fps = 16, .frames = 16 * 12}));
    ShareVideo video;
    // A name that climbs out of the folder is refused even with a real file, and so is a proper
    // name whose file is missing; only the third call adds a row.
    video.videoName = "../2015-06-01_10_20_30(3).mov";
    video.uploadFilePath = copy;
    list->changeShareVideoInfo(video);
    video.videoName = "2015-06-01_10_20_30(3).mov";
    video.uploadFilePath = pathOf("missing.mov");
    list->changeShareVideoInfo(video);
    video.uploadFilePath = copy;
    video.coverTime = 2.5f;
    list->changeShareVideoInfo(video);
    const DBRows stored = rows();
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored.back().at("name"), "2015-06-01_10_20_30(3).mov");
    // The length is measured from 16 * 12 frames at 16 fps, and the cover time is stored as
    // fixed-point text with six decimals.
    EXPECT_EQ(stored.back().at("length"), "12");
    EXPECT_EQ(stored.back().at("lengthString"), "00:12");
    EXPECT_EQ(stored.back().at("coverTime"), "2.500000");
    EXPECT_EQ(stored.back().at("uploadSeccuss"), "0");
    mainController().dismissViewController(false);
    driver.settle();
    // The new row is shown only after the presented editor is dismissed.
    EXPECT_EQ(names()[0], "2015-06-01_10_20_30(3).mov") << "shown when the page comes back";
}

TEST_F(VideoListTest, ImportTwiceInOneSecondKeepsBothMoviesAndAFailedImportAddsNoRow) {
    ASSERT_TRUE(base::files::createDirectory(ui::PhotoLibrary::albumPath()));
    ASSERT_TRUE(mediaprobe::writeSceneMovie(base::files::join(ui::PhotoLibrary::albumPath(), "trip.mov"),
                                            {.fps = 16, .frames = 48}));
    // Both picks happen with the wall clock set to this same second, so the second import has to
    // move to the next second to keep its name free.
    const double second = 1433154030;  // a whole second
    const std::string first = base::DateFormatter("yyyy-MM-dd_HH_mm_ss").format(second);
    const std::string next = base::DateFormatter("yyyy-MM-dd_HH_mm_ss").format(second + 1);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(driver.tap(*list->leftBtn()));
        advance(1);
        auto picker = std::dynamic_pointer_cast<ui::ImagePickerController>(mainController().presentedViewController());
        ASSERT_TRUE(picker);
        base::Clock::setVirtualWall(second);
        ASSERT_TRUE(picker->pickItemNamed("trip.mov"));
        ASSERT_TRUE(waitFor([&] { return !picker->isPreparing(); }, 30));
        driver.settle();
        advance(1);
        driver.settle();
        EXPECT_FALSE(mainController().presentedViewController());
    }
    EXPECT_TRUE(base::files::exists(pathOf(first + ".mov")));
    EXPECT_TRUE(base::files::exists(pathOf(next + ".mov")));
    ASSERT_EQ(names(), (std::vector<std::string>{next + ".mov", first + ".mov"}));
    const DBRows stored = rows();
    // stored[0] is the first import. Its length is 48 frames at 16 fps, 3 seconds, and its cover
    // time and state start at 0.
    EXPECT_EQ(stored[0].at("createDate"), first);
    EXPECT_EQ(stored[0].at("coverTime"), "0");
    EXPECT_EQ(stored[0].at("uploadSeccuss"), "0");
    EXPECT_EQ(stored[0].at("length"), "3");
    // Importing leaves the pager on the local page.
    EXPECT_EQ(list->segmentedPager()->selectedPageIndex(), 0);

    // A movie that the picker could not hand over adds nothing.
    ASSERT_TRUE(driver.tap(*list->leftBtn()));
    advance(1);
    auto picker = std::dynamic_pointer_cast<ui::ImagePickerController>(mainController().presentedViewController());
    ASSERT_TRUE(picker);
    ui::ImagePickerMediaInfo info;
    info.mediaType = ui::kMediaTypeMovie;
    // The picker result is handed to the list directly, with a file URL under home() where no file
    // exists.
    info.mediaURL = "file://" + home() + "/nothing-here.mov";
    list->imagePickerController(*picker, info);
    advance(1);
    driver.settle();
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(VideoListTest, RenameMovesTheFileFirstAndRefusesNamesThatAreNotOneFileOfTheFolder) {
    const struct {
        std::string typed;
        std::string tip;   // empty: none
        std::string name;  // the row's name afterwards
    } cases[] = {
        {"b", "", "b.mov"},
        {"", "视频文件名不可以为空", "a.mov"},
        {"../escape", "视频名字不可用,请换一个名字", "a.mov"},
        {"..", "视频名字不可用,请换一个名字", "a.mov"},
        {std::string(252, 'x'), "视频名字不可用,请换一个名字", "a.mov"},
        {"c", "该视频名字已经重复，请重试", "a.mov"},
        {"a", "", "a.mov"},
        {"比赛 (1)", "", "比赛 (1).mov"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        db().deleteWithTable("localVideos");
        // The folder is emptied each time, so the count of two files later proves no file was left
        // behind or added.
        for (const auto& name : base::files::list(folder())) base::files::remove(pathOf(name));
        addRow("c.mov", {}, "C");
        addRow("a.mov", {}, "A");
        reload();
        appDelegate->label()->setText("");
        // Row 0 is a.mov, the last one inserted.
        ASSERT_TRUE(driver.tap(*cell(0)->updateName));
        auto alert = driver.findType<ui::AlertView>();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "视频重命名");
        EXPECT_EQ(alert->textFieldAtIndex(0)->text(), "a");
        alert->textFieldAtIndex(0)->setText(c.typed);
        ASSERT_TRUE(driver.chooseButton("确定"));
        advance(1);
        EXPECT_EQ(tip(), c.tip);
        const auto& item = *list->videoItemArray()[0];
        EXPECT_EQ(item.videoName, c.name);
        EXPECT_EQ(item.videoOriginPath, pathOf(c.name));
        // The renamed row still reads "A", so the file moved with its name and c.mov was not
        // touched.
        EXPECT_EQ(base::files::readFile(pathOf(c.name)), "A") << "the row names its own movie";
        EXPECT_EQ(base::files::readFile(pathOf("c.mov")), "C");
        EXPECT_EQ(base::files::list(folder()).size(), 2u) << "nothing left the folder or came in";
        const DBRows stored = rows();
        // stored[1] is a.mov in insertion order, whereas item 0 is in display order.
        EXPECT_EQ(stored[1].at("name"), c.name);
        EXPECT_EQ(stored[1].at("originPath"), pathOf(c.name));
        EXPECT_EQ(cell(0)->title->text(), dropLastCharacters(c.name, 4));
    }

    // The row being uploaded keeps its name.
    db().updateWithTable("localVideos", {{"uploadSeccuss", "3"}}, {});
    reload();
    std::thread([] { base::NotificationCenter::defaultCenter().post(kuploadingNotification); }).join();
    runUntilIdle();
    ASSERT_TRUE(driver.tap(*cell(0)->updateName));
    // While uploading, the tap gives a tip and no rename alert.
    EXPECT_FALSE(driver.findType<ui::AlertView>());
    EXPECT_EQ(tip(), "视频正在上传中...");
}

// A long library scrolled down and back keeps only the thumbnails its budget holds: those shown
// last, the rows on the screen among them; a row scrolled back into view makes its picture again.
TEST_F(VideoListTest, ThumbnailsStayWithinTheirBudgetWhateverTheLibrarysLength) {
    const std::string movie = pathOf("scene.mov");
    ASSERT_TRUE(mediaprobe::writeSceneMovie(movie, {.fps = 16, .frames = 32, .width = 64, .height = 96}));
    constexpr int kRows = 40;
    for (int i = 0; i < kRows; ++i) addRow("row" + std::to_string(i) + ".mov", {{"originPath", movie}}, nullptr);
    // Four bytes a pixel, so one 64 x 96 thumbnail is 24576 bytes and the budget of eight is
    // 196608.
    constexpr size_t kThumbnail = 64 * 96 * 4;
    list->thumbnailBudget().setBudget(8 * kThumbnail);
    reload();

    auto& table = *list->tableView();
    // Waits until every visible cell shows a 64-pixel-wide picture, the movie's own width, rather
    // than a placeholder.
    auto visibleRowsShowTheirPictures = [&] {
        return waitFor([&] {
            driver.settle();
            for (const auto& path : table.indexPathsForVisibleRows()) {
                auto shown = cell(path.row);
                if (!shown || !shown->videoImgView->image() ||
                    shown->videoImgView->image()->pixelWidth() != 64)
                    return false;
            }
            return true;
        }, 30);
    };
    size_t most = 0;
    // The list is scrolled down and back up; after each stop at most eight items may hold a cover,
    // and the peak bytes held are tracked.
    for (int row : {0, 10, 20, 30, kRows - 1, 30, 20, 10, 0}) {
        SCOPED_TRACE(row);
        table.scrollToRowAtIndexPath(ui::IndexPath::forRow(row, 0), ui::TableViewScrollPosition::Middle, false);
        ASSERT_TRUE(visibleRowsShowTheirPictures());
        most = std::max(most, list->thumbnailBudget().bytesHeld());
        size_t withPicture = 0;
        for (const auto& item : list->videoItemArray()) withPicture += item->videoCover != nullptr;
        EXPECT_LE(withPicture, 8u);
    }
    EXPECT_LE(most, 8 * kThumbnail);
    // The peak must hit the budget exactly, showing that the thumbnails filled it.
    EXPECT_EQ(most, 8 * kThumbnail) << "the budget is used, not left empty";

    // A fling to the end within one turn of the loop: the rows it only passed by do not have their
    // pictures made again, the rows it stops on do.
    std::set<int> passed;
    // The list is laid out at rows 20 and 30 without settling, so the rows seen on the way are
    // only passed by.
    for (int row : {20, 30}) {
        table.scrollToRowAtIndexPath(ui::IndexPath::forRow(row, 0), ui::TableViewScrollPosition::Middle, false);
        table.layoutIfNeeded();
        for (const auto& path : table.indexPathsForVisibleRows()) passed.insert(path.row);
    }
    table.scrollToRowAtIndexPath(ui::IndexPath::forRow(kRows - 1, 0), ui::TableViewScrollPosition::Middle, false);
    ASSERT_TRUE(visibleRowsShowTheirPictures());
    // Rows still on screen at the end are rightly given pictures, so they leave the set.
    for (const auto& path : table.indexPathsForVisibleRows()) passed.erase(path.row);
    // Only once no item has a cover pending can the passed rows be checked for having no picture.
    ASSERT_TRUE(waitFor([&] {
        driver.settle();
        const auto& items = list->videoItemArray();
        return std::none_of(items.begin(), items.end(), [](const auto& item) { return item->coverPending; });
    }, 30));
    // A non-empty set makes sure the last check actually tests rows.
    ASSERT_FALSE(passed.empty());
    for (int row : passed) EXPECT_FALSE(list->videoItemArray()[size_t(row)]->videoCover) << "row " << row;
}

// The server refused to confirm an upload and the publish page took its key away: the store's late
// word about that key does not make the row a stored upload again.
TEST_F(VideoListTest, TheStoresWordAboutAKeyTheRowNoLongerHoldsChangesNothing) {
    // The row is in state 2 with an empty key, and the report below names key "refused" for the
    // same path.
    addRow("one.mov", {{"uploadSeccuss", "2"}, {"videokey", ""}});
    reload();
    std::thread([&] {
        base::NotificationCenter::defaultCenter().post(
            kuploadFinishNotification, nullptr, 0,
            base::Dictionary{{"ok", true}, {"videoKey", "refused"}, {"filePath", pathOf("one.mov")}});
    }).join();
    runUntilIdle();
    EXPECT_EQ(rows()[0].at("uploadSeccuss"), "2");
    EXPECT_EQ(list->videoItemArray()[0]->uploadSeccuss, 2);
    EXPECT_EQ(cell(0)->shareBtn->currentTitle(), "继续");
}

TEST_F(VideoListTest, UploadOutcomeMarksTheRowFoundByItsPath) {
    // All three rows share key "k", so only the path can pick a row. three.mov is matched through
    // its uploadPath copy, not its originPath.
    addRow("one.mov", {{"uploadSeccuss", "3"}, {"videokey", "k"}});
    addRow("two.mov", {{"uploadSeccuss", "3"}, {"videokey", "k"}});
    addRow("three.mov", {{"uploadPath", pathOf("copy.mov")}, {"videokey", "k"}});
    reload();
    std::thread([] { base::NotificationCenter::defaultCenter().post(kuploadingNotification); }).join();
    runUntilIdle();
    ASSERT_TRUE(list->isUploading());

    auto finish = [&](bool ok, const std::string& path) {
        std::thread([&] {
            base::NotificationCenter::defaultCenter().post(
                kuploadFinishNotification, nullptr, 0,
                base::Dictionary{{"ok", ok}, {"videoKey", "k"}, {"filePath", path}});
        }).join();
        runUntilIdle();
    };
    // A failure for one.mov ends the upload and sets state 2, leaving two.mov in state 3 even
    // though it also is in that state.
    finish(false, pathOf("one.mov"));
    EXPECT_FALSE(list->isUploading());
    EXPECT_EQ(rows()[0].at("uploadSeccuss"), "2") << "a failed upload can be continued";
    EXPECT_EQ(rows()[1].at("uploadSeccuss"), "3") << "not the first row in state 3, the one by path";
    // Row 2 is one.mov in display order.
    EXPECT_EQ(cell(2)->shareBtn->currentTitle(), "继续");
    // The store's acceptance is not the server's confirmation: the row is stored, not uploaded.
    finish(true, pathOf("two.mov"));
    EXPECT_EQ(rows()[1].at("uploadSeccuss"), std::to_string(kStoredUploadState));
    EXPECT_EQ(list->videoItemArray()[1]->uploadSeccuss, kStoredUploadState);
    EXPECT_EQ(cell(1)->shareBtn->currentTitle(), "分享");
    finish(true, pathOf("copy.mov"));
    EXPECT_EQ(rows()[2].at("uploadSeccuss"), std::to_string(kStoredUploadState)) << "found by the copy it uploaded";
    // A confirmation that came first stays: a late word of the store never takes it back.
    db().updateWithTable("localVideos", {{"uploadSeccuss", "1"}}, {{"originPath", pathOf("two.mov")}});
    finish(true, pathOf("two.mov"));
    finish(false, pathOf("two.mov"));
    EXPECT_EQ(rows()[1].at("uploadSeccuss"), "1");

    // Object 1: the server has the video; the cloud page shows after 0.2 s.
    base::NotificationCenter::defaultCenter().post(kuploadFinishNotification, nullptr, 1);
    runUntilIdle();
    advance(0.1);
    EXPECT_EQ(list->segmentedPager()->selectedPageIndex(), 0);
    advance(0.2);
    EXPECT_EQ(list->segmentedPager()->selectedPageIndex(), 1);
    EXPECT_EQ(list->segmentedPagerIndex(), 1);
}

}  // namespace
