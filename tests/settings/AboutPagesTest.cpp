// The new-features and terms pages.
#include "AboutFixture.h"

#include "base/PropertyList.h"
#include "base/Settings.h"
#include "settings/AgreementController.h"
#include "settings/IntroduceViewController.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"

namespace {

class AboutPagesTest : public AboutFixture {};

// The cases place the cut between 18 and 19 characters and count characters, not bytes: 18
// one-byte letters and 18 Chinese characters both get 0, while 19 of either get 5. The empty line
// gets 0, and a 36-character line that wraps to two lines still gets 5.
TEST(IntroduceLineSpacingTest, OnlyLinesLongerThanOneLineGetLineSpacing) {
    struct Case {
        std::string line;
        double spacing;
    };
    const Case cases[] = {
        {"", 0},
        {"新增竖屏录制", 0},
        {"一二三四五六七八九十一二三四五六七八", 0},           // 18 characters
        {"一二三四五六七八九十一二三四五六七八九", 5},         // 19
        {"abcdefghijklmnopqr", 0},                              // 18 one-byte characters
        {"abcdefghijklmnopqrs", 5},                             // 19
        {"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六", 5},  // 36: two lines
    };
    // lineSpacingFor is a static call, so the rule is checked without any page or layout.
    for (const auto& c : cases) EXPECT_EQ(IntroduceViewController::lineSpacingFor(c.line), c.spacing) << c.line;
}

TEST_F(AboutPagesTest, NewFeaturesListsTheResourcesLinesSpacedOut) {
    launch();
    auto page = pushWithoutTabBar<IntroduceViewController>();
    auto* nav = page->navigationController();
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::Default) << "dark text on white";
    // The rows must match NewVersion.plist one for one and in order. An empty array is refused so
    // that the row loop cannot pass with nothing checked.
    auto expected = base::readStringArray(base::resourcePath("NewVersion.plist"));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(page->lines(), expected);
    ASSERT_EQ(page->tableView()->numberOfRowsInSection(0), int(expected.size()));
    for (int row = 0; row < int(expected.size()); ++row) {
        auto cell = page->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
        // cellForRowAtIndexPath returns null for rows outside the visible area, so every resource
        // line must fit on the screen at once.
        ASSERT_TRUE(cell) << "every line is in view";
        EXPECT_EQ(cell->textLabel()->text(), expected[size_t(row)]);
        EXPECT_EQ(cell->textLabel()->kerning(), 1);
        EXPECT_EQ(cell->textLabel()->lineSpacing(), IntroduceViewController::lineSpacingFor(expected[size_t(row)]));
        EXPECT_EQ(cell->textLabel()->numberOfLines(), 0);
        EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
        // The whole text shows: the label is as tall as its wrapped text, inside its row.
        auto label = cell->textLabel();
        // sizeThatFits is given the label's own width and a height of 0, and returns the height
        // the wrapped text needs. The 0.5 allows for rounding of the frame's height.
        double needed = label->sizeThatFits({label->frame().size.width, 0}).height;
        EXPECT_GE(label->frame().size.height + 0.5, needed) << expected[size_t(row)];
        EXPECT_LE(label->frame().maxY(), cell->bounds().size.height) << expected[size_t(row)];
    }
    EXPECT_TRUE(testsupport::matchesGoldenText(testsupport::dumpTree(*page), "tests/settings/golden/introduce.txt"));
    EXPECT_TRUE(looksLike("tests/settings/golden/introduce.png"));

    // Going back must undo the page's hidden bar and its Default status bar style, which gives
    // LightContent once the page is gone.
    ASSERT_TRUE(driver.tap(*driver.findByAccessibilityId("back")));
    settle();
    EXPECT_NE(nav->topViewController(), page);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::LightContent);
}

TEST_F(AboutPagesTest, TermsPageShowsTheTermsInItsOwnHeaderAndGivesTheBarBack) {
    launch();
    // A page below that shows the bar and sets it up once, as the sign-in pages do.
    auto below = pushWithoutTabBar<ui::ViewController>();
    auto* nav = below->navigationController();
    // The bar is shown before the terms page is pushed, so the test can see that page hide it and
    // then give it back.
    nav->setNavigationBarHidden(false, false);
    // The tint is read now and compared after the terms page is popped, so a tint left behind by
    // the terms page would fail the last check.
    const ui::Color tint = nav->navigationBar().tintColor();

    auto terms = std::make_shared<AgreementController>();
    nav->pushViewController(terms, true);
    settle();
    EXPECT_TRUE(nav->isNavigationBarHidden());
    ASSERT_TRUE(terms->protecolLabel);
    EXPECT_NE(terms->protecolLabel->text().find("隐私"), std::string::npos);
    EXPECT_TRUE(driver.findByText("使用条款及隐私协议")) << "the header's title shows";
    // The whole text can be scrolled to: the label is as tall as its text.
    EXPECT_GT(terms->protecolLabel->frame().size.height, 400);
    EXPECT_TRUE(testsupport::matchesGoldenText(testsupport::dumpTree(*terms), "tests/settings/golden/terms.txt"));
    EXPECT_TRUE(looksLike("tests/settings/golden/terms.png"));

    ASSERT_TRUE(driver.tap(*driver.findByAccessibilityId("back")));
    settle();
    EXPECT_EQ(nav->topViewController(), below);
    EXPECT_FALSE(nav->isNavigationBarHidden()) << "the page below has its bar back";
    EXPECT_EQ(nav->navigationBar().tintColor(), tint);
}

}  // namespace
