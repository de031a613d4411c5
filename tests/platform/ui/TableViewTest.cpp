/*
 * Tests the table view's row and header layout, cell reuse, selection, batch updates, scrolling to
 * rows, edit mode, separators and script verbs. A Rows object serves as both data source and
 * delegate. Tests fill its fields first, then call makeTable, which attaches the table to the
 * window, wires in rows and settles layout. After changing sections, a test calls the matching
 * update method so the table's counts agree with the data source. Rows records select and deselect
 * calls in its CallLog and counts newly made cells in made, from which reuse is measured. Expected
 * frames come from 44-point rows and 22-point titled plain headers.
 */
#include "UiTestSupport.h"
#include "ui/Button.h"
#include "ui/TableView.h"
#include "automation/ScriptRunner.h"
#include "automation/ViewDump.h"

#include <sstream>

#include <set>

using namespace ui;

namespace {

// A page's list: sections of row texts, optional header titles, views and heights; it logs what
// the table tells it and counts the cells it has to make.
struct Rows : TableViewDataSource, TableViewDelegate {
    // One vector per section holding its row texts; the section and row counts the table asks for
    // are these sizes.
    std::vector<std::vector<std::string>> sections;
    // Titles by section; a section past the end of the vector gets "".
    std::vector<std::string> headerTitles;
    // Header heights by section; a missing section answers TableViewAutomaticDimension.
    std::map<int, double> headerHeights;
    std::map<int, std::shared_ptr<View>> headerViews;
    // Keyed by IndexPath, so std::map needs IndexPath's ordering; rows without an entry take the
    // automatic height.
    std::map<IndexPath, double> rowHeights;
    std::map<IndexPath, std::shared_ptr<Image>> images;
    TableViewCellStyle style = TableViewCellStyle::Default;
    // Incremented only when dequeue returned no cell, so it counts the cells the table could not
    // reuse.
    int made = 0;
    uitest::CallLog log;
    // willDisplay runs each time the table is about to show a cell.
    std::function<void(TableViewCell&, IndexPath)> willDisplay;
    // whileMaking runs inside cell creation, letting a test call back into the table while it is
    // in the middle of making a row.
    std::function<void(TableView&, IndexPath)> whileMaking;

    int numberOfSectionsInTableView(TableView&) override { return int(sections.size()); }
    int tableViewNumberOfRowsInSection(TableView&, int s) override { return int(sections[size_t(s)].size()); }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& t, IndexPath ip) override {
        // Reuse comes first; a new cell with the identifier "Cell" and the current style is made
        // only when the queue is empty.
        auto cell = t.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(style, "Cell");
            ++made;
        }
        // The text is always set, but an image only for rows in images, so a reused cell that
        // showed row 0 relies on the table having cleared it.
        cell->textLabel()->setText(sections[size_t(ip.section)][size_t(ip.row)]);
        if (auto it = images.find(ip); it != images.end()) cell->imageView()->setImage(it->second);
        // Called before the cell is returned, while the table is still making this row.
        if (whileMaking) whileMaking(t, ip);
        return cell;
    }
    std::string tableViewTitleForHeaderInSection(TableView&, int s) override {
        return size_t(s) < headerTitles.size() ? headerTitles[size_t(s)] : "";
    }
    double tableViewHeightForRowAtIndexPath(TableView&, IndexPath ip) override {
        auto it = rowHeights.find(ip);
        return it == rowHeights.end() ? TableViewAutomaticDimension : it->second;
    }
    double tableViewHeightForHeaderInSection(TableView&, int s) override {
        auto it = headerHeights.find(s);
        return it == headerHeights.end() ? TableViewAutomaticDimension : it->second;
    }
    std::shared_ptr<View> tableViewViewForHeaderInSection(TableView&, int s) override {
        auto it = headerViews.find(s);
        return it == headerViews.end() ? nullptr : it->second;
    }
    void tableViewWillDisplayCellForRowAtIndexPath(TableView&, TableViewCell& cell, IndexPath ip) override {
        if (willDisplay) willDisplay(cell, ip);
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath ip) override {
        log("select " + std::to_string(ip.section) + "." + std::to_string(ip.row));
    }
    void tableViewDidDeselectRowAtIndexPath(TableView&, IndexPath ip) override {
        log("deselect " + std::to_string(ip.section) + "." + std::to_string(ip.row));
    }
};

// Row texts made from the prefix and the index: numbered(3, "a") gives a0, a1, a2.
std::vector<std::string> numbered(int n, const std::string& prefix = "行") {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
    return out;
}

