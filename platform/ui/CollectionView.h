#pragma once
// A scrolling grid of items in sections, placed by a flow layout. The data source says how many
// items there are and makes each item's cell (and the section headers and footers); the delegate
// may size items and headers and hears of selections. Only the items in view have cells: an item
// scrolled out of view gives its cell back for reuse under its identifier.

#include "ui/CollectionViewCell.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/IndexPath.h"
#include "ui/ListCells.h"
#include "ui/ScrollView.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ui {

class CollectionView;

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSectionsInCollectionView(CollectionView&) { return 1; }
    virtual int collectionViewNumberOfItemsInSection(CollectionView&, int section) = 0;
    virtual std::shared_ptr<CollectionViewCell> collectionViewCellForItemAtIndexPath(CollectionView&,
                                                                                     IndexPath indexPath) = 0;
    // A section header or footer (`kind` is one of the element kinds below).
    virtual std::shared_ptr<CollectionReusableView> collectionViewViewForSupplementaryElementOfKindAtIndexPath(
        CollectionView&, const std::string&, IndexPath) {
        return nullptr;
    }
};

// With the flow layout's questions: a negative width means "the layout's own size".
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual void collectionViewDidSelectItemAtIndexPath(CollectionView&, IndexPath) {}
    virtual void collectionViewDidDeselectItemAtIndexPath(CollectionView&, IndexPath) {}
    virtual Size collectionViewLayoutSizeForItemAtIndexPath(CollectionView&, IndexPath) { return {-1, -1}; }
    virtual Size collectionViewLayoutReferenceSizeForHeaderInSection(CollectionView&, int) { return {-1, -1}; }
    virtual Size collectionViewLayoutReferenceSizeForFooterInSection(CollectionView&, int) { return {-1, -1}; }
};

class CollectionView : public ScrollView {
public:
    static inline const std::string kElementKindSectionHeader = "CollectionElementKindSectionHeader";
    static inline const std::string kElementKindSectionFooter = "CollectionElementKindSectionFooter";

    explicit CollectionView(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout = nullptr);
    std::string className() const override { return "CollectionView"; }
    const std::shared_ptr<CollectionViewFlowLayout>& collectionViewLayout() const { return layout_; }

    // Held weakly: the owner (a page or a view) keeps them alive.
    void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource);
    void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate);
    std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    std::shared_ptr<CollectionViewDelegate> delegate() const { return delegate_.lock(); }

    // Reuse: cells and supplementary views are made from their registered class and handed out
    // again once out of view; a dequeue always yields one.
    using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;
    using SupplementaryFactory = std::function<std::shared_ptr<CollectionReusableView>()>;
    void registerClass(CellFactory factory, const std::string& identifier);
    template <class Cell>
    void registerClass(const std::string& identifier) {
        registerClass([] { return std::make_shared<Cell>(Rect{}); }, identifier);
    }
    void registerClassForSupplementaryViewOfKind(SupplementaryFactory factory, const std::string& kind,
                                                 const std::string& identifier);
    std::shared_ptr<CollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                               IndexPath indexPath);
    std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryViewOfKind(const std::string& kind,
                                                                                   const std::string& identifier,
                                                                                   IndexPath indexPath);

    // Asks the data source again for everything; the selection is cleared.
    void reloadData();
    int numberOfSections() const;
    int numberOfItemsInSection(int section) const;

    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(IndexPath indexPath);
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleItems();
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell);
    std::optional<IndexPath> indexPathForItemAtPoint(Point point);
    Rect frameForItemAtIndexPath(IndexPath indexPath);
    // The header or footer showing for a section (null when out of view or none).
    std::shared_ptr<CollectionReusableView> supplementaryViewForElementKind(const std::string& kind, int section);

    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    std::vector<IndexPath> indexPathsForSelectedItems() const;
    void selectItemAtIndexPath(IndexPath indexPath);
    void deselectItemAtIndexPath(IndexPath indexPath);

    void layoutSubviews() override;
    void touchesBegan(Touch& touch) override;
    void touchesMoved(Touch& touch) override;
    void touchesEnded(Touch& touch) override;
    void touchesCancelled(Touch& touch) override;
    std::vector<std::shared_ptr<View>> dumpedSubviews() const override;

private:
    struct Supplementary {
        std::string kind;
        int section;
        auto operator<=>(const Supplementary&) const = default;
    };

    void ensureLoaded();
    void reloadNow();
    void tile();
    void tileSupplementary(const Rect& visible);

    std::shared_ptr<CollectionViewFlowLayout> layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;
    // The pool is keyed by identifier for cells, by kind and identifier for supplementary views.
    ListCells<CollectionViewCell, CollectionReusableView> cells_;

    bool needsReload_ = true;
    bool reloading_ = false;
    CollectionViewFlowLayout::Result geometry_;
    std::map<Supplementary, std::shared_ptr<CollectionReusableView>> supplementary_;
    std::set<IndexPath> selected_;
    bool allowsSelection_ = true;
};

}  // namespace ui
