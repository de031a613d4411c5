/*
 * Builds the sign-in page by hand in loadView: a title bar, a picture and slogan in the top half,
 * and in the bottom half one button per third-party platform with a phone sign-in button below
 * them. Taps go to openLogin, which starts the social sign-in for the button's tag, to phoneLogin,
 * which pushes the phone page, or to turnBack. Replies arrive through requestFinished and
 * requestFailed. Both act only on the social sign-in request code: they hide the shared activity
 * indicator, record the result with SignedInUser and show a tip. viewWillAppear and
 * viewWillDisappear bracket the analytics page view.
 */
#include "account/LoginViewController.h"

#include "account/PhoneLoginViewController.h"
#include "account/SignInViews.h"
#include "account/SignedInUser.h"
#include "common/TipService.h"
#include "base/WeakBind.h"
#include "common/NetActivityIndicator.h"
#include "kits/Analytics.h"
#include "net/RequestCodes.h"
#include "net/ServerReply.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace {

constexpr const char* kPageName = "LoginPage";

void showTip(const std::string& text) {
    TipService::instance().show(text);
}

}  // namespace

NetActivityIndicator& LoginViewController::activityIndicator() const {
    return NetActivityIndicator::instance();
}

void LoginViewController::loadView() {
    // The root view takes the whole screen's size, not a parent's.
    const double W = ui::Screen::bounds().size.width;
    const double H = ui::Screen::bounds().size.height;
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, W, H});
    root->setBackgroundColor(ui::Color::whiteColor());
    setView(root);

    SignInViews::addStatusStrip(*root, W);
    SignInViews::addTitle(*root, W, "登录", ui::Color::whiteColor(), ui::Color::gray());
    SignInViews::addBackButton(*root, {10, 20, 60, 44}, "turn_back.png")
        ->addTarget(base::weakBind(this, &LoginViewController::turnBack), ui::ControlEventTouchUpInside);

    auto picture = std::make_shared<ui::ImageView>(ui::Image::named("login_img.png"));
    picture->setFrame({0, 0, 80, 65});
    picture->setCenter({W / 2, H / 4});
    root->addSubview(picture);
    auto slogan = std::make_shared<ui::ImageView>(ui::Image::named("login_slogan.png"));
    slogan->setFrame({0, 0, 200, 24});
    slogan->setCenter({W / 2, picture->bottom() + 32});
    root->addSubview(slogan);

    // Covers the lower half: when H is 667, it starts at y 333.5.
    bottomView_ = std::make_shared<ui::View>(ui::Rect{0, H / 2, W, H / 2});
    bottomView_->setBackgroundColor(ui::Color::clear());
    root->addSubview(bottomView_);
    SignInViews::addCaption(*bottomView_, W, "使用第三方账号登录");
    // Each call overwrites PlatformY_, so after the loop it holds the last button's value. The
    // phone button is centred 58 points below it, so this loop must run first.
    for (int tag = 0; tag < SignInViews::kPlatformCount; ++tag) createPlatformBtn(tag);

    auto phone = SignInViews::makeRedButton({200, 36}, "手机快捷登录", "phoneLoginButton");
    phone->setCenter({W / 2, PlatformY_ + 18 + 40});
    phone->addTarget(base::weakBind(this, &LoginViewController::phoneLogin), ui::ControlEventTouchUpInside);
    bottomView_->addSubview(phone);

    // Added last so the indicator lies above every other subview.
    root->addSubview(activityIndicator().activityIndicatorView());
}

void LoginViewController::createPlatformBtn(int tag) {
    // Reads view()->width(), so this needs loadView's setView to have run already.
    PlatformY_ = SignInViews::addPlatformButton(*bottomView_, view()->width(), tag,
                                                base::weakBind(this, &LoginViewController::openLogin));
}

void LoginViewController::viewWillAppear(bool) {
    // The bar is hidden without animation because the page draws its own title and back button.
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    kits::Analytics::shared().beginLogPageView(kPageName);
}

void LoginViewController::viewWillDisappear(bool) {
    kits::Analytics::shared().endLogPageView(kPageName);
}

void LoginViewController::openLogin(ui::Button& sender) {
    // The button's tag picks the platform; the controller passes itself as a shared pointer.
    SignInViews::openSocialLogin(sender.tag(), base::sharedSelf(this));
}

void LoginViewController::phoneLogin(ui::Button&) {
    if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<PhoneLoginViewController>(), true);
}

void LoginViewController::turnBack(ui::Button&) {
    if (auto* nav = navigationController()) nav->popViewController(true);
}

void LoginViewController::sharvoUtil(unsigned long state) {
    // Only state 1 shows the indicator; any other value does nothing here.
    if (state == 1) activityIndicator().show();
}

void LoginViewController::requestFinished(const std::shared_ptr<net::HttpRequest>&, int code, const base::Json& data) {
    // Replies to other request codes are ignored, and the indicator stays as it is.
    if (code != kRequestSocialLogin) return;
    activityIndicator().dismiss();
    // A reply that storeSignInReply rejects is handled like a failed sign-in: the tip is shown and
    // the page stays.
    if (!SignedInUser::storeSignInReply(ServerReply(data))) {
        showTip("登录失败");
        return;
    }
    showTip("登录成功");
    // Success leaves the sign-in screens by going back to the root of the navigation stack.
    if (auto* nav = navigationController()) nav->popToRootViewController(true);
}

void LoginViewController::requestFailed(const std::shared_ptr<net::HttpRequest>& request) {
    // requestFailed compares request->tag() where requestFinished compares `code`, and both check
    // against kRequestSocialLogin.
    if (request->tag() != kRequestSocialLogin) return;
    activityIndicator().dismiss();
    SignedInUser::storeSignInFailed();
    showTip("登录失败");
}