class TableViewTest : public uitest::UiTest {
protected:
    // The default 440-point height holds exactly ten 44-point rows. The table is settled before it
    // is returned, so its visible cells already exist.
    std::shared_ptr<TableView> makeTable(Rect frame = {0, 0, 320, 440}, TableViewStyle style = TableViewStyle::Plain) {
        auto t = std::make_shared<TableView>(frame, style);
        window->addSubview(t);
        t->setDataSource(rows);
        t->setDelegate(rows);
        settle();
        return t;
    }
    // Texts of the visible rows, top to bottom.
    static std::vector<std::string> shown(TableView& t) {
        std::vector<std::string> out;
        // Assumes every visible index path has a cell, which the table keeps true.
        for (auto& ip : t.indexPathsForVisibleRows()) out.push_back(t.cellForRowAtIndexPath(ip)->textLabel()->text());
        return out;
    }
    // The virtual clock's time, used to sample animations with presentation().
    double now() const { return base::Clock::monotonicNow(); }

    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
};

// 100 rows, with only row 0 given an image.
TEST_F(TableViewTest, ReusedCellsNeverShowAnEarlierRowsContent) {
    rows->sections = {numbered(100)};
    rows->images[{0, 0}] = Image::withColor(Color::red(), {30, 30});
    auto t = makeTable();
    // 440 / 44 = 10 rows in view.
    ASSERT_EQ(t->visibleCells().size(), 10u);
    auto first = t->cellForRowAtIndexPath({0, 0});
    EXPECT_TRUE(first->imageView()->image());

    // Scroll through the whole list in uneven steps: every row in view shows its own text in its
    // own place, and rows that left the view took their cells with them.
    for (int step = 0; step < 60; ++step) {
        // Steps cycle through 37, 60, 83, 106 and 129 points, which total 415. Sixty steps give
        // 4980, past the 3960 maximum, so the scroll reaches the end.
        window->sendScroll({100, 100}, 0, 37 + step % 5 * 23);
        settle();
        for (auto& ip : t->indexPathsForVisibleRows()) {
            auto cell = t->cellForRowAtIndexPath(ip);
            ASSERT_EQ(cell->textLabel()->text(), "行" + std::to_string(ip.row));
            ASSERT_EQ(cell->frame(), t->rectForRowAtIndexPath(ip));
            ASSERT_EQ(cell->superview(), t.get());
            // A cell shows an image exactly when it shows row 0, so the image never leaks into a
            // reused cell.
            ASSERT_EQ(ip.row == 0, cell->imageView()->image() != nullptr) << ip.row;
        }
    }
    // Clamped at the bottom: 100 × 44 − 440 = 3960.
    EXPECT_EQ(t->contentOffset().y, 100 * 44 - 440);
    EXPECT_EQ(shown(*t).back(), "行99");
    // A handful of cells served a hundred rows; the first one now shows another row, so a late
    // thumbnail for row 0 finds its cell no longer showing it.
    EXPECT_LE(rows->made, 12);
    // The optional is either empty or names another row, so the cell is no longer tied to row 0.
    EXPECT_FALSE(t->indexPathForCell(*first) && *t->indexPathForCell(*first) == (IndexPath{0, 0}));
    // Row 0 is out of view, so the table has no cell for it.
    EXPECT_EQ(t->cellForRowAtIndexPath({0, 0}), nullptr);
}

