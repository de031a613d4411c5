// The byte budget of the local list's thumbnails: the least recently shown give theirs up first.
#include "library/ThumbnailBudget.h"

#include <gtest/gtest.h>

namespace {

// An item with a thumbnail of `side` × `side` pixels.
std::shared_ptr<VideoItem> itemWithCover(int side) {
    auto item = std::make_shared<VideoItem>();
    item->videoCover = ui::Image::withColor(ui::Color::whiteColor(), {double(side), double(side)});
    return item;
}

constexpr size_t kBytes10 = 10 * 10 * 4;

TEST(ThumbnailBudgetTest, TheLeastRecentlyShownGiveTheirPicturesUpPastTheBudget) {
    ThumbnailBudget budget(3 * kBytes10);
    std::vector<std::shared_ptr<VideoItem>> items;
    for (int i = 0; i < 5; ++i) {
        items.push_back(itemWithCover(10));
        budget.shown(items.back());
        // Shown again while it is recent: counted once.
        budget.shown(items.front());
        EXPECT_LE(budget.bytesHeld(), 3 * kBytes10);
    }
    // Each new one was followed by the first again: the first stays, the others went oldest first.
    EXPECT_TRUE(items[0]->videoCover);
    EXPECT_FALSE(items[1]->videoCover);
    EXPECT_FALSE(items[2]->videoCover);
    EXPECT_TRUE(items[3]->videoCover);
    EXPECT_TRUE(items[4]->videoCover);
    EXPECT_EQ(budget.bytesHeld(), 3 * kBytes10);

    // A picture made again for a row shown again counts as new; one replaced is counted once.
    items[1]->videoCover = ui::Image::withColor(ui::Color::whiteColor(), {10, 10});
    budget.shown(items[1]);
    EXPECT_FALSE(items[3]->videoCover);
    items[1]->videoCover = ui::Image::withColor(ui::Color::whiteColor(), {10, 10});
    budget.shown(items[1]);
    EXPECT_EQ(budget.bytesHeld(), 3 * kBytes10);
    EXPECT_TRUE(items[4]->videoCover);
}

TEST(ThumbnailBudgetTest, ItemsGoneNoLongerCountAndTheNewestStaysWhateverItsSize) {
    ThumbnailBudget budget(2 * kBytes10);
    auto kept = itemWithCover(10);
    budget.shown(kept);
    {
        auto rebuilt = itemWithCover(10);
        budget.shown(rebuilt);
    }
    EXPECT_EQ(budget.bytesHeld(), kBytes10) << "a list rebuilt lets its old items' pictures go";

    auto large = itemWithCover(100);
    budget.shown(large);
    EXPECT_TRUE(large->videoCover) << "the row on the screen keeps its picture";
    EXPECT_FALSE(kept->videoCover);
    EXPECT_EQ(budget.bytesHeld(), 100 * 100 * 4u);
    budget.setBudget(100 * 100 * 4);
    budget.shown(kept);  // no picture: nothing to count
    EXPECT_EQ(budget.bytesHeld(), 100 * 100 * 4u);
}

}  // namespace
