// The controls together on one page, as a user meets them: the page as text (the layout check)
// before and after a visit, and the one picture of it.
#include "../ui/UiTestSupport.h"
#include "ControlsPage.h"
#include "Golden.h"
#include "render/Renderer.h"
#include "ui/Keyboard.h"

namespace {

class ControlsPageTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        page = std::make_shared<ControlsPage>();
        window->setRootViewController(page);
        settle();
    }
    std::string dump() { return testsupport::dumpTree(*page); }
    std::shared_ptr<ControlsPage> page;
};

TEST_F(ControlsPageTest, AVisitThroughTheControlsMatchesTheGoldenDumps) {
    std::string dump = "-- as it opens\n" + this->dump();

    // A row of the settings list answers with a toast that goes by itself.
    ASSERT_TRUE(driver.tapItem("录制画质"));
    settle();
    ASSERT_TRUE(driver.findByText("已选 录制画质"));
    advance(2.5);
    settle();
    EXPECT_FALSE(driver.findByText("已选 录制画质"));
    ASSERT_TRUE(driver.pullToRefresh(*page->settings));
    advance(1);
    settle();
    EXPECT_EQ(page->refreshes, 1);

    // A search typed through the input method reaches the page on return.
    ASSERT_TRUE(driver.tap(*page->search));
    ASSERT_TRUE(driver.compose("luping", "录屏"));
    ASSERT_TRUE(driver.pressReturn());
    advance(1);
    settle();
    EXPECT_EQ(page->searches, std::vector<std::string>{"录屏"});
    EXPECT_FALSE(page->search->isEditing());

    // The second title turns the pager; the grid loads more at its end until there is no more.
    auto title = driver.findByText("精彩视频");
    ASSERT_TRUE(title);
    ASSERT_TRUE(driver.tap(*title));
    advance(1);
    settle();
    EXPECT_EQ(page->shownPage, 1);
    ASSERT_TRUE(driver.loadMore(*page->grid));
    advance(1);
    settle();
    EXPECT_EQ(page->grid->numberOfItemsInSection(0), ControlsPage::kTotal);
    EXPECT_FALSE(driver.loadMore(*page->grid)) << "nothing more to load";
    ASSERT_TRUE(driver.scrollToText(ui::RefreshFooter::kNoMoreDataText));
    settle();
    dump += "-- after the visit\n" + this->dump();
    EXPECT_TRUE(testsupport::matchesGoldenText(dump, "tests/platform/render/golden/controls_page.txt"));
}

TEST_F(ControlsPageTest, MatchesTheGoldenPicture) {
    auto image = render::Renderer::renderScreen(2);
    ASSERT_TRUE(image);
    EXPECT_TRUE(testsupport::matchesGoldenPicture(*image, "tests/platform/render/golden/controls_page.png"));
}

}  // namespace
