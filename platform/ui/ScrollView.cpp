/*
 * Scrolling works by moving the bounds' origin: setContentOffset writes it, asks for layout, then
 * tells the observers and after them the delegate. The pan recogniser drives handlePan. On Began
 * it records the start offset, on Changed it subtracts the finger's translation and rubber-bands
 * the result, and on Ended it picks a clamped (and, when paging, page-aligned) target and settles
 * there through animateOffset. settleSerial_ ties each animation to its completion: a later
 * animateOffset or a new drag bumps it, so the earlier completion finds another serial and does
 * nothing. The wheel reuses clamp and settle.
 */
#include "ui/ScrollView.h"

#include "base/RunLoop.h"
#include "base/WeakBind.h"

#include <algorithm>
#include <cmath>

namespace ui {

ScrollView::ScrollView() : ScrollView(Rect{}) {}

ScrollView::ScrollView(const Rect& frame) : View(frame) {
    // Content scrolled outside the frame must not be drawn past the view's edges.
    setClipsToBounds(true);
    // Reached through the recogniser's view, which is cleared when this view dies, so a recogniser
    // outliving it (held by a touch in progress) calls nothing.
    pan_ = std::make_shared<PanGestureRecognizer>([](GestureRecognizer& g) {
        // The recogniser passed in is pan_, made as a PanGestureRecognizer just below, so the
        // downcast holds.
        if (auto* self = dynamic_cast<ScrollView*>(g.view())) self->handlePan(static_cast<PanGestureRecognizer&>(g));
    });
    // Content under the finger keeps its touches until the pan begins (then they are cancelled).
    addGestureRecognizer(pan_);
}

void ScrollView::setContentSize(Size size) {
    // An equal size costs no redraw and no observer call.
    if (size == contentSize_) return;
    contentSize_ = size;
    setNeedsDisplay();
    // Only observers hear of this; the delegate has no content-size call.
    notifyObservers([&](ScrollViewObserver& o) { o.scrollViewDidChangeContentSize(*this); });
}

void ScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    // Disabling the recogniser stops drags; scrollWheel checks scrollEnabled_ on its own.
    pan_->setEnabled(enabled);
}

Point ScrollView::maxContentOffset() const {
    Size b = bounds().size;
    // Example: content height 1000, bounds 400, insets top 20 and bottom 50 give max y = max(-20,
    // 650) = 650; content 300 high gives max(-20, -50) = -20, so the minimum and maximum meet and
    // the content stays pinned at its top.
    return {std::max(-contentInset_.left, contentSize_.width + contentInset_.right - b.width),
            std::max(-contentInset_.top, contentSize_.height + contentInset_.bottom - b.height)};
}

Point ScrollView::clamp(Point o) const {
    Point max = maxContentOffset();
    // The lower limit is the negated leading inset, so an inset lets the content rest that far
    // inside the edge.
    return {std::clamp(o.x, -contentInset_.left, max.x), std::clamp(o.y, -contentInset_.top, max.y)};
}

// Past an edge the content follows the finger at half speed.
Point ScrollView::rubberBand(Point o) const {
    Point c = clamp(o);
    if (!bounces_) return c;
    // Example: max y 650, finger asks for 750, clamp gives 650, result 700: half the overshoot.
    return {c.x + (o.x - c.x) / 2, c.y + (o.y - c.y) / 2};
}

// Strictly larger, so content that exactly fits does not scroll; insets are not counted here.
bool ScrollView::canScrollX() const { return contentSize_.width > bounds().width(); }
bool ScrollView::canScrollY() const { return contentSize_.height > bounds().height(); }

void ScrollView::addScrollObserver(std::weak_ptr<ScrollViewObserver> observer) {
    observers_.push_back(std::move(observer));
}

template <class F>
void ScrollView::notifyObservers(F&& f) {
    // Observers that have gone are dropped before each round, keeping the list from growing.
    std::erase_if(observers_, [](const auto& o) { return o.expired(); });
    // Iterates over a copy, so an observer added during a call does not disturb the loop.
    for (auto& weak : std::vector(observers_))
        if (auto o = weak.lock()) f(*o);
}

// The observers first: they are the scroll view's own parts; the delegate then sees their effect.
template <class F>
void ScrollView::notify(F&& f) {
    notifyObservers(f);
    if (auto d = delegate()) f(*d);
}

Rect ScrollView::visibleContentRect() const {
    Rect b = bounds();
    if (!animatingOffset_) return b;
    // Example: bounds y 1000 with height 500, animation started at y 0; the union runs from 0 to
    // max(1500, 500), a rect 1500 high covering every row passed over.
    double x0 = std::min(b.minX(), animationFrom_.x), y0 = std::min(b.minY(), animationFrom_.y);
    double x1 = std::max(b.maxX(), animationFrom_.x + b.width());
    double y1 = std::max(b.maxY(), animationFrom_.y + b.height());
    return {x0, y0, x1 - x0, y1 - y0};
}

