/*
 * Builds and animates the share sheet window. initWithFrame constructs the menu and then builds
 * its children. show makes the window key and slides the panel up over the shade. dismiss slides
 * the panel down, frees the children once the slide ends, and runs the caller's hook right away.
 * showOverScreen registers the hook before show, so a dismissal at any moment finds it. The
 * dismissing_ flag is shared by show's completion and dismiss, so a late show completion cannot
 * pull a departing panel back up.
 */
#include "share/ShareMenu.h"

#include "base/WeakBind.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/Screen.h"

std::shared_ptr<ShareMenu> ShareMenu::initWithFrame(const ui::Rect& frame) {
    auto menu = std::make_shared<ShareMenu>(frame);
    menu->build();
    return menu;
}

std::shared_ptr<ShareMenu> ShareMenu::showOverScreen(std::weak_ptr<ShareMenuDelegate> delegate,
                                                     std::function<void()> dismissed) {
    const ui::Rect screen = ui::Screen::bounds();
    // For a 375 × 667 screen the frame is (0, 0, 375, 687).
    auto menu = initWithFrame({0, 0, screen.size.width, screen.size.height + 20});
    menu->setMyDelegate(std::move(delegate));
    // The slide away keeps the menu alive by itself; the screen and the keys go back at once.
    menu->dismiss([weak = std::weak_ptr<ShareMenu>(menu), dismissed = std::move(dismissed)] {
        if (auto self = weak.lock()) {
            self->setHidden(true);
            self->resignKeyWindow();
        }
        // If there is no app delegate or main window, this step is skipped quietly.
        if (auto app = ui::Application::shared().delegate())
            if (auto window = app->window()) window->makeKeyAndVisible();
        // An empty callback is allowed and simply skipped.
        if (dismissed) dismissed();
    });
    menu->show();
    return menu;
}

ShareMenu::ShareMenu(const ui::Rect& frame) : ui::Window(frame) {}

void ShareMenu::build() {
    const ui::Rect screen = ui::Screen::bounds();
    const double w = screen.size.width;
    const double h = screen.size.height;
    // The panel is inset 10 points on each side. A 375-wide screen gives a 355-wide panel at x =
    // 10.
    const double pw = w - 20;
    // Stored so that show and dismiss can compute the panel's on- and off-screen positions without
    // asking the screen again.
    screenHeight_ = h;
    setWindowLevel(ui::WindowLevelNormal);

    coverBtn_ = std::make_shared<ui::Button>(ui::Rect{0, 0, w, h});
    coverBtn_->setBackgroundColor(ui::Color::black());
    coverBtn_->setAlpha(0.7);
    coverBtn_->setAccessibilityIdentifier("shareMenuShade");
    // The shade is a full-screen button, so a tap anywhere outside the panel dismisses the menu.
    coverBtn_->addTarget(base::weakBind(this, &ShareMenu::closeTapped), ui::ControlEventTouchUpInside);

    // The panel starts just below the screen, at y = h. show moves it to h − 240.
    shareView_ = std::make_shared<ui::View>(ui::Rect{10, h, pw, kPanelHeight});
    shareView_->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    shareView_->layer().setCornerRadius(10);

    // The first row has three icons at y 45, 80 points apart around the panel's centre; the second
    // row has two at y 125. With pw 355 the x values are 97.5, 177.5 and 257.5. The tags follow
    // this order.
    addTarget(0, "share_weixin_icon", "微信", {pw / 2 - 80, 45});
    addTarget(1, "share_weixinTimeline_icon", "微信朋友圈", {pw / 2, 45});
    addTarget(2, "share_qqfriends_icon", "QQ好友", {pw / 2 + 80, 45});
    addTarget(3, "share_qqzone_icon", "QQ空间", {pw / 2 - 80, 125});
    addTarget(4, "share_sinaweibo_icon", "新浪微博", {pw / 2, 125});

    // It is 20 points narrower than the panel, leaving 10 points on each side. Its centre y of 240
    // − 17.5 − 8 = 214.5 puts its bottom edge 8 points above the panel's bottom.
    cancelBtn_ = std::make_shared<ui::Button>(ui::Rect{0, 0, w - 40, 35});
    cancelBtn_->setCenter({pw / 2, kPanelHeight - 17.5 - 8});
    cancelBtn_->setTitle("取消", ui::ControlStateNormal);
    cancelBtn_->setTitleColor(ui::Color::gray(), ui::ControlStateNormal);
    cancelBtn_->setTitleColor(ui::Color::rgb(76, 165, 251), ui::ControlStateHighlighted);
    cancelBtn_->setBackgroundColor(ui::Color::whiteColor());
    cancelBtn_->layer().setCornerRadius(10);
    cancelBtn_->addTarget(base::weakBind(this, &ShareMenu::closeTapped), ui::ControlEventTouchUpInside);
    shareView_->addSubview(cancelBtn_);
}

