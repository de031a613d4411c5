/*
 * Computes frames for every section's header, items and footer in one top-to-bottom pass. y
 * carries the running height from section to section and ends as the content height.
 */
#include "ui/CollectionViewFlowLayout.h"

#include <algorithm>

namespace ui {

CollectionViewFlowLayout::Result CollectionViewFlowLayout::layout(const Source& source, double width) const {
    Result out;
    double y = 0;
    out.sections.resize(size_t(std::max(0, source.sections)));
    for (int s = 0; s < source.sections; ++s) {
        Section& sec = out.sections[size_t(s)];
        // If the callback is missing or gives a negative width, the layout's reference size is
        // used instead.
        Size header = source.headerSize ? source.headerSize(s) : Size{-1, -1};
        if (header.width < 0) header = headerReferenceSize;
        sec.header = {0, y, width, header.height};
        y += header.height + sectionInset.top;

        double lineLeft = sectionInset.left, lineRight = width - sectionInset.right;
        double x = lineLeft, lineTop = y, lineHeight = 0;
        int count = source.itemsInSection ? std::max(0, source.itemsInSection(s)) : 0;
        sec.items.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            Size size = source.sizeForItem ? source.sizeForItem({s, i}) : Size{-1, -1};
            if (size.width < 0) size = itemSize;
            // Testing x > lineLeft gives an item wider than the line a line of its own, instead of
            // breaking before it. For example, with width 320, no insets and 50-wide items spaced
            // 10, x runs 0, 60, …, 240; then 300 + 50 > 320.01 wraps to lineTop 60.
            if (x > lineLeft && x + size.width > lineRight + kFitTolerance) {
                lineTop += lineHeight + minimumLineSpacing;
                x = lineLeft;
                lineHeight = 0;
            }
            sec.items.push_back({x, lineTop, size.width, size.height});
            x += size.width + minimumInteritemSpacing;
            lineHeight = std::max(lineHeight, size.height);
        }
        y = (count > 0 ? lineTop + lineHeight : y) + sectionInset.bottom;

        Size footer = source.footerSize ? source.footerSize(s) : Size{-1, -1};
        if (footer.width < 0) footer = footerReferenceSize;
        sec.footer = {0, y, width, footer.height};
        y += footer.height;
    }
    out.contentSize = {width, y};
    return out;
}

}  // namespace ui