void ScrollView::setContentOffset(Point offset) {
    Rect b = bounds();
    // Setting the current offset again is a no-op with no notification.
    if (b.origin == offset) return;
    b.origin = offset;
    setBounds(b);
    // Content laid out by position (rows, items) follows the offset.
    setNeedsLayout();
    // Holds this view alive while observers and the delegate run, since one of them may drop the
    // last other reference; it requires the view to be owned by a shared_ptr.
    auto keep = shared_from_this();
    notify([&](auto& d) { d.scrollViewDidScroll(*this); });
}

void ScrollView::animateOffset(Point target, std::function<void(ScrollView&)> done) {
    uint64_t serial = ++settleSerial_;
    // A scroll that takes over a running one keeps the first start, so visibleContentRect still
    // spans from where the motion began.
    if (!animatingOffset_) animationFrom_ = contentOffset();
    animatingOffset_ = true;
    Animation::animate(kSettleDuration, [&] { setContentOffset(target); });
    base::dispatchAfter(kSettleDuration, base::weakCall(this, [serial, done = std::move(done)](ScrollView& self) {
                            // Superseded: a later animateOffset or a new drag has bumped the
                            // serial and now owns the flags.
                            if (self.settleSerial_ != serial) return;
                            self.animatingOffset_ = false;
                            // The visible rect shrinks back to the bounds, so rows made for the
                            // animation's path can be laid out again.
                            self.setNeedsLayout();
                            done(self);
                        }));
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    if (!animated) {
        animatingOffset_ = false;
        setContentOffset(offset);
        return;
    }
    animateOffset(offset, [](ScrollView& self) {
        if (auto d = self.delegate()) d->scrollViewDidEndScrollingAnimation(self);
    });
}

void ScrollView::settle(Point target) {
    // Stays true until the settle completes; SegmentedPager's layout leaves the offset alone
    // meanwhile.
    decelerating_ = true;
    animateOffset(target, [](ScrollView& self) {
        self.decelerating_ = false;
        if (auto d = self.delegate()) d->scrollViewDidEndDecelerating(self);
    });
}

void ScrollView::handlePan(PanGestureRecognizer& pan) {
    auto keep = shared_from_this();
    switch (pan.state()) {
    case GestureState::Began:
        // Bumping the serial cancels a pending settle completion, so grabbing the content
        // mid-settle ends it without did-end calls.
        ++settleSerial_;
        animatingOffset_ = false;
        decelerating_ = false;
        dragging_ = true;
        dragStartOffset_ = contentOffset();
        notify([&](auto& d) { d.scrollViewWillBeginDragging(*this); });
        // Falls through so the first pan frame already applies the translation.
        [[fallthrough]];
    case GestureState::Changed: {
        // Measured in the superview, whose coordinates do not shift as this view's bounds origin
        // moves under the finger.
        Point t = pan.translationInView(this->superview() ? this->superview() : this);
        Point o = dragStartOffset_;
        bool bounceY = bounces_ && alwaysBounceVertical_;
        // The x axis moves when the content is wider, or, when bouncing, if neither vertical
        // scrolling nor forced vertical bounce claims the drag, so content that fits both ways
        // stretches sideways.
        if (canScrollX() || (bounces_ && !canScrollY() && !bounceY)) o.x -= t.x;
        if (canScrollY() || bounceY) o.y -= t.y;
        setContentOffset(rubberBand(o));
        break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled: {
        dragging_ = false;
        Point o = contentOffset();
        // Observers may change the inset here (a refresh header keeps itself in view).
        notifyObservers([&](ScrollViewObserver& ob) { ob.scrollViewDidEndDragging(*this); });
        // Taken after the observers, because an inset they changed moves the clamp limits.
        Point target = clamp(o);
        if (paging_) {
            double w = bounds().width(), h = bounds().height();
            Point v = pan.velocityInView(this->superview() ? this->superview() : this);
            auto page = [](double offset, double start, double size, double velocity) {
                // A zero-sized view keeps the offset and avoids dividing by zero.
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
        // Already inside the edges and on a page: no settle and no did-end-decelerating call.
        bool moves = target != o;
        if (auto d = delegate()) d->scrollViewDidEndDragging(*this, moves);
        if (moves) settle(target);
        break;
    }
    default: break;
    }
}

void ScrollView::scrollWheel(double dx, double dy) {
    // Handing the wheel to View lets an enclosing view scroll instead.
    if (!scrollEnabled_ || (!canScrollX() && !canScrollY())) {
        View::scrollWheel(dx, dy);
        return;
    }
    Point o = contentOffset();
    if (paging_) {
        // One notch turns one page.
        double w = bounds().width(), h = bounds().height();
        // A horizontal notch, or any notch when only x can scroll, turns a horizontal page.
        if (canScrollX() && (dx != 0 || !canScrollY())) {
            double step = (dx != 0 ? dx : dy) > 0 ? w : -w;
            // Example: width 320, offset 330, dx > 0: round(1.03) = 1, so the target is 320 + 320
            // = 640.
            o.x = std::round(o.x / w) * w + step;
        } else if (canScrollY()) {
            o.y = std::round(o.y / h) * h + (dy > 0 ? h : -h);
        }
        settle(clamp(o));
        return;
    }
    // An axis that cannot scroll ignores its delta.
    setContentOffset(clamp({o.x + (canScrollX() ? dx : 0), o.y + (canScrollY() ? dy : 0)}));
}

}  // namespace ui
