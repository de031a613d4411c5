/*
 * Builds the phone sign-in page in loadView and reacts to its buttons, to the SMS-code countdown
 * and to the replies of the queued requests. getCode and phoneLoginAction only check input and
 * enqueue a request. Each outcome arrives in requestFinished or requestFailed, keyed by request
 * code, and moves the flow on: a sent code starts the countdown, a verified code calls phoneLogin,
 * and a stored sign-in reply makes the page leave. The countdown state is split over counter_,
 * codeDeadline_ and myTimer_. startCountdown, resumeCountdown and timeUpdate keep these three in
 * step, while the appearance callbacks stop the timer and restart it.
 */
#include "account/PhoneLoginViewController.h"

#include "account/SignInViews.h"
#include "account/SignedInUser.h"
#include "common/TipService.h"
#include "base/Clock.h"
#include "base/Date.h"
#include "base/Settings.h"
#include "base/WeakBind.h"
#include "common/NetActivityIndicator.h"
#include "common/RegexTool.h"
#include "kits/Analytics.h"
#include "net/HttpClient.h"
#include "net/RequestCodes.h"
#include "net/ServerReply.h"
#include "settings/AgreementController.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <cmath>

namespace {

const ui::Color kBlue = ui::Color::rgb(76, 165, 251);
const ui::Color kCountingGrey = ui::Color::rgb(200, 200, 200);

// Ends editing wherever the page is touched outside the fields.
class PhoneLoginView : public ui::View {
public:
    using ui::View::View;
    void touchesEnded(ui::Touch& touch) override {
        endEditing(true);
        ui::View::touchesEnded(touch);
    }
};

// Adds a bordered number-pad field with a 70-point grey title and a thin divider laid over its
// left end; the empty 80-point left view pushes typed text past both. Only the field is returned
// for the caller to keep and wire; the title and divider are simply added to root.
std::shared_ptr<ui::TextField> makeField(ui::View& root, const ui::Rect& frame, const std::string& placeholder,
                                         const std::string& label, const std::string& id) {
    auto field = std::make_shared<ui::TextField>(frame);
    field->setFont(ui::Font::systemFont(14));
    field->setTintColor(ui::Color::gray());
    field->setPlaceholder(placeholder);
    field->layer().setBorderWidth(1);
    field->layer().setBorderColor(ui::Color::rgb(245, 245, 245));
    field->setLeftView(std::make_shared<ui::View>(ui::Rect{0, 0, 80, frame.size.height}));
    field->setLeftViewMode(ui::TextFieldViewMode::Always);
    field->setKeyboardType(ui::KeyboardType::NumberPad);
    field->setAccessibilityIdentifier(id);
    root.addSubview(field);

    auto title = std::make_shared<ui::Label>(ui::Rect{frame.origin.x, frame.origin.y, 70, frame.size.height});
    title->setText(label);
    title->setFont(ui::Font::systemFont(14));
    title->setTextColor(ui::Color::rgb(88, 88, 88));
    root.addSubview(title);

    // The divider stands at the title's right edge, frame x + 70, inset 10 points top and bottom,
    // so for a 44-high field it is 24 high.
    auto divider = std::make_shared<ui::View>(ui::Rect{title->right(), frame.origin.y + 10, 1, frame.size.height - 20});
    divider->setBackgroundColor(ui::Color::rgb(200, 200, 200));
    root.addSubview(divider);
    return field;
}

}  // namespace

// The page draws its own title bar and fills the screen, whichever page pushes it: the cloud
// page keeps its navigation bar and the tab bar on show.
PhoneLoginViewController::PhoneLoginViewController() { setHidesBottomBarWhenPushed(true); }

// timeUpdate parks the timer in the distant future instead of invalidating it, so a timer held
// here may still be live and is stopped for good.
PhoneLoginViewController::~PhoneLoginViewController() {
    if (myTimer_) myTimer_->invalidate();
}

NetActivityIndicator& PhoneLoginViewController::activityIndicator() const { return NetActivityIndicator::instance(); }

