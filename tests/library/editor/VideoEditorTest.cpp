// The editor opened from the video manager as a user opens it, over real movies in the app's
// Documents/video/: what it writes is decoded, and what it must leave alone is compared byte for
// byte.

#include "../VideoListFixture.h"
#include "MediaProbe.h"
#include "av/Asset.h"
#include "av/AssetImageGenerator.h"
#include "base/FileManager.h"
#include "base/Sandbox.h"
#include "common/MovieFileName.h"
#include "db/DBManager.h"
#include "kits/Analytics.h"
#include "library/LocalVideoListCell.h"
#include "library/VideoListViewController.h"
#include "library/editor/KZSliderLeft.h"
#include "library/editor/KZSliderRight.h"
#include "library/editor/VideoEditorViewController.h"
#include "ui/AlertView.h"
#include "ui/ImagePickerController.h"
#include "ui/ModalView.h"
#include "ui/PhotoLibrary.h"

#include <gmock/gmock.h>

#include <cmath>
#include <numbers>
#include <optional>

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

namespace {

constexpr int kFps = 16;
constexpr double kSeconds = 10;

class VideoEditorTest : public VideoListTest {
protected:
    // A recording of the built-in scene (frame n shows the code n) with its row.
    void addRecording(const std::string& name, double rotation = 0, const std::string& coverTime = "0") {
        mediaprobe::SceneMovie scene;
        scene.fps = kFps;
        scene.frames = int(kSeconds * kFps);
        scene.rotation = rotation;
        ASSERT_TRUE(mediaprobe::writeSceneMovie(pathOf(name), scene));
        addRow(name, {{"lengthString", "00:10"}, {"length", "10"}, {"coverTime", coverTime}}, nullptr);
    }
    // Opens the editor on the row named `name` through its editor button.
    std::shared_ptr<VideoEditorViewController> open(const std::string& name) {
        list->refreshTableView();
        advance(1);
        driver.settle();
        const auto& items = list->videoItemArray();
        int row = -1;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]->videoName == name) row = int(i);
        if (row < 0) return nullptr;
        list->tableView()->scrollToRowAtIndexPath(ui::IndexPath::forRow(row, 0), ui::TableViewScrollPosition::Bottom,
                                                  false);
        driver.settle();
        auto cell = std::dynamic_pointer_cast<LocalVideoListCell>(
            list->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
        if (!cell || !driver.tap(*cell->editorBtn)) return nullptr;
        advance(1);
        return std::dynamic_pointer_cast<VideoEditorViewController>(mainController().presentedViewController());
    }
    bool editorShows() const { return mainController().presentedViewController() != nullptr; }
    // Waits for the exports the editor started, then lets the main loop run what they posted.
    void finishExports(const VideoEditorViewController& editor) {
        ASSERT_TRUE(waitFor([&] { return !editor.isBusy(); }, 120));
        advance(1);
        driver.settle();
    }
    std::shared_ptr<ui::AlertView> nameAlert() const {
        for (const auto& modal : ui::ModalView::visibleModals())
            if (auto alert = std::dynamic_pointer_cast<ui::AlertView>(modal); alert && alert->title() == "视频名字")
                return alert;
        return nullptr;
    }
    // Ends a range change as the slider reports one, then asks for the copy under `title`. With
    // `meanwhile`, the confirmation goes straight to the editor and `meanwhile` runs before the
    // main loop can take the export's outcome.
    void trimAs(VideoEditorViewController& editor, float start, float stop, const std::string& title,
                const std::function<void()>& meanwhile = {}) {
        editor.videoRangeDidChangeLeftPosition(*editor.slider(), start, stop);
        ASSERT_TRUE(driver.tap(*editor.doneBtn()));
        auto alert = nameAlert();
        ASSERT_TRUE(alert);
        alert->textFieldAtIndex(0)->setText(title);
        if (!meanwhile) {
            ASSERT_TRUE(driver.chooseButton("确定"));
            return;
        }
        editor.alertViewClickedButtonAtIndex(*alert, alert->firstOtherButtonIndex());
        meanwhile();
        alert->close();
    }
    std::vector<std::string> files() const { return base::files::list(folder()); }
    std::string bytes(const std::string& path) const { return base::files::readFile(path).value_or(""); }
    std::string rowCoverTime(const std::string& name) {
        auto rows = db().doQueryAllWithTableColumnListConditionMap("localVideos", {"coverTime"},
                                                                   {{"originPath", pathOf(name)}});
        return rows.empty() ? "" : rows.front().at("coverTime");
    }
};

