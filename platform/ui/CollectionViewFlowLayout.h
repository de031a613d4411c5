#pragma once
// Places a collection's items in lines, left to right and top to bottom: each section starts with
// its header, then its inset, then lines of items; an item goes on the current line while it fits
// the width (within a hair, so that two halves of an odd width still share a line), else it
// starts the next. Lines are spaced by the line spacing, items on a line by the item spacing.

#include "ui/Geometry.h"
#include "ui/IndexPath.h"

#include <functional>
#include <vector>

namespace ui {

class CollectionViewFlowLayout {
public:
    // How much wider than the line a row of items may come out and still count as fitting.
    static constexpr double kFitTolerance = 0.01;

    Size itemSize{50, 50};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
    Size headerReferenceSize;  // the height counts; headers are as wide as the collection
    Size footerReferenceSize;

    // What the collection tells the layout: counts, and the sizes its delegate gives (a negative
    // width means "the layout's own").
    struct Source {
        int sections = 0;
        std::function<int(int section)> itemsInSection;
        std::function<Size(IndexPath)> sizeForItem;
        std::function<Size(int section)> headerSize;
        std::function<Size(int section)> footerSize;
    };
    struct Section {
        Rect header;
        Rect footer;
        std::vector<Rect> items;
    };
    struct Result {
        std::vector<Section> sections;
        Size contentSize;
    };
    Result layout(const Source& source, double width) const;
};

}  // namespace ui
