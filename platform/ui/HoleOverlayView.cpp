/*
 * Keeps a list of hole rectangles and, from them, a set of non-interactive dim views covering the
 * overlay outside every hole. Adding or removing holes, or a change of size, rebuilds the dims
 * from dimmedRects() below the custom hole views, so those stay visible and touchable. Every touch
 * phase stops here, and only a lift inside a plain hole reaches the delegate.
 */
#include "ui/HoleOverlayView.h"

#include "ui/Touch.h"

#include <algorithm>

namespace ui {

HoleOverlayView::HoleOverlayView() : HoleOverlayView(Rect{}) {}

HoleOverlayView::HoleOverlayView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::clear());
    // Clipping keeps custom hole views placed partly outside the overlay from drawing beyond it.
    setClipsToBounds(true);
}

void HoleOverlayView::setDimmingColor(const Color& color) {
    dimmingColor_ = color;
    for (auto& dim : dimViews_) dim->setBackgroundColor(color);
}

size_t HoleOverlayView::addHoleRectOnRect(const Rect& rect) {
    holes_.push_back({rect, nullptr});
    rebuildDimming();
    // Holes are only ever appended, so an index stays valid until removeHoles().
    return holes_.size() - 1;
}

size_t HoleOverlayView::addHoleCustomView(const std::shared_ptr<View>& view, const Rect& rect) {
    holes_.push_back({rect, view});
    if (view) {
        view->setFrame(rect);
        addSubview(view);  // above the dim rectangles laid so far
    }
    rebuildDimming();
    return holes_.size() - 1;
}

void HoleOverlayView::removeHoles() {
    for (auto& hole : holes_)
        if (hole.customView) hole.customView->removeFromSuperview();
    holes_.clear();
    rebuildDimming();
}

bool HoleOverlayView::isDimmedAt(Point point) const {
    if (!bounds().contains(point)) return false;
    return std::none_of(holes_.begin(), holes_.end(), [&](const Hole& h) { return h.rect.contains(point); });
}

// Cuts the overlay into a grid on every hole edge; each grid cell lies wholly inside or wholly
// outside every hole, so the cells outside all holes tile exactly the dimmed part. Cells of one
// row are merged where they touch, which keeps the view count small.
std::vector<Rect> HoleOverlayView::dimmedRects() const {
    const Rect area = bounds();
    if (area.isEmpty()) return {};
    // With 100 × 100 bounds and one hole at (20, 30) sized 40 × 20, xs = {0, 20, 60, 100} and ys =
    // {0, 30, 50, 100}. The rows then give (0, 0, 100, 30), then (0, 30, 20, 20) and (60, 30, 40,
    // 20) on either side of the hole, then (0, 50, 100, 50): four dim views.
    std::vector<double> xs{area.minX(), area.maxX()}, ys{area.minY(), area.maxY()};
    for (const auto& hole : holes_) {
        Rect r = hole.rect.intersection(area);
        if (r.isEmpty()) continue;
        xs.insert(xs.end(), {r.minX(), r.maxX()});
        ys.insert(ys.end(), {r.minY(), r.maxY()});
    }
    auto unique = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        // Duplicate edges are dropped so that no zero-width cells are made.
        v.erase(std::unique(v.begin(), v.end()), v.end());
    };
    unique(xs);
    unique(ys);
    std::vector<Rect> rects;
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
        std::optional<Rect> run;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            Rect cell{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
            // Testing the centre is enough because no hole edge ever splits a cell.
            if (isDimmedAt(cell.center())) {
                if (run)
                    run->size.width += cell.size.width;
                else
                    run = cell;
            } else if (run) {
                rects.push_back(*run);
                run.reset();
            }
        }
        if (run) rects.push_back(*run);
    }
    return rects;
}

void HoleOverlayView::rebuildDimming() {
    for (auto& dim : dimViews_) dim->removeFromSuperview();
    dimViews_.clear();
    size_t at = 0;
    for (const Rect& rect : dimmedRects()) {
        auto dim = std::make_shared<View>(rect);
        dim->setBackgroundColor(dimmingColor_);
        dim->setUserInteractionEnabled(false);  // touches on the dim belong to the overlay
        insertSubview(dim, at++);               // below every custom view
        dimViews_.push_back(dim);
    }
    // Recording the size lets layoutSubviews skip a rebuild when only the position changes; the
    // initial -1 × -1 forces the first layout to build.
    laidFor_ = bounds().size;
}

void HoleOverlayView::layoutSubviews() {
    if (bounds().size.width != laidFor_.width || bounds().size.height != laidFor_.height) rebuildDimming();
}

void HoleOverlayView::touchesBegan(Touch&) {}
void HoleOverlayView::touchesMoved(Touch&) {}
void HoleOverlayView::touchesCancelled(Touch&) {}

void HoleOverlayView::touchesEnded(Touch& touch) {
    Point at = touch.locationInView(this);
    for (size_t i = 0; i < holes_.size(); ++i) {
        // Custom-view holes take their own touches, so they are skipped. With overlapping plain
        // holes the lowest index is reported, and a lift on the dimmed part reports nothing.
        if (holes_[i].customView || !holes_[i].rect.contains(at)) continue;
        if (auto d = delegate()) d->holedViewDidSelectHoleAtIndex(*this, i);
        return;
    }
}

}  // namespace ui
