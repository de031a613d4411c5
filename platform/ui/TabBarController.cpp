/*
 * Holds child controllers with one selected, showing that child's view in a full-size container
 * and a TabBar pinned to the bottom strip of height TabBar::kHeight. Selecting a tab, from the bar
 * or from code, goes through setSelectedIndex. It takes the old child's view out, changes
 * selected_, and lets showSelected add the new view and rebuild the bar. The switch is wrapped in
 * appearance transitions only while this controller is on screen. refreshTabBar reads every
 * child's tab item, and updateTabBarVisibility then hides the bar when the selected tab's
 * navigation stack is deeper than its root and reports hidesBottomBar.
 */
#include "ui/TabBarController.h"

#include "base/WeakBind.h"
#include "ui/ContainerView.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace ui {

TabBarController::TabBarController() = default;

void TabBarController::loadView() {
    auto v = std::make_shared<ContainerView>(Screen::bounds(), "TabBarControllerView");
    v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    container_ = std::make_shared<View>(v->bounds());
    container_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    v->addSubview(container_);
    bar_ = std::make_shared<TabBar>();
    bar_->setFrame({0, v->bounds().height() - TabBar::kHeight, v->bounds().width(), TabBar::kHeight});
    // Taps on the bar arrive as an index and go straight into the same path that code-driven
    // selection uses.
    bar_->onSelect = base::weakBind(this, &TabBarController::setSelectedIndex);
    v->addSubview(bar_);
    setView(v);
    // Shows a child that was chosen before the view existed, since showSelected returns early
    // while container_ is null.
    showSelected();
}

TabBar& TabBarController::tabBar() {
    // Calling view() forces loadView first, so bar_ is set before it is dereferenced.
    view();
    return *bar_;
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers) {
    auto old = selectedViewController();
    // Appearance calls are sent only when this controller's view is in a window; otherwise the old
    // child's view is just detached.
    bool onScreen = isViewLoaded() && view()->window();
    if (old && onScreen) old->beginAppearanceTransition(false, false);
    if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
    if (old && onScreen) old->endAppearanceTransition();
    for (auto& t : tabs_) t->removeFromParentViewController();
    tabs_ = std::move(controllers);
    for (auto& t : tabs_) addChildViewController(t);
    // Selection always resets to the first tab; with an empty list selectedViewController gives
    // null and nothing is shown.
    selected_ = 0;
    if (isViewLoaded()) showSelected();
}

void TabBarController::addTab(const std::shared_ptr<ViewController>& controller) {
    auto tabs = tabs_;
    tabs.push_back(controller);
    size_t selected = selected_;
    // The first tab goes through setViewControllers so its view gets shown; later tabs are only
    // appended and leave the current selection and the shown view as they are.
    if (tabs_.empty()) {
        setViewControllers(tabs);
        return;
    }
    tabs_.push_back(controller);
    addChildViewController(controller);
    selected_ = selected;
    refreshTabBar();
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    // An index past the end, such as 0 with no tabs, yields null rather than reading out of range.
    return selected_ < tabs_.size() ? tabs_[selected_] : nullptr;
}

std::vector<ViewController*> TabBarController::appearanceChildren() const {
    auto s = selectedViewController();
    if (!s) return {};
    return {s.get()};
}

void TabBarController::setSelectedIndex(size_t index) {
    // Ignores indexes past the end and re-selecting the current tab, so no transition is sent for
    // a no-op.
    if (index >= tabs_.size() || index == selected_) return;
    auto old = selectedViewController();
    auto next = tabs_[index];
    // Loads the incoming view before any appearance callbacks so the child sees them with its view
    // ready.
    next->view();
    bool onScreen = isViewLoaded() && view()->window() && isAppeared();
    if (onScreen) {
        old->beginAppearanceTransition(false, false);
        next->beginAppearanceTransition(true, false);
    }
    // The old view must leave before showSelected adds the new one, or both would sit in the
    // container.
    if (old->isViewLoaded()) old->view()->removeFromSuperview();
    selected_ = index;
    if (isViewLoaded()) showSelected();
    if (onScreen) {
        old->endAppearanceTransition();
        next->endAppearanceTransition();
    }
}

void TabBarController::showSelected() {
    if (!container_) return;
    if (auto s = selectedViewController()) {
        auto v = s->view();
        v->setFrame(container_->bounds());
        v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        container_->addSubview(v);
    }
    refreshTabBar();
}

void TabBarController::refreshTabBar() {
    if (!bar_) return;
    std::vector<TabBarItem> items;
    for (auto& t : tabs_) {
        TabBarItem item = t->tabBarItem();
        // A navigation controller shows its root's item, as it stands for that tab.
        if (auto* nav = dynamic_cast<NavigationController*>(t.get()); nav && !nav->viewControllers().empty()) {
            const TabBarItem& rootItem = nav->viewControllers().front()->tabBarItem();
            if (item.title.empty()) item.title = rootItem.title;
            if (!item.image) item.image = rootItem.image;
            if (!item.selectedImage) item.selectedImage = rootItem.selectedImage;
        }
        items.push_back(item);
    }
    bar_->setItems(items, selected_);
    updateTabBarVisibility();
}

void TabBarController::updateTabBarVisibility() {
    if (!bar_) return;
    auto* nav = dynamic_cast<NavigationController*>(selectedViewController().get());
    // A stack holding only its root always shows the bar, whatever hidesBottomBar says.
    bar_->setHidden(nav && nav->viewControllers().size() > 1 && nav->hidesBottomBar());
}

void TabBarController::viewDidLayoutSubviews() { layoutContent(); }

void TabBarController::layoutContent() {
    // Keeps the shown child filling the container after the container's size changes.
    if (auto s = selectedViewController(); s && s->isViewLoaded()) s->view()->setFrame(container_->bounds());
}

}  // namespace ui