// Traced layout. The 40-point banner is followed by section 0's 18-point custom header at 40. Rows
// a0 to a2 run from 58 to 190. Section 1's titled header takes 190 to 212, b0 is 80 high at 212,
// and b1 starts at 292. Section 0's title is "", yet its header view still shows.
TEST_F(TableViewTest, SectionsStackHeadersRowsAndKeepThePlainHeaderInView) {
    rows->sections = {numbered(3, "a"), numbered(20, "b"), numbered(10, "c")};
    rows->headerTitles = {"", "第二节", "第三节"};
    rows->headerHeights = {{0, 18}};
    auto headerLine = std::make_shared<View>();
    headerLine->setBackgroundColor(Color::rgb(245, 245, 245));
    rows->headerViews[0] = headerLine;
    rows->rowHeights[{1, 0}] = 80;
    auto banner = std::make_shared<View>(Rect{0, 0, 320, 40});
    auto t = std::make_shared<TableView>(Rect{0, 0, 320, 400});
    t->setTableHeaderView(banner);
    t->setTableFooterView(std::make_shared<View>());
    window->addSubview(t);
    t->setDataSource(rows);
    t->setDelegate(rows);
    settle();

    EXPECT_EQ(t->numberOfSections(), 3);
    EXPECT_EQ(t->numberOfRowsInSection(1), 20);
    EXPECT_EQ(headerLine->frame(), (Rect{0, 40, 320, 18}));
    EXPECT_EQ(t->rectForRowAtIndexPath({0, 0}), (Rect{0, 58, 320, 44}));
    EXPECT_EQ(t->rectForHeaderInSection(1), (Rect{0, 190, 320, 22}));
    EXPECT_EQ(t->rectForRowAtIndexPath({1, 0}), (Rect{0, 212, 320, 80}));
    EXPECT_EQ(t->rectForRowAtIndexPath({1, 1}), (Rect{0, 292, 320, 44}));
    double end = 292 + 19 * 44;
    EXPECT_EQ(t->rectForHeaderInSection(2), (Rect{0, end, 320, 22}));
    // Section 2 adds a 22-point header and ten 44-point rows (440); the empty footer adds nothing.
    EXPECT_EQ(t->contentSize().height, end + 22 + 440);
    auto titled = t->headerViewForSection(1);
    ASSERT_TRUE(titled);
    EXPECT_TRUE(driver.findByText("第二节"));

    // Scrolled into section 1, its header stays at the top of the view; the next header pushes it.
    t->setContentOffset({0, 500});
    settle();
    // Plain style pins the current section's header at the offset: 500.
    EXPECT_EQ(titled->frame().origin.y, 500);
    // b1 starts at 292 and each row adds 44, so b5 covers 468 to 512, and 510 falls in it.
    EXPECT_EQ(t->indexPathForRowAtPoint({10, 510}), (IndexPath{1, 5}));
    // end + 5 lies in section 2's header, which is not a row.
    EXPECT_FALSE(t->indexPathForRowAtPoint({10, end + 5}));
    t->setContentOffset({0, end - 10});
    settle();
    // At end − 10, section 1's header would be pinned at end − 10. Section 2's header at end
    // pushes it up so that its bottom meets end.
    EXPECT_EQ(titled->frame().maxY(), end);
    EXPECT_EQ(t->headerViewForSection(2)->frame().origin.y, end);
    // The table has no view for a header that is out of view.
    EXPECT_EQ(t->headerViewForSection(0), nullptr);  // out of view
}

TEST_F(TableViewTest, CellStylesPlaceTitleDetailImageAndAccessory) {
    auto t = makeTable();
    // Each style's accessory and the exact dump line its cell must produce.
    struct Case {
        TableViewCellStyle style;
        TableViewCellAccessoryType accessory;
        const char* dumpLine;
    } cases[] = {
        {TableViewCellStyle::Default, TableViewCellAccessoryType::None,
         "TableViewCell (0,0,320,44) bg=#ffffffff \"常见问题\" image\n"},
        {TableViewCellStyle::Value1, TableViewCellAccessoryType::DisclosureIndicator,
         "TableViewCell (0,0,320,44) bg=#ffffffff \"录屏设置\" detail=\"超清\" image accessory=disclosure\n"},
        {TableViewCellStyle::Subtitle, TableViewCellAccessoryType::Checkmark,
         "TableViewCell (0,0,320,60) bg=#ffffffff \"标题\" detail=\"说明\" image accessory=checkmark\n"},
    };
    for (const auto& c : cases) {
        auto cell = std::make_shared<TableViewCell>(c.style, "x");
        // Subtitle cells are 60 high and the others 44; the image checks centre against this
        // height.
        cell->setFrame({0, 0, 320, c.style == TableViewCellStyle::Subtitle ? 60.0 : 44.0});
        cell->imageView()->setImage(Image::withColor(Color::red(), {30, 30}));
        cell->textLabel()->setText(c.style == TableViewCellStyle::Default  ? "常见问题"
                                   : c.style == TableViewCellStyle::Value1 ? "录屏设置"
                                                                           : "标题");
        // Guarded because a style may lack a detail label; the Default dump shows no detail.
        if (cell->detailTextLabel())
            cell->detailTextLabel()->setText(c.style == TableViewCellStyle::Value1 ? "超清" : "说明");
        cell->setAccessoryType(c.accessory);
        t->addSubview(cell);
        cell->layoutIfNeeded();
        Rect content = cell->contentView()->frame();
        Rect text = cell->textLabel()->convertRectToView(cell->textLabel()->bounds(), cell.get());
        // The image sits 15 points from the left edge, centred vertically: (44 − 30) / 2 = 7 for a
        // 44-point row.
        EXPECT_EQ(cell->imageView()->frame(), (Rect{15, (cell->height() - 30) / 2, 30, 30}));
        // The text starts at 15 + 30 + 15 = 60.
        EXPECT_EQ(text.minX(), 60);
        if (c.accessory != TableViewCellAccessoryType::None) {
            // An accessory narrows the content view, leaving more than the 15-point margin plus 8.
            EXPECT_LT(content.maxX(), 320 - 15 - 8);
        }
        switch (c.style) {
            case TableViewCellStyle::Default:
                EXPECT_EQ(text.maxX(), 320 - 15);
                break;
            case TableViewCellStyle::Value1: {
                Rect detail = cell->detailTextLabel()->convertRectToView(cell->detailTextLabel()->bounds(), cell.get());
                EXPECT_EQ(detail.maxX(), content.maxX());  // right-aligned against the accessory
                EXPECT_LE(text.maxX(), detail.minX());
                break;
            }
            case TableViewCellStyle::Subtitle: {
                Rect detail = cell->detailTextLabel()->frame();
                EXPECT_EQ(detail.minY(), cell->textLabel()->frame().maxY());
                // The title's top gap equals the detail's bottom gap, so the two labels are
                // centred together in the 60-point cell.
                EXPECT_NEAR(cell->textLabel()->frame().minY() - 0, 60 - detail.maxY(), 0.01);  // centred as a pair
                break;
            }
        }
        EXPECT_EQ(automation::dumpView(*cell), c.dumpLine);
        // Removed so the table holds no leftover cell before the next case.
        cell->removeFromSuperview();
    }
}