void ShareMenu::addTarget(int tag, const char* picture, const char* caption, ui::Point centre) {
    // The button is 50 × 50. The caption below it is centred 35 points lower, so its 21-point
    // height starts just under the icon's bottom edge at +25.
    auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, 50, 50});
    button->setCenter(centre);
    button->setTag(tag);
    auto image = ui::Image::named(picture);
    button->setImage(image, ui::ControlStateNormal);
    // The same image is used for the selected state, so a selected target looks unchanged.
    button->setImage(image, ui::ControlStateSelected);
    button->addTarget(base::weakBind(this, &ShareMenu::shareAction), ui::ControlEventTouchUpInside);
    shareView_->addSubview(button);
    // Kept so targetButton can find a target by tag; dismiss clears the list.
    targets_.push_back(button);

    auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, 100, 21});
    label->setCenter({centre.x, centre.y + 25 + 10});
    label->setText(caption);
    label->setFont(ui::Font::systemFont(12));
    label->setTextColor(ui::Color::rgb(100, 100, 100));
    label->setTextAlignment(ui::TextAlignment::Center);
    shareView_->addSubview(label);
}

void ShareMenu::show() {
    // The window is made key and visible before the slide starts, so the animation is seen.
    makeKeyAndVisible();
    const double y = screenHeight_ - kPanelHeight;
    ui::Animation::animate(
        kShowSeconds,
        [this, y] {
            addSubview(coverBtn_);
            addSubview(shareView_);
            auto frame = shareView_->frame();
            frame.origin.y = y;
            shareView_->setFrame(frame);
        },
        [weak = std::weak_ptr<ShareMenu>(base::sharedSelf(this)), y](bool) {
            auto self = weak.lock();
            if (!self || !self->shareView_ || self->dismissing_) return;
            auto frame = self->shareView_->frame();
            frame.origin.y = y;
            self->shareView_->setFrame(frame);
        });
}

void ShareMenu::dismiss() {
    // After a finished dismissal shareView_ is null, so the menu cannot be dismissed twice, and
    // show's children are gone too.
    if (dismissing_ || !shareView_) return;
    dismissing_ = true;
    // The slide holds the menu: the caller's callback below may drop its last reference.
    auto self = base::sharedSelf(this);
    // This is a position below the screen's bottom edge, off by a full panel height.
    const double y = screenHeight_ + kPanelHeight;
    ui::Animation::animate(
        kDismissSeconds,
        [this, y] {
            auto frame = shareView_->frame();
            frame.origin.y = y;
            shareView_->setFrame(frame);
        },
        [self](bool) {
            if (self->shareView_) self->shareView_->removeFromSuperview();
            if (self->coverBtn_) self->coverBtn_->removeFromSuperview();
            self->shareView_.reset();
            self->coverBtn_.reset();
            self->cancelBtn_.reset();
            self->targets_.clear();
        });
    // The hook runs right after the slide starts, not when it ends.
    if (dismissBlock_) {
        // Moved out first: the block may drop the menu, and it runs once.
        auto block = std::move(dismissBlock_);
        // A moved-from std::function is valid but unspecified, so it is cleared explicitly.
        dismissBlock_ = nullptr;
        block();
    }
}

// A linear search over the targets. It returns null once dismiss has cleared them.
std::shared_ptr<ui::Button> ShareMenu::targetButton(int tag) const {
    for (const auto& button : targets_)
        if (button->tag() == tag) return button;
    return nullptr;
}

void ShareMenu::closeTapped(ui::Control&) { dismiss(); }

void ShareMenu::shareAction(ui::Button& sender) {
    // If the delegate is gone the tap does nothing; either way the menu stays up.
    if (auto delegate = myDelegate_.lock()) delegate->shareMenuSender(*this, sender);
}