TEST_F(VideoEditorTest, ScreenHoldsThePreviewSliderAndButtonsAtTheirPlaces) {
    addRecording("clip.mov");
    auto editor = open("clip.mov");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->supportedInterfaceOrientations(), unsigned(ui::InterfaceOrientationMaskPortrait));
    EXPECT_TRUE(testsupport::matchesGoldenText(testsupport::dumpTree(*editor),
                                               "tests/library/editor/golden/editor.txt"));
    // The rotate button's title keeps the left part, its picture the right 40 points, and a press
    // leaves no pressed look.
    auto& rotate = *editor->rotateBtn();
    EXPECT_EQ(rotate.titleLabel()->frame(), (ui::Rect{0, 0, 25, 40}));
    EXPECT_EQ(rotate.imageView()->frame(), (ui::Rect{25, 0, 40, 40}));
    rotate.setHighlighted(true);
    EXPECT_FALSE(rotate.isHighlighted());
    // The cover starts unset and becomes the middle of the movie.
    EXPECT_FLOAT_EQ(editor->shareVideo().coverTime, 5);
    EXPECT_FLOAT_EQ(editor->stopTime(), 10);
    EXPECT_FLOAT_EQ(editor->shareVideoTime(), 10);
    ASSERT_TRUE(editor->preImgView()->image());
}

TEST_F(VideoEditorTest, CancelClosesWithoutWritingAndEndsThePageView) {
    addRecording("clip.mov", 0, "7.000000");
    const std::string original = bytes(pathOf("clip.mov"));
    auto editor = open("clip.mov");
    ASSERT_TRUE(editor);
    editor->videoRangeDidChangeLeftPosition(*editor->slider(), 1, 4);
    editor->videoRangeDidGestureStateEndedMiddlePosition(*editor->slider(), 2);
    ASSERT_TRUE(driver.tap(*editor->rotateBtn()));
    ASSERT_TRUE(driver.tap(*editor->cancelBtn()));
    advance(1);
    EXPECT_FALSE(editorShows());
    EXPECT_FALSE(nameAlert());
    EXPECT_FALSE(editor->isBusy());
    EXPECT_TRUE(bytes(pathOf("clip.mov")) == original);
    EXPECT_THAT(files(), ElementsAre("clip.mov"));
    EXPECT_EQ(rowCoverTime("clip.mov"), "7.000000");
    std::vector<std::string> pageViews;
    for (const auto& entry : kits::Analytics::shared().entries())
        if (entry.value("name", std::string()) == "EditorPage") pageViews.push_back(entry.value("kind", std::string()));
    EXPECT_THAT(pageViews, ElementsAre("pageBegin", "pageEnd"));
}

