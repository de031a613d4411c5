#pragma once
// A row (or item) in a section of a list.

#include <compare>

namespace ui {

struct IndexPath {
    int section = 0;
    int row = 0;

    static IndexPath forRow(int row, int section) { return {section, row}; }
    static IndexPath forItem(int item, int section) { return {section, item}; }
    // A collection's name for the row.
    int item() const { return row; }

    auto operator<=>(const IndexPath&) const = default;
};

}  // namespace ui
