/*
 * Builds the account pages' shared parts from fixed geometry and maps a social button's tag to its
 * row in kPlatforms, which gives the share type, analytics event, image and caption.
 * addPlatformButton and openSocialLogin both look the row up through platform, so a button's tag
 * decides both its look and the sign-in it opens.
 */
#include "account/SignInViews.h"

#include "kits/Analytics.h"
#include "share/SharvoUtil.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/ImageView.h"

namespace {

// Row order is tag order; shareType is handed unchanged to SharvoUtil::openLogin.
const SignInViews::Platform kPlatforms[SignInViews::kPlatformCount] = {
    {998, "login_by_QQ", "share_qqfriends_icon", "QQ登录"},
    {997, "login_by_weixin", "share_weixin_icon", "微信登录"},
    {1, "login_by_sinaweibo", "share_sinaweibo_icon", "微博登录"},
};

constexpr double kPlatformSize = 60;
constexpr double kPlatformCentreY = 90;
constexpr double kPlatformSpacing = 100;

}  // namespace

const SignInViews::Platform& SignInViews::platform(int tag) {
    // Any tag outside 0 to 2 falls back to row 0 rather than reading past the array.
    return kPlatforms[tag < 0 || tag >= kPlatformCount ? 0 : tag];
}

void SignInViews::openSocialLogin(int tag, const std::shared_ptr<SharvoUtilDelegate>& delegate) {
    const auto& chosen = platform(tag);
    kits::Analytics::shared().event(chosen.event);
    // A new wrapper for each tap, with the caller's delegate set before openLogin starts the
    // sign-in.
    auto util = SharvoUtil::create();
    util->setDelegate(delegate);
    util->openLogin(chosen.shareType);
}

void SignInViews::addStatusStrip(ui::View& root, double width) {
    auto strip = std::make_shared<ui::View>(ui::Rect{0, 0, width, 20});
    strip->setBackgroundColor(ui::Color::rgb(37, 37, 37));
    root.addSubview(strip);
}

std::shared_ptr<ui::Label> SignInViews::addTitle(ui::View& root, double width, const std::string& text,
                                                 const ui::Color& background, const ui::Color& textColor) {
    auto title = std::make_shared<ui::Label>(ui::Rect{0, 42 - 22, width, 44});
    title->setBackgroundColor(background);
    title->setFont(ui::Font::boldSystemFont(20));
    title->setTextColor(textColor);
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setText(text);
    root.addSubview(title);
    return title;
}

std::shared_ptr<ui::Button> SignInViews::addBackButton(ui::View& root, const ui::Rect& frame,
                                                       const std::string& image) {
    auto back = std::make_shared<ui::Button>(frame);
    back->setAccessibilityIdentifier("backButton");
    auto arrow = std::make_shared<ui::ImageView>(ui::Image::named(image));
    arrow->setFrame({0, 0, 18, 18});
    // The picture sits at (19, 42) of the page whatever the button's frame.
    arrow->setCenter({19 - frame.origin.x, 42 - frame.origin.y});
    back->addSubview(arrow);
    root.addSubview(back);
    return back;
}

std::shared_ptr<ui::Button> SignInViews::makeRedButton(ui::Size size, const std::string& title, const std::string& id) {
    auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, size.width, size.height});
    button->setAccessibilityIdentifier(id);
    button->setBackgroundColor(ui::Color::rgb(247, 51, 41));
    button->setTitle(title, ui::ControlStateNormal);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    button->setTitleColor(ui::Color::black(), ui::ControlStateHighlighted);
    button->titleLabel()->setFont(ui::Font::boldSystemFont(16));
    button->layer().setCornerRadius(6);
    return button;
}

void SignInViews::addCaption(ui::View& bottomView, double width, const std::string& text) {
    auto caption = std::make_shared<ui::Label>(ui::Rect{0, 0, 160, 44});
    caption->setCenter({width / 2, 10});
    caption->setFont(ui::Font::boldSystemFont(14));
    caption->setTextColor(ui::Color::gray());
    caption->setTextAlignment(ui::TextAlignment::Center);
    caption->setBackgroundColor(ui::Color::clear());
    caption->setText(text);
    bottomView.addSubview(caption);
    // The rules run 50 points out from each caption edge at its centre height: on a 375-point
    // screen the caption spans 107.5 to 267.5, so the rules cover 57.5 to 107.5 and 267.5 to
    // 317.5.
    for (double x : {caption->left() - 50, caption->right()}) {
        auto rule = std::make_shared<ui::View>(ui::Rect{x, caption->center().y, 50, 0.5});
        rule->setBackgroundColor(ui::Color::gray());
        bottomView.addSubview(rule);
    }
}

double SignInViews::addPlatformButton(ui::View& bottomView, double width, int tag, ui::Control::Action action) {
    const Platform& p = platform(tag);
    auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, kPlatformSize, kPlatformSize});
    // Tags 0, 1 and 2 sit 100 points left of the centre, at it, and right of it: x 87.5, 187.5 and
    // 287.5 on a 375-point screen.
    button->setCenter({width / 2 + (tag - 1) * kPlatformSpacing, kPlatformCentreY});
    button->setTag(tag);
    button->setAccessibilityIdentifier(p.event);
    button->setImage(ui::Image::named(p.image), ui::ControlStateNormal);
    // The same picture for the selected state, so selection does not change the look.
    button->setImage(ui::Image::named(p.image), ui::ControlStateSelected);
    button->addTarget(std::move(action), ui::ControlEventTouchUpInside);
    bottomView.addSubview(button);

    auto caption = std::make_shared<ui::Label>(ui::Rect{0, 0, 100, 21});
    // The button's bottom is 90 + 30 = 120, so the caption centres at 140 and the value returned
    // is 150.5.
    caption->setCenter({button->center().x, button->bottom() + 20});
    caption->setFont(ui::Font::systemFont(12));
    caption->setTextColor(ui::Color::rgb(100, 100, 100));
    caption->setTextAlignment(ui::TextAlignment::Center);
    caption->setText(p.caption);
    bottomView.addSubview(caption);
    return caption->bottom();
}
