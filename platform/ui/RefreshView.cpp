/*
 * Runs the state machine shared by header and footer. Scroll callbacks switch between Idle and
 * Pulling while a finger drags, and a drag that ends in Pulling begins a refresh. begin, finish
 * and releaseRoom widen and narrow the inset through the subclass's reserve. reserved_ records
 * whether that room is taken, so the inset grows or shrinks only once. updateLook sets the text,
 * arrow and spinner from the state.
 */
#include "ui/RefreshView.h"

#include "base/RunLoop.h"
#include "base/WeakBind.h"
#include "ui/Layer.h"
#include "ui/SystemImages.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
const std::string kSpinKey = "refresh.spin";
}  // namespace

RefreshView::RefreshView(double height, Texts texts, Action action, bool showsArrow)
    : View(Rect{0, 0, 320, height}), height_(height), texts_(std::move(texts)), action_(std::move(action)) {
    setAutoresizingMask(AutoresizingFlexibleWidth);
    label_ = std::make_shared<Label>();
    label_->setFont(Font::systemFont(13));
    label_->setTextColor(Color::rgb(120, 120, 120));
    label_->setTextAlignment(TextAlignment::Center);
    addSubview(label_);
    if (showsArrow) {
        arrow_ = std::make_shared<ImageView>(SystemImages::refreshArrow());
        addSubview(arrow_);
    }
    spinner_ = std::make_shared<ImageView>(SystemImages::spinner());
    spinner_->setHidden(true);
    addSubview(spinner_);
    updateLook();
}

void RefreshView::attachTo(ScrollView& scrollView) {
    scrollView.setAlwaysBounceVertical(true);
    scrollView.addSubview(shared_from_this());
    scrollView.addScrollObserver(base::sharedSelf(this));
    place();
}

ScrollView* RefreshView::scrollView() const {
    return dynamic_cast<ScrollView*>(superview());
}

void RefreshView::place() {
    ScrollView* sv = scrollView();
    if (!sv) return;
    double w = sv->bounds().width();
    Animation::performWithoutAnimation([&] { setFrame({0, stripTop(*sv), w, height_}); });
    label_->setFrame({0, 0, w, height_});
    // The arrow and spinner sit 85 points left of centre, beside the centred text.
    Point c{w / 2 - 85, height_ / 2};
    if (arrow_) arrow_->setCenter(c);
    spinner_->setCenter(c);
}

void RefreshView::setState(State state) {
    // Repeating a state neither resets the text nor restarts the spin animation.
    if (state == state_) return;
    state_ = state;
    updateLook();
}

void RefreshView::updateLook() {
    switch (state_) {
        case State::Idle:
            label_->setText(texts_.idle);
            break;
        case State::Pulling:
            label_->setText(texts_.pulling);
            break;
        case State::Refreshing:
            label_->setText(texts_.refreshing);
            break;
        case State::NoMoreData:
            label_->setText(texts_.noMoreData);
            break;
    }
    bool refreshing = state_ == State::Refreshing;
    if (arrow_) {
        arrow_->setHidden(refreshing || state_ == State::NoMoreData);
        // The arrow turns to point the way the list will move once let go.
        Animation::animate(0.2, [&] {
            arrow_->setTransform(state_ == State::Pulling ? Transform::rotation(M_PI) : Transform::identity());
        });
    }
    spinner_->setHidden(!refreshing);
    if (refreshing) {
        auto spin = std::make_shared<BasicAnimation>("transform.rotation.z");
        spin->toValue = 2 * M_PI;
        spin->duration = 0.8;
        spin->repeatCount = HUGE_VAL;
        spinner_->layer().addAnimation(spin, kSpinKey);
    } else {
        // An endless animation would keep the screen redrawing.
        spinner_->layer().removeAnimationForKey(kSpinKey);
    }
}

void RefreshView::beginRefreshing() {
    begin(false);
}

void RefreshView::begin(bool fromDrag) {
    ScrollView* sv = scrollView();
    // A begin from a pull or from code is ignored while refreshing, in NoMoreData, or when the
    // strip is not in a scroll view.
    if (!sv || state_ == State::Refreshing || state_ == State::NoMoreData) return;
    setState(State::Refreshing);
    ++refreshCount_;
    // The guard keeps a second reserve from widening the inset twice.
    if (!reserved_) {
        reserved_ = true;
        reserve(*sv, true);
    }
    // After a drag the scroll view settles inside the widened inset by itself.
    if (!fromDrag) sv->setContentOffset(restingOffsetWhileRefreshing(*sv), true);
    // The action runs on the next turn, once the touch that started it has been handled.
    base::RunLoop::main().post(
        base::weakCall(base::sharedSelf(this), [](RefreshView& self) {
            // If endRefreshing ran before this turn, the action is skipped.
            if (self.isRefreshing() && self.action_) self.action_();
        }));
}

void RefreshView::endRefreshing() {
    // Pulling and NoMoreData are left as they are; only a running refresh ends.
    if (state_ == State::Refreshing) finish(State::Idle, false);
}

void RefreshView::finish(State next, bool keepRoom) {
    setState(next);
    ScrollView* sv = scrollView();
    if (!keepRoom) {
        releaseRoom();
    } else if (sv && !reserved_) {
        reserved_ = true;
        reserve(*sv, true);
    }
    place();
}

void RefreshView::releaseRoom() {
    ScrollView* sv = scrollView();
    if (!sv || !reserved_) return;
    reserved_ = false;
    reserve(*sv, false);
    Point o = sv->contentOffset();
    // Once the inset shrinks, the offset may lie outside the valid range: a header's offset of -54
    // with the top inset back at 0 eases to 0. This is skipped while dragging, so the move does
    // not fight the finger.
    double y = std::clamp(o.y, -sv->contentInset().top, sv->maxContentOffset().y);
    if (y != o.y && !sv->isDragging()) sv->setContentOffset({o.x, y}, true);
    place();
}

void RefreshView::scrollViewDidScroll(ScrollView& sv) {
    // The scroll view may have changed size since the content did.
    place();
    if (state_ == State::Refreshing || state_ == State::NoMoreData) return;
    // Without a finger on the list, momentum or scrolling from code past the edge never arms a
    // refresh.
    if (!sv.isDragging()) {
        setState(State::Idle);
        return;
    }
    // The pull must be strictly greater than the strip's height to arm.
    setState(pulledDistance(sv) > height_ ? State::Pulling : State::Idle);
}

void RefreshView::scrollViewDidEndDragging(ScrollView&) {
    // Only an armed strip begins, and fromDrag skips the programmatic scroll.
    if (state_ == State::Pulling) begin(true);
}

void RefreshView::scrollViewDidChangeContentSize(ScrollView&) {
    place();
}

}  // namespace ui