void PhoneLoginViewController::loadView() {
    const double W = ui::Screen::bounds().size.width;
    const double H = ui::Screen::bounds().size.height;
    auto root = std::make_shared<PhoneLoginView>(ui::Rect{0, 0, W, H});
    root->setBackgroundColor(ui::Color::whiteColor());
    setView(root);

    SignInViews::addStatusStrip(*root, W);
    SignInViews::addTitle(*root, W, "手机登录", ui::Color::rgb(81, 147, 255), ui::Color::whiteColor());
    SignInViews::addBackButton(*root, {10, 20, 40, 44}, "turn_back_white.png")
        ->addTarget(base::weakBind(this, &PhoneLoginViewController::turnBack), ui::ControlEventTouchUpInside);
    auto rule = std::make_shared<ui::View>(ui::Rect{0, 64, W, 0.5});
    rule->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    root->addSubview(rule);

    phoneField_ = makeField(*root, {20, 94, W - 40, 44}, " 请输入手机号码", "  手机号", "phoneField");
    // Starting one point above the phone field's bottom makes the two 1-point borders overlap into
    // one line: the phone field spans y 94 to 138, so this field starts at 137.
    codeField_ = makeField(*root, {20, phoneField_->bottom() - 1, W - 40, 44}, " 请输入验证码", "  验证码", "codeField");
    phoneField_->setDelegate(base::weakSelf(this));
    codeField_->setDelegate(base::weakSelf(this));

    codeBtn_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 80, 30});
    // Centring 45 points in from the field's right edge puts the 80-wide button's right edge 5
    // points inside the field.
    codeBtn_->setCenter({codeField_->right() - 45, codeField_->center().y});
    codeBtn_->setAccessibilityIdentifier("codeButton");
    codeBtn_->titleLabel()->setFont(ui::Font::systemFont(12));
    codeBtn_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    codeBtn_->layer().setCornerRadius(6);
    showCodeButtonReady();
    codeBtn_->addTarget(base::weakBind(this, &PhoneLoginViewController::getCode), ui::ControlEventTouchUpInside);
    root->addSubview(codeBtn_);

    rulesIcon_ = std::make_shared<ui::Button>(ui::Rect{30, codeField_->bottom() + 10, 20, 20});
    rulesIcon_->setAccessibilityIdentifier("rulesIcon");
    rulesIcon_->setImage(ui::Image::named("register_disagree.png"), ui::ControlStateNormal);
    rulesIcon_->setImage(ui::Image::named("register_agree.png"), ui::ControlStateSelected);
    // The agreement starts ticked: the normal image is the unticked look and the selected image
    // the ticked one, and phoneLoginAction reads isSelected.
    rulesIcon_->setSelected(true);
    rulesIcon_->addTarget(base::weakBind(this, &PhoneLoginViewController::rulesIconAction),
                          ui::ControlEventTouchUpInside);
    root->addSubview(rulesIcon_);

    const ui::Rect rulesFrame{rulesIcon_->right() + 8, codeField_->bottom() + 10, W - 40 - 20, 21};
    auto rulesText = std::make_shared<ui::Label>(rulesFrame);
    rulesText->setText("我已阅读并同意使用条款及隐私协议");
    rulesText->setFont(ui::Font::systemFont(13));
    rulesText->setTextColor(ui::Color::rgb(50, 50, 50));
    root->addSubview(rulesText);
    // An untitled button over the whole agreement text makes the text tappable; it opens the
    // agreement page, while only the small icon toggles the tick.
    auto rulesButton = std::make_shared<ui::Button>(rulesFrame);
    rulesButton->setAccessibilityIdentifier("rulesButton");
    rulesButton->addTarget(base::weakBind(this, &PhoneLoginViewController::rulesAtion), ui::ControlEventTouchUpInside);
    root->addSubview(rulesButton);

    auto login = std::make_shared<ui::Button>(ui::Rect{0, 0, phoneField_->width(), 40});
    login->setCenter({W / 2, rulesText->bottom() + 35});
    login->setAccessibilityIdentifier("loginButton");
    login->setBackgroundColor(kBlue);
    login->setTitle("登 录", ui::ControlStateNormal);
    login->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    login->setTitleColor(ui::Color::black(), ui::ControlStateHighlighted);
    login->titleLabel()->setFont(ui::Font::boldSystemFont(16));
    login->layer().setCornerRadius(10);
    login->addTarget(base::weakBind(this, &PhoneLoginViewController::phoneLoginAction), ui::ControlEventTouchUpInside);
    root->addSubview(login);

    // Starts 50 points above three quarters of the screen and is half the screen high, so part of
    // it lies below the bottom edge; on a 667-point screen it starts at y 450.25.
    bottomView_ = std::make_shared<ui::View>(ui::Rect{0, 3 * H / 4 - 50, W, H / 2});
    bottomView_->setBackgroundColor(ui::Color::clear());
    root->addSubview(bottomView_);
    SignInViews::addCaption(*bottomView_, W, "其他登录方式");
    for (int tag = 0; tag < SignInViews::kPlatformCount; ++tag) createPlatformBtn(tag);

    // Added last, so the indicator's view lies above everything else laid out here.
    root->addSubview(activityIndicator().activityIndicatorView());
}

