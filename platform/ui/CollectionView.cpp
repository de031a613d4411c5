/*
 * Runs a collection view in two stages. reloadNow asks the data source and delegate for counts and
 * sizes, runs the flow layout once into geometry_, and sets the content size. On each layout pass,
 * tile picks the items whose frames meet the visible rect and hands them to the ListCells pool; it
 * then does the same for the section headers and footers held in supplementary_. Loading is lazy:
 * the setters mark needsReload_ and request layout, and the queries call ensureLoaded or
 * layoutIfNeeded first. While a cell is pressed, touches go to the pool's press tracking instead
 * of the scroll view.
 */
#include "ui/CollectionView.h"

#include "base/Log.h"
#include "ui/Touch.h"

#include <utility>

namespace ui {

namespace {

// The kind and identifier are joined with a control character, so a supplementary key cannot equal
// a plain cell identifier unless that identifier itself contains the character.
std::string supplementaryKey(const std::string& kind, const std::string& identifier) {
    return kind + "\x1f" + identifier;
}

// A rect with zero width or height never counts, so a section without a header never gets a view.
// Edges that merely touch do not count either, because the comparisons are strict.
bool intersects(const Rect& a, const Rect& b) {
    return a.width() > 0 && a.height() > 0 && a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() &&
           b.minY() < a.maxY();
}

}  // namespace

// With no layout given, a default flow layout is made.
CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout)
    : ScrollView(frame), layout_(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>()) {
    setShowsHorizontalScrollIndicator(false);
}

// The reload is deferred to the next layout pass rather than run here.
void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    needsReload_ = true;
    setNeedsLayout();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> delegate) {
    delegate_ = delegate;
    // The same object also serves as the scroll view's delegate.
    ScrollView::setDelegate(delegate);
    needsReload_ = true;
    setNeedsLayout();
}

// --- reuse ------------------------------------------------------------------------------------

void CollectionView::registerClass(CellFactory factory, const std::string& identifier) {
    cells_.registerClass(identifier, std::move(factory));
}

