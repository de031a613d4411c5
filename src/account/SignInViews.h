#pragma once
// The parts the account pages draw the same way: the dark status strip, the title bar with its
// back button, the red action button, and the row of social sign-in buttons under a caption
// between two rules.

#include "ui/Button.h"
#include "ui/Control.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <memory>
#include <string>

class SharvoUtilDelegate;

class SignInViews {
public:
    struct Platform {
        int shareType;      // what SharvoUtil::openLogin takes
        const char* event;  // analytics event of the tap
        const char* image;
        const char* caption;
    };
    // Tags 0, 1 and 2: QQ, WeChat, Sina Weibo.
    static const Platform& platform(int tag);
    // A tap on social button `tag`: counted, then the social sign-in whose outcome goes to `delegate`.
    static void openSocialLogin(int tag, const std::shared_ptr<SharvoUtilDelegate>& delegate);
    static constexpr int kPlatformCount = 3;

    static void addStatusStrip(ui::View& root, double width);
    // 44 high across the page, centred at y 42.
    static std::shared_ptr<ui::Label> addTitle(ui::View& root, double width, const std::string& text,
                                               const ui::Color& background, const ui::Color& textColor);
    // A transparent button holding an 18 x 18 picture centred at (19, 42) of the page.
    static std::shared_ptr<ui::Button> addBackButton(ui::View& root, const ui::Rect& frame, const std::string& image);
    // Red, rounded, with a bold white title that turns black while pressed.
    static std::shared_ptr<ui::Button> makeRedButton(ui::Size size, const std::string& title, const std::string& id);
    // The caption centred at (width / 2, 10) with a 50-point rule on each side.
    static void addCaption(ui::View& bottomView, double width, const std::string& text);
    // Button `tag` and its caption; answers the bottom of the caption.
    static double addPlatformButton(ui::View& bottomView, double width, int tag, ui::Control::Action action);
};
