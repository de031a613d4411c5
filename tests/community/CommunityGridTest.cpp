// Sizes shared by the community lists, and the grid of videos on its own.

#include "TestSupport.h"
#include "base/DeviceProfile.h"
#include "community/CommunityGrid.h"
#include "community/CommunityVideoTile.h"
#include "community/HotVideosCollectionCell.h"
#include "community/HotVideosCollectionView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The item width is half the screen width. The height is 126 up to a 568-high screen and grows in
// proportion above it: on 667 it is 126 × 667 / 568 ≈ 147.96. Below the reference screen the item
// keeps 160 by 126.
TEST(CommunityGridTest, ItemsFillARowInPairsAndGrowWithTallerScreens) {
    struct Case {
        double width, height, itemWidth, itemHeight;
    };
    const Case cases[] = {
        {320, 480, 160, 126},   {320, 568, 160, 126},   {320, 667, 160, 126.0 * 667 / 568},
        {375, 480, 187.5, 126}, {375, 568, 187.5, 126}, {375, 667, 187.5, 126.0 * 667 / 568},
        {414, 480, 207, 126},   {414, 568, 207, 126},   {414, 667, 207, 126.0 * 667 / 568},
        {300, 400, 160, 126},  // below the reference screen the reference sizes stay
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const auto size = CommunityGrid::itemSize({c.width, c.height});
        EXPECT_DOUBLE_EQ(size.width, c.itemWidth);
        EXPECT_DOUBLE_EQ(size.height, c.itemHeight);
        // The tab's row height must equal the grid's item height for every screen.
        EXPECT_DOUBLE_EQ(CommunityGrid::rowHeight(c.height), c.itemHeight) << "the tab's rows are the grid's items";
        // Only from 320 wide do two items exactly fill a row. At 300 wide the two 160-wide items
        // together take 320.
        if (c.width >= 320) {
            EXPECT_DOUBLE_EQ(2 * size.width, c.width);
        }
    }
}

// wholeSeconds drops the fraction (366.9 → 366, 0.5 → 0). Negative values, NaN and both infinities
// give 0. Huge values give a positive number no larger than the int32 maximum.
TEST(CommunityGridTest, LengthsFromTheServerBecomeWholeSecondsWithoutARawCast) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float seconds;
        long whole;
    };
    const Case cases[] = {{366.9f, 366}, {0.5f, 0}, {-5, 0}, {nan, 0}, {inf, 0}, {-inf, 0}};
    for (const auto& c : cases) EXPECT_EQ(CommunityVideoTile::wholeSeconds(c.seconds), c.whole) << c.seconds;
    for (float huge : {1e30f, std::numeric_limits<float>::max()}) {
        const long whole = CommunityVideoTile::wholeSeconds(huge);
        EXPECT_GT(whole, 0);
        EXPECT_LE(whole, long(std::numeric_limits<int32_t>::max()));
    }
}

// Pretends the device is 375 by 667 for each test and puts back the saved profile afterwards, so
// other tests keep the real one.
class HotVideosGridTest : public testsupport::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        saved_ = base::DeviceProfile::current();
        auto profile = saved_;
        profile.screenWidth = 375;
        profile.screenHeight = 667;
        base::DeviceProfile::setCurrent(profile);
    }
    void TearDown() override {
        base::DeviceProfile::setCurrent(saved_);
        VirtualTimeTest::TearDown();
    }
    // Makes count videos named "v0", "v1", … with view counts 100 + i, each 65.7 s long. Layout is
    // forced on both the grid and its inner list so frames and cells exist before the test asks
    // for them.
    std::shared_ptr<HotVideosCollectionView> gridWith(int count) {
        std::vector<BaseVideoModel> videos;
        for (int i = 0; i < count; ++i) {
            BaseVideoModel v;
            v.name = "v" + std::to_string(i);
            v.view_count = std::to_string(100 + i);
            v.time_length = 65.7f;
            videos.push_back(v);
        }
        auto grid = HotVideosCollectionView::initWithFrame({0, 0, 375, 2000});
        grid->setDataArray(videos);
        grid->collectionView()->reloadData();
        grid->layoutIfNeeded();
        grid->collectionView()->layoutIfNeeded();
        return grid;
    }
    base::DeviceProfile saved_;
};

// Records every index a tapped cover reports, in order.
struct TapRecorder : HotVideosCollectionViewDelegate {
    std::vector<int32_t> taps;
    void hotVideosCollectionView(HotVideosCollectionView&, int32_t index) override { taps.push_back(index); }
};

// Five items on the 375 by 667 profile: each is 187.5 by about 147.96. They fill rows at y = 0 and
// y = h, with the fifth alone on the left at 2h, so the content is 3h high.
TEST_F(HotVideosGridTest, AnOddCountLeavesTheLastRowHalfFilled) {
    auto grid = gridWith(5);
    auto& list = *grid->collectionView();
    const double w = 187.5, h = 126.0 * 667 / 568;
    const ui::Rect expected[] = {{0, 0, w, h}, {w, 0, w, h}, {0, h, w, h}, {w, h, w, h}, {0, 2 * h, w, h}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto frame = list.frameForItemAtIndexPath(ui::IndexPath::forItem(i, 0));
        EXPECT_DOUBLE_EQ(frame.origin.x, expected[i].origin.x);
        EXPECT_DOUBLE_EQ(frame.origin.y, expected[i].origin.y);
        EXPECT_DOUBLE_EQ(frame.size.width, w);
        EXPECT_DOUBLE_EQ(frame.size.height, h);
    }
    EXPECT_DOUBLE_EQ(list.contentSize().height, 3 * h);
    EXPECT_EQ(list.frame(), (ui::Rect{0, 0, 375, 2000})) << "the list is made with the grid's own frame";

    // 65.7 s shows as 65 whole seconds, "01:05". The cover's selected-state background must be the
    // grid's own highlighted image.
    auto cell =
        std::dynamic_pointer_cast<HotVideosCollectionCell>(list.cellForItemAtIndexPath(ui::IndexPath::forItem(4, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->title()->text(), "v4");
    EXPECT_EQ(cell->clickCount()->text(), "104");
    EXPECT_EQ(cell->length()->text(), "01:05");
    EXPECT_EQ(cell->coverBtn()->backgroundImageForState(ui::ControlStateSelected), grid->highLightedImg());
}

// The sixth cover's tap reaches the delegate as index 5, its position in the list given to
// setDataArray.
TEST_F(HotVideosGridTest, ATapOnACoverReachesTheDelegateAsItsIndexInTheListLastSet) {
    auto grid = gridWith(7);
    auto recorder = std::make_shared<TapRecorder>();
    grid->setDelegate(recorder);
    auto& list = *grid->collectionView();
    auto cell =
        std::dynamic_pointer_cast<HotVideosCollectionCell>(list.cellForItemAtIndexPath(ui::IndexPath::forItem(5, 0)));
    ASSERT_TRUE(cell);
    cell->coverBtn()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(recorder->taps, (std::vector<int32_t>{5}));
}

}  // namespace