TEST_F(TableViewTest, LongTextsGiveWayToTheTitleAndWrapAtTheirWidth) {
    auto t = makeTable();
    // A detail wider than the row: the title stays whole and the detail takes what is left.
    auto value = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "x");
    value->setFrame({0, 0, 320, 44});
    value->textLabel()->setText("官方网站");
    value->detailTextLabel()->setText("http://127.0.0.1:8750/static/community.html?from=about");
    value->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    t->addSubview(value);
    value->layoutIfNeeded();
    Rect title = value->textLabel()->frame(), detail = value->detailTextLabel()->frame();
    // The title keeps at least its natural width, while the detail gets less than its own and is
    // cut to fit.
    EXPECT_GE(title.width(), value->textLabel()->sizeThatFits({}).width);
    EXPECT_LT(detail.width(), value->detailTextLabel()->sizeThatFits({}).width);
    EXPECT_LE(title.maxX(), detail.minX());

    // A title of several lines is as tall as its wrapped text.
    auto subtitle = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "y");
    subtitle->setFrame({0, 0, 320, 80});
    subtitle->textLabel()->setNumberOfLines(0);
    subtitle->textLabel()->setText("视频编辑支持剪切片段、旋转画面和挑选封面，上传中断后可继续上传");
    t->addSubview(subtitle);
    subtitle->layoutIfNeeded();
    Rect wrapped = subtitle->textLabel()->frame();
    // More than 1.5 line heights means the title wrapped onto at least two lines, and its height
    // equals the fitted height at its width.
    EXPECT_GT(wrapped.height(), 1.5 * subtitle->textLabel()->font().lineHeight());
    EXPECT_EQ(wrapped.height(), subtitle->textLabel()->sizeThatFits({wrapped.width(), 0}).height);
}

