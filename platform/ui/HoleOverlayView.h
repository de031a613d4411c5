#pragma once
// A dimming overlay with see-through holes: everything under it is darkened except the holes.
// A hole is a plain rectangle, or a rectangle holding a custom view (a picture, a button) that
// the overlay shows undimmed. Touches on the dimmed part stop at the overlay; a tap in a plain
// hole is reported to the delegate; a custom view takes its own touches.
//
// The renderer knows only rectangles, so the dimmed part is laid as a set of dim rectangles that
// tile the overlay around the holes.

#include "ui/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace ui {

class HoleOverlayView;

class HoleOverlayViewDelegate {
public:
    virtual ~HoleOverlayViewDelegate() = default;
    virtual void holedViewDidSelectHoleAtIndex(HoleOverlayView&, size_t /*index*/) {}
};

class HoleOverlayView : public View {
public:
    HoleOverlayView();
    explicit HoleOverlayView(const Rect& frame);
    std::string className() const override { return "HoleOverlayView"; }

    // Not owned: a delegate that is gone is simply not told.
    void setDelegate(std::weak_ptr<HoleOverlayViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<HoleOverlayViewDelegate> delegate() const { return delegate_.lock(); }

    // Black at 0.6 unless set.
    const Color& dimmingColor() const { return dimmingColor_; }
    void setDimmingColor(const Color& color);

    // Rectangles in the overlay's coordinates; each returns the hole's index.
    size_t addHoleRectOnRect(const Rect& rect);
    size_t addHoleCustomView(const std::shared_ptr<View>& view, const Rect& rect);
    void removeHoles();

    size_t holeCount() const { return holes_.size(); }
    Rect holeRect(size_t index) const { return holes_.at(index).rect; }
    // The dim rectangles currently laid (what the renderer draws).
    std::vector<Rect> dimmedRects() const;
    // Whether a point (overlay coordinates) is dimmed: inside the overlay and in no hole.
    bool isDimmedAt(Point point) const;

    void layoutSubviews() override;
    // The overlay keeps every touch that reaches it from the views below.
    void touchesBegan(Touch& touch) override;
    void touchesMoved(Touch& touch) override;
    void touchesEnded(Touch& touch) override;
    void touchesCancelled(Touch& touch) override;

private:
    struct Hole {
        Rect rect;
        std::shared_ptr<View> customView;
    };
    void rebuildDimming();
    std::weak_ptr<HoleOverlayViewDelegate> delegate_;
    std::vector<Hole> holes_;
    std::vector<std::shared_ptr<View>> dimViews_;
    Color dimmingColor_ = Color::white(0, 0.6);
    Size laidFor_{-1, -1};
};

}  // namespace ui
