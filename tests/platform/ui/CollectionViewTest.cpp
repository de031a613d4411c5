/*
 * Tests of CollectionView with a flow layout. Grid serves as both data source and delegate,
 * drawing its titles from a vector of sections and logging selections. TitleCell carries a label
 * that is cleared on reuse, and makeGrid registers the cell and header factories, attaches the
 * view to the window, wires in Grid and settles the layout before any query. The tests check item
 * frames and content height, headers and section insets, hit testing, reuse while scrolling, and
 * tap selection.
 */
#include "UiTestSupport.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/Label.h"
#include "automation/ViewDump.h"

using namespace ui;

namespace {

// A grid cell with a title, as the video grid's cells have.
class TitleCell : public CollectionViewCell {
public:
    // The factory builds cells with an empty rect; the label has a fixed 100×20 frame inside the
    // content view.
    explicit TitleCell(const Rect& frame) : CollectionViewCell(frame) {
        title = std::make_shared<Label>(Rect{0, 0, 100, 20});
        contentView()->addSubview(title);
    }
    std::string className() const override { return "TitleCell"; }
    // Clears the title so a reused cell shows no earlier item's text before the data source sets
    // the new one.
    void prepareForReuse() override {
        CollectionViewCell::prepareForReuse();
        title->setText({});
    }
    std::shared_ptr<Label> title;
};

struct Grid : CollectionViewDataSource, CollectionViewDelegate {
    std::vector<std::vector<std::string>> sections;
    bool headers = false;
    int cellsMade = 0;
    uitest::CallLog log;

