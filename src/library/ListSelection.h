#pragma once
// One list's share of the video manager's edit-mode selection. The manager keeps one selection
// over both its pages (the title counts it, the marks follow it); each list picks its entries in it
// by row and takes back the entries themselves, matched against the list as it stands. So a row
// number that moved, or an entry of the other page, is never taken for one of the list's own: a
// deletion or a save takes exactly the rows that were marked and are still there.

#include "library/SelectArray.h"

#include <memory>
#include <vector>

template <class T>
class ListSelection {
public:
    using Items = std::vector<std::shared_ptr<T>>;

    // `list` is the owner's list, read as it stands at each call; it must outlive this object.
    ListSelection(std::shared_ptr<SelectArray> selection, const Items& list)
        : selection_(std::move(selection)), list_(&list) {}

    // Selects the entry at `row`, or unselects it when it was selected: the selection decides, not
    // a mark (a row scrolled out of view has none to read). Null for a row the list does not have.
    std::shared_ptr<T> toggle(int row) {
        if (row < 0 || size_t(row) >= list_->size()) return nullptr;
        const auto& item = (*list_)[size_t(row)];
        if (selection_->contains(item)) selection_->remove(item);
        else selection_->add(item);
        return item;
    }
    // Every entry of the list, in row order, after those already selected.
    void selectAll() {
        for (const auto& item : *list_) selection_->add(item);
    }
    // The list is about to be replaced or emptied: none of its entries may stay selected, or a
    // deletion would take them in place of what the new rows show. The other page's stay.
    void forgetList() {
        for (const auto& item : *list_) selection_->remove(item);
    }

    bool isSelected(const std::shared_ptr<T>& item) const { return item && selection_->contains(item); }
    // The selected entries of the list, in the order they were selected.
    Items selected() const {
        Items out;
        for (const auto& entry : selection_->selectArray())
            for (const auto& item : *list_)
                if (entry.get() == static_cast<const void*>(item.get())) out.push_back(item);
        return out;
    }

private:
    std::shared_ptr<SelectArray> selection_;
    const Items* list_;
};
