/*
 * Keeps a stack of child controllers whose last entry is the one on screen, shown in a container
 * view beneath a navigation bar. Push and the pop calls change the stack first and then call
 * transition. transition refreshes the bar, sends appearance callbacks and places the incoming
 * view, then either slides the views and schedules its clean-up in pending_ or runs that clean-up
 * at once. Every push or pop first finishes any scheduled clean-up, so two transitions never
 * overlap. contentFrame decides where the top page sits, leaving room below a visible, opaque bar.
 */
#include "ui/NavigationController.h"

#include "base/RunLoop.h"
#include "base/WeakBind.h"
#include "ui/ContainerView.h"
#include "ui/Screen.h"
#include "ui/TabBarController.h"

#include <algorithm>

namespace ui {

// A null root leaves the stack empty, so the first push starts with no outgoing controller.
NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    if (root) {
        stack_.push_back(root);
        addChildViewController(root);
    }
}

NavigationController::~NavigationController() {
    // Clears each remaining controller's navigation-item change callback so none can fire once
    // this controller is destroyed.
    for (auto& c : stack_) c->navigationItem().setOnChange({});
}

void NavigationController::loadView() {
    auto v = std::make_shared<ContainerView>(Screen::bounds(), "NavigationView");
    v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    container_ = std::make_shared<View>(v->bounds());
    container_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    v->addSubview(container_);
    bar_ = std::make_shared<NavigationBar>();
    bar_->setWidth(v->bounds().width());
    // Added after the container, so the bar is drawn above every page.
    v->addSubview(bar_);
    setView(v);
    // A root given at construction gets its view placed here; pages pushed later are placed by
    // transition.
    if (auto top = topViewController()) {
        auto tv = top->view();
        tv->setFrame(contentFrame());
        container_->addSubview(tv);
    }
    // updateBar returns early until bar_ exists, so the bar first shows the top item from this
    // point.
    updateBar();
}

NavigationBar& NavigationController::navigationBar() {
    // Called for its side effect of loading the view, which creates bar_ in loadView, so the
    // dereference below has an object.
    view();
    return *bar_;
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    auto top = topViewController();
    if (!top) return nullptr;
    // Follows the presentation chain to its end, so a page presenting something that itself
    // presents yields the last one.
    std::shared_ptr<ViewController> v = top;
    while (v->presentedViewController()) v = v->presentedViewController();
    return v;
}

std::vector<ViewController*> NavigationController::appearanceChildren() const {
    // Only the top controller gets forwarded appearance callbacks; lower pages stay stacked but
    // off screen.
    if (stack_.empty()) return {};
    return {stack_.back().get()};
}

bool NavigationController::hidesBottomBar() const {
    // Checks every stacked controller, not just the top one, so a page that hides the bottom bar
    // keeps it hidden for all pages pushed above it.
    return std::any_of(stack_.begin(), stack_.end(), [](const auto& c) { return c->hidesBottomBarWhenPushed(); });
}

Rect NavigationController::contentFrame() const {
    // Before the view loads, measures against the screen bounds; const_cast is needed because
    // view() is non-const.
    Rect b = isViewLoaded() ? const_cast<NavigationController*>(this)->view()->bounds() : Screen::bounds();
    // A hidden, missing or translucent bar gives the page the whole bounds, so the page runs
    // beneath the bar.
    if (barHidden_ || !bar_ || bar_->isTranslucent()) return b;
    double top = bar_->bottom();
    // E.g. bounds 320x480 at the origin with the bar's bottom at 64 give a frame at y 64 with
    // height 416.
    return {b.origin.x, b.origin.y + top, b.width(), b.height() - top};
}

void NavigationController::layoutContent() {
    if (!container_) return;
    // Skipped while a slide is pending so a layout pass cannot snap the moving view to its final
    // frame mid-animation; finish calls this again afterwards.
    if (auto top = topViewController(); top && top->isViewLoaded() && !pending_.isPending()) top->view()->setFrame(contentFrame());
}

void NavigationController::viewDidLayoutSubviews() { layoutContent(); }

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    // Stored before any layout so contentFrame sees the new state.
    barHidden_ = hidden;
    view();
    if (animated) {
        Animation::animate(0.2, [&] { bar_->setAlpha(hidden ? 0 : 1); });
        // Animated: the bar stays unhidden while it fades, so a fade-in is visible and a fade-out
        // is hidden only later.
        bar_->setHidden(false);
        if (hidden) {
            // The barHidden_ check lets a show that arrives within the 0.2 s keep the bar visible.
            base::dispatchAfter(0.2, base::weakCall(this, [](NavigationController& self) {
                                    if (self.barHidden_) self.bar_->setHidden(true);
                                }));
        }
    } else {
        bar_->setAlpha(1);
        bar_->setHidden(hidden);
    }
    // Relayout so the top page takes or gives up the bar's room.
    view()->setNeedsLayout();
}

