#pragma once
// The bottom share sheet: a window of its own with a dimming shade and a panel that slides up
// with five targets (tags 0 to 4: WeChat friends, WeChat moments, QQ friends, Qzone, Sina Weibo)
// and a cancel button. A target tells the delegate and leaves the menu up; the shade and the
// cancel button dismiss it. Used once: after a dismissal its panel and shade are gone.

#include "share/ShareMenuDelegate.h"
#include "ui/Button.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <functional>
#include <memory>
#include <vector>

class ShareMenu : public ui::Window {
public:
    static constexpr double kPanelHeight = 240;
    static constexpr double kShowSeconds = 0.3;
    static constexpr double kDismissSeconds = 0.5;
    static constexpr int kTargetCount = 5;

    // initWithFrame: callers pass (0, 0, screen width, screen height + 20).
    static std::shared_ptr<ShareMenu> initWithFrame(const ui::Rect& frame);
    // The sheet as a page shows it: over the whole screen and a status bar's height more, telling
    // `delegate`. As soon as a dismissal starts it leaves the screen and the app's main window is
    // key again; then `dismissed` runs, where the page lets go of the menu.
    static std::shared_ptr<ShareMenu> showOverScreen(std::weak_ptr<ShareMenuDelegate> delegate,
                                                     std::function<void()> dismissed);
    explicit ShareMenu(const ui::Rect& frame);
    std::string className() const override { return "ShareMenu"; }

    void setMyDelegate(std::weak_ptr<ShareMenuDelegate> delegate) { myDelegate_ = std::move(delegate); }
    std::shared_ptr<ShareMenuDelegate> myDelegate() const { return myDelegate_.lock(); }
    // dismiss: — the caller's hook, run as soon as a dismissal starts.
    void dismiss(std::function<void()> dismissBlock) { dismissBlock_ = std::move(dismissBlock); }

    void show();
    // Slides the panel away; the menu keeps itself alive until the slide has ended. A second
    // call while it slides (the shade and the cancel button at once) does nothing.
    void dismiss();
    void shareAction(ui::Button& sender);

    const std::shared_ptr<ui::Button>& coverBtn() const { return coverBtn_; }
    const std::shared_ptr<ui::View>& shareView() const { return shareView_; }
    const std::shared_ptr<ui::Button>& cancelBtn() const { return cancelBtn_; }
    // The target button of a tag (0 to 4); null for another tag or once dismissed.
    std::shared_ptr<ui::Button> targetButton(int tag) const;
    bool isDismissing() const { return dismissing_; }

private:
    void build();
    // The shade and the cancel button.
    void closeTapped(ui::Control& sender);
    void addTarget(int tag, const char* picture, const char* caption, ui::Point centre);

    std::shared_ptr<ui::Button> coverBtn_;
    std::shared_ptr<ui::View> shareView_;
    std::shared_ptr<ui::Button> cancelBtn_;
    std::vector<std::shared_ptr<ui::Button>> targets_;
    std::weak_ptr<ShareMenuDelegate> myDelegate_;
    std::function<void()> dismissBlock_;
    double screenHeight_ = 0;
    bool dismissing_ = false;
};