    int numberOfSectionsInCollectionView(CollectionView&) override { return int(sections.size()); }
    int collectionViewNumberOfItemsInSection(CollectionView&, int s) override {
        // The section index is used unchecked, so it must be within sections.
        return int(sections[size_t(s)].size());
    }
    std::shared_ptr<CollectionViewCell> collectionViewCellForItemAtIndexPath(CollectionView& cv,
                                                                             IndexPath ip) override {
        // The static cast holds because the "Cell" factory registered in makeGrid only makes
        // TitleCells.
        auto cell = std::static_pointer_cast<TitleCell>(cv.dequeueReusableCellWithReuseIdentifier("Cell", ip));
        cell->title->setText(sections[size_t(ip.section)][size_t(ip.item())]);
        return cell;
    }
    std::shared_ptr<CollectionReusableView> collectionViewViewForSupplementaryElementOfKindAtIndexPath(
        CollectionView& cv, const std::string& kind, IndexPath ip) override {
        auto view = cv.dequeueReusableSupplementaryViewOfKind(kind, "Header", ip);
        // Tag 100 plus the section lets a test tell which section's header it got.
        view->setTag(100 + ip.section);
        return view;
    }
    Size collectionViewLayoutReferenceSizeForHeaderInSection(CollectionView&, int s) override {
        // With headers on, only section 0 gets a 48-point header; the test expects no header view
        // for section 1, whose height is 0.
        return headers ? Size{320, s == 0 ? 48.0 : 0.0} : Size{-1, -1};
    }
    void collectionViewDidSelectItemAtIndexPath(CollectionView&, IndexPath ip) override {
        log("select " + std::to_string(ip.item()));
    }
};

std::vector<std::string> videos(int n) {
    std::vector<std::string> out;
    // Titles such as "视频3" that the driver finds by text and the reuse check compares.
    for (int i = 0; i < n; ++i) out.push_back("视频" + std::to_string(i));
    return out;
}

class CollectionViewTest : public uitest::UiTest {
protected:
    std::shared_ptr<CollectionView> makeGrid(Rect frame, Size item) {
        auto layout = std::make_shared<CollectionViewFlowLayout>();
        layout->itemSize = item;
        // Zero spacing packs items edge to edge, so two items of half the width fill a line.
        layout->minimumLineSpacing = 0;
        layout->minimumInteritemSpacing = 0;
        return makeGrid(frame, layout);
    }
    std::shared_ptr<CollectionView> makeGrid(Rect frame, std::shared_ptr<CollectionViewFlowLayout> layout) {
        auto cv = std::make_shared<CollectionView>(frame, layout);
        // The factory counts every cell it builds in cellsMade, which shows whether scrolling
        // reuses cells or makes new ones.
        cv->registerClass(
            [&] {
                ++grid->cellsMade;
                return std::make_shared<TitleCell>(Rect{});
            },
            "Cell");
        cv->registerClassForSupplementaryViewOfKind([] { return std::make_shared<CollectionReusableView>(); },
                                                    CollectionView::kElementKindSectionHeader, "Header");
        window->addSubview(cv);
        cv->setDataSource(grid);
        cv->setDelegate(grid);
        // Lays out at once so frames, visible cells and content size can be read straight away.
        settle();
        return cv;
    }
    std::shared_ptr<Grid> grid = std::make_shared<Grid>();
};

TEST_F(CollectionViewTest, TwoItemsOfHalfTheScreenShareEachLine) {
    // The item width is 160 × W / 320 and the height 126 × H / 568, as the video grid sizes them.
    struct Case {
        double screenWidth, itemWidth;
    } cases[] = {{320, 160},
                 {375, 187.5},
                 {414, 207},
                 {768, 384},
                 // A width that does not divide exactly: the sum comes out a hair over the line.
                 {335.7, 335.7 / 2 + 1e-9}};
    for (const auto& c : cases) {
        grid->sections = {videos(5)};
        auto cv = makeGrid({0, 0, c.screenWidth, 500}, {c.itemWidth, 126});
        for (int i = 0; i < 5; ++i) {
            Rect f = cv->frameForItemAtIndexPath({0, i});
            // The column is i % 2 and the row is i / 2; for item 3 at width 375 that gives x 187.5
            // and y 126.
            EXPECT_NEAR(f.origin.x, i % 2 * c.itemWidth, 1e-6) << c.screenWidth << " item " << i;
            EXPECT_EQ(f.origin.y, i / 2 * 126) << c.screenWidth << " item " << i;
        }
        // Five items take three lines: two, two and one.
        EXPECT_EQ(cv->contentSize().height, 3 * 126);  // the odd last item leaves its line half filled
        // Removing the grid from the window leaves each case's grid alone there.
        cv->removeFromSuperview();
    }
    // A third item of the same width never squeezes in.
    grid->sections = {videos(3)};
    // 3 × 125.01 = 375.03 is over 375, so the third item wraps to the next line at y 100.
    auto cv = makeGrid({0, 0, 375, 500}, {125.01, 100});
    EXPECT_EQ(cv->frameForItemAtIndexPath({0, 2}).origin.y, 100);
}

TEST_F(CollectionViewTest, SectionsStackHeadersInsetsAndLines) {
    grid->sections = {videos(3), videos(2)};
    grid->headers = true;
    auto layout = std::make_shared<CollectionViewFlowLayout>();
    layout->itemSize = {100, 50};
    layout->minimumLineSpacing = 5;
    layout->minimumInteritemSpacing = 10;
    layout->sectionInset = {8, 10, 12, 10};
    auto cv = makeGrid({0, 0, 320, 568}, layout);

    // Section 0: header 48, inset 8, a line of two (10 + 100 + 10 + 100 fits 300), then one more.
    EXPECT_EQ(cv->frameForItemAtIndexPath({0, 0}), (Rect{10, 56, 100, 50}));
    EXPECT_EQ(cv->frameForItemAtIndexPath({0, 1}), (Rect{120, 56, 100, 50}));
    // The second line starts at 56 + 50 + line spacing 5 = 111.
    EXPECT_EQ(cv->frameForItemAtIndexPath({0, 2}), (Rect{10, 111, 100, 50}));
    // Section 1 has no header: its inset starts right after section 0's bottom inset.
    EXPECT_EQ(cv->frameForItemAtIndexPath({1, 0}), (Rect{10, 161 + 12 + 8, 100, 50}));
    // Section 1's only line starts at 181; adding 50 and the bottom inset 12 gives 243.
    EXPECT_EQ(cv->contentSize().height, 181 + 50 + 12);
    auto header = cv->supplementaryViewForElementKind(CollectionView::kElementKindSectionHeader, 0);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame(), (Rect{0, 0, 320, 48}));
    EXPECT_EQ(header->tag(), 100);
    EXPECT_FALSE(cv->supplementaryViewForElementKind(CollectionView::kElementKindSectionHeader, 1));
    // The second line spans y 111..161; item 2 covers x 10..110, so x 130 hits the empty slot
    // beside it.
    EXPECT_FALSE(cv->indexPathForItemAtPoint({130, 120}));  // beside the last item of a line
    EXPECT_EQ(cv->indexPathForItemAtPoint({50, 120}), (IndexPath{0, 2}));
}