void NavigationController::updateBar() {
    if (!bar_) return;
    auto top = topViewController();
    std::string back;
    // The back label is the title of the page under the top one; an empty title or one longer than
    // 12 bytes is replaced by a fixed label.
    if (stack_.size() > 1) {
        back = stack_[stack_.size() - 2]->title();
        if (back.empty() || back.size() > 12) back = "返回";
    }
    bar_->showItem(top ? &top->navigationItem() : nullptr, back,
                   base::weakCall(this, [](NavigationController& self) { self.popViewController(true); }));
    // hidesBottomBar may have changed with the stack, so the tab bar rechecks it.
    if (auto* tab = tabBarController()) tab->updateTabBarVisibility();
}

void NavigationController::finishPendingTransition() { pending_.finish(); }

void NavigationController::transition(const std::shared_ptr<ViewController>& from,
                                      const std::shared_ptr<ViewController>& to, bool animated, bool forward,
                                      std::vector<std::shared_ptr<ViewController>> removed) {
    updateBar();
    if (!isViewLoaded()) return;
    // Appearance callbacks are sent only while this view has appeared or sits in a window.
    bool onScreen = isAppeared() || view()->window();
    auto toView = to ? to->view() : nullptr;
    if (from == to) return;
    if (onScreen) {
        if (from) from->beginAppearanceTransition(false, animated);
        if (to) to->beginAppearanceTransition(true, animated);
    }
    // Measured once the incoming page has had its say: one that hides or shows the bar as it is
    // about to appear slides in where it will stay, not where the bar left room before.
    Rect frame = contentFrame();
    if (toView) {
        toView->setFrame(frame);
        // A push puts the new view on top; a pop puts it under the outgoing view so that view
        // slides off over it.
        if (forward) container_->addSubview(toView);
        else if (from && from->isViewLoaded()) container_->insertSubviewBelow(toView, from->view());
        else container_->addSubview(toView);
    }
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    // Captures this controller weakly, so if it dies first the outgoing view is still removed and
    // appearance still ends; capturing removed keeps popped controllers alive until then.
    auto finish = [weakSelf, from, to, onScreen, removed] {
        auto self = std::static_pointer_cast<NavigationController>(weakSelf.lock());
        // Keeps the outgoing view if its controller is on top again by the time this runs.
        if (from && from->isViewLoaded() && (!self || from != self->topViewController()))
            from->view()->removeFromSuperview();
        if (onScreen) {
            if (from) from->endAppearanceTransition();
            if (to) to->endAppearanceTransition();
        }
        // pending_ has already cleared its step, so layoutContent now sets the settled top frame.
        if (self) self->layoutContent();
    };
    // Slides only when animated, on screen and there is a view to bring in; otherwise everything
    // ends at once.
    if (animated && onScreen && toView) {
        double w = frame.width();
        auto fromView = from && from->isViewLoaded() ? from->view() : nullptr;
        // The outgoing page slides from where it stands.
        const Rect fromFrame = fromView ? fromView->frame() : frame;
        // Push: the new view starts one width to the right and slides in while the old one moves a
        // third of a width left; with width 320 they start at 320 and 0 and end at 0 and about
        // -106.7. Pop: the old view slides right by a width, uncovering the new one, which is
        // already in place.
        if (forward) toView->setFrame(frame.offsetBy(w, 0));
        Animation::animate(kTransitionDuration, [&] {
            if (forward) {
                toView->setFrame(frame);
                if (fromView) fromView->setFrame(fromFrame.offsetBy(-w / 3, 0));
            } else if (fromView) {
                fromView->setFrame(fromFrame.offsetBy(w, 0));
            }
        });
        // Passing weakSelf as the owner means the step never runs if this controller dies before
        // the time is up.
        pending_.schedule(kTransitionDuration, finish, weakSelf);
    } else {
        finish();
    }
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool animated) {
    // Null or already-stacked controllers are ignored, so a controller is in the stack at most
    // once.
    if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) return;
    // Finishes any slide in progress before the stack changes, so its finish compares against the
    // stack it was made for.
    finishPendingTransition();
    auto from = topViewController();
    stack_.push_back(controller);
    addChildViewController(controller);
    transition(from, controller, animated, true, {});
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    // Never pops the root; with fewer than two entries it returns null.
    if (stack_.size() < 2) return nullptr;
    finishPendingTransition();
    auto from = stack_.back();
    stack_.pop_back();
    // The popped item's later changes no longer reach this controller.
    from->navigationItem().setOnChange({});
    transition(from, topViewController(), animated, false, {from});
    from->removeFromParentViewController();
    return from;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& controller, bool animated) {
    auto it = std::find(stack_.begin(), stack_.end(), controller);
    // Returns empty when the controller is not stacked or is already on top.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    finishPendingTransition();
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
    auto from = stack_.back();
    stack_.erase(it + 1, stack_.end());
    for (auto& c : popped) {
        c->navigationItem().setOnChange({});
        // Middle pages lose their views at once; only the current top slides off.
        if (c != from && c->isViewLoaded()) c->view()->removeFromSuperview();
    }
    transition(from, topViewController(), animated, false, popped);
    for (auto& c : popped) c->removeFromParentViewController();
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
    if (stack_.empty()) return {};
    // Pops everything above the root; a one-entry stack returns empty.
    return popToViewController(stack_.front(), animated);
}

}  // namespace ui
