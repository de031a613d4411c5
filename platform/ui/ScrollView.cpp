#include "ui/ScrollView.h"

#include "base/RunLoop.h"
#include "base/WeakBind.h"

#include <algorithm>
#include <cmath>

namespace ui {

ScrollView::ScrollView() : ScrollView(Rect{}) {}

ScrollView::ScrollView(const Rect& frame) : View(frame) {
    setClipsToBounds(true);
    // Reached through the recogniser's view, which is cleared when this view dies, so a recogniser
    // outliving it (held by a touch in progress) calls nothing.
    pan_ = std::make_shared<PanGestureRecognizer>([](GestureRecognizer& g) {
        if (auto* self = dynamic_cast<ScrollView*>(g.view())) self->handlePan(static_cast<PanGestureRecognizer&>(g));
    });
    // Content under the finger keeps its touches until the pan begins (then they are cancelled).
    addGestureRecognizer(pan_);
}

void ScrollView::setContentSize(Size size) {
    contentSize_ = size;
    setNeedsDisplay();
}

void ScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    pan_->setEnabled(enabled);
}

Point ScrollView::maxContentOffset() const {
    Size b = bounds().size;
    return {std::max(-contentInset_.left, contentSize_.width + contentInset_.right - b.width),
            std::max(-contentInset_.top, contentSize_.height + contentInset_.bottom - b.height)};
}

Point ScrollView::clamp(Point o) const {
    Point max = maxContentOffset();
    return {std::clamp(o.x, -contentInset_.left, max.x), std::clamp(o.y, -contentInset_.top, max.y)};
}

// Past an edge the content follows the finger at half speed.
Point ScrollView::rubberBand(Point o) const {
    Point c = clamp(o);
    if (!bounces_) return c;
    return {c.x + (o.x - c.x) / 2, c.y + (o.y - c.y) / 2};
}

bool ScrollView::canScrollX() const { return contentSize_.width > bounds().width(); }
bool ScrollView::canScrollY() const { return contentSize_.height > bounds().height(); }

void ScrollView::setContentOffset(Point offset) {
    Rect b = bounds();
    if (b.origin == offset) return;
    b.origin = offset;
    setBounds(b);
    auto keep = shared_from_this();
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    uint64_t serial = ++settleSerial_;
    Animation::animate(kSettleDuration, [&] { setContentOffset(offset); });
    base::dispatchAfter(kSettleDuration, base::weakCall(this, [serial](ScrollView& self) {
                            if (self.settleSerial_ != serial) return;
                            if (auto d = self.delegate()) d->scrollViewDidEndScrollingAnimation(self);
                        }));
}

void ScrollView::settle(Point target) {
    uint64_t serial = ++settleSerial_;
    decelerating_ = true;
    Animation::animate(kSettleDuration, [&] { setContentOffset(target); });
    base::dispatchAfter(kSettleDuration, base::weakCall(this, [serial](ScrollView& self) {
                            if (self.settleSerial_ != serial) return;
                            self.decelerating_ = false;
                            if (auto d = self.delegate()) d->scrollViewDidEndDecelerating(self);
                        }));
}

void ScrollView::handlePan(PanGestureRecognizer& pan) {
    auto keep = shared_from_this();
    switch (pan.state()) {
    case GestureState::Began:
        ++settleSerial_;
        decelerating_ = false;
        dragging_ = true;
        dragStartOffset_ = contentOffset();
        if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
        [[fallthrough]];
    case GestureState::Changed: {
        Point t = pan.translationInView(this->superview() ? this->superview() : this);
        Point o = dragStartOffset_;
        if (canScrollX() || (bounces_ && !canScrollY())) o.x -= t.x;
        if (canScrollY()) o.y -= t.y;
        setContentOffset(rubberBand(o));
        break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled: {
        dragging_ = false;
        Point o = contentOffset();
        Point target = clamp(o);
        if (paging_) {
            double w = bounds().width(), h = bounds().height();
            Point v = pan.velocityInView(this->superview() ? this->superview() : this);
            auto page = [](double offset, double start, double size, double velocity) {
                if (size <= 0) return offset;
                double startPage = std::round(start / size);
                double moved = (offset - start) / size;
                // A quick flick turns the page even when it went less than half way.
                if (moved > 0.5 || velocity < -300) return (startPage + 1) * size;
                if (moved < -0.5 || velocity > 300) return (startPage - 1) * size;
                return startPage * size;
            };
            target = clamp({canScrollX() ? page(o.x, dragStartOffset_.x, w, v.x) : o.x,
                            canScrollY() ? page(o.y, dragStartOffset_.y, h, v.y) : o.y});
        }
        bool moves = target != o;
        if (auto d = delegate()) d->scrollViewDidEndDragging(*this, moves);
        if (moves) settle(target);
        break;
    }
    default: break;
    }
}

void ScrollView::scrollWheel(double dx, double dy) {
    if (!scrollEnabled_ || (!canScrollX() && !canScrollY())) {
        View::scrollWheel(dx, dy);
        return;
    }
    Point o = contentOffset();
    if (paging_) {
        // One notch turns one page.
        double w = bounds().width(), h = bounds().height();
        if (canScrollX() && (dx != 0 || !canScrollY())) {
            double step = (dx != 0 ? dx : dy) > 0 ? w : -w;
            o.x = std::round(o.x / w) * w + step;
        } else if (canScrollY()) {
            o.y = std::round(o.y / h) * h + (dy > 0 ? h : -h);
        }
        settle(clamp(o));
        return;
    }
    setContentOffset(clamp({o.x + (canScrollX() ? dx : 0), o.y + (canScrollY() ? dy : 0)}));
}

}  // namespace ui
