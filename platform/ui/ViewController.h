#pragma once
// Owns one screen's view, loaded on first use, and hears when it appears and disappears.
// Containers (navigation, tab bar) and modal presentation drive the appearance calls in the
// phone's order: will-disappear / will-appear at the start of a transition, did-* at its end.

#include "ui/BarItems.h"
#include "ui/PendingStep.h"
#include "ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class NavigationController;
class TabBarController;

enum InterfaceOrientationMask : unsigned {
    InterfaceOrientationMaskPortrait = 1 << 1,
    InterfaceOrientationMaskPortraitUpsideDown = 1 << 2,
    InterfaceOrientationMaskLandscapeRight = 1 << 3,
    InterfaceOrientationMaskLandscapeLeft = 1 << 4,
    InterfaceOrientationMaskLandscape = (1 << 3) | (1 << 4),
    InterfaceOrientationMaskAll = (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4),
    InterfaceOrientationMaskAllButUpsideDown = (1 << 1) | (1 << 3) | (1 << 4),
};

// How long an animated push, pop, present or dismiss takes.
inline constexpr double kTransitionDuration = 0.35;

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;
    virtual std::string className() const { return "ViewController"; }

    // The root view, loaded (loadView, then viewDidLoad) on first access.
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}

    const std::string& title() const { return title_; }
    virtual void setTitle(const std::string& title);
    NavigationItem& navigationItem() { return navigationItem_; }
    TabBarItem& tabBarItem() { return tabBarItem_; }
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBarWhenPushed_ = hides; }
    virtual unsigned supportedInterfaceOrientations() const;
    virtual bool shouldAutorotate() const { return true; }

    // Containment.
    ViewController* parentViewController() const { return parent_; }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;

    // Modal presentation over the whole window. The presenter is the root of this controller's
    // containers; one that already presents something refuses another.
    void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this controller (or, when it presents nothing, its presenter) presents.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    const std::shared_ptr<ViewController>& presentedViewController() const { return presented_; }
    ViewController* presentingViewController() const { return presenting_; }

    // Appearance transitions; containers call these on their children.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    bool isAppeared() const { return appearance_ == Appearance::Appeared; }

protected:
    // Containers forward appearance to the child that is showing.
    virtual std::vector<ViewController*> appearanceChildren() const { return {}; }

private:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    ViewController* rootPresenter();
    // Runs the end of an animated present still under way, now.
    void finishPendingPresent();
    std::shared_ptr<View> view_;
    std::string title_;
    NavigationItem navigationItem_;
    TabBarItem tabBarItem_;
    bool hidesBottomBarWhenPushed_ = false;
    ViewController* parent_ = nullptr;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    ViewController* presenting_ = nullptr;
    PendingStep pendingPresent_;
    Appearance appearance_ = Appearance::Disappeared;
    bool appearanceAnimated_ = false;
};

}  // namespace ui