TEST_F(VideoEditorTest, QuarterTurnsTurnTheRecordingInPlaceByTheTotalAngle) {
    struct Case {
        double trackDegrees;
        int presses;
        uint32_t expectDegrees;
    };
    // The scene is 64 wide and 96 high as stored.
    for (Case c : {Case{90, 1, 180}, Case{0, 3, 270}, Case{0, 1, 90}, Case{270, 2, 90}}) {
        SCOPED_TRACE(testing::Message() << c.trackDegrees << "° + " << c.presses << " turns");
        const std::string name = "turn" + std::to_string(int(c.trackDegrees)) + "_" + std::to_string(c.presses) + ".mov";
        addRecording(name, c.trackDegrees * std::numbers::pi / 180);
        const auto before = mediaprobe::decodeVideo(pathOf(name));
        auto editor = open(name);
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->shareVideoAngle(), uint32_t(c.trackDegrees));
        for (int i = 0; i < c.presses; ++i) ASSERT_TRUE(driver.tap(*editor->rotateBtn()));
        EXPECT_EQ(editor->rotatoTime(), uint32_t(c.presses));
        ASSERT_TRUE(driver.tap(*editor->doneBtn()));
        advance(1);
        EXPECT_FALSE(editorShows()) << "closes before the turned file is in place";
        // The cover is written whatever it is: here the middle of the movie.
        EXPECT_EQ(rowCoverTime(name), "5.000000");
        finishExports(*editor);

        EXPECT_EQ(VideoEditorViewController::getVideoTransformWithURL(pathOf(name)), c.expectDegrees);
        // Upright, the decoded frame stands or lies as the total turn says.
        auto generator = av::AssetImageGenerator::assetImageGeneratorWithAsset(av::Asset::open(pathOf(name)));
        generator->appliesPreferredTrackTransform = true;
        auto frame = generator->copyImageAtTime(av::Time::seconds(1, kFps));
        ASSERT_TRUE(frame);
        const bool lies = c.expectDegrees % 180 != 0;
        EXPECT_EQ(frame->width(), lies ? 96 : 64);
        EXPECT_EQ(frame->height(), lies ? 64 : 96);
        // The list came back while the turn was still being written; its row's thumbnail follows
        // the turned movie without the tab being left.
        const ui::Size upright = lies ? ui::Size{96, 64} : ui::Size{64, 96};
        EXPECT_TRUE(waitFor(
            [&] {
                advance(0.1);
                for (const auto& item : list->videoItemArray())
                    if (item->videoName == name)
                        return !item->coverPending && item->videoCover && item->videoCover->size() == upright;
                return false;
            },
            30))
            << "the row's thumbnail still lies as the movie did before the turn";
        // Every frame is still there, in order, and nothing else is left in the folder.
        const auto after = mediaprobe::decodeVideo(pathOf(name));
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after.front().timeCode, before.front().timeCode);
        EXPECT_EQ(after.back().timeCode, before.back().timeCode);
        for (const auto& file : files()) EXPECT_FALSE(base::files::isTemporaryName(file)) << file;
    }
}

TEST_F(VideoEditorTest, FourQuarterTurnsAreNoTurnAndDoneOnlyChecksTheCover) {
    addRecording("clip.mov", 0, "7.000000");
    const std::string original = bytes(pathOf("clip.mov"));
    auto editor = open("clip.mov");
    ASSERT_TRUE(editor);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(driver.tap(*editor->rotateBtn()));
    EXPECT_EQ(editor->rotatoTime(), 0u);
    EXPECT_TRUE(editor->preImgView()->transform().isIdentity());
    ASSERT_TRUE(driver.tap(*editor->doneBtn()));
    advance(1);
    EXPECT_FALSE(editorShows());
    EXPECT_FALSE(editor->isBusy()) << "no turn started";
    EXPECT_TRUE(bytes(pathOf("clip.mov")) == original);
    EXPECT_EQ(rowCoverTime("clip.mov"), "7.000000") << "the middle of the movie is no chosen cover";
}

TEST_F(VideoEditorTest, AMovedCoverIsWrittenUnlessItIsTheMiddle) {
    struct Case {
        std::optional<float> released;
        const char* expectStored;
    };
    for (Case c : {Case{std::nullopt, "7.000000"}, Case{5.0f, "7.000000"}, Case{2.5f, "2.500000"}}) {
        SCOPED_TRACE(c.released ? *c.released : -1);
        addRecording("clip.mov", 0, "7.000000");
        auto editor = open("clip.mov");
        ASSERT_TRUE(editor);
        auto firstPreview = editor->preImgView()->image();
        if (c.released) {
            editor->videoRangeDidGestureStateEndedMiddlePosition(*editor->slider(), *c.released);
            EXPECT_NE(editor->preImgView()->image(), firstPreview) << "the preview follows";
            EXPECT_EQ(editor->shareVideo().coverTime, *c.released);
        }
        ASSERT_TRUE(driver.tap(*editor->doneBtn()));
        advance(1);
        EXPECT_FALSE(editorShows());
        EXPECT_EQ(rowCoverTime("clip.mov"), c.expectStored);
        ASSERT_TRUE(db().deleteWithTable("localVideos", {{"originPath", pathOf("clip.mov")}}));
        ASSERT_TRUE(base::files::remove(pathOf("clip.mov")));
    }
}

