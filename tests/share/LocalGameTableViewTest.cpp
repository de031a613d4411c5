// The recent-games page: its rows as given, a tapped row and a scroll told to the delegate, and
// icon addresses that only an http(s) fetch may use.
#include "share/LocalGameTableView.h"

#include "share/GameNamesCell.h"

#include "../platform/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace {

class Recorder : public LocalGameTableViewDelegate {
public:
    void didSelectRowAtIndex(int row) override { rows.push_back(row); }
    void scrollViewDidScroll() override { ++scrolls; }
    std::vector<int> rows;
    int scrolls = 0;
};

class LocalGameTableViewTest : public uitest::UiTest {};

TEST_F(LocalGameTableViewTest, ListsTheRowsAndTellsTheTappedRowAndScrolls) {
    auto view = LocalGameTableView::initWithFrame({0, 0, 320, 300});
    window->addSubview(view);
    auto delegate = std::make_shared<Recorder>();
    view->setDelegate(delegate);
    std::vector<LocalGameTableView::GameRow> games;
    for (int i = 0; i < 12; ++i)
        games.push_back({{"id", std::to_string(12 - i)}, {"name", "游戏" + std::to_string(12 - i)},
                         {"flag", i % 2 ? "/etc/passwd" : "file:///etc/hosts"}});
    view->setGamesArray(games);
    view->tableView()->reloadData();
    settle();

    EXPECT_EQ(view->tableView()->numberOfRowsInSection(0), 12);
    auto first = std::dynamic_pointer_cast<GameNamesCell>(view->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name()->text(), "游戏12");
    EXPECT_EQ(first->frame().size.height, GameNamesCell::kRowHeight);
    // A local path or file address is never read as an icon.
    ASSERT_TRUE(ui::Image::named(LocalGameTableView::kPlaceholder));
    EXPECT_EQ(first->icon()->image(), ui::Image::named(LocalGameTableView::kPlaceholder));

    ASSERT_TRUE(driver.tapItem("游戏10"));
    EXPECT_EQ(delegate->rows, std::vector<int>{2});
    ASSERT_TRUE(driver.scroll(*view->tableView(), 0, 120));
    EXPECT_GT(delegate->scrolls, 0);
}

}  // namespace