void CollectionView::registerClassForSupplementaryViewOfKind(SupplementaryFactory factory, const std::string& kind,
                                                             const std::string& identifier) {
    // Supplementary views share the one pool with cells, under the combined key.
    cells_.registerClass(supplementaryKey(kind, identifier), std::move(factory));
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifier(
    const std::string& identifier, IndexPath) {
    // Only cells wait under a cell's identifier: the supplementary views' keys hold their kind too.
    auto cell = std::static_pointer_cast<CollectionViewCell>(cells_.dequeue(identifier));
    if (!cell) {
        // A page that forgot to register its class still gets an item, empty, rather than a crash.
        base::log::error("CollectionView: no cell class registered under \"" + identifier + "\"");
        cell = std::make_shared<CollectionViewCell>();
    }
    // Stamped so the view can be filed under the same key when it goes back into the pool.
    cell->reuseIdentifier_ = identifier;
    return cell;
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryViewOfKind(
    const std::string& kind, const std::string& identifier, IndexPath) {
    auto view = cells_.dequeue(supplementaryKey(kind, identifier));
    if (!view) {
        base::log::error("CollectionView: no " + kind + " class registered under \"" + identifier + "\"");
        view = std::make_shared<CollectionReusableView>();
    }
    // The view keeps the bare identifier. The combined key is rebuilt from the kind whenever the
    // view is enqueued.
    view->reuseIdentifier_ = identifier;
    return view;
}

// --- layout -----------------------------------------------------------------------------------

void CollectionView::ensureLoaded() {
    // Skipped while reloadNow runs. A call back into the view during a reload therefore does not
    // start a nested one, and it sees the previous geometry.
    if (needsReload_ && !reloading_) reloadNow();
}

void CollectionView::reloadData() {
    needsReload_ = true;
    reloadNow();
}

void CollectionView::reloadNow() {
    reloading_ = true;
    needsReload_ = false;
    // Keeps the view alive in case a data source or delegate callback drops its last owner.
    auto keep = shared_from_this();
    cells_.clear();
    // The headers and footers on screen go back into the pool and supplementary_ is emptied. The
    // next tile therefore asks the data source for them again and can dequeue these views. This
    // happens after the clear, so the clear does not drop them.
    for (auto& [key, view] : supplementary_)
        if (view) cells_.enqueue(view, supplementaryKey(key.kind, view->reuseIdentifier()));
    supplementary_.clear();
    selected_.clear();

    auto ds = dataSource_.lock();
    auto dl = delegate_.lock();
    CollectionViewFlowLayout::Source source;
    // A missing data source or a negative section count gives zero sections.
    source.sections = ds ? std::max(0, ds->numberOfSectionsInCollectionView(*this)) : 0;
    // These lambdas capture ds, dl and this by reference, so they are valid only for the layout
    // call below. Without a delegate, the size functions stay empty.
    source.itemsInSection = [&](int s) { return ds->collectionViewNumberOfItemsInSection(*this, s); };
    if (dl) {
        source.sizeForItem = [&](IndexPath ip) { return dl->collectionViewLayoutSizeForItemAtIndexPath(*this, ip); };
        source.headerSize = [&](int s) { return dl->collectionViewLayoutReferenceSizeForHeaderInSection(*this, s); };
        source.footerSize = [&](int s) { return dl->collectionViewLayoutReferenceSizeForFooterInSection(*this, s); };
    }
    // The geometry is computed for the current bounds width. layoutSubviews compares
    // contentSize.width against the bounds to detect a resize.
    geometry_ = layout_->layout(source, bounds().width());
    setContentSize(geometry_.contentSize);
    reloading_ = false;
    // Requests a layout pass so that tile runs against the new geometry.
    setNeedsLayout();
}

int CollectionView::numberOfSections() const {
    // Lazy loading changes state, so the const queries cast const away to load first.
    const_cast<CollectionView*>(this)->ensureLoaded();
    return int(geometry_.sections.size());
}

int CollectionView::numberOfItemsInSection(int section) const {
    const_cast<CollectionView*>(this)->ensureLoaded();
    if (section < 0 || section >= int(geometry_.sections.size())) return 0;
    return int(geometry_.sections[size_t(section)].items.size());
}

void CollectionView::tile() {
    auto pass = cells_.beginTiling();
    // When the pool does not start a pass, nothing is tiled this time.
    if (!pass) return;
    Rect vis = visibleContentRect();
    // Every item's frame is scanned; the wanted set is each index path whose frame meets the
    // visible rect.
    std::set<IndexPath> wanted;
    for (size_t s = 0; s < geometry_.sections.size(); ++s) {
        const auto& items = geometry_.sections[s].items;
        for (size_t i = 0; i < items.size(); ++i)
            if (intersects(items[i], vis)) wanted.insert({int(s), int(i)});
    }
    auto ds = dataSource_.lock();
    auto frameOf = [&](IndexPath ip) { return geometry_.sections[size_t(ip.section)].items[size_t(ip.row)]; };
    // The first callback only moves a cell to its item's frame. The second asks the data source
    // for a cell, or makes an empty one, and places it.
    cells_.retile(
        wanted, [&](CollectionViewCell& cell, IndexPath ip) { cell.setFrame(frameOf(ip)); },
        [&](IndexPath ip) {
            std::shared_ptr<CollectionViewCell> cell =
                ds ? ds->collectionViewCellForItemAtIndexPath(*this, ip) : nullptr;
            if (!cell) {
                base::log::error("CollectionView: the data source gave no cell for item " + std::to_string(ip.row));
                cell = std::make_shared<CollectionViewCell>();
            }
            cell->setFrame(frameOf(ip));
            // The selection is set from selected_ because a dequeued cell may still carry the
            // selected look from its previous item.
            cell->setSelected(selected_.count(ip) != 0);
            // Inserted at index 0, so cells sit beneath the headers, footers and any other
            // subviews.
            insertSubview(cell, 0);
            return cell;
        });
    tileSupplementary(vis);
}

void CollectionView::tileSupplementary(const Rect& vis) {
    auto ds = dataSource_.lock();
    for (int s = 0; s < int(geometry_.sections.size()); ++s) {
        const auto& section = geometry_.sections[size_t(s)];
        // The loop runs over the addresses of the two constants, so the kind is told apart by
        // pointer identity.
        for (const std::string* kind : {&kElementKindSectionHeader, &kElementKindSectionFooter}) {
            const Rect& frame = kind == &kElementKindSectionHeader ? section.header : section.footer;
            Supplementary key{*kind, s};
            auto it = supplementary_.find(key);
            // A section end out of view gives its view back to the pool and drops the entry. This
            // includes a zero-size header or footer.
            if (!intersects(frame, vis)) {
                if (it != supplementary_.end()) {
                    if (it->second) cells_.enqueue(it->second, supplementaryKey(*kind, it->second->reuseIdentifier()));
                    supplementary_.erase(it);
                }
                continue;
            }
            if (it == supplementary_.end()) {
                auto view =
                    ds ? ds->collectionViewViewForSupplementaryElementOfKindAtIndexPath(*this, *kind, {s, 0}) : nullptr;
                // A null result is stored too, so the data source is not asked again on every pass
                // while the section stays in view.
                it = supplementary_.emplace(key, view).first;
            }
            if (const auto& view = it->second) {
                view->setFrame(frame);
                // The view is added only on its first showing; later passes just move it.
                if (view->superview() != this) addSubview(view);
            }
        }
    }
}

void CollectionView::layoutSubviews() {
    ensureLoaded();
    // A width change, such as a resize, reloads everything so the rows wrap again.
    if (geometry_.contentSize.width != bounds().width()) reloadNow();
    tile();
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(IndexPath ip) {
    // Runs any pending reload and tiling first. The result is null for an item that has no cell on
    // screen.
    layoutIfNeeded();
    return cells_.at(ip);
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() {
    layoutIfNeeded();
    return cells_.cells();
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
    layoutIfNeeded();
    return cells_.indexPaths();
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) {
    layoutIfNeeded();
    return cells_.indexPathOf(cell);
}

// Searches the layout's geometry, so items out of view are found too. The first item whose frame
// contains the point wins.
std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) {
    ensureLoaded();
    for (size_t s = 0; s < geometry_.sections.size(); ++s) {
        const auto& items = geometry_.sections[s].items;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].contains(p)) return IndexPath{int(s), int(i)};
    }
    return std::nullopt;
}

Rect CollectionView::frameForItemAtIndexPath(IndexPath ip) {
    ensureLoaded();
    // An out-of-range section or row gives an empty Rect.
    if (ip.section < 0 || ip.section >= int(geometry_.sections.size())) return {};
    const auto& items = geometry_.sections[size_t(ip.section)].items;
    return ip.row >= 0 && ip.row < int(items.size()) ? items[size_t(ip.row)] : Rect{};
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryViewForElementKind(const std::string& kind,
                                                                                        int section) {
    layoutIfNeeded();
    auto it = supplementary_.find({kind, section});
    return it == supplementary_.end() ? nullptr : it->second;
}

// --- selection --------------------------------------------------------------------------------

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const {
    // The items come out in the set's sorted order.
    return std::vector<IndexPath>(selected_.begin(), selected_.end());
}

// Makes this the single selection. Unlike a tap, it does not call the delegate.
void CollectionView::selectItemAtIndexPath(IndexPath ip) {
    for (const IndexPath& other : selected_)
        if (auto cell = cells_.at(other)) cell->setSelected(false);
    selected_ = {ip};
    if (auto cell = cells_.at(ip)) cell->setSelected(true);
}

// Only a cell on screen is updated; erasing an unselected path does nothing.
void CollectionView::deselectItemAtIndexPath(IndexPath ip) {
    selected_.erase(ip);
    if (auto cell = cells_.at(ip)) cell->setSelected(false);
}

void CollectionView::touchesBegan(Touch& touch) {
    // With selection off, or when the touch does not start a press on a cell, the scroll view
    // handles the touch.
    if (!allowsSelection_ || !cells_.press(touch, *this)) ScrollView::touchesBegan(touch);
}

void CollectionView::touchesMoved(Touch& touch) {
    // While a cell is pressed, moving the touch does not scroll.
    if (!cells_.isPressing()) ScrollView::touchesMoved(touch);
}

void CollectionView::touchesEnded(Touch& touch) {
    if (!cells_.isPressing()) {
        ScrollView::touchesEnded(touch);
        return;
    }
    auto ip = cells_.release(touch, *this);
    // With no index path from the release, the selection is left unchanged.
    if (!ip) return;
    auto keep = shared_from_this();
    auto cell = cells_.at(*ip);
    auto dl = delegate_.lock();
    // The others are copied out first because deselectItemAtIndexPath erases from selected_, which
    // must not change while it is being iterated.
    std::vector<IndexPath> others;
    for (const IndexPath& other : selected_)
        if (other != *ip) others.push_back(other);
    for (const IndexPath& other : others) {
        deselectItemAtIndexPath(other);
        if (dl) dl->collectionViewDidDeselectItemAtIndexPath(*this, other);
    }
    selected_.insert(*ip);
    cell->setSelected(true);
    // The delegate hears every deselection before the selection. Tapping an item that is already
    // selected reports it as selected again.
    if (dl) dl->collectionViewDidSelectItemAtIndexPath(*this, *ip);
}

void CollectionView::touchesCancelled(Touch& touch) {
    if (!cells_.isPressing()) {
        ScrollView::touchesCancelled(touch);
        return;
    }
    // A cancelled press changes no selection.
    cells_.cancelPress();
}

// In reading order: each section's header, items and footer, then anything else on the view.
std::vector<std::shared_ptr<View>> CollectionView::dumpedSubviews() const {
    std::vector<std::shared_ptr<View>> out;
    // Cells and headers appear both in their slots and in subviews(), so listed keeps each view to
    // one entry.
    std::set<const View*> listed;
    auto add = [&](const std::shared_ptr<View>& v) {
        if (v && listed.insert(v.get()).second) out.push_back(v);
    };
    for (int s = 0; s < int(geometry_.sections.size()); ++s) {
        if (auto h = supplementary_.find({kElementKindSectionHeader, s}); h != supplementary_.end()) add(h->second);
        for (const auto& cell : cells_.inSection(s)) add(cell);
        if (auto f = supplementary_.find({kElementKindSectionFooter, s}); f != supplementary_.end()) add(f->second);
    }
    for (const auto& child : subviews()) add(child);
    return out;
}

}  // namespace ui