void PhoneLoginViewController::createPlatformBtn(int tag) {
    SignInViews::addPlatformButton(*bottomView_, view()->width(), tag,
                                   base::weakBind(this, &PhoneLoginViewController::openLogin));
}

void PhoneLoginViewController::viewWillAppear(bool) {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    // A deadline left from an earlier visit means a countdown was running while the page was
    // covered; resumeCountdown either restarts the ticks or, if the time is up, shows the ready
    // button.
    if (codeDeadline_) resumeCountdown();
}

void PhoneLoginViewController::viewWillDisappear(bool) {
    // The deadline stays: coming back resumes the count from the time left.
    if (myTimer_) myTimer_->invalidate();
    // Invalidate stops the firing; dropping the handle means the next visit schedules a fresh
    // timer in resumeCountdown.
    myTimer_.reset();
}

void PhoneLoginViewController::showTip(const std::string& text) {
    TipService::instance().show(text);
}

// Every request of this page goes through here with the page as receiver, so all replies come back
// to requestFinished or requestFailed, told apart by `code`.
void PhoneLoginViewController::sendQueued(int code, const std::string& url) {
    RequestAction action;
    action.code = code;
    action.url = url;
    action.delegate = base::sharedSelf(this);
    HttpClient::instance().startQueueWithRequestAction(action);
}

// --- code request and countdown ---

void PhoneLoginViewController::getCode(ui::Button&) {
    // The counter is set back to 60 before the number is checked, even for a rejected tap; the
    // visible count starts only after the server reports the code sent.
    counter_ = kCountdownSeconds;
    const std::string number = phoneField_->text();
    if (!RegexTool::isValidateMobile(number)) {
        showTip("请先输入正确的手机号码");
        return;
    }
    activityIndicator().show();
    // The button stays tappable until the reply; the countdown begins in requestFinished, not
    // here.
    sendQueued(kRequestVerifyCodeSend, requestURL(kRequestVerifyCodeSend, {{"key", number}}));
}

void PhoneLoginViewController::startCountdown() {
    counter_ = kCountdownSeconds;
    // The first tick comes at once and shows 59; the button takes taps again 59 seconds later.
    codeDeadline_ = base::Clock::monotonicNow() + (kCountdownSeconds - 1);
    // A timer from an earlier countdown is stopped first so that two never tick together.
    if (myTimer_) myTimer_->invalidate();
    myTimer_ = base::Timer::schedule(1.0, true, base::weakBind(this, &PhoneLoginViewController::timeUpdate));
    // Moving the first fire into the past makes the first tick run on the next loop pass instead
    // of one second later.
    myTimer_->setFireDate(base::kDistantPast);
}

void PhoneLoginViewController::resumeCountdown() {
    const double left = *codeDeadline_ - base::Clock::monotonicNow();
    if (myTimer_) myTimer_->invalidate();
    myTimer_.reset();
    // The time ran out while the page was away: the deadline is cleared and the button made ready,
    // with no timer scheduled.
    if (left <= 0) {
        codeDeadline_.reset();
        counter_ = 0;
        showCodeButtonReady();
        return;
    }
    // The count shown is the whole seconds left, rounded up; the next tick falls where a tick
    // would have fallen had the page stayed in front.
    counter_ = int(std::ceil(left - 1e-9));
    showCounting(counter_);
    // Example: 12.3 seconds left gives counter_ 13, shown now, and a first tick 12.3 - 12 = 0.3
    // seconds away, which shows 12; the last tick then lands on the deadline. The 1e-9 keeps a
    // left of exactly 12.0, or a hair above it, at 12 instead of 13.
    const double untilNextTick = left - (counter_ - 1);
    myTimer_ = base::Timer::schedule(untilNextTick, 1.0, true,
                                     base::weakBind(this, &PhoneLoginViewController::timeUpdate));
}

// Fires once a second: counts 59 down to 1 on the button, and on the step to 0 parks the timer and
// frees the button.
void PhoneLoginViewController::timeUpdate(base::Timer& timer) {
    --counter_;
    if (counter_ >= 1) {
        showCounting(counter_);
        return;
    }
    // Parked, not invalidated, so myTimer_ still refers to this timer until viewWillDisappear or
    // the destructor invalidates it.
    timer.setFireDate(base::kDistantFuture);
    codeDeadline_.reset();
    showCodeButtonReady();
}

void PhoneLoginViewController::showCounting(int seconds) {
    codeBtn_->setBackgroundColor(kCountingGrey);
    // Turning off interaction, not just the grey, is what blocks a second code request during the
    // count.
    codeBtn_->setUserInteractionEnabled(false);
    codeBtn_->setTitle(std::to_string(seconds) + "秒", ui::ControlStateNormal);
}