TEST_F(VideoEditorTest, ARangeWithinHalfAFrameOfTheMovieIsNoTrim) {
    struct Case {
        float start, stop;
        bool asksForName;
    };
    const float frame = 1.0f / kFps;
    addRecording("clip.mov");
    for (Case c : {Case{0, 10 - 0.4f * frame, false}, Case{0.4f * frame, 10, false}, Case{0, 10 - frame, true},
                   Case{frame, 10, true}}) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.stop);
        auto editor = open("clip.mov");
        ASSERT_TRUE(editor);
        editor->videoRangeDidChangeLeftPosition(*editor->slider(), c.start, c.stop);
        ASSERT_TRUE(driver.tap(*editor->doneBtn()));
        advance(1);
        EXPECT_EQ(bool(nameAlert()), c.asksForName);
        EXPECT_EQ(editorShows(), c.asksForName);
        if (nameAlert()) {
            ASSERT_TRUE(driver.chooseButton("取消"));
        }
        advance(1);
        EXPECT_EQ(editorShows(), c.asksForName) << "cancelling the name keeps the editor open";
        if (editorShows()) mainController().dismissViewController(false);
        driver.settle();
    }
}

TEST_F(VideoEditorTest, TrimmedCopyIsNamedDecodesFromItsStartAndIsListed) {
    addRecording("clip.mov");
    addRecording("clip(1).mov");
    addRecording("clip(2).mov");
    const std::string original = bytes(pathOf("clip.mov"));
    auto editor = open("clip.mov");
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->fileSerialNum(), 3);

    // The user drags both ends: hard drags, as a quick finger makes them.
    auto slider = editor->slider();
    auto grip = [&](const ui::View& thumb, double inset) {
        ui::Rect r = automation::Driver::screenRect(thumb);
        return ui::Point{inset > 0 ? r.minX() + inset : r.maxX() + inset, r.midY()};
    };
    ui::Point left = grip(*slider->leftThumb(), -2);
    ASSERT_TRUE(driver.drag(left, {left.x + 45, left.y}, 1));
    ui::Point right = grip(*slider->rightThumb(), 2);
    ASSERT_TRUE(driver.drag(right, {right.x - 60, right.y}, 1));
    const float start = editor->startTime(), stop = editor->stopTime();
    ASSERT_GT(start, 1);
    ASSERT_LT(stop, 9);

    ASSERT_TRUE(driver.tap(*editor->doneBtn()));
    auto alert = nameAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "请输入视频名字");
    EXPECT_EQ(alert->textFieldAtIndex(0)->text(), "clip(3)");
    ASSERT_TRUE(driver.chooseButton("确定"));
    finishExports(*editor);

    EXPECT_EQ(tip(), "编辑成功");
    EXPECT_FALSE(editorShows()) << "closed once the copy was turned in place";
    EXPECT_EQ(editor->shareVideo().videoName, "clip(3).mov");
    EXPECT_EQ(editor->shareVideo().uploadFilePath, pathOf("clip(3).mov"));
    EXPECT_TRUE(bytes(pathOf("clip.mov")) == original);
    EXPECT_THAT(files(), UnorderedElementsAreArray({"clip.mov", "clip(1).mov", "clip(2).mov", "clip(3).mov"}));

    // Shown from the frame at the start, for the kept time give or take a frame.
    const auto frames = mediaprobe::decodeVideo(pathOf("clip(3).mov"));
    ASSERT_FALSE(frames.empty());
    ASSERT_TRUE(frames.front().timeCode);
    EXPECT_NEAR(double(*frames.front().timeCode), std::floor(start * kFps), 1);
    EXPECT_NEAR(frames.front().pts, 0, 1.0 / kFps);
    auto probe = mediaprobe::probe(pathOf("clip(3).mov"));
    EXPECT_NEAR(probe.duration, stop - start, 1.0 / kFps);

    driver.settle();
    std::vector<std::string> listed;
    for (const auto& item : list->videoItemArray()) listed.push_back(item->videoName);
    EXPECT_THAT(listed, ::testing::Contains("clip(3).mov"));
}

