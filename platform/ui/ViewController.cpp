/*
 * Loads a controller's root view lazily, links parent and child controllers, tracks each
 * controller's appearance state and runs modal presentation over the window. Parents and
 * presenters own their children and presented controllers through shared pointers, while the
 * upward links (parent_, presenting_, the view's controller_) are plain pointers that the
 * destructor and setView clear. Appearance runs in pairs: beginAppearanceTransition moves to
 * Appearing or Disappearing and endAppearanceTransition completes the move; both are forwarded to
 * appearanceChildren. Present and dismiss call begin on both controllers at the start and end once
 * the slide is over, either right away or after kTransitionDuration.
 */
#include "ui/ViewController.h"

#include "base/DeviceProfile.h"
#include "base/Log.h"
#include "base/RunLoop.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TabBarController.h"
#include "ui/Window.h"

#include <algorithm>

namespace ui {

ViewController::ViewController() = default;

// Clears the back pointers that the view, the children and the presented controller hold, so none
// points at a destroyed controller; the view's pointer is cleared only if it still names this one.
ViewController::~ViewController() {
    if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
    for (auto& child : children_) child->parent_ = nullptr;
    if (presented_) presented_->presenting_ = nullptr;
}

std::shared_ptr<View> ViewController::view() {
    if (!view_) {
        loadView();
        // A loadView override that sets no view still gets a plain screen-sized one, so view()
        // never returns null.
        if (!view_) setView(std::make_shared<View>(Screen::bounds()));
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    // A view that has since been given to another controller keeps that controller's link.
    if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
    view_ = std::move(view);
    if (view_) view_->controller_ = this;
}

void ViewController::loadView() {
    auto v = std::make_shared<View>(Screen::bounds());
    v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    setView(v);
}

void ViewController::setTitle(const std::string& title) {
    title_ = title;
    navigationItem_.setTitle(title);
    // The tab title follows the title only while it is empty; once it is set, later titles leave
    // it alone.
    if (tabBarItem_.title.empty()) tabBarItem_.title = title;
}

unsigned ViewController::supportedInterfaceOrientations() const {
    return base::DeviceProfile::current().isPad() ? InterfaceOrientationMaskAll : InterfaceOrientationMaskAllButUpsideDown;
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    if (!child || child.get() == this) return;
    // Adding a child again does nothing; a child of another parent is first taken from it.
    if (child->parent_ == this) return;
    child->removeFromParentViewController();
    children_.push_back(child);
    child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
    if (!parent_) return;
    // The parent's vector may hold the last owner; keep stops this controller from being destroyed
    // while erase runs.
    auto keep = shared_from_this();
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    parent_ = nullptr;
}

NavigationController* ViewController::navigationController() const {
    for (ViewController* p = parent_; p; p = p->parent_)
        if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (ViewController* p = parent_; p; p = p->parent_)
        if (auto* tab = dynamic_cast<TabBarController*>(p)) return tab;
    return nullptr;
}

// --- appearance ---

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        // A second begin in the same direction is ignored, so viewWillAppear is not heard twice; a
        // begin in the other direction is accepted mid-transition.
        if (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing) return;
        view();  // a view always loads before it appears
        appearance_ = Appearance::Appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing) return;
        appearance_ = Appearance::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    for (auto* child : appearanceChildren()) child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(appearanceAnimated_);
    } else {
        // An end with no begin before it does nothing and is not forwarded to the children.
        return;
    }
    for (auto* child : appearanceChildren()) child->endAppearanceTransition();
}

// --- modal presentation ---

ViewController* ViewController::rootPresenter() {
    ViewController* c = this;
    while (c->parent_) c = c->parent_;
    return c;
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion) {
    ViewController* presenter = rootPresenter();
    // A controller that is already presented, or that sits inside a container, is refused
    // silently.
    if (!controller || controller->presenting_ || controller->parent_) return;
    if (presenter->presented_) {
        base::log::warning("present: " + presenter->className() + " is already presenting " +
                           presenter->presented_->className());
        return;
    }
    // isViewLoaded is checked first so that the window query does not load the presenter's view.
    Window* window = presenter->isViewLoaded() ? presenter->view()->window() : nullptr;
    if (!window) {
        base::log::warning("present: " + presenter->className() + " is not in a window");
        return;
    }
    auto keepPresenter = presenter->shared_from_this();
    presenter->presented_ = controller;
    controller->presenting_ = presenter;

    auto view = controller->view();
    Rect full = window->bounds();
    view->setFrame(full);
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Both begin calls come before the view joins the window: the presenter will disappear and the
    // presented controller will appear.
    presenter->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    window->addSubview(view);

    auto finish = [keepPresenter, controller, completion] {
        // The covered screen stops showing (and taking touches) until the dismissal.
        if (keepPresenter->isViewLoaded()) keepPresenter->view()->setHidden(true);
        controller->endAppearanceTransition();
        keepPresenter->endAppearanceTransition();
        if (completion) completion();
    };
    if (animated) {
        // It starts one window height lower and slides up; for a 568-point-tall window it moves
        // from y=568 to y=0. pendingPresent_ runs finish later unless a dismissal runs it first.
        view->setFrame(full.offsetBy(0, full.height()));
        Animation::animate(kTransitionDuration, [&] { view->setFrame(full); });
        presenter->pendingPresent_.schedule(kTransitionDuration, finish, keepPresenter);
    } else {
        finish();
    }
}

void ViewController::finishPendingPresent() { pendingPresent_.finish(); }

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    // The target is this controller when it presents something, otherwise its presenter; with
    // neither there is nothing to do.
    ViewController* presenter = presented_ ? this : presenting_;
    if (!presenter) return;
    auto keepPresenter = presenter->shared_from_this();
    // A present still sliding in ends first, or its end would hide the presenter once dismissed.
    for (auto c = keepPresenter; c; c = c->presented_) c->finishPendingPresent();
    // Everything stacked above the presenter goes; the topmost shows the dismissal.
    std::vector<std::shared_ptr<ViewController>> chain;
    // With A presenting B and B presenting C, dismissing from A gives chain [B, C] with C on top;
    // dismissing from C gives [C].
    for (auto c = presenter->presented_; c; c = c->presented_) chain.push_back(c);
    if (chain.empty()) return;
    auto top = chain.back();
    top->beginAppearanceTransition(false, animated);
    // The present's finish hid this view, so it is shown again before the will-appear call.
    if (presenter->isViewLoaded()) presenter->view()->setHidden(false);
    presenter->beginAppearanceTransition(true, animated);
    // The links are cut at once, so presentedViewController reads null during the slide-out; the
    // chain vector keeps the controllers alive until finish.
    for (auto& c : chain) {
        if (c->presenting_) c->presenting_->presented_.reset();
        c->presenting_ = nullptr;
    }
    presenter->presented_.reset();
    auto finish = [keepPresenter, chain, top, completion] {
        for (auto& c : chain)
            if (c->isViewLoaded()) {
                // Every view is unhidden before its removal because a controller in the middle of
                // the chain had its view hidden when it presented.
                c->view()->setHidden(false);
                c->view()->removeFromSuperview();
            }
        top->endAppearanceTransition();
        keepPresenter->endAppearanceTransition();
        if (completion) completion();
    };
    if (animated && top->isViewLoaded()) {
        auto view = top->view();
        Rect f = view->frame();
        Animation::animate(kTransitionDuration, [&] { view->setFrame(f.offsetBy(0, f.height())); });
        base::dispatchAfter(kTransitionDuration, finish);
    } else {
        finish();
    }
}

}  // namespace ui