void PhoneLoginViewController::showCodeButtonReady() {
    codeBtn_->setBackgroundColor(kBlue);
    codeBtn_->setUserInteractionEnabled(true);
    codeBtn_->setTitle("获取验证码", ui::ControlStateNormal);
}

// --- sign-in ---

void PhoneLoginViewController::phoneLoginAction(ui::Button&) {
    const std::string number = phoneField_->text();
    if (!RegexTool::isValidateMobile(number)) return showTip("请先输入正确的手机号码");
    if (!hasCode_) return showTip("请先获取手机验证码");
    if (!rulesIcon_->isSelected()) return showTip("请先阅读使用条款并同意");
    // The event is counted once the number, the code request and the agreement have passed, before
    // the typed code is checked for being empty.
    kits::Analytics::shared().event("login_by_phone");
    const std::string code = codeField_->text();
    if (code.empty()) return showTip("请先填写正确的手机验证码");
    numberBeingVerified_ = number;
    sendQueued(kRequestVerifyCodeCheck, requestURL(kRequestVerifyCodeCheck, {{"key", number}, {"code", code}}));
}

// Reached only from requestFinished after the server accepts the code; the indicator shown here is
// dismissed by the sign-in reply or by its failure.
void PhoneLoginViewController::phoneLogin() {
    activityIndicator().show();
    // The number the server has just verified, not whatever the field holds by now.
    sendQueued(kRequestPhoneLogin,
               requestURL(kRequestPhoneLogin, {{"key", numberBeingVerified_},
                                               {"regOrigin", base::Settings::shared().get("ClientOriginCode")}}));
}

void PhoneLoginViewController::rulesIconAction(ui::Button& sender) { sender.setSelected(!sender.isSelected()); }

void PhoneLoginViewController::rulesAtion(ui::Button&) {
    if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<AgreementController>(), true);
}

void PhoneLoginViewController::openLogin(ui::Button& sender) {
    SignInViews::openSocialLogin(sender.tag(), base::sharedSelf(this));
}

void PhoneLoginViewController::turnBack(ui::Button&) {
    if (auto* nav = navigationController()) nav->popViewController(true);
}

// Dismisses the keyboard and returns false so the field takes no further action on return.
bool PhoneLoginViewController::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return false;
}

// Only state 1 from the sharing wrapper shows the indicator; other states are ignored here, and
// the sign-in reply or failure dismisses it.
void PhoneLoginViewController::sharvoUtil(unsigned long state) {
    if (state == 1) activityIndicator().show();
}

void PhoneLoginViewController::requestFinished(const std::shared_ptr<net::HttpRequest>&, int code,
                                               const base::Json& data) {
    const ServerReply reply(data);
    switch (code) {
        case kRequestVerifyCodeSend:
            activityIndicator().dismiss();
            // Set from each code-sending reply, so a failed resend clears it and phoneLoginAction
            // again asks for a code first.
            hasCode_ = reply.result();
            if (hasCode_) {
                showTip("获取验证码成功,请查看短信");
                startCountdown();
            } else {
                showTip("获取验证码失败");
            }
            break;
        case kRequestVerifyCodeCheck:
            // No indicator handling here; on success phoneLogin shows it for the sign-in request.
            if (reply.result())
                phoneLogin();
            else
                showTip("验证失败");
            break;
        // Phone and social sign-in replies are handled alike: storeSignInReply decides success,
        // and only a success makes the page leave.
        case kRequestPhoneLogin:
        case kRequestSocialLogin:
            activityIndicator().dismiss();
            if (SignedInUser::storeSignInReply(reply)) {
                showTip("登录成功");
                leave();
            } else {
                showTip("抱歉，登录失败");
            }
            break;
        default: break;
    }
}

void PhoneLoginViewController::requestFailed(const std::shared_ptr<net::HttpRequest>& request) {
    activityIndicator().dismiss();
    // Failures are told apart by the request's tag; a failed code check only dismisses the
    // indicator and shows no tip.
    switch (request->tag()) {
        case kRequestVerifyCodeSend: showTip("获取验证码失败,请检查网络"); break;
        case kRequestPhoneLogin:
        case kRequestSocialLogin:
            SignedInUser::storeSignInFailed();
            showTip("抱歉，登录失败");
            break;
        default: break;
    }
}

// Without a navigation controller nothing happens; the pop to the root is unanimated and removes
// every page above the root at once.
void PhoneLoginViewController::leave() {
    auto* nav = navigationController();
    if (!nav) return;
    if (isFromSharePage_)
        nav->popViewController(true);
    else
        nav->popToRootViewController(false);
}