TEST_F(VideoEditorTest, RefusedNamesWriteNothingAndKeepTheEditorOpen) {
    struct Case {
        const char* typed;
        const char* expectTip;
    };
    addRecording("clip.mov");
    addRecording("clip(1).mov");
    const auto before = files();
    for (Case c : {Case{"", "视频文件名不可以为空"}, Case{"../clip", "视频名字不可用,请换一个名字"},
                   Case{"a/b", "视频名字不可用,请换一个名字"}, Case{"clip(1)", "该视频名字已经重复，请重试"}}) {
        SCOPED_TRACE(c.typed);
        auto editor = open("clip.mov");
        ASSERT_TRUE(editor);
        trimAs(*editor, 1, 5, c.typed);
        advance(1);
        EXPECT_EQ(tip(), c.expectTip);
        EXPECT_FALSE(editor->isBusy());
        EXPECT_TRUE(editorShows());
        EXPECT_EQ(files(), before);
        EXPECT_EQ(db().doQueryAllWithTable("localVideos").size(), 2u);
        mainController().dismissViewController(false);
        driver.settle();
    }
}

// What the user sees when a trim cannot be made, and that nothing is left of it.
TEST_F(VideoEditorTest, AFailedTrimLeavesTheRecordingAndTheFolderAsTheyWere) {
    struct Case {
        const char* what;
        float start, stop;
        bool garbleSource;    // the movie is no longer readable when the export starts
        bool squatName;       // another file takes the copy's name while it is exported
        const char* expectTip;
        bool diskFull = false;  // no file may grow past a few pages while the copy is made
    };
    for (Case c : {Case{"range past the end", 20, 25, false, false, "编辑失败"},
                   Case{"unreadable movie", 1, 5, true, false, "编辑失败"},
                   Case{"name taken meanwhile", 1, 5, false, true, "该视频名字已经重复，请重试"},
                   Case{"disk full", 1, 5, false, false, "存储空间不足，编辑失败", true}}) {
        SCOPED_TRACE(c.what);
        addRecording("clip.mov");
        struct Copies : VideoEditorViewControllerDelegate {
            int count = 0;
            void changeShareVideoInfo(const ShareVideo&) override { ++count; }
        };
        auto copies = std::make_shared<Copies>();
        auto editor = open("clip.mov");
        ASSERT_TRUE(editor);
        editor->setDelegate(copies);
        if (c.garbleSource) {
            ASSERT_TRUE(base::files::writeAtomically(pathOf("clip.mov"), "not a movie"));
        }
        const std::string original = bytes(pathOf("clip.mov"));
        std::function<void()> squat;
        if (c.squatName) squat = [] { ASSERT_TRUE(base::files::writeAtomically(pathOf("cut.mov"), "mine")); };
        {
            std::optional<testsupport::FullDisk> disk;
            if (c.diskFull) disk.emplace(512);
            trimAs(*editor, c.start, c.stop, "cut", squat);
            finishExports(*editor);
        }

        EXPECT_EQ(tip(), c.expectTip);
        EXPECT_EQ(copies->count, 0);
        EXPECT_TRUE(editorShows());
        EXPECT_TRUE(bytes(pathOf("clip.mov")) == original);
        if (c.squatName) {
            EXPECT_EQ(bytes(pathOf("cut.mov")), "mine");
            EXPECT_THAT(files(), ElementsAre("clip.mov", "cut.mov"));
        } else {
            EXPECT_THAT(files(), ElementsAre("clip.mov"));
        }
        mainController().dismissViewController(false);
        driver.settle();
        for (const auto& file : files()) ASSERT_TRUE(base::files::remove(pathOf(file)));
        ASSERT_TRUE(db().deleteWithTable("localVideos", {}));
    }
}

