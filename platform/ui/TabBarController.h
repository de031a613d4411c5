#pragma once
// Children side by side, one shown at a time, chosen by the tab bar at the bottom. The bar hides
// while the selected tab's navigation stack holds a page that asks for it.

#include "ui/TabBar.h"
#include "ui/ViewController.h"

namespace ui {

class TabBarController : public ViewController {
public:
    TabBarController();
    std::string className() const override { return "TabBarController"; }

    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
    void addTab(const std::shared_ptr<ViewController>& controller);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }
    size_t selectedIndex() const { return selected_; }
    void setSelectedIndex(size_t index);
    std::shared_ptr<ViewController> selectedViewController() const;

    TabBar& tabBar();
    void updateTabBarVisibility();
    // Re-reads the children's tab items.
    void refreshTabBar();

    void loadView() override;
    void viewDidLayoutSubviews() override;
    void layoutContent();

protected:
    std::vector<ViewController*> appearanceChildren() const override;

private:
    void showSelected();
    std::vector<std::shared_ptr<ViewController>> tabs_;
    size_t selected_ = 0;
    std::shared_ptr<TabBar> bar_;
    std::shared_ptr<View> container_;
};

}  // namespace ui