TEST_F(TableViewTest, ATapSelectsItsRowButNotWhenItScrollsOrHitsAButton) {
    rows->sections = {numbered(30)};
    auto t = makeTable();
    auto button = std::make_shared<Button>(Rect{250, 5, 60, 34});
    button->setTitle("分享", ControlStateNormal);
    int shares = 0;
    button->addTarget([&](Control&) { ++shares; }, ControlEventTouchUpInside);
    // The share button sits inside row 2's content view, so a tap on it must reach the button
    // rather than select the row.
    t->cellForRowAtIndexPath({0, 2})->contentView()->addSubview(button);

    ASSERT_TRUE(driver.tap(*driver.findByText("行1")));
    EXPECT_EQ(rows->log.calls, (std::vector<std::string>{"select 0.1"}));
    EXPECT_TRUE(t->cellForRowAtIndexPath({0, 1})->isSelected());
    driver.tap(*driver.findByText("行3"));  // one row at a time: the other is deselected first
    EXPECT_EQ(rows->log.calls, (std::vector<std::string>{"select 0.1", "deselect 0.1", "select 0.3"}));
    EXPECT_EQ(t->indexPathForSelectedRow(), (IndexPath{0, 3}));
    EXPECT_FALSE(t->cellForRowAtIndexPath({0, 1})->isSelected());

    // A page deselects in its handler, animated: the grey fades out over time.
    auto cell = t->cellForRowAtIndexPath({0, 3});
    t->deselectRowAtIndexPath({0, 3}, true);
    EXPECT_FALSE(cell->isSelected());
    // The fade is sampled at two virtual times: partway in at 0.1 s and fully gone by 0.3 s.
    EXPECT_GT(cell->selectedBackgroundView()->presentation(now() + 0.1).alpha, 0.1);
    EXPECT_EQ(cell->selectedBackgroundView()->presentation(now() + 0.3).alpha, 0);

    // Cleared so the emptiness check after the drag sees only calls made from here on.
    rows->log.clear();
    driver.tap(*button);
    EXPECT_EQ(shares, 1);
    // Dragging the list cancels the press on the row under the finger.
    Rect r = automation::Driver::screenRect(*t->cellForRowAtIndexPath({0, 5}));
    // A 100-point drag that starts on row 5 is a scroll, so it must end with no select, no
    // highlight and no selection.
    driver.drag(r.center(), {r.center().x, r.center().y - 100});
    advance(1);
    EXPECT_TRUE(rows->log.calls.empty());
    for (auto& c : t->visibleCells()) EXPECT_FALSE(c->isHighlighted() || c->isSelected());
}

// Rows 1 and 3 are deleted from five. Row 4 moves from y 176 to 88, and the selection at row 4
// becomes row 2.
TEST_F(TableViewTest, BatchDeletesAnimateAndLeaveTheRightRows) {
    rows->sections = {numbered(5)};
    auto t = makeTable();
    auto row1 = t->cellForRowAtIndexPath({0, 1});
    auto row3 = t->cellForRowAtIndexPath({0, 3});
    auto row4 = t->cellForRowAtIndexPath({0, 4});
    t->selectRowAtIndexPath({0, 4}, false, TableViewScrollPosition::None);

    // The data source changes before the batch, so its counts (5 − 2 = 3) agree when endUpdates
    // checks them.
    rows->sections[0] = {"行0", "行2", "行4"};
    t->beginUpdates();
    t->deleteRowsAtIndexPaths({{0, 1}, {0, 3}}, TableViewRowAnimation::Fade);
    t->endUpdates();

    // At once: the rows left, in order, in their new places; the selection followed its row.
    EXPECT_EQ(shown(*t), (std::vector<std::string>{"行0", "行2", "行4"}));
    EXPECT_EQ(t->cellForRowAtIndexPath({0, 2}), row4);
    EXPECT_EQ(row4->frame(), (Rect{0, 88, 320, 44}));
    EXPECT_EQ(t->indexPathForSelectedRow(), (IndexPath{0, 2}));
    EXPECT_EQ(t->contentSize().height, 3 * 44);
    // On screen: the deleted rows fade where they were while the last row slides up.
    double mid = now() + TableView::kRowAnimationDuration / 2;
    EXPECT_EQ(row1->superview(), t.get());
    // The fading cell is still a subview but no longer belongs to any index path.
    EXPECT_FALSE(t->indexPathForCell(*row1));
    double fading = row1->presentation(mid).alpha;
    EXPECT_GT(fading, 0.05);
    EXPECT_LT(fading, 0.95);
    double y = row4->presentation(mid).center.y;
    // Row 4's centre lies between its new 88 + 22 and its old 176 + 22.
    EXPECT_GT(y, 88 + 22);
    EXPECT_LT(y, 176 + 22);
    // Deleted rows are left out of the dump even while they fade on screen.
    EXPECT_EQ(automation::dumpView(*t).find("行1"), std::string::npos);

    advance(TableView::kRowAnimationDuration);
    EXPECT_EQ(row1->superview(), nullptr);
    // Alpha is back to 1, so a cell taken from the queue does not come back faded.
    EXPECT_EQ(row1->alpha(), 1);
    // Only now are their cells free for reuse, emptied of what they showed.
    std::set<std::shared_ptr<TableViewCell>> reused{t->dequeueReusableCellWithIdentifier("Cell"),
                                                    t->dequeueReusableCellWithIdentifier("Cell")};
    EXPECT_EQ(reused, (std::set<std::shared_ptr<TableViewCell>>{row1, row3}));
    EXPECT_EQ(row3->textLabel()->text(), "");
    // Only the two deleted cells were queued.
    EXPECT_EQ(t->dequeueReusableCellWithIdentifier("Cell"), nullptr);
}

