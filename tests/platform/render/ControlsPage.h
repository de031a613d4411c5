/*
 * Builds its controls in loadView and then answers their data-source and delegate calls from fixed
 * tables and a few counters. The pager shows the settings table as page 0 and the grid as page 1.
 * The grid's item count is `loaded`, which grows each time the footer calls loadMoreVideos. The
 * header's refresh, pager selections and search returns are recorded in public fields, so a test
 * can read them after driving the controls.
 */
#pragma once
// A small page built the way the app's pages are, from the platform's controls: a search field, a
// progress bar, and a pager whose first page is a grouped settings list and whose second is a
// grid of recordings that loads more at its end. The page is the data source and the delegate of
// its controls (held weakly by them) and wires their actions to itself through weakBind.

#include "base/WeakBind.h"
#include "ui/CollectionView.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"
#include "ui/RefreshFooter.h"
#include "ui/RefreshHeader.h"
#include "ui/SegmentedPager.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/Toast.h"
#include "ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

class ControlsPage : public ui::ViewController,
                     public ui::TableViewDataSource,
                     public ui::TableViewDelegate,
                     public ui::CollectionViewDataSource,
                     public ui::CollectionViewDelegate,
                     public ui::SegmentedPagerDataSource,
                     public ui::SegmentedPagerDelegate,
                     public ui::TextFieldDelegate {
public:
    // How many recordings each load brings, and how many there are in all.
    static constexpr int kPageSize = 6;
    // With 6 per load and 10 in all, the grid starts at 6, and the first loadMoreVideos clamps
    // min(10, 12) to 10 and ends the footer with no more data.
    static constexpr int kTotal = 10;

    std::string className() const override { return "ControlsPage"; }

    void loadView() override {
        // Controls are handed a shared pointer to the page, so the page must already be owned by a
        // shared_ptr when loadView runs.
        auto self = std::static_pointer_cast<ControlsPage>(shared_from_this());
        // The pager starts at y 104, below the search field (ending at 64) and the progress bar
        // (ending at 94), and fills the rest: 104 + 464 = 568.
        auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 568});
        root->setBackgroundColor(ui::Color::whiteColor());

        search = std::make_shared<ui::TextField>(ui::Rect{15, 28, 290, 36});
        search->setPlaceholder("搜索视频");
        search->setBorderStyle(ui::TextBorderStyle::RoundedRect);
        search->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
        search->setReturnKeyType(ui::ReturnKeyType::Search);
        search->setDelegate(self);
        root->addSubview(search);

        progress = std::make_shared<ui::ProgressView>(ui::Rect{15, 76, 290, 18});
        progress->setBackgroundColor(ui::Color::rgb(229, 229, 234));
        progress->setBorderRadius(9);
        progress->setProgress(0.42);
        progress->setShowsText(true);
        root->addSubview(progress);

        // The table and grid get no frame here and are never added to root; they reach the screen
        // only as pager pages, through segmentedPagerViewForPageAtIndex.
        settings = std::make_shared<ui::TableView>(ui::Rect{}, ui::TableViewStyle::Grouped);
        settings->setDataSource(self);
        settings->setDelegate(self);
        ui::RefreshHeader::attach(*settings, base::weakBind(this, &ControlsPage::refreshSettings));

        auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
        // Items 160 wide with no spacing give exactly two columns across the 320-wide view.
        layout->itemSize = {160, 120};
        layout->minimumInteritemSpacing = 0;
        layout->minimumLineSpacing = 0;
        grid = std::make_shared<ui::CollectionView>(ui::Rect{}, layout);
        grid->setBackgroundColor(ui::Color::whiteColor());
        // Registering the class is what lets the dequeue in collectionViewCellForItemAtIndexPath
        // be used without a null check, unlike the table, which builds its own cells.
        grid->registerClass<ui::CollectionViewCell>("video");
        grid->setDataSource(self);
        grid->setDelegate(self);
        ui::RefreshFooter::attach(*grid, base::weakBind(this, &ControlsPage::loadMoreVideos));

        pager = std::make_shared<ui::SegmentedPager>(ui::Rect{0, 104, 320, 464});
        pager->setDataSource(self);
        pager->setDelegate(self);
        root->addSubview(pager);
        setView(root);
    }

    // Pager.
    int numberOfPagesInSegmentedPager(ui::SegmentedPager&) override { return 2; }
    std::string segmentedPagerTitleForSectionAtIndex(ui::SegmentedPager&, int index) override {
        return index == 0 ? "设置" : "精彩视频";
    }
    std::shared_ptr<ui::View> segmentedPagerViewForPageAtIndex(ui::SegmentedPager&, int index) override {
        return index == 0 ? std::static_pointer_cast<ui::View>(settings) : std::static_pointer_cast<ui::View>(grid);
    }
    // Records the page last selected, which starts at 0.
    void segmentedPagerDidSelectViewWithIndex(ui::SegmentedPager&, int index) override { shownPage = index; }

    // Settings list.
    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    // Row counts 3 and 2 match the filled entries of `rows`; its third slot in section 1 is never
    // reached.
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override { return section == 0 ? 3 : 2; }
    std::string tableViewTitleForHeaderInSection(ui::TableView&, int section) override {
        return section == 0 ? "录制" : "关于";
    }
    std::string tableViewTitleForFooterInSection(ui::TableView&, int section) override {
        return section == 1 ? "版本 1.0.0" : "";
    }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                      ui::IndexPath path) override {
        struct Row {
            ui::TableViewCellStyle style;
            const char *title, *detail;
            bool disclosure;
        };
        static const Row rows[2][3] = {
            {{ui::TableViewCellStyle::Value1, "录制画质", "高", true},
             {ui::TableViewCellStyle::Default, "录制声音", "", false},
             {ui::TableViewCellStyle::Subtitle, "清除缓存", "已用 12.5 MB", false}},
            {{ui::TableViewCellStyle::Default, "帮助与反馈", "", true},
             {ui::TableViewCellStyle::Default, "关于我们", "", true}},
        };
        const Row& row = rows[path.section][path.row];
        // The identifier is the style's number, so a cell is reused only for rows of the same
        // style.
        const std::string identifier = std::to_string(int(row.style));
        auto cell = table.dequeueReusableCellWithIdentifier(identifier);
        if (!cell) cell = std::make_shared<ui::TableViewCell>(row.style, identifier);
        cell->textLabel()->setText(row.title);
        // Not every style has a detail label, so a reused or new cell may lack one.
        if (cell->detailTextLabel()) cell->detailTextLabel()->setText(row.detail);
        cell->setAccessoryType(row.disclosure ? ui::TableViewCellAccessoryType::DisclosureIndicator
                                              : ui::TableViewCellAccessoryType::None);
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override {
        table.deselectRowAtIndexPath(path, true);
        // The toast uses the title read back from the cell; if cellForRowAtIndexPath returns
        // nothing, no toast is shown.
        if (auto cell = table.cellForRowAtIndexPath(path))
            ui::Toast::makeToast(*view(), "已选 " + cell->textLabel()->text(), 2);
    }

    // Recordings grid.
    int collectionViewNumberOfItemsInSection(ui::CollectionView&, int) override { return loaded; }
    std::shared_ptr<ui::CollectionViewCell> collectionViewCellForItemAtIndexPath(ui::CollectionView& collection,
                                                                                 ui::IndexPath path) override {
        auto cell = collection.dequeueReusableCellWithReuseIdentifier("video", path);
        // Tag 1 finds the label that a reused cell already carries; only a new cell gets one made.
        auto label = std::dynamic_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(1));
        if (!label) {
            label = std::make_shared<ui::Label>(ui::Rect{8, 8, 144, 104});
            label->setTag(1);
            label->setTextAlignment(ui::TextAlignment::Center);
            label->setTextColor(ui::Color::whiteColor());
            cell->contentView()->addSubview(label);
        }
        // Everything a reused cell shows is set again for its new item.
        static const ui::Color colours[] = {ui::Color::rgb(64, 167, 255), ui::Color::rgb(49, 196, 125),
                                            ui::Color::rgb(255, 149, 0)};
        // Colours cycle by item: item 4 gets colours[1], and the label's number counts from 1, so
        // it shows 5.
        label->setBackgroundColor(colours[path.item() % 3]);
        label->setText("录像 " + std::to_string(path.item() + 1));
        return cell;
    }
    void loadMoreVideos() {
        loaded = std::min(kTotal, loaded + kPageSize);
        // The grid is reloaded before the footer ends, so the new items are in place when it
        // settles; at kTotal the footer is told that no more data will come.
        grid->reloadData();
        if (loaded == kTotal)
            ui::RefreshFooter::of(*grid)->endRefreshingWithNoMoreData();
        else
            ui::RefreshFooter::of(*grid)->endRefreshing();
    }
    void refreshSettings() {
        ++refreshes;
        // Ends the header's refresh so it can be pulled again; `refreshes` counts each run.
        ui::RefreshHeader::of(*settings)->endRefreshing();
    }

    // Search field.
    bool textFieldShouldReturn(ui::TextField& field) override {
        // The text is saved before the field resigns, and returning true lets the field act on the
        // return key.
        searches.push_back(field.text());
        field.resignFirstResponder();
        return true;
    }

    std::shared_ptr<ui::TextField> search;
    std::shared_ptr<ui::ProgressView> progress;
    std::shared_ptr<ui::SegmentedPager> pager;
    std::shared_ptr<ui::TableView> settings;
    std::shared_ptr<ui::CollectionView> grid;
    // Starts with one page's worth of recordings, as if the first load had already run.
    int loaded = kPageSize;
    int shownPage = 0;
    int refreshes = 0;
    std::vector<std::string> searches;
};
