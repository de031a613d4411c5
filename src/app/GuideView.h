#pragma once
// The first-start guide: three pictures of the app to swipe through, a page indicator, and on the
// last page the button that starts using the app. Shown above everything until that button.

#include "ui/Button.h"
#include "ui/PageControl.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"

#include <functional>
#include <memory>
#include <string>

class GuideView : public ui::Window, public ui::ScrollViewDelegate {
public:
    static constexpr int kPages = 3;

    // The window with its content; the content's actions hold the window weakly, so it is built
    // once the window is owned.
    static std::shared_ptr<GuideView> create(const ui::Rect& frame);
    explicit GuideView(const ui::Rect& frame);
    std::string className() const override { return "GuideView"; }

    void addGuideImageView();
    void dismiss(std::function<void()> block) { dismissBlock_ = std::move(block); }
    // Leaves the guide; a second tap, while it goes, does nothing.
    void clickUseApplication(ui::Control& sender);
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    const std::shared_ptr<ui::PageControl>& pageControl() const { return pageControl_; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<ui::Button>& startButton() const { return startButton_; }

private:
    std::shared_ptr<ui::PageControl> pageControl_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::Button> startButton_;
    std::function<void()> dismissBlock_;
    bool used_ = false;
};