// Two rows are inserted at indices 1 and 2: the old row 2 becomes row 4, and the selected row 3
// becomes row 5.
TEST_F(TableViewTest, InsertsAndReloadsFindTheirPlacesAndABadBatchReloads) {
    rows->sections = {numbered(4)};
    auto t = makeTable();
    auto row2 = t->cellForRowAtIndexPath({0, 2});
    t->selectRowAtIndexPath({0, 3}, false, TableViewScrollPosition::None);

    // A group opens: its two questions come in under it from the top.
    rows->sections[0] = {"行0", "问0", "问1", "行1", "行2", "行3"};
    t->beginUpdates();
    t->insertRowsAtIndexPaths({{0, 1}, {0, 2}}, TableViewRowAnimation::Top);
    t->endUpdates();
    EXPECT_EQ(shown(*t), rows->sections[0]);
    EXPECT_EQ(t->cellForRowAtIndexPath({0, 4}), row2);
    EXPECT_EQ(t->indexPathForSelectedRow(), (IndexPath{0, 5}));
    auto question = t->cellForRowAtIndexPath({0, 1});
    double start = now();
    // Top animation: the inserted row starts above its final centre and fully transparent.
    EXPECT_LT(question->presentation(start).center.y, 44 + 22);
    EXPECT_EQ(question->presentation(start).alpha, 0);
    advance(TableView::kRowAnimationDuration);
    EXPECT_EQ(question->presentation(now()).center.y, 44 + 22);

    // A renamed row is reloaded in place; its old cell leaves, its new content shows at once.
    rows->sections[0][4] = "新名字";
    // A reload outside begin/endUpdates is applied at once.
    t->reloadRowsAtIndexPaths({{0, 4}}, TableViewRowAnimation::Automatic);
    EXPECT_EQ(t->cellForRowAtIndexPath({0, 4})->textLabel()->text(), "新名字");
    EXPECT_NE(t->cellForRowAtIndexPath({0, 4}), row2);

    // Counts that do not add up: no crash, no half-applied batch, the data source's rows show.
    rows->sections[0] = {"甲", "乙"};
    t->deleteRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Fade);
    EXPECT_EQ(shown(*t), (std::vector<std::string>{"甲", "乙"}));
    EXPECT_FALSE(t->indexPathForSelectedRow());
    // An index past the end behaves the same: the rows shown stay those of the data source.
    t->deleteRowsAtIndexPaths({{0, 7}}, TableViewRowAnimation::Fade);  // no such row
    EXPECT_EQ(shown(*t), (std::vector<std::string>{"甲", "乙"}));
}

// Each case uses a fresh six-row table. Row 2 is pressed with a raw touch, the change is applied,
// and the finger lifts at the same point 0.1 s later.
TEST_F(TableViewTest, APressFollowsItsRowThroughABatch) {
    // The list changes under the finger (a recording is added, an upload's row goes): lifting the
    // finger selects the row it went down on, wherever that row now is, and no row stays pressed.
    struct Case {
        const char* change;
        std::function<void(TableView&, std::vector<std::string>&)> apply;
        std::vector<std::string> selected;
    } cases[] = {
        {"a row inserted above",
         [](TableView& t, auto& texts) {
             texts.insert(texts.begin(), "新行");
             t.insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Top);
         },
         {"select 0.3"}},
        {"a row deleted above",
         [](TableView& t, auto& texts) {
             texts.erase(texts.begin());
             t.deleteRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Fade);
         },
         {"select 0.1"}},
        {"the pressed row deleted",
         [](TableView& t, auto& texts) {
             texts.erase(texts.begin() + 2);
             t.deleteRowsAtIndexPaths({{0, 2}}, TableViewRowAnimation::Fade);
         },
         {}},
        {"the pressed row reloaded",
         [](TableView& t, auto& texts) {
             texts[2] = "改名";
             t.reloadRowsAtIndexPaths({{0, 2}}, TableViewRowAnimation::Automatic);
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        rows->sections = {numbered(6)};
        rows->log.clear();
        auto t = makeTable();
        auto pressed = t->cellForRowAtIndexPath({0, 2});
        Point finger = automation::Driver::screenRect(*pressed).center();
        window->sendTouch(TouchPhase::Began, finger, now());
        ASSERT_TRUE(pressed->isHighlighted());
        c.apply(*t, rows->sections[0]);
        window->sendTouch(TouchPhase::Ended, finger, now() + 0.1);
        EXPECT_EQ(rows->log.calls, c.selected);
        EXPECT_FALSE(pressed->isHighlighted());
        // After the animations, no visible cell, old or new, may still be highlighted.
        advance(TableView::kRowAnimationDuration);
        for (auto& cell : t->visibleCells()) EXPECT_FALSE(cell->isHighlighted()) << cell->textLabel()->text();
        // Removed so each case's table is the only one in the window.
        t->removeFromSuperview();
    }
}

