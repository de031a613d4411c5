/*
 * Shows one small round view per page in a row centred in its bounds, coloured by whether it is
 * the current page, and steps the page on taps. Every setter clamps or stores its input and calls
 * rebuild, which resizes dots_ to the page count and recolours the dots. layoutSubviews then
 * spaces the dots kSpacing apart. A tracked touch that ends moves one page toward the side where
 * it landed, and sends value-changed only if the page changed.
 */
#include "ui/PageControl.h"

#include "ui/Touch.h"

#include <algorithm>

namespace ui {

namespace {
constexpr double kDot = 7;
constexpr double kSpacing = 16;  // centre to centre
}  // namespace

PageControl::PageControl() : PageControl(Rect{}) {}

PageControl::PageControl(const Rect& frame) : Control(frame) {}

void PageControl::setNumberOfPages(int pages) {
    pages_ = std::max(0, pages);
    // Keeps current inside 0 to pages-1, or 0 with no pages; e.g. current 4 with pages set to 3
    // becomes 2.
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
    rebuild();
}

void PageControl::setCurrentPage(int page) {
    current_ = std::clamp(page, 0, std::max(0, pages_ - 1));
    rebuild();
}

void PageControl::setHidesForSinglePage(bool hides) {
    hidesForSinglePage_ = hides;
    rebuild();
}

void PageControl::setPageIndicatorTintColor(const Color& c) {
    tint_ = c;
    rebuild();
}

void PageControl::setCurrentPageIndicatorTintColor(const Color& c) {
    currentTint_ = c;
    rebuild();
}

void PageControl::rebuild() {
    while (int(dots_.size()) > pages_) {
        dots_.back()->removeFromSuperview();
        dots_.pop_back();
    }
    while (int(dots_.size()) < pages_) {
        auto dot = std::make_shared<View>(Rect{0, 0, kDot, kDot});
        dot->layer().setCornerRadius(kDot / 2);
        dot->setUserInteractionEnabled(false);
        addSubview(dot);
        dots_.push_back(dot);
    }
    // Hides every dot when hiding for a single page is on and there are 0 or 1 pages.
    bool hide = hidesForSinglePage_ && pages_ <= 1;
    for (int i = 0; i < pages_; ++i) {
        dots_[size_t(i)]->setBackgroundColor(i == current_ ? currentTint_ : tint_);
        dots_[size_t(i)]->setHidden(hide);
    }
    setNeedsLayout();
}

// Width runs from the first dot's left edge to the last dot's right edge: 3 pages give 2*16+7 =
// 39; the height is always 37.
Size PageControl::sizeThatFits(Size) const { return {pages_ > 0 ? (pages_ - 1) * kSpacing + kDot : 0, 37}; }

void PageControl::layoutSubviews() {
    double total = pages_ > 0 ? (pages_ - 1) * kSpacing : 0;
    // E.g. midX 100 with 3 pages: total 32, so the centres are at x 84, 100 and 116.
    double x0 = bounds().midX() - total / 2, y = bounds().midY();
    for (int i = 0; i < pages_; ++i) dots_[size_t(i)]->setCenter({x0 + i * kSpacing, y});
}

void PageControl::touchesEnded(Touch& touch) {
    // Read before the base class handles the ending touch, so the check reflects the touch that
    // just ended.
    bool wasTracking = isTracking();
    Control::touchesEnded(touch);
    if (!wasTracking || pages_ == 0) return;
    double x = touch.locationInView(this).x;
    double currentX = bounds().midX() - (pages_ - 1) * kSpacing / 2 + current_ * kSpacing;
    // A tap left of the current dot's centre goes back, otherwise forward; at page 0 a left tap
    // clamps to 0 and nothing is sent.
    int next = std::clamp(current_ + (x < currentX ? -1 : 1), 0, pages_ - 1);
    if (next == current_) return;
    setCurrentPage(next);
    sendActionsForControlEvents(ControlEventValueChanged);
}

}  // namespace ui