TEST_F(VideoEditorTest, AFailedTurnLeavesTheRecordingAsItWas) {
    struct Case {
        const char* what;
        bool garbleSource;  // the recording is no movie when the turn starts
        bool renameAway;    // the user renames it while it is being turned
    };
    for (Case c : {Case{"unreadable recording", true, false}, Case{"renamed meanwhile", false, true}}) {
        SCOPED_TRACE(c.what);
        addRecording("clip.mov", std::numbers::pi / 2);
        auto editor = open("clip.mov");
        ASSERT_TRUE(editor);
        if (c.garbleSource) {
            ASSERT_TRUE(base::files::writeAtomically(pathOf("clip.mov"), "not a movie"));
        }
        const std::string original = bytes(pathOf("clip.mov"));
        ASSERT_TRUE(driver.tap(*editor->rotateBtn()));
        // Straight to the editor: no turn of the main loop takes the outcome before the rename.
        editor->finishEditor(*editor->doneBtn());
        if (c.renameAway) {
            ASSERT_TRUE(base::files::move(pathOf("clip.mov"), pathOf("renamed.mov")));
        }
        finishExports(*editor);

        const std::string kept = c.renameAway ? "renamed.mov" : "clip.mov";
        EXPECT_THAT(files(), ElementsAre(kept)) << "no temporary and nothing under the old name";
        EXPECT_TRUE(bytes(pathOf(kept)) == original);
        for (const auto& file : files()) ASSERT_TRUE(base::files::remove(pathOf(file)));
        ASSERT_TRUE(db().deleteWithTable("localVideos", {}));
    }
}

// The longest names the name rule accepts, each through every operation that writes a file named
// after it or beside it.
struct LongName {
    const char* what;
    std::string title;  // the recording's new name
    std::string copy;   // the trimmed copy's name, as long
};

void PrintTo(const LongName& c, std::ostream* os) { *os << c.what; }

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

class LongNameTest : public VideoEditorTest, public ::testing::WithParamInterface<LongName> {};

TEST_P(LongNameTest, EveryOperationWorksWithTheLongestAcceptedName) {
    const LongName& c = GetParam();
    ASSERT_EQ(MovieFileName::check(c.title), MovieFileName::Verdict::Ok);
    ASSERT_EQ(MovieFileName::check(c.copy), MovieFileName::Verdict::Ok);
    const std::string name = c.title + ".mov", copy = c.copy + ".mov";
    addRecording("clip.mov");
    auto noTemporaries = [&] {
        for (const auto& file : files()) EXPECT_FALSE(base::files::isTemporaryName(file)) << file;
    };

    // Renamed from the list.
    reload();
    appDelegate->label()->setText("");
    ASSERT_TRUE(driver.tap(*cell(0)->updateName));
    auto alert = driver.findType<ui::AlertView>();
    ASSERT_TRUE(alert);
    alert->textFieldAtIndex(0)->setText(c.title);
    ASSERT_TRUE(driver.chooseButton("确定"));
    advance(1);
    EXPECT_EQ(tip(), "");
    EXPECT_THAT(files(), ElementsAre(name));
    EXPECT_EQ(rows().at(0).at("name"), name);

    // Turned in place: the recording itself is turned and its cover written.
    auto editor = open(name);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(driver.tap(*editor->rotateBtn()));
    ASSERT_TRUE(driver.tap(*editor->doneBtn()));
    finishExports(*editor);
    EXPECT_EQ(VideoEditorViewController::getVideoTransformWithURL(pathOf(name)), 90u);
    EXPECT_EQ(rowCoverTime(name), "5.000000");
    noTemporaries();

    // A trimmed copy under another long name, turned after the trim, and the editor closes.
    editor = open(name);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(driver.tap(*editor->rotateBtn()));
    trimAs(*editor, 1, 5, c.copy);
    finishExports(*editor);
    EXPECT_EQ(tip(), "编辑成功");
    EXPECT_FALSE(editorShows());
    EXPECT_THAT(files(), UnorderedElementsAreArray({name, copy}));
    EXPECT_EQ(VideoEditorViewController::getVideoTransformWithURL(pathOf(copy)), 180u);
    EXPECT_NEAR(mediaprobe::probe(pathOf(copy)).duration, 4, 1.0 / kFps);
    EXPECT_EQ(db().doQueryAllWithTableColumnListConditionMap("localVideos", {}, {{"name", copy}}).size(), 1u);
    noTemporaries();

    // Saved to the album twice: the second copy gets a name of its own that still fits.
    reload();
    const int row = names().at(0) == name ? 0 : 1;
    ASSERT_EQ(names().at(size_t(row)), name);
    for (int i = 0; i < 2; ++i) {
        appDelegate->label()->setText("");
        list->rightItemAction(nullptr);
        list->updateSelectArray(row);
        ASSERT_TRUE(driver.tap(*list->saveBtn()));
        EXPECT_TRUE(waitFor([&] { return tip() == "成功保存到相册"; }, 30)) << tip();
        EXPECT_FALSE(driver.findType<ui::AlertView>());
    }
    const auto album = base::files::list(ui::PhotoLibrary::albumPath());
    ASSERT_EQ(album.size(), 2u);
    EXPECT_THAT(album, ::testing::Contains(name));
    for (const auto& saved : album) {
        EXPECT_LE(saved.size(), MovieFileName::kMaxFileNameBytes);
        EXPECT_EQ(base::files::fileSize(base::files::join(ui::PhotoLibrary::albumPath(), saved)),
                  base::files::fileSize(pathOf(name)));
    }

    // Imported back from the album as a new recording, once the tip no longer covers the button.
    const size_t before = rows().size();
    advance(3);
    ASSERT_TRUE(driver.tap(*list->leftBtn()));
    advance(1);
    auto picker = std::dynamic_pointer_cast<ui::ImagePickerController>(mainController().presentedViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->pickItemNamed(name));
    ASSERT_TRUE(waitFor([&] { return !picker->isPreparing(); }, 30));
    driver.settle();
    advance(1);
    driver.settle();
    ASSERT_EQ(rows().size(), before + 1);
    const std::string imported = rows().back().at("originPath");
    EXPECT_GT(mediaprobe::probe(imported).duration, 9);
    noTemporaries();
}

