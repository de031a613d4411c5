/*
 * Shows a vertically scrolling list of sections and rows supplied by a weakly held data source and
 * delegate. measure() asks them once for every count, title and height and stores the result in a
 * Geometry of section tops, header and footer heights, and row tops and heights. Setters only set
 * needsReload_, and ensureLoaded rebuilds the geometry lazily before layout or queries. On each
 * layout, tile() lets the cell pool keep, reuse or create cells for the rows in view, then places
 * section headers, footers and the table's own header and footer. Row edits collected between
 * beginUpdates and endUpdates are checked against the data source's new counts, mapped to row
 * moves and animated; a batch that does not add up reloads everything.
 */
#include "ui/TableView.h"

#include "base/Log.h"
#include "base/WeakBind.h"
#include "ui/Label.h"
#include "ui/Touch.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ui {

namespace {

const Color kGroupedBackground = Color::rgb(239, 239, 244);
const Color kPlainHeaderBackground = Color::rgb(247, 247, 247);

// The first row whose bottom lies below `y` (rows are sorted by their tops).
size_t firstRowBelow(const std::vector<double>& tops, const std::vector<double>& heights, double y) {
    auto it = std::upper_bound(tops.begin(), tops.end(), y);
    size_t i = size_t(it - tops.begin());
    // upper_bound gives the first row whose top is past y; the row before it is taken back when it
    // still covers y. Example: tops {0,44,88}, heights 44, y 50 gives index 2, and 44+44 > 50
    // steps back to row 1.
    if (i > 0 && tops[i - 1] + heights[i - 1] > y) --i;
    return i;
}

}  // namespace

Rect TableView::Geometry::rowRect(IndexPath ip, double width) const {
    // A path outside the geometry gives an empty rect instead of indexing out of range.
    if (!contains(ip)) return {};
    const Section& s = sections[size_t(ip.section)];
    return {0, s.rowTops[size_t(ip.row)], width, s.rowHeights[size_t(ip.row)]};
}

bool TableView::Geometry::contains(IndexPath ip) const {
    return ip.section >= 0 && ip.section < int(sections.size()) && ip.row >= 0 &&
           ip.row < int(sections[size_t(ip.section)].rowTops.size());
}

