// The help page as the settings tab opens it: the tab strip over the two pages, the tutorial's
// layout, the question groups and the feedback button.
#include "AppFixture.h"

#include "help/FAQCell.h"
#include "help/FAQData.h"
#include "help/FAQFirstViewController.h"
#include "help/FAQImgItem.h"
#include "help/FAQSecondViewController.h"
#include "help/FAQViewControllerNew.h"
#include "kits/Feedback.h"
#include "settings/SettingViewController.h"
#include "ui/Screen.h"

#include <fstream>

namespace {

// Fixture for the help page as the settings tab opens it; it keeps the feedback screen it found so
// that a test replacing the kits screen leaves no trace. A test that never calls openHelp restores
// a null pointer in TearDown.
class HelpPageTest : public testsupport::AppTest {
protected:
    // The kits feedback object is shared across tests, so the screen saved by openHelp goes back
    // before the app is torn down; without this a later test would still see a screen set here.
    void TearDown() override {
        kits::Feedback::shared().setFeedbackViewController(savedFeedback_, true);
        AppTest::TearDown();
    }
    // Launches the app and saves the kits feedback screen before any test changes it. It then taps
    // the settings row and settles so the push has finished. Failures here are only expectations,
    // so the returned page may be null.
    std::shared_ptr<FAQViewControllerNew> openHelp() {
        launch();
        savedFeedback_ = kits::Feedback::shared().feedbackViewController();
        EXPECT_TRUE(page<SettingViewController>());
        EXPECT_TRUE(driver.tapItem("常见问题"));
        driver.settle();
        auto help = page<FAQViewControllerNew>();
        EXPECT_TRUE(help);
        return help;
    }
    // The question page is the second child; at(1) throws when there are fewer than two children,
    // and the cast yields null for any other type.
    std::shared_ptr<FAQSecondViewController> questions(FAQViewControllerNew& help) {
        return std::dynamic_pointer_cast<FAQSecondViewController>(help.childViewControllers().at(1));
    }
    // The rows' shown texts, top to bottom.
    std::vector<std::string> rows(FAQSecondViewController& page) {
        std::vector<std::string> out;
        auto& table = *page.tableView();
        // Only section 0 is read. A row with no cell still counts as "(off screen)", so the list
        // length always equals the table's row count.
        for (int row = 0; row < table.numberOfRowsInSection(0); ++row) {
            auto cell = table.cellForRowAtIndexPath({0, row});
            out.push_back(cell ? cell->displayedText() : "(off screen)");
        }
        return out;
    }
    // Calls the delegate directly rather than tapping, then settles so the table's reload has run
    // before rows are read.
    void tapRow(FAQSecondViewController& page, int row) {
        page.tableViewDidSelectRowAtIndexPath(*page.tableView(), {0, row});
        driver.settle();
    }
    // Each of the two content pages is one screen width wide, and the indicator is half a width.
    double width() const { return ui::Screen::bounds().size.width; }
    std::shared_ptr<ui::ViewController> savedFeedback_;
};

TEST_F(HelpPageTest, TheTabStripMovesTheContentAndTheIndicatorAtOnce) {
    auto help = openHelp();
    EXPECT_FALSE(help->navBtnLeft()->isSelected());
    EXPECT_FALSE(help->navBtnRight()->isSelected());
    EXPECT_EQ(help->indicatorImageView()->frame().origin.x, 0);

    // On a 375-point screen, the right tab moves the content to x 375 and the indicator to x
    // 187.5, at y 48 with height 2.
    ASSERT_TRUE(driver.tap(*help->navBtnRight()));
    EXPECT_EQ(help->contentScrollView()->contentOffset().x, width());
    EXPECT_EQ(help->indicatorImageView()->frame(), (ui::Rect{width() / 2, 48, width() / 2, 2}));
    EXPECT_TRUE(help->navBtnRight()->isSelected());
    EXPECT_FALSE(help->navBtnLeft()->isSelected());

    ASSERT_TRUE(driver.tap(*help->navBtnLeft()));
    EXPECT_EQ(help->contentScrollView()->contentOffset().x, 0);
    EXPECT_EQ(help->indicatorImageView()->frame().origin.x, 0);
    EXPECT_TRUE(help->navBtnLeft()->isSelected());
}

// A scroll that comes to rest snaps to the nearest of the two pages, and never past them.
TEST_F(HelpPageTest, AScrollComingToRestSnapsToTheNearestPage) {
    auto help = openHelp();
    struct Case {
        double fraction;  // of the way to the second page
        int page;
    };
    // Rounding is to the nearest page. At 0.4 of the way the scroll rests on page 0, and at 0.6 on
    // page 1. Offsets past either end clamp, so 1.7 gives page 1 and -0.8 gives page 0.
    const Case cases[] = {{0.4, 0}, {0.6, 1}, {1.0, 1}, {1.7, 1}, {-0.8, 0}};
    auto& content = *help->contentScrollView();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        // Set directly: the offsets past the pages cannot be reached with a finger.
        content.setBounds({{c.fraction * width(), 0}, content.bounds().size});
        help->scrollViewDidEndDecelerating(content);
        EXPECT_EQ(content.contentOffset().x, c.page * width());
        // The indicator follows the resting page at half its offset: page 1 puts it at width / 2.
        EXPECT_EQ(help->indicatorImageView()->frame().origin.x, c.page * width() / 2);
        EXPECT_EQ(help->navBtnRight()->isSelected(), c.page == 1);
    }
    // A drag that decelerates snaps only when it comes to rest.
    content.setContentOffset({0.6 * width(), 0});
    // With deceleration still to come the offset is left alone; the snap then comes from the rest
    // callback.
    help->scrollViewDidEndDragging(content, true);
    EXPECT_EQ(content.contentOffset().x, 0.6 * width());
    help->scrollViewDidEndDragging(content, false);
    EXPECT_EQ(content.contentOffset().x, width());
}

