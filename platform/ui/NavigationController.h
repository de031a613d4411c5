#pragma once
// A stack of controllers under one navigation bar; the top one shows. Animated pushes and pops
// slide over kTransitionDuration and end (did-appear, did-disappear) on the clock.

#include "ui/NavigationBar.h"
#include "ui/PendingStep.h"
#include "ui/ViewController.h"

namespace ui {

class NavigationController : public ViewController {
public:
    explicit NavigationController(std::shared_ptr<ViewController> root = nullptr);
    ~NavigationController() override;
    std::string className() const override { return "NavigationController"; }

    void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    std::shared_ptr<ViewController> popViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& controller,
                                                                     bool animated);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    std::shared_ptr<ViewController> topViewController() const;
    // The top controller, or what it presents.
    std::shared_ptr<ViewController> visibleViewController() const;

    NavigationBar& navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated);

    // Whether a controller in the stack asks for the bottom bar to be hidden.
    bool hidesBottomBar() const;

    void loadView() override;
    void viewDidLayoutSubviews() override;
    void layoutContent();

protected:
    std::vector<ViewController*> appearanceChildren() const override;

private:
    void transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                    bool animated, bool forward, std::vector<std::shared_ptr<ViewController>> removed);
    void finishPendingTransition();
    void updateBar();
    Rect contentFrame() const;

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<View> container_;
    bool barHidden_ = false;
    PendingStep pending_;
};

}  // namespace ui