TEST_F(CollectionViewTest, ReusedCellsShowOnlyTheirOwnItem) {
    grid->sections = {videos(200)};
    // 504 / 126 is four full rows of two, so eight cells are visible.
    auto cv = makeGrid({0, 0, 320, 504}, {160, 126});
    EXPECT_EQ(cv->visibleCells().size(), 8u);
    for (int step = 0; step < 60; ++step) {
        // Scroll steps cycle through 97, 128, 159 and 190, none of them a multiple of the row
        // height, so rows keep showing in part.
        window->sendScroll({100, 100}, 0, 97 + step % 4 * 31);
        settle();
        for (auto& ip : cv->indexPathsForVisibleItems()) {
            auto cell = std::static_pointer_cast<TitleCell>(cv->cellForItemAtIndexPath(ip));
            ASSERT_EQ(cell->title->text(), "视频" + std::to_string(ip.item()));
            ASSERT_EQ(cell->frame(), cv->frameForItemAtIndexPath(ip));
        }
    }
    // Sixty scroll steps over 200 items build no more than twelve cells, so cells are reused
    // rather than made anew.
    EXPECT_LE(grid->cellsMade, 12);
    // The dump lists the items in order, each with its own views.
    std::string dump = automation::dumpView(*cv);
    // Quoted titles in the dump mark each item. The first visible item's title must be found, and
    // it must come before the next item's title.
    auto first = cv->indexPathsForVisibleItems().front().item();
    size_t a = dump.find("\"视频" + std::to_string(first) + "\""),
           b = dump.find("\"视频" + std::to_string(first + 1) + "\"");
    ASSERT_NE(a, std::string::npos);
    EXPECT_LT(a, b);
}

TEST_F(CollectionViewTest, ATapSelectsItsItemUnlessAButtonTakesIt) {
    grid->sections = {videos(6)};
    auto cv = makeGrid({0, 0, 320, 568}, {160, 126});
    // The button covers part of item 5's cell, so a tap on it lands on the button and not on the
    // cell.
    auto cell = std::static_pointer_cast<TitleCell>(cv->cellForItemAtIndexPath({0, 5}));
    auto cover = std::make_shared<Button>(Rect{20, 30, 120, 80});
    int plays = 0;
    cover->addTarget([&](Control&) { ++plays; }, ControlEventTouchUpInside);
    cell->contentView()->addSubview(cover);

    driver.tap(*driver.findByText("视频3"));
    driver.tap(*driver.findByText("视频5"));
    EXPECT_EQ(grid->log.calls, (std::vector<std::string>{"select 3", "select 5"}));
    // Selecting item 5 replaces item 3, so only one item stays selected.
    EXPECT_EQ(cv->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 5}}));
    EXPECT_TRUE(cell->isSelected());
    driver.tap(*cover);
    EXPECT_EQ(plays, 1);
    // The button's tap runs its target but selects nothing, so the delegate log still holds two
    // entries.
    EXPECT_EQ(grid->log.calls.size(), 2u);
    cv->reloadData();
    // Reloading the data clears the selection.
    EXPECT_TRUE(cv->indexPathsForSelectedItems().empty());
}

}  // namespace