TEST_F(TableViewTest, ScrollsARowIntoViewAtTheAskedPosition) {
    rows->sections = {numbered(50)};
    auto t = makeTable();
    struct Case {
        int row;
        TableViewScrollPosition position;
        double offset;
    } cases[] = {
        {20, TableViewScrollPosition::Top, 880},
        {20, TableViewScrollPosition::Middle, 880 + 22 - 220},
        {20, TableViewScrollPosition::Bottom, 880 + 44 - 440},
        {49, TableViewScrollPosition::Top, 50 * 44 - 440},  // no further than the end
        {0, TableViewScrollPosition::Bottom, 0},
    };
    for (const auto& c : cases) {
        t->scrollToRowAtIndexPath({0, c.row}, c.position, false);
        EXPECT_EQ(t->contentOffset().y, c.offset) << c.row;
    }
    // Only as far as needed: a row in view stays put, a row below comes up to the bottom edge.
    t->setContentOffset({0, 100});
    // Row 5 spans 220 to 264, inside 100 to 540, so the table does not move.
    t->scrollToRowAtIndexPath({0, 5}, TableViewScrollPosition::None, false);
    EXPECT_EQ(t->contentOffset().y, 100);
    // Row 30 ends at 31 × 44 = 1364, below the view, so its bottom is brought to the bottom edge:
    // 1364 − 440 = 924. contentOffset reports that target at once, even while animated.
    t->scrollToRowAtIndexPath({0, 30}, TableViewScrollPosition::None, true);
    EXPECT_EQ(t->contentOffset().y, 31 * 44 - 440);
    // While it moves, the rows it passes have cells: nothing blank on the way.
    EXPECT_TRUE(t->cellForRowAtIndexPath({0, 5}));
    EXPECT_TRUE(t->cellForRowAtIndexPath({0, 30}));
    advance(ScrollView::kSettleDuration);
    settle();
    // Once settled at 924, row 5 is far above the view and its cell is gone.
    EXPECT_FALSE(t->cellForRowAtIndexPath({0, 5}));
}

// Multiple selection while editing: each tap toggles its row, so the second tap on row 1 logs a
// deselect.
TEST_F(TableViewTest, EditModeTogglesCheckMarksAndLeavingClearsThem) {
    rows->sections = {numbered(5)};
    auto t = makeTable();
    t->setAllowsMultipleSelectionDuringEditing(true);
    t->setEditing(true, true);
    settle();
    auto cell = t->cellForRowAtIndexPath({0, 1});
    // In edit mode the content view moves 38 points right to make room for the check mark.
    EXPECT_EQ(cell->contentView()->frame().origin.x, 38);
    driver.tap(*driver.findByText("行1"));
    driver.tap(*driver.findByText("行3"));
    driver.tap(*driver.findByText("行1"));
    driver.tap(*driver.findByText("行4"));
    EXPECT_EQ(rows->log.calls, (std::vector<std::string>{"select 0.1", "select 0.3", "deselect 0.1", "select 0.4"}));
    EXPECT_EQ(t->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 3}, {0, 4}}));
    EXPECT_NE(automation::dumpView(*t).find("\"行3\" selected editing"), std::string::npos);
    // The mark shows the selection; the row keeps its plain look.
    EXPECT_EQ(t->cellForRowAtIndexPath({0, 3})->selectedBackgroundView()->alpha(), 0);

    // Leaving edit mode clears the selection and moves the content view back to 0.
    t->setEditing(false);
    settle();
    EXPECT_TRUE(t->indexPathsForSelectedRows().empty());
    EXPECT_EQ(cell->contentView()->frame().origin.x, 0);
    EXPECT_EQ(automation::dumpView(*t).find("editing"), std::string::npos);
}

