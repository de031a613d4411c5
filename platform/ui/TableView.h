#pragma once
// A vertical list of rows in sections, plain or grouped. The data source says how many sections
// and rows there are and makes each row's cell; the delegate gives heights, section headers and
// footers, and hears of selections. Only the rows in view have cells: a row scrolled out of view
// gives its cell back for reuse under its identifier. Rows are inserted, deleted and reloaded in
// batches, animated.
//
// Optional answers: a delegate that does not override a height answers kAutomaticDimension and
// the table's own height applies; a header or footer view of null means the title (if any) shows.

#include "ui/IndexPath.h"
#include "ui/ListCells.h"
#include "ui/ScrollView.h"
#include "ui/TableViewCell.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ui {

class TableView;

inline constexpr double TableViewAutomaticDimension = -1;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView&, int section) = 0;
    virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, IndexPath indexPath) = 0;
    virtual std::string tableViewTitleForHeaderInSection(TableView&, int) { return {}; }
    virtual std::string tableViewTitleForFooterInSection(TableView&, int) { return {}; }
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual double tableViewHeightForRowAtIndexPath(TableView&, IndexPath) { return TableViewAutomaticDimension; }
    virtual double tableViewHeightForHeaderInSection(TableView&, int) { return TableViewAutomaticDimension; }
    virtual double tableViewHeightForFooterInSection(TableView&, int) { return TableViewAutomaticDimension; }
    virtual std::shared_ptr<View> tableViewViewForHeaderInSection(TableView&, int) { return nullptr; }
    virtual std::shared_ptr<View> tableViewViewForFooterInSection(TableView&, int) { return nullptr; }
    virtual void tableViewWillDisplayCellForRowAtIndexPath(TableView&, TableViewCell&, IndexPath) {}
    virtual void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath) {}
    virtual void tableViewDidDeselectRowAtIndexPath(TableView&, IndexPath) {}
};

enum class TableViewStyle { Plain, Grouped };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewCellSeparatorStyle { None, SingleLine };

class TableView : public ScrollView {
public:
    static constexpr double kAutomaticDimension = TableViewAutomaticDimension;
    // How long row insertions, deletions and reloads animate.
    static constexpr double kRowAnimationDuration = 0.3;

    explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
    std::string className() const override { return "TableView"; }
    TableViewStyle style() const { return style_; }

    // Held weakly: the owner (a page) keeps them alive.
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }

    // Heights used where the delegate gives none.
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h);
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double h);
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double h);

    // Views above the first section and below the last; they scroll with the rows. An empty footer
    // view also stands for "no more rows here".
    const std::shared_ptr<View>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<View> view);

    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    const Color& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const Color& color);
    const EdgeInsets& separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const EdgeInsets& inset);

    // Reuse. A cell made by the page is handed out again under its identifier once its row has
    // left the view; with a registered class a dequeue always yields a cell.
    using CellFactory = std::function<std::shared_ptr<TableViewCell>(const std::string& identifier)>;
    void registerClass(CellFactory factory, const std::string& identifier);
    template <class Cell>
    void registerClass(const std::string& identifier) {
        registerClass([](const std::string& id) { return std::make_shared<Cell>(TableViewCellStyle::Default, id); },
                      identifier);
    }
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    // Asks the data source again for everything; the selection is cleared.
    void reloadData();
    int numberOfSections() const;
    int numberOfRowsInSection(int section) const;

    // Batches: between begin and end, deletions and reloads name rows as they were before the
    // batch, insertions as they are after it. Outside a batch each call is a batch of its own.
    // When the data source's counts do not match the batch, the table reloads instead.
    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);

    // Rows and cells. A row out of view has no cell.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath indexPath);
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    // The row of a cell that shows now (none for a cell in the reuse pool or on its way out).
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell);
    // The row under a point in the table's content coordinates.
    std::optional<IndexPath> indexPathForRowAtPoint(Point point);
    Rect rectForRowAtIndexPath(IndexPath indexPath);
    Rect rectForHeaderInSection(int section);
    // The header or footer view showing for a section (null when out of view or none).
    std::shared_ptr<View> headerViewForSection(int section);
    std::shared_ptr<View> footerViewForSection(int section);
    void scrollToRowAtIndexPath(IndexPath indexPath, TableViewScrollPosition position, bool animated);

    // Selection. Selecting from code sends no delegate message.
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    void selectRowAtIndexPath(IndexPath indexPath, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(IndexPath indexPath, bool animated);

    // Edit mode: with multiple selection during editing, every row shows a round mark at its left
    // that a tap checks or clears.
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);
    bool allowsMultipleSelectionDuringEditing() const { return allowsMultipleSelectionDuringEditing_; }
    void setAllowsMultipleSelectionDuringEditing(bool allows);

    void layoutSubviews() override;
    void touchesBegan(Touch& touch) override;
    void touchesMoved(Touch& touch) override;
    void touchesEnded(Touch& touch) override;
    void touchesCancelled(Touch& touch) override;
    std::string dumpAttributes() const override;
    std::vector<std::shared_ptr<View>> dumpedSubviews() const override;