TEST_F(HelpPageTest, OpeningAGroupShowsItsQuestionsInPlaceAndAnotherGroupOnlyCloses) {
    auto help = openHelp();
    auto page = questions(*help);
    ASSERT_TRUE(page);
    // The ten entries split into four groups: 0 to 2, 3 to 4, 5 to 7, and 8 to 9. Only the four
    // group titles show until one is opened.
    ASSERT_EQ(page->arrayData().size(), 10u);
    const auto& data = page->arrayData();
    EXPECT_EQ(rows(*page), (std::vector<std::string>{"使用说明", "画面与声音", "分享与查看视频", "性能"}));

    tapRow(*page, 2);  // 分享与查看视频
    EXPECT_EQ(rows(*page), (std::vector<std::string>{"使用说明", "画面与声音", "分享与查看视频", data[5].question,
                                                     data[6].question, data[7].question, "性能"}));
    auto cell = std::dynamic_pointer_cast<FAQCell>(page->tableView()->cellForRowAtIndexPath({0, 3}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->label2()->text(), data[5].answer);
    // The row's height is the one the cell measured for its question and answer.
    EXPECT_EQ(page->tableView()->rectForRowAtIndexPath({0, 3}).size.height, cell->height());
    tapRow(*page, 4);  // a question: nothing
    EXPECT_EQ(rows(*page).size(), 7u);
    // Tapping the open group again closes it.
    tapRow(*page, 2);
    EXPECT_EQ(rows(*page).size(), 4u);

    tapRow(*page, 1);  // 画面与声音
    EXPECT_EQ(rows(*page), (std::vector<std::string>{"使用说明", "画面与声音", data[3].question, data[4].question,
                                                     "分享与查看视频", "性能"}));
    // While a group is open, tapping another group only closes the open one and clears both the
    // expanded flag and the selection. It takes a second tap to open the new group.
    tapRow(*page, 5);  // 性能: closes 画面与声音 and stays closed
    EXPECT_EQ(rows(*page), (std::vector<std::string>{"使用说明", "画面与声音", "分享与查看视频", "性能"}));
    EXPECT_FALSE(page->isExpand());
    EXPECT_FALSE(page->selectedIndexPath());
    tapRow(*page, 3);  // a second tap opens it
    EXPECT_EQ(rows(*page), (std::vector<std::string>{"使用说明", "画面与声音", "分享与查看视频", "性能",
                                                     data[8].question, data[9].question}));
}

// "FAQData" with too few entries, or entries that are not dictionaries: the groups open all the
// same, with empty texts where an entry is missing.
TEST_F(HelpPageTest, AShortOrMalformedQuestionListStillOpensEveryGroup) {
    testsupport::TempDir dir;
    const std::string path = dir.file("FAQData.plist");
    std::ofstream(path) << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array>
<dict><key>Q</key><string>q0</string><key>A</key><string>a0</string></dict>
<string>not a dictionary</string>
<dict><key>Q</key><string>q2</string></dict>
<dict><key>Q</key><string>q3</string><key>A</key><string>a3</string></dict>
</array></plist>)";
    // An entry that is not a dictionary still takes a slot with empty texts, and a missing key
    // gives an empty text, so positions keep their group.
    auto entries = readFAQData(path);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].question, "");
    EXPECT_EQ(entries[2].answer, "");
    // A missing file yields no entries rather than failing.
    EXPECT_TRUE(readFAQData(dir.file("absent.plist")).empty());

    auto help = openHelp();
    auto page = questions(*help);
    page->setArrayData(entries);
    struct Case {
        int group;
        std::vector<std::string> questions;
    };
    // Group 0 shows entries 0 to 2, including the empty slot. Group 1 wants entries 3 and 4 but
    // only 3 exists, and group 3 wants 8 and 9, neither present. Missing entries show as empty
    // rows.
    const Case cases[] = {{0, {"q0", "", "q2"}}, {1, {"q3", ""}}, {3, {"", ""}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        tapRow(*page, c.group);
        auto shown = rows(*page);
        ASSERT_EQ(shown.size(), 4 + c.questions.size());
        EXPECT_EQ(std::vector<std::string>(shown.begin() + c.group + 1, shown.begin() + c.group + 1 + c.questions.size()),
                  c.questions);
        // Closes the group again so each case starts from the four titles.
        tapRow(*page, c.group);
    }
    page->setArrayData({});
    // Even with no data, group 3 opens with its two empty rows: 4 + 2 = 6.
    tapRow(*page, 3);
    EXPECT_EQ(rows(*page).size(), 6u);
}