// Section header and footer heights default to 22 in the plain style and 28 in the grouped style.
TableView::TableView(const Rect& frame, TableViewStyle style)
    : ScrollView(frame),
      style_(style),
      sectionHeaderHeight_(style == TableViewStyle::Plain ? 22 : 28),
      sectionFooterHeight_(style == TableViewStyle::Plain ? 22 : 28) {
    setBackgroundColor(style == TableViewStyle::Plain ? Color::whiteColor() : kGroupedBackground);
    setShowsHorizontalScrollIndicator(false);
    setAlwaysBounceVertical(true);
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    // Only marks the geometry stale; several setters in a row cost a single measuring pass at the
    // next layout or query.
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    delegate_ = delegate;
    // The same object also gets scroll callbacks as the scroll view's delegate.
    ScrollView::setDelegate(delegate);
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setRowHeight(double h) {
    rowHeight_ = h;
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double h) {
    sectionHeaderHeight_ = h;
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setSectionFooterHeight(double h) {
    sectionFooterHeight_ = h;
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
    // The previous header view leaves the table before being replaced, so two are never shown.
    if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(view);
    if (tableHeaderView_) addSubview(tableHeaderView_);
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
    if (tableFooterView_) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(view);
    if (tableFooterView_) addSubview(tableFooterView_);
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    // Separator settings need no re-measuring; configure applies them to each cell during the next
    // tile.
    separatorStyle_ = style;
    setNeedsLayout();
}

void TableView::setSeparatorColor(const Color& color) {
    separatorColor_ = color;
    setNeedsLayout();
}

void TableView::setSeparatorInset(const EdgeInsets& inset) {
    separatorInset_ = inset;
    setNeedsLayout();
}

// --- reuse ------------------------------------------------------------------------------------

void TableView::registerClass(CellFactory factory, const std::string& identifier) {
    // The identifier is captured so the pool can build a cell with no arguments and the factory
    // still learns which kind it is making.
    cells_.registerClass(identifier, [factory = std::move(factory), identifier] { return factory(identifier); });
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    return cells_.dequeue(identifier);
}

void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell) { cells_.enqueue(cell); }

// --- measuring --------------------------------------------------------------------------------

TableView::Geometry TableView::measure() {
    Geometry g;
    auto ds = dataSource_.lock();
    auto dl = delegate_.lock();
    double y = 0;
    if (tableHeaderView_) {
        // Rows start below the table header view, using the height it has at measuring time.
        g.headerViewHeight = tableHeaderView_->height();
        y += g.headerViewHeight;
    }
    // Without a data source there are no sections, and a negative count is treated as zero.
    int sections = ds ? std::max(0, ds->numberOfSectionsInTableView(*this)) : 0;
    g.sections.resize(size_t(sections));
    for (int s = 0; s < sections; ++s) {
        Section& sec = g.sections[size_t(s)];
        sec.top = y;
        sec.headerTitle = ds->tableViewTitleForHeaderInSection(*this, s);
        sec.footerTitle = ds->tableViewTitleForFooterInSection(*this, s);
        double hh = dl ? dl->tableViewHeightForHeaderInSection(*this, s) : kAutomaticDimension;
        // A negative height falls back: the set section height when there is a title, else 18 in
        // the grouped style and 0 in the plain one. Example: a plain section titled "A" with no
        // delegate gets 22.
        if (hh < 0) hh = !sec.headerTitle.empty() ? sectionHeaderHeight_ : style_ == TableViewStyle::Grouped ? 18 : 0;
        double fh = dl ? dl->tableViewHeightForFooterInSection(*this, s) : kAutomaticDimension;
        if (fh < 0) fh = !sec.footerTitle.empty() ? sectionFooterHeight_ : style_ == TableViewStyle::Grouped ? 18 : 0;
        sec.headerHeight = hh;
        sec.footerHeight = fh;
        y += hh;
        // Rows follow the header directly; a negative row count counts as none.
        int rows = std::max(0, ds->tableViewNumberOfRowsInSection(*this, s));
        sec.rowTops.reserve(size_t(rows));
        sec.rowHeights.reserve(size_t(rows));
        for (int r = 0; r < rows; ++r) {
            double h = dl ? dl->tableViewHeightForRowAtIndexPath(*this, {s, r}) : kAutomaticDimension;
            // A negative row height uses rowHeight_. Example: one plain titled section with two
            // 44-point rows and no footer title ends at y = 22 + 88 + 0 = 110.
            if (h < 0) h = rowHeight_;
            sec.rowTops.push_back(y);
            sec.rowHeights.push_back(h);
            y += h;
        }
        y += fh;
    }
    // The total height includes the table footer view, which tile places after the last section.
    if (tableFooterView_) y += tableFooterView_->height();
    g.height = y;
    return g;
}

void TableView::ensureLoaded() {
    // reloading_ stops a query made from inside a data source callback from starting a second
    // measuring pass.
    if (needsReload_ && !reloading_) reloadNow();
}

void TableView::reloadData() {
    needsReload_ = true;
    // Unlike the setters, this measures at once even when nothing was marked stale.
    reloadNow();
}

void TableView::reloadNow() {
    // A data source that reloads while it is being asked must not start a second pass.
    reloading_ = true;
    needsReload_ = false;
    // Holds this table alive until the reload returns, even if a callback drops its last other
    // owner.
    auto keep = shared_from_this();
    // All cells, section views and the selection are dropped; the next tile builds what is in view
    // from scratch.
    cells_.clear();
    for (auto& [s, v] : headers_)
        if (v) v->removeFromSuperview();
    for (auto& [s, v] : footers_)
        if (v) v->removeFromSuperview();
    headers_.clear();
    footers_.clear();
    selected_.clear();
    geometry_ = measure();
    // Content width follows the bounds so the list never scrolls sideways.
    setContentSize({bounds().width(), geometry_.height});
    reloading_ = false;
    setNeedsLayout();
}

int TableView::numberOfSections() const {
    // Queries are const but may need to measure first, hence the cast.
    const_cast<TableView*>(this)->ensureLoaded();
    return int(geometry_.sections.size());
}

int TableView::numberOfRowsInSection(int section) const {
    const_cast<TableView*>(this)->ensureLoaded();
    if (section < 0 || section >= int(geometry_.sections.size())) return 0;
    return int(geometry_.sections[size_t(section)].rowTops.size());
}

// --- cells and layout -------------------------------------------------------------------------

void TableView::configure(TableViewCell& cell, IndexPath ip) {
    // Applies the table's separator look, editing mode and selection, calling setters only when
    // the cell's state differs.
    cell.applyTableLook(separatorColor_, separatorInset_, separatorStyle_ != TableViewCellSeparatorStyle::None,
                        showsEditMarks());
    if (cell.isEditing() != editing_) cell.setEditing(editing_);
    bool selected = selected_.count(ip) != 0;
    if (cell.isSelected() != selected) cell.setSelected(selected);
}

std::shared_ptr<TableViewCell> TableView::makeCell(IndexPath ip) {
    auto ds = dataSource_.lock();
    // A missing data source or a null cell both lead to the empty fallback cell below.
    std::shared_ptr<TableViewCell> cell = ds ? ds->tableViewCellForRowAtIndexPath(*this, ip) : nullptr;
    if (!cell) {
        // Rather an empty row than a crash when a data source has no cell to give.
        base::log::error("TableView: the data source gave no cell for row " + std::to_string(ip.row) + " of section " +
                         std::to_string(ip.section));
        cell = std::make_shared<TableViewCell>();
    }
    ListCells<TableViewCell>::resetLook(*cell);
    // The frame comes from the current geometry, so the cell must be made after measuring.
    cell->setFrame(geometry_.rowRect(ip, bounds().width()));
    configure(*cell, ip);
    // Index 0 puts the row at the back, so section headers added later stay drawn over it.
    insertSubview(cell, 0);
    // The delegate sees the cell already framed and configured.
    if (auto dl = delegate_.lock()) dl->tableViewWillDisplayCellForRowAtIndexPath(*this, *cell, ip);
    return cell;
}

void TableView::tile() {
    auto pass = cells_.beginTiling();
    // Nothing is tiled when cells_ gives no pass.
    if (!pass) return;
    Rect vis = visibleContentRect();
    double width = bounds().width();
    std::set<IndexPath> wanted;
    for (size_t s = 0; s < geometry_.sections.size(); ++s) {
        const Section& sec = geometry_.sections[s];
        // Sections with no rows, or whose rows lie wholly above or below the visible rect, are
        // skipped without a search.
        if (sec.rowTops.empty() || sec.rowsEnd() <= vis.minY() || sec.top >= vis.maxY()) continue;
        // Starts at the first row still reaching into view and stops at the first whose top is at
        // or past the bottom edge.
        for (size_t r = firstRowBelow(sec.rowTops, sec.rowHeights, vis.minY());
             r < sec.rowTops.size() && sec.rowTops[r] < vis.maxY(); ++r)
            if (sec.rowHeights[r] > 0) wanted.insert({int(s), int(r)});
    }
    // Visible rows that already have a cell are re-framed and reconfigured; missing ones are built
    // by makeCell, and rows no longer wanted are left to the pool.
    cells_.retile(
        wanted,
        [&](TableViewCell& cell, IndexPath ip) {
            cell.setFrame(geometry_.rowRect(ip, width));
            configure(cell, ip);
        },
        [&](IndexPath ip) { return makeCell(ip); });
    tileSupplementary(vis, true);
    tileSupplementary(vis, false);
    if (tableHeaderView_) tableHeaderView_->setFrame({0, 0, width, tableHeaderView_->height()});
    if (tableFooterView_) {
        // The table footer sits after the last section, or right under the table header when there
        // are no sections.
        double top = geometry_.sections.empty() ? geometry_.headerViewHeight : geometry_.sections.back().bottom();
        tableFooterView_->setFrame({0, top, width, tableFooterView_->height()});
    }
}

std::shared_ptr<View> TableView::makeDefaultHeader(const std::string& title, bool footer, Size size) const {
    auto view = std::make_shared<View>(Rect{{0, 0}, size});
    // The label is inset 15 points on each side, with its width clamped at zero for very narrow
    // tables.
    auto label = std::make_shared<Label>(Rect{15, 0, std::max(0.0, size.width - 30), size.height});
    bool plain = style_ == TableViewStyle::Plain;
    // Only plain-style headers get a background; footers and grouped headers have none set here.
    if (plain && !footer) view->setBackgroundColor(kPlainHeaderBackground);
    label->setText(title);
    label->setFont(plain ? Font::boldSystemFont(14) : Font::systemFont(14));
    label->setTextColor(plain ? Color::black() : Color::rgb(109, 109, 114));
    label->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    view->addSubview(label);
    return view;
}

void TableView::tileSupplementary(Rect vis, bool header) {
    auto& views = header ? headers_ : footers_;
    double width = bounds().width();
    // pinTop is the content y at the top edge of the visible area, below the inset.
    double pinTop = contentOffset().y + contentInset().top;
    for (int s = 0; s < int(geometry_.sections.size()); ++s) {
        const Section& sec = geometry_.sections[size_t(s)];
        double h = header ? sec.headerHeight : sec.footerHeight;
        double top = header ? sec.top : sec.rowsEnd();
        // A plain list keeps the header of the section at its top in view until the section ends.
        if (header && style_ == TableViewStyle::Plain) top = std::max(top, std::min(pinTop, sec.rowsEnd() - h));
        // Views that leave view are dropped and asked for again when they return.
        bool inView = h > 0 && top < vis.maxY() && top + h > vis.minY();
        auto it = views.find(s);
        if (!inView) {
            if (it != views.end()) {
                if (it->second) it->second->removeFromSuperview();
                views.erase(it);
            }
            continue;
        }
        if (it == views.end()) {
            auto dl = delegate_.lock();
            // A delegate view is asked for once per stay in view; a section with neither a
            // delegate view nor a title stores null, so it is not asked again meanwhile.
            std::shared_ptr<View> v = dl ? (header ? dl->tableViewViewForHeaderInSection(*this, s)
                                                   : dl->tableViewViewForFooterInSection(*this, s))
                                         : nullptr;
            const std::string& title = header ? sec.headerTitle : sec.footerTitle;
            if (!v && !title.empty()) v = makeDefaultHeader(title, !header, {width, h});
            it = views.emplace(s, v).first;
        }
        if (const auto& v = it->second) {
            v->setFrame({0, top, width, h});
            if (v->superview() != this) addSubview(v);  // above the rows, which go in at the back
        }
    }
}

void TableView::layoutSubviews() {
    ensureLoaded();
    // Re-sets the content size when the width changed since the last measurement.
    if (contentSize().width != bounds().width()) setContentSize({bounds().width(), geometry_.height});
    tile();
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath ip) {
    // layoutIfNeeded runs any pending reload and tile first, so the answer matches what is on
    // screen.
    layoutIfNeeded();
    return cells_.at(ip);
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
    layoutIfNeeded();
    return cells_.cells();
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    layoutIfNeeded();
    return cells_.indexPaths();
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) {
    layoutIfNeeded();
    return cells_.indexPathOf(cell);
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) {
    // Works from the geometry alone, so rows out of view are found too; points in headers, footers
    // or gaps give nullopt.
    ensureLoaded();
    for (size_t s = 0; s < geometry_.sections.size(); ++s) {
        const Section& sec = geometry_.sections[s];
        if (sec.rowTops.empty() || p.y < sec.rowTops.front() || p.y >= sec.rowsEnd()) continue;
        size_t r = firstRowBelow(sec.rowTops, sec.rowHeights, p.y);
        if (r < sec.rowTops.size()) return IndexPath{int(s), int(r)};
    }
    return std::nullopt;
}

Rect TableView::rectForRowAtIndexPath(IndexPath ip) {
    ensureLoaded();
    return geometry_.rowRect(ip, bounds().width());
}

Rect TableView::rectForHeaderInSection(int section) {
    ensureLoaded();
    if (section < 0 || section >= int(geometry_.sections.size())) return {};
    const Section& sec = geometry_.sections[size_t(section)];
    return {0, sec.top, bounds().width(), sec.headerHeight};
}

std::shared_ptr<View> TableView::headerViewForSection(int section) {
    layoutIfNeeded();
    auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(int section) {
    layoutIfNeeded();
    auto it = footers_.find(section);
    return it == footers_.end() ? nullptr : it->second;
}

void TableView::scrollToRowAtIndexPath(IndexPath ip, TableViewScrollPosition position, bool animated) {
    ensureLoaded();
    if (!geometry_.contains(ip)) return;
    Rect row = geometry_.rowRect(ip, bounds().width());
    double h = bounds().height();
    double y = contentOffset().y;
    switch (position) {
        case TableViewScrollPosition::Top:
            // Example: a row from 440 to 484 in a 400-point view: Top gives 440 minus the top
            // inset, Middle gives 462 - 200 = 262.
            y = row.minY() - contentInset().top;
            break;
        case TableViewScrollPosition::Middle:
            y = row.midY() - h / 2;
            break;
        case TableViewScrollPosition::Bottom:
            y = row.maxY() - h + contentInset().bottom;
            break;
        case TableViewScrollPosition::None:
            // Only as far as it takes to bring the row fully into view.
            if (row.minY() < y + contentInset().top)
                y = row.minY() - contentInset().top;
            else if (row.maxY() > y + h - contentInset().bottom)
                y = row.maxY() - h + contentInset().bottom;
            break;
    }
    // The target is kept within the scrollable range, so a row near either end scrolls only as far
    // as the content allows.
    y = std::clamp(y, -contentInset().top, maxContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
}

// --- batches ----------------------------------------------------------------------------------

void TableView::beginUpdates() {
    // Batches nest: only the outermost begin measures and clears the pending list, and only the
    // outermost end applies it.
    if (updateDepth_++ == 0) {
        ensureLoaded();
        pending_.clear();
    }
}

void TableView::endUpdates() {
    // An end without a matching begin is ignored.
    if (updateDepth_ == 0) return;
    if (--updateDepth_ > 0) return;
    applyUpdates(std::exchange(pending_, {}));
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
    // Each single edit wraps itself, so outside a batch it applies at once and inside one it joins
    // the enclosing batch.
    beginUpdates();
    pending_.push_back({PendingUpdate::Insert, paths, animation});
    endUpdates();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
    beginUpdates();
    pending_.push_back({PendingUpdate::Delete, paths, animation});
    endUpdates();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
    beginUpdates();
    pending_.push_back({PendingUpdate::Reload, paths, animation});
    endUpdates();
}

void TableView::animateOut(const std::shared_ptr<TableViewCell>& cell, TableViewRowAnimation animation) {
    // Without animation the cell goes straight back to the pool.
    if (animation == TableViewRowAnimation::None) {
        enqueue(cell);
        return;
    }
    // leaving_ keeps the cell alive and out of the dump while it animates, behind the rows that
    // stay.
    leaving_.push_back(cell);
    sendSubviewToBack(cell);
    Rect f = cell->frame();
    Animation::animate(
        kRowAnimationDuration,
        [&] {
            switch (animation) {
                case TableViewRowAnimation::Top:
                    cell->setFrame(f.offsetBy(0, -f.height()));
                    break;
                case TableViewRowAnimation::Bottom:
                    cell->setFrame(f.offsetBy(0, f.height()));
                    break;
                case TableViewRowAnimation::Left:
                    cell->setFrame(f.offsetBy(-f.width(), 0));
                    break;
                case TableViewRowAnimation::Right:
                    cell->setFrame(f.offsetBy(f.width(), 0));
                    break;
                case TableViewRowAnimation::Middle:
                    // Middle collapses the row to zero height at its centre; Fade and the others
                    // only change the alpha.
                    cell->setFrame({f.origin.x, f.midY(), f.width(), 0});
                    break;
                default:
                    break;
            }
            cell->setAlpha(0);
        },
        base::weakCall(this, [cell](TableView& self, bool) {
            std::erase(self.leaving_, cell);
            self.enqueue(cell);
        }));
}

void TableView::applyUpdates(std::vector<PendingUpdate> updates) {
    auto keep = shared_from_this();
    ensureLoaded();
    auto batch = planBatch(updates);
    // A batch that does not match the data source is thrown away and the whole table reloaded.
    if (!batch) {
        base::log::error("TableView: the rows inserted and deleted do not match the data source's counts; reloading");
        reloadData();
        return;
    }
    // Moves are planned from the old row counts, so this must run before geometry_ is replaced.
    planMoves(*batch);
    Geometry old = std::move(geometry_);
    geometry_ = measure();
    // Old cells are sent off or renumbered before new rows come in, so a path is never shown
    // twice.
    sendOffChangedRows(*batch);
    bringInRows(*batch, old);
    animateRowsToTheirPlaces();
}

// The batch sorted by kind, or none when it does not add up to the data source's new counts.
std::optional<TableView::Batch> TableView::planBatch(const std::vector<PendingUpdate>& updates) {
    auto ds = dataSource_.lock();
    size_t sectionCount = geometry_.sections.size();
    // A change in section count is not supported by a row batch and fails it.
    if (!ds || ds->numberOfSectionsInTableView(*this) != int(sectionCount)) return std::nullopt;
    Batch batch;
    for (const auto& u : updates)
        for (const IndexPath& ip : u.paths) {
            auto& target = u.kind == PendingUpdate::Insert   ? batch.inserted
                           : u.kind == PendingUpdate::Delete ? batch.deleted
                                                             : batch.reloaded;
            // A path given twice for the same kind keeps the last animation.
            target[ip] = u.animation;
            // Deleted and reloaded paths must exist in the old geometry; inserted paths are
            // checked against the new counts below.
            if (u.kind != PendingUpdate::Insert && !geometry_.contains(ip)) return std::nullopt;
        }
    for (auto& [ip, a] : batch.inserted)
        if (ip.section < 0 || ip.section >= int(sectionCount)) return std::nullopt;
    batch.newCounts.resize(sectionCount);
    for (size_t s = 0; s < sectionCount; ++s) {
        int oldCount = int(geometry_.sections[s].rowTops.size());
        int newCount = batch.newCounts[s] = ds->tableViewNumberOfRowsInSection(*this, int(s));
        int dels = 0, ins = 0;
        for (auto& [ip, a] : batch.deleted) dels += ip.section == int(s);
        for (auto& [ip, a] : batch.inserted) {
            if (ip.section != int(s)) continue;
            ++ins;
            if (ip.row < 0 || ip.row >= newCount) return std::nullopt;
        }
        // Example: 5 old rows, 2 deletions and 1 insertion require the data source to report 4;
        // reloads do not count.
        if (newCount != oldCount - dels + ins) return std::nullopt;
    }
    return batch;
}

// Where each surviving row goes: the rows left after the deletions fill the places the insertions
// leave free, in order.
void TableView::planMoves(Batch& batch) const {
    for (size_t s = 0; s < batch.newCounts.size(); ++s) {
        int section = int(s);
        std::vector<int> from, to;
        for (int r = 0; r < int(geometry_.sections[s].rowTops.size()); ++r)
            if (!batch.deleted.count({section, r})) from.push_back(r);
        for (int r = 0; r < batch.newCounts[s]; ++r)
            if (!batch.inserted.count({section, r})) to.push_back(r);
        // Example: 5 old rows, row 1 deleted, rows 0 and 3 inserted, 6 new rows: from {0,2,3,4},
        // to {1,2,4,5}, so 0→1, 2→2, 3→4, 4→5. Reloaded rows get a move too.
        for (size_t i = 0; i < from.size() && i < to.size(); ++i) batch.moved[{section, from[i]}] = {section, to[i]};
    }
}

// The cells of deleted and reloaded rows animate out; the others, and the selection, take their
// rows' new numbers.
void TableView::sendOffChangedRows(const Batch& batch) {
    for (auto& [ip, cell] : cells_.takeShown()) {
        if (auto d = batch.deleted.find(ip); d != batch.deleted.end()) {
            animateOut(cell, d->second);
        } else if (auto r = batch.reloaded.find(ip); r != batch.reloaded.end()) {
            // A reloaded row's old cell fades out whatever animation was asked, unless it was
            // None.
            animateOut(cell, r->second == TableViewRowAnimation::None ? r->second : TableViewRowAnimation::Fade);
        } else {
            cells_.show(batch.moved.at(ip), cell);
        }
    }
    std::set<IndexPath> selected;
    // Selection follows moved rows; selections on deleted or reloaded rows are dropped.
    for (const IndexPath& ip : selected_)
        if (auto m = batch.moved.find(ip); m != batch.moved.end() && !batch.reloaded.count(ip))
            selected.insert(m->second);
    selected_ = std::move(selected);
}

// Rows that come into view get their cells where they start from: an inserted or reloaded row
// just off its place (or faded out), a row moving up from below where it was.
void TableView::bringInRows(const Batch& batch, const Geometry& old) {
    double width = bounds().width();
    std::set<IndexPath> reloadedNew;
    // Reloaded rows are known here by their new numbers, for matching against the rows now in
    // view.
    for (auto& [ip, a] : batch.reloaded) reloadedNew.insert(batch.moved.at(ip));
    std::map<IndexPath, IndexPath> movedBack;
    for (auto& [from, to] : batch.moved) movedBack[to] = from;
    Animation::performWithoutAnimation([&] {
        setContentSize({width, geometry_.height});
        Point o = contentOffset();
        // The content may have shrunk, so the offset is pulled back within range before the
        // visible rect is read.
        double maxY = std::max(-contentInset().top, maxContentOffset().y);
        if (o.y > maxY) setContentOffset({o.x, maxY});
        Rect vis = visibleContentRect();
        for (size_t s = 0; s < geometry_.sections.size(); ++s)
            for (int r = 0; r < int(geometry_.sections[s].rowTops.size()); ++r) {
                IndexPath ip{int(s), r};
                Rect f = geometry_.rowRect(ip, width);
                // Only rows now in view with no cell yet are built, all placed without animation.
                if (cells_.contains(ip) || f.maxY() <= vis.minY() || f.minY() >= vis.maxY()) continue;
                auto cell = makeCell(ip);
                cells_.show(ip, cell);
                auto ins = batch.inserted.find(ip);
                if (ins != batch.inserted.end() || reloadedNew.count(ip)) {
                    auto a = ins != batch.inserted.end() ? ins->second : TableViewRowAnimation::Fade;
                    // With None the new cell simply appears at its final frame.
                    if (a == TableViewRowAnimation::None) continue;
                    if (a == TableViewRowAnimation::Top) cell->setFrame(f.offsetBy(0, -f.height()));
                    if (a == TableViewRowAnimation::Bottom) cell->setFrame(f.offsetBy(0, f.height()));
                    if (a == TableViewRowAnimation::Left) cell->setFrame(f.offsetBy(-f.width(), 0));
                    if (a == TableViewRowAnimation::Right) cell->setFrame(f.offsetBy(f.width(), 0));
                    cell->setAlpha(0);
                } else if (auto back = movedBack.find(ip); back != movedBack.end() && old.contains(back->second)) {
                    // A row moving into view starts at its old place, if the old geometry had it,
                    // and slides to the new one.
                    cell->setFrame(old.rowRect(back->second, width));
                }
            }
    });
}

void TableView::animateRowsToTheirPlaces() {
    Animation::animate(kRowAnimationDuration, [&] {
        // Inside the animation, faded cells become opaque and tile moves every cell to its final
        // frame.
        for (auto& [ip, cell] : cells_.shown()) {
            cell->setAlpha(1);
            configure(*cell, ip);
        }
        tile();
    });
}

// --- selection --------------------------------------------------------------------------------

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    // Gives the first path in the set's order when several rows are selected.
    return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
    return std::vector<IndexPath>(selected_.begin(), selected_.end());
}

void TableView::selectRowAtIndexPath(IndexPath ip, bool animated, TableViewScrollPosition position) {
    ensureLoaded();
    if (!geometry_.contains(ip)) return;
    bool multiple = editing_ ? allowsMultipleSelectionDuringEditing_ : allowsMultipleSelection_;
    if (!multiple) {
        // Selecting from code sends no delegate callbacks, unlike a tap.
        for (const IndexPath& other : selected_)
            if (auto cell = cells_.at(other)) cell->setSelected(false, animated);
        selected_.clear();
    }
    selected_.insert(ip);
    if (auto cell = cells_.at(ip)) cell->setSelected(true, animated);
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(ip, position, animated);
}

void TableView::deselectRowAtIndexPath(IndexPath ip, bool animated) {
    selected_.erase(ip);
    // Works for rows without a cell too; only the stored selection changes then.
    if (auto cell = cells_.at(ip)) cell->setSelected(false, animated);
}

void TableView::selectFromTouch(IndexPath ip) {
    auto keep = shared_from_this();
    auto dl = delegate_.lock();
    bool multiple = editing_ ? allowsMultipleSelectionDuringEditing_ : allowsMultipleSelection_;
    // With multiple selection, tapping a selected row deselects it.
    if (multiple && selected_.count(ip)) {
        deselectRowAtIndexPath(ip, false);
        if (dl) dl->tableViewDidDeselectRowAtIndexPath(*this, ip);
        return;
    }
    // Paths are gathered first because deselectRowAtIndexPath erases from selected_ during the
    // loop.
    std::vector<IndexPath> others;
    if (!multiple)
        for (const IndexPath& other : selected_)
            if (other != ip) others.push_back(other);
    for (const IndexPath& other : others) {
        deselectRowAtIndexPath(other, false);
        if (dl) dl->tableViewDidDeselectRowAtIndexPath(*this, other);
    }
    selected_.insert(ip);
    if (auto cell = cells_.at(ip)) cell->setSelected(true);
    if (dl) dl->tableViewDidSelectRowAtIndexPath(*this, ip);
}

void TableView::setEditing(bool editing, bool animated) {
    if (editing == editing_) return;
    editing_ = editing;
    // A selection made in one mode means nothing in the other.
    for (auto& [ip, cell] : cells_.shown()) cell->setSelected(false);
    selected_.clear();
    for (auto& [ip, cell] : cells_.shown()) {
        configure(*cell, ip);
        cell->setEditing(editing, animated);
    }
}

void TableView::setAllowsMultipleSelectionDuringEditing(bool allows) {
    allowsMultipleSelectionDuringEditing_ = allows;
    // Cells are reconfigured so their look follows the new setting at once.
    for (auto& [ip, cell] : cells_.shown()) configure(*cell, ip);
}

void TableView::touchesBegan(Touch& touch) {
    // While editing, allowing multiple selection enables taps even when allowsSelection_ is false.
    bool selectable = editing_ ? allowsMultipleSelectionDuringEditing_ || allowsSelection_ : allowsSelection_;
    // A touch that no cell takes as a press goes to the scroll view.
    if (!selectable || !cells_.press(touch, *this)) ScrollView::touchesBegan(touch);
}

void TableView::touchesMoved(Touch& touch) {
    // While a cell press is held, moves do not scroll the list.
    if (!cells_.isPressing()) ScrollView::touchesMoved(touch);
}

void TableView::touchesEnded(Touch& touch) {
    if (!cells_.isPressing()) {
        ScrollView::touchesEnded(touch);
        return;
    }
    // A release that yields a path selects it as a tap, with the delegate told.
    if (auto ip = cells_.release(touch, *this)) selectFromTouch(*ip);
}

void TableView::touchesCancelled(Touch& touch) {
    if (!cells_.isPressing()) {
        ScrollView::touchesCancelled(touch);
        return;
    }
    cells_.cancelPress();
}

// --- dump -------------------------------------------------------------------------------------

std::string TableView::dumpAttributes() const {
    std::string out;
    if (style_ == TableViewStyle::Grouped) out += " grouped";
    if (editing_) out += " editing";
    // The offset is rounded to whole points.
    if (contentOffset().y != 0) out += " offset=" + std::to_string(int(std::lround(contentOffset().y)));
    return out;
}

// In reading order: the table's header, each section's header, rows and footer, the table's
// footer, then anything else the page put on the table. Rows on their way out are left out.
std::vector<std::shared_ptr<View>> TableView::dumpedSubviews() const {
    std::vector<std::shared_ptr<View>> out;
    std::set<const View*> listed;
    auto add = [&](const std::shared_ptr<View>& v) {
        // listed keeps each view in the dump once, at its first place.
        if (v && listed.insert(v.get()).second) out.push_back(v);
    };
    add(tableHeaderView_);
    for (int s = 0; s < int(geometry_.sections.size()); ++s) {
        if (auto h = headers_.find(s); h != headers_.end()) add(h->second);
        for (const auto& cell : cells_.inSection(s)) add(cell);
        if (auto f = footers_.find(s); f != footers_.end()) add(f->second);
    }
    add(tableFooterView_);
    // Leaving cells are marked listed without being added, so the last pass skips them.
    for (const auto& cell : leaving_) listed.insert(cell.get());
    // Any other subviews follow in subview order.
    for (const auto& child : subviews()) add(child);
    return out;
}

}  // namespace ui