private:
    struct Section {
        double top = 0;  // header's top
        double headerHeight = 0;
        double footerHeight = 0;
        std::vector<double> rowTops;
        std::vector<double> rowHeights;
        std::string headerTitle;
        std::string footerTitle;
        double rowsEnd() const { return rowTops.empty() ? top + headerHeight : rowTops.back() + rowHeights.back(); }
        double bottom() const { return rowsEnd() + footerHeight; }
    };
    struct Geometry {
        double headerViewHeight = 0;
        std::vector<Section> sections;
        double height = 0;
        Rect rowRect(IndexPath ip, double width) const;
        bool contains(IndexPath ip) const;
    };
    struct PendingUpdate {
        enum Kind { Insert, Delete, Reload } kind;
        std::vector<IndexPath> paths;
        TableViewRowAnimation animation;
    };

    // A batch in the table's terms: deleted and reloaded rows by their numbers before it, inserted
    // rows by their numbers after it, and where each row that stays goes.
    struct Batch {
        std::map<IndexPath, TableViewRowAnimation> deleted, reloaded, inserted;
        std::vector<int> newCounts;
        std::map<IndexPath, IndexPath> moved;
    };

    void ensureLoaded();
    void reloadNow();
    Geometry measure();
    void enqueue(const std::shared_ptr<TableViewCell>& cell);
    std::shared_ptr<TableViewCell> makeCell(IndexPath ip);
    void configure(TableViewCell& cell, IndexPath ip);
    void tile();
    void tileSupplementary(Rect visible, bool header);
    void applyUpdates(std::vector<PendingUpdate> updates);
    std::optional<Batch> planBatch(const std::vector<PendingUpdate>& updates);
    void planMoves(Batch& batch) const;
    void sendOffChangedRows(const Batch& batch);
    void bringInRows(const Batch& batch, const Geometry& old);
    void animateRowsToTheirPlaces();
    void animateOut(const std::shared_ptr<TableViewCell>& cell, TableViewRowAnimation animation);
    void selectFromTouch(IndexPath ip);
    std::shared_ptr<View> makeDefaultHeader(const std::string& title, bool footer, Size size) const;
    bool showsEditMarks() const { return editing_ && allowsMultipleSelectionDuringEditing_; }

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    double rowHeight_ = 44;
    double sectionHeaderHeight_;
    double sectionFooterHeight_;
    std::shared_ptr<View> tableHeaderView_;
    std::shared_ptr<View> tableFooterView_;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    Color separatorColor_ = Color::rgb(200, 199, 204);
    EdgeInsets separatorInset_{0, 15, 0, 0};

    bool needsReload_ = true;
    bool reloading_ = false;
    Geometry geometry_;
    ListCells<TableViewCell> cells_;
    std::map<int, std::shared_ptr<View>> headers_;
    std::map<int, std::shared_ptr<View>> footers_;
    // Cells animating out after a deletion or reload; given back for reuse when their animation ends.
    std::vector<std::shared_ptr<TableViewCell>> leaving_;

    int updateDepth_ = 0;
    std::vector<PendingUpdate> pending_;

    std::set<IndexPath> selected_;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    bool editing_ = false;
    bool allowsMultipleSelectionDuringEditing_ = false;
};

}  // namespace ui