TEST_F(HelpPageTest, ALongerQuestionPushesTheAnswerDown) {
    launch();
    FAQCell shortCell(ui::TableViewCellStyle::Default, "FAQCell"), longCell(ui::TableViewCellStyle::Default, "FAQCell");
    shortCell.setLabel1Text("短问题", "回答");
    longCell.setLabel1Text(std::string(40, 'x') + " 一个需要两行才能放下的很长很长很长很长很长很长的问题", "回答");
    EXPECT_GT(longCell.label1()->frame().size.height, shortCell.label1()->frame().size.height);
    // The answer's tag sits 10 points under the question's bottom, so a wrapped question pushes it
    // down. The answer text shares its top, and the cell ends 10 points under the answer.
    EXPECT_EQ(longCell.labelA()->frame().origin.y, longCell.label1()->bottom() + 10);
    EXPECT_EQ(longCell.label2()->frame().origin.y, longCell.labelA()->frame().origin.y);
    EXPECT_GT(longCell.height(), shortCell.height());
    EXPECT_EQ(longCell.height(), longCell.label2()->bottom() + 10);
}

TEST_F(HelpPageTest, TheTutorialPlacesEachStepBelowThePreviousPicture) {
    auto help = openHelp();
    auto tutorial = std::dynamic_pointer_cast<FAQFirstViewController>(help->childViewControllers().at(0));
    ASSERT_TRUE(tutorial);
    std::vector<std::shared_ptr<FAQImgItem>> steps;
    // Only FAQImgItem subviews count, in subview order, so other views in the scroll view are
    // skipped.
    for (const auto& view : tutorial->scrollView()->subviews())
        if (auto step = std::dynamic_pointer_cast<FAQImgItem>(view)) steps.push_back(step);
    ASSERT_EQ(steps.size(), 6u);
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(steps[i]->image()->image()) << "picture " << i + 1;
        EXPECT_EQ(steps[i]->image()->frame().origin.y, steps[i]->title()->bottom() + 20);
        // Under a heading the next step sits 35 points lower.
        if (i > 0) {
            // Each step starts 20 points under the previous picture's bottom, measured from the
            // previous step's top. The fourth step (index 3) gets 35 more for its heading. For
            // example, a previous step at y 100 with a picture bottom of 300 gives 420, or 455 for
            // the fourth.
            double expected = steps[i - 1]->frame().origin.y + steps[i - 1]->image()->bottom() + 20 + (i == 3 ? 35 : 0);
            EXPECT_EQ(steps[i]->frame().origin.y, expected);
        }
    }
    // The scrollable height ends 20 points under the last picture.
    EXPECT_EQ(tutorial->scrollView()->contentSize().height, steps.back()->frame().origin.y + steps.back()->image()->bottom() + 20);
}

TEST_F(HelpPageTest, FeedbackOpensTheKitsScreenWhenThereIsOneAndBackCloses) {
    auto help = openHelp();
    // With no kits screen, the feedback tap presents nothing.
    kits::Feedback::shared().setFeedbackViewController(nullptr, true);
    ASSERT_TRUE(driver.tapItem("反馈"));
    driver.settle();
    EXPECT_FALSE(help->presentedViewController());

    auto screen = std::make_shared<ui::ViewController>();
    kits::Feedback::shared().setFeedbackViewController(screen, true);
    ASSERT_TRUE(driver.tapItem("反馈"));
    driver.settle();
    EXPECT_EQ(help->presentedViewController(), screen);
    screen->dismissViewController(false);
    driver.settle();

    // After the presented screen is dismissed, the left button's back action pops the help page
    // off the stack.
    help->turnBack(*help->navBtnLeft());
    driver.settle();
    EXPECT_FALSE(page<FAQViewControllerNew>());
}

}  // namespace