// Row 2's willDisplay hook gives that cell a zero separator inset, while rows 0 and 1 keep the
// table's default.
TEST_F(TableViewTest, SeparatorsFollowTheTableThenTheCell) {
    rows->sections = {numbered(3)};
    rows->willDisplay = [](TableViewCell& cell, IndexPath ip) {
        if (ip.row == 2) cell.setSeparatorInset({});
    };
    auto t = makeTable();
    auto separatorOf = [](TableViewCell& c) {
        // The thin line across the bottom edge.
        for (auto& v : c.subviews())
            if (v->height() == 0.5 && v->bottom() == c.height()) return v;
        return std::shared_ptr<View>();
    };
    auto line0 = separatorOf(*t->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(line0);
    // The default inset is 15, giving a 305-point line at 44 − 0.5.
    EXPECT_EQ(line0->frame(), (Rect{15, 43.5, 305, 0.5}));
    // A cell's own inset wins over the table's, so the line spans the full width.
    EXPECT_EQ(separatorOf(*t->cellForRowAtIndexPath({0, 2}))->frame(), (Rect{0, 43.5, 320, 0.5}));
    t->setSeparatorInset({});
    settle();
    // A table-wide inset change reaches cells already on screen after the next layout.
    EXPECT_EQ(line0->frame().origin.x, 0);
    t->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    settle();
    // With the style None, the line stays a subview but is hidden.
    EXPECT_TRUE(line0->isHidden());
}

TEST_F(TableViewTest, AGoneDataSourceLeavesAnEmptyList) {
    rows->sections = {numbered(3)};
    auto t = makeTable();
    ASSERT_EQ(t->visibleCells().size(), 3u);
    // Drops the test's shared pointer. After the reload the table reports no sections, so it does
    // not keep the data source alive.
    rows.reset();
    t->reloadData();
    settle();
    EXPECT_TRUE(t->visibleCells().empty());
    EXPECT_EQ(t->numberOfSections(), 0);
    // A tap where a row used to be finds nothing to select.
    driver.tapAt({100, 20});
}

TEST_F(TableViewTest, ScriptsTapRowsByTextAndScrollTheList) {
    rows->sections = {numbered(50)};
    auto t = makeTable();
    t->setAccessibilityIdentifier("list");
    std::ostringstream out, err;
    automation::ScriptRunner runner(driver, out, err);
    // tapitem scrolls the list until row 40 shows, then taps it, which selects it through the
    // normal delegate path.
    ASSERT_EQ(runner.runText("tapitem \"行40\""), 0) << err.str();
    EXPECT_EQ(rows->log.calls, (std::vector<std::string>{"select 0.40"}));
    EXPECT_TRUE(t->cellForRowAtIndexPath({0, 40})->isSelected());
    double found = t->contentOffset().y;
    // The index of the row at the top after the scroll, at 44 points per row.
    int top = int(found / 44);
    // "scroll #list −44" lowers the offset by one row, so row top − 1 comes into view. "scroll 88"
    // then raises it by two rows, for a net +44.
    EXPECT_EQ(runner.runText("scroll #list -44\n"
                             "expect \"行" +
                             std::to_string(top - 1) +
                             "\"\n"
                             "scroll 88\n"),
              0)
        << err.str();
    double at = t->contentOffset().y;
    EXPECT_EQ(at, found + 44);
    EXPECT_EQ(runner.runText("tapitem \"行99\""), 1);
    // tapitem fails for a row the data source does not have.
    EXPECT_NE(err.str().find("no list shows \"行99\""), std::string::npos);
    EXPECT_EQ(t->contentOffset().y, at);  // a row not found leaves the list where it was
}

TEST_F(TableViewTest, ADataSourceThatLooksAtTheTableWhileMakingACellGetsEachRowOnce) {
    rows->sections = {numbered(20)};
    // As a page does that checks another row's cell while it configures one.
    rows->whileMaking = [](TableView& t, IndexPath ip) { t.cellForRowAtIndexPath({0, ip.row + 1}); };
    auto t = makeTable();
    // Scrolls to offset 200; 200 / 44 = 4.5, so row 4 is at the top.
    window->sendScroll({100, 100}, 0, 200);
    settle();
    size_t cells = 0;
    for (auto& v : t->subviews()) cells += dynamic_cast<TableViewCell*>(v.get()) != nullptr;
    // Every cell among the table's subviews is a visible one, so the nested lookups left no extra
    // or duplicate cell behind.
    EXPECT_EQ(cells, t->visibleCells().size());
    EXPECT_EQ(shown(*t).front(), "行4");
}

}  // namespace