INSTANTIATE_TEST_SUITE_P(
    Names, LongNameTest,
    ::testing::Values(LongName{"251 bytes", std::string(251, 'a'), std::string(250, 'a') + "b"},
                      // 83 characters of 3 bytes: one more would pass 255 bytes with ".mov".
                      LongName{"83 Chinese characters", repeated("赛", 83), repeated("剪", 83)},
                      LongName{"Chinese to 251 bytes", repeated("录", 83) + "xy", repeated("录", 83) + "xz"}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(VideoEditorAngles, TotalTurnModuloAFullTurnInRadians) {
    struct Case {
        uint32_t angle, turns;
        double expect;
    };
    const double pi = std::numbers::pi;
    for (Case c : {Case{0, 0, 0}, Case{90, 1, pi}, Case{0, 3, 3 * pi / 2}, Case{270, 1, 0}, Case{180, 3, pi / 2},
                   Case{270, 3, pi}}) {
        SCOPED_TRACE(testing::Message() << c.angle << " + " << c.turns);
        EXPECT_FLOAT_EQ(VideoEditorViewController::rotationAngle(c.angle, c.turns), float(c.expect));
    }
}

// A temporary of an edit cut short by the app's end is gone at the next start; a user's own
// recording that only looks like one of the old fixed names stays.
class EditorStartTest : public testsupport::AppTest {};

TEST_F(EditorStartTest, StaleTemporariesAreRemovedAtStart) {
    const std::string video = base::files::join(base::Sandbox::documents(), "video");
    ASSERT_TRUE(base::files::createDirectory(video));
    const std::string stale = base::files::temporaryPathBeside(base::files::join(video, "clip.mov"));
    ASSERT_TRUE(base::files::writeAtomically(stale, "half a movie"));
    ASSERT_TRUE(base::files::writeAtomically(base::files::join(video, "cliptemp.mov"), "mine"));
    launch();
    EXPECT_FALSE(base::files::exists(stale));
    EXPECT_EQ(base::files::readFile(base::files::join(video, "cliptemp.mov")).value_or(""), "mine");
}

}  // namespace
