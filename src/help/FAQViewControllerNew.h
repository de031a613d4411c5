#pragma once
// The help page, presented over the settings tab: "录屏教程" (the tutorial) and "问题解答" (the
// questions) side by side under a tab strip, and "反馈" opening the conversation with the maker.

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/ScrollView.h"
#include "ui/ViewController.h"

#include <memory>
#include <vector>

class FAQViewControllerNew : public ui::ViewController, public ui::ScrollViewDelegate {
public:
    std::string className() const override { return "FAQViewControllerNew"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskPortrait; }
    bool shouldAutorotate() const override { return false; }

    // The tutorial and the questions, in this order.
    std::vector<std::shared_ptr<ui::ViewController>> getViewControllers() const;
    // Shows the page whose number is the sender's tag.
    void navAction(ui::Control& sender);
    void rightItemAction(ui::Control& sender);
    void turnBack(ui::Control& sender);

    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    const std::shared_ptr<ui::ScrollView>& navScrollView() const { return navScrollView_; }
    const std::shared_ptr<ui::ScrollView>& contentScrollView() const { return contentScrollView_; }
    const std::shared_ptr<ui::ImageView>& indicatorImageView() const { return indicatorImageView_; }
    const std::shared_ptr<ui::Button>& navBtnLeft() const { return navBtnLeft_; }
    const std::shared_ptr<ui::Button>& navBtnRight() const { return navBtnRight_; }

private:
    void initNavScrollView();
    void initContentScrollView();
    void creatViewControllers();
    void scrollViewChange(ui::ScrollView& scrollView);

    std::shared_ptr<ui::ScrollView> navScrollView_;
    std::shared_ptr<ui::ScrollView> contentScrollView_;
    std::shared_ptr<ui::ImageView> indicatorImageView_;
    std::shared_ptr<ui::Button> navBtnLeft_;
    std::shared_ptr<ui::Button> navBtnRight_;
    // Never shown: carries the page a scroll came to rest on into navAction, as a tab title would.
    std::shared_ptr<ui::Button> selectBtn_;
};
