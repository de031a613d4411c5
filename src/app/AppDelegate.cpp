#include "app/AppDelegate.h"

#include "app/LaunchPosterFiles.h"

#include "base/Date.h"
#include "base/DeviceProfile.h"
#include "base/FileManager.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/RunLoop.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "base/WeakBind.h"
#include "common/LenientNumber.h"
#include "db/DBManager.h"
#include "kits/Analytics.h"
#include "kits/Feedback.h"
#include "kits/Push.h"
#include "kits/Sharing.h"
#include "ui/Image.h"
#include "ui/Layer.h"
#include "ui/Screen.h"

#include <cmath>
#include <utility>

namespace {

AppDelegate::ControllerFactory& rootFactory() {
    static AppDelegate::ControllerFactory f;
    return f;
}
AppDelegate::ControllerFactory& feedbackFactory() {
    static AppDelegate::ControllerFactory f;
    return f;
}

constexpr double kTipHeight = 64;
constexpr double kTipSeconds = 2.0;
constexpr double kFadeSeconds = 0.35;
// How long the window system has to take the window out of sight after the app asked.
constexpr double kBackgroundSeconds = 1.0;
constexpr const char* kStaysInSightTip = "窗口无法最小化，会被录进视频";

void addFade(ui::View& view, ui::AnimationCurve timing) {
    auto fade = std::make_shared<ui::Transition>();
    fade->duration = kFadeSeconds;
    fade->timing = timing;
    fade->fillForwards = true;
    view.layer().addAnimation(fade);
}

base::Json toJson(const base::Dictionary& d) {
    base::Json out = base::Json::object();
    for (const auto& [k, v] : d) out[k] = v.toString();
    return out;
}

}  // namespace

AppDelegate* AppDelegate::shared() {
    return dynamic_cast<AppDelegate*>(ui::Application::shared().delegate().get());
}

void AppDelegate::setRootControllerFactory(ControllerFactory factory) { rootFactory() = std::move(factory); }
void AppDelegate::setFeedbackControllerFactory(ControllerFactory factory) { feedbackFactory() = std::move(factory); }

bool AppDelegate::didFinishLaunching(ui::Application& application, const base::Dictionary& launchOptions) {
    // Before any page loads: a page may have a tip for the start (told once the banner is built
    // and nothing covers it).
    TipService::instance().install(weak_from_this());
    BackgroundService::instance().install(weak_from_this());
    window_ = std::make_shared<ui::Window>(ui::Screen::bounds());
    application.setStatusBarStyle(ui::StatusBarStyle::LightContent);
    application.setStatusBarHidden(false);

    // Read before startApp: the tab bar's first load writes it, and this start must still see NO.
    const bool launchedBefore = base::UserDefaults::standard().boolForKey("firstLaunch");

    startApp();

    if (launchedBefore)
        showPosters();
    else
        showGuide();

    setUpPush(launchOptions);
    return true;
}

void AppDelegate::startApp() {
    if (rootFactory()) window_->setRootViewController(rootFactory()());
    window_->makeKeyAndVisible();

    buildTipBanner();
    initSharvoConfig();

    auto& settings = base::Settings::shared();
    auto& analytics = kits::Analytics::shared();
    analytics.setCrashReportEnabled(true);
    analytics.setAppVersion(settings.shortVersion());
    analytics.startWithAppkey(settings.get("KitAppKey"), 1, settings.get("AnalyticsChannel"));

    auto& feedback = kits::Feedback::shared();
    feedback.setAppkey(settings.get("KitAppKey"));
    feedback.setLogEnabled(false);
    if (!feedbackController_ && feedbackFactory()) feedbackController_ = feedbackFactory()();
    // The one screen is presented modally by every caller, whatever the hand-over once said.
    feedback.setFeedbackViewController(feedbackController_, /*pushed=*/false);
}

void AppDelegate::buildTipBanner() {
    const double width = ui::Screen::bounds().size.width;
    tipView_ = std::make_shared<ui::View>(ui::Rect{0, -kTipHeight, width, kTipHeight});
    tipView_->setAccessibilityIdentifier("tipBanner");
    // The banner only tells: the navigation bar's buttons it lies over take their taps while it shows.
    tipView_->setUserInteractionEnabled(false);
    label_ = std::make_shared<ui::Label>(ui::Rect{0, 30, width, 21});
    label_->setTextColor(ui::Color::whiteColor());
    label_->setTextAlignment(ui::TextAlignment::Center);
    tipView_->addSubview(label_);
    window_->addSubview(tipView_);
}

void AppDelegate::showPosters() {
    // Posters come from an earlier start's sync: the first stored one whose period holds now. A
    // poster is for the launch only: when the library is held and answers later, none shows.
    auto launching = std::make_shared<bool>(true);
    DBManager::instance().initWithDBName("myDATABASE").doQueryAllWithTable(
        "posters", base::weakCall(this, [launching](AppDelegate& self, const DBRows& rows) {
            if (*launching) self.showPosterFrom(rows);
        }));
    *launching = false;
}

void AppDelegate::showPosterFrom(const DBRows& rows) {
    const int64_t now = int64_t(std::floor(base::now()));
    std::string chosen;
    std::shared_ptr<ui::Image> picture;
    for (const DBRow& row : rows) {
        auto field = [&row](const char* key) {
            auto it = row.find(key);
            return it == row.end() ? std::string() : it->second;
        };
        const int64_t start = lenient::int64(field("startTime"));
        const int64_t end = lenient::int64(field("endTime"));
        if (start > now || now > end) continue;
        // A poster that cannot be read (cut off, no picture, a folder in its file's place) is
        // skipped as a missing one is.
        auto path = LaunchPosterFiles::imagePath(field("launch_id"));
        if (path && (picture = ui::Image::withContentsOfFile(*path))) {
            chosen = *path;
            break;
        }
    }
    if (chosen.empty()) return;

    launchScreenView_ = std::make_shared<LaunchScreenView>(ui::Screen::bounds());
    launchScreenView_->setImgPath(chosen);
    launchScreenView_->setImage(picture);
    launchScreenView_->addSplashView();
    launchScreenView_->setRootViewController(window_->rootViewController());
    launchScreenView_->makeKeyAndVisible();
    launchScreenView_->dismiss(base::weakCall(this, [](AppDelegate& self) {
        self.closeStartWindow(std::exchange(self.launchScreenView_, nullptr));
    }));
}

void AppDelegate::showGuide() {
    guideView_ = GuideView::create(ui::Screen::bounds());
    guideView_->setRootViewController(window_->rootViewController());
    guideView_->makeKeyAndVisible();
    guideView_->dismiss(base::weakCall(this, [](AppDelegate& self) {
        self.closeStartWindow(std::exchange(self.guideView_, nullptr));
    }));
}

void AppDelegate::closeStartWindow(const std::shared_ptr<ui::Window>& window) {
    if (window) {
        window->removeFromSuperview();
        window->resignKeyWindow();
    }
    window_->makeKeyAndVisible();
    showTipsAfterStart();
}

void AppDelegate::showTipsAfterStart() {
    // One at a time, each for its whole time: a start may have more than one thing to tell.
    tellingAfterStart_ = !tipsAfterStart_.empty();
    if (!tellingAfterStart_) return;
    showTip(tipsAfterStart_.front());
    tipsAfterStart_.pop_front();
    base::dispatchAfter(kTipSeconds, base::weakBind(this, &AppDelegate::showTipsAfterStart));
}

void AppDelegate::showTipAfterStart(const std::string& text) {
    // Asked for while the start runs: the banner is built, and the start window chosen, later.
    base::dispatchMain(base::weakCall(this, [text](AppDelegate& self) {
        self.tipsAfterStart_.push_back(text);
        if (!self.guideView_ && !self.launchScreenView_ && !self.tellingAfterStart_) self.showTipsAfterStart();
    }));
}

void AppDelegate::showTip(const std::string& text) {
    if (!tipView_) return;
    const double width = ui::Screen::bounds().size.width;
    tipView_->setBackgroundColor(ui::Color::rgb(49, 196, 125));
    tipView_->setFrame({0, 0, width, kTipHeight});
    tipView_->setAlpha(1);
    window_->bringSubviewToFront(tipView_);
    label_->setText(text);
    animationEaseIn(*tipView_);
    // Each tip schedules its own hide; a later tip does not cancel an earlier one's.
    base::dispatchAfter(kTipSeconds, base::weakBind(this, &AppDelegate::hideTip));
}

std::string AppDelegate::shownTip() const { return label_ ? label_->text() : std::string(); }

void AppDelegate::hideTip() {
    if (!tipView_) return;
    const double width = ui::Screen::bounds().size.width;
    tipView_->setBackgroundColor(ui::Color::clear());
    tipView_->setFrame({0, -kTipHeight, width, kTipHeight});
    tipView_->setAlpha(0);
    label_->setText("");
    animationEaseOut(*tipView_);
}

void AppDelegate::animationEaseIn(ui::View& view) { addFade(view, ui::AnimationCurve::EaseIn); }
void AppDelegate::animationEaseOut(ui::View& view) { addFade(view, ui::AnimationCurve::EaseOut); }

// Sent by name, as the home button would: the process goes on running in the background.
void AppDelegate::exitApplication() {
    const uint64_t before = timesAway_;
    ui::Application::shared().perform("suspend");
    // A window system reports the window iconified at once; one that cannot iconify it never does.
    base::dispatchAfter(kBackgroundSeconds, [weak = weak_from_this(), before] {
        if (auto self = weak.lock()) self->checkWentToBackground(before);
    });
}

void AppDelegate::checkWentToBackground(uint64_t timesAwayBefore) {
    if (timesAway_ != timesAwayBefore) return;  // it went (and may be back already)
    if (ui::Application::shared().applicationState() == ui::ApplicationState::Background) return;
    base::log::warning("the window could not be iconified (no window manager?): it shows in the recording");
    showTip(kStaysInSightTip);
}

void AppDelegate::applicationDidEnterBackground(ui::Application&) { ++timesAway_; }

void AppDelegate::initSharvoConfig() {
    auto& settings = base::Settings::shared();
    kits::Sharing::shared().registerApp(
        settings.get("SharingKitAppKey"), {kits::kSharingSinaWeibo, kits::kSharingWeChat, kits::kSharingQQ},
        [](int) {
            // The platforms' own libraries are part of the kit here; nothing to connect.
        },
        [&settings](int platform) -> std::optional<kits::SharingPlatformConfig> {
            switch (platform) {
                case kits::kSharingQQ:
                    return kits::SharingPlatformConfig{settings.get("QQAppId"), settings.get("QQAppKey"), "", "", "web"};
                case kits::kSharingWeChat:
                    return kits::SharingPlatformConfig{settings.get("WeChatAppId"), "", settings.get("WeChatAppSecret"),
                                                       "", ""};
                case kits::kSharingSinaWeibo:
                    return kits::SharingPlatformConfig{"", settings.get("WeiboAppKey"), settings.get("WeiboAppSecret"),
                                                       settings.get("WeiboRedirectURL"), "both"};
                default: return std::nullopt;
            }
        });
}

void AppDelegate::setUpPush(const base::Dictionary& launchOptions) {
    auto& push = kits::Push::shared();
    auto& settings = base::Settings::shared();
    push.startWithAppkey(settings.get("KitAppKey"), toJson(launchOptions));

    const int types = kits::kPushBadge | kits::kPushSound | kits::kPushAlert;
    if (base::compareVersions(base::DeviceProfile::current().systemVersion, "8.0") < 0) {
        push.registerForRemoteNotificationTypes(types);
    } else {
        kits::PushAction accept{"action1_identifier", "Accept", /*foreground=*/true, false, false};
        kits::PushAction reject{"action2_identifier", "Reject", /*foreground=*/false, /*authenticationRequired=*/true,
                                /*destructive=*/true};
        push.registerRemoteNotificationSettings(types, {kits::PushCategory{"category1", {accept, reject}}});
    }
    push.setChannel(settings.get("AnalyticsChannel"));

    // A log-out leaves the empty text under "user_id": that is the alias then, not "0".
    auto userId = base::UserDefaults::standard().stringForKey("user_id");
    push.addAlias(userId ? *userId : "0", "");
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token) {
    kits::Push::shared().registerDeviceToken(token);
}

void AppDelegate::didReceiveRemoteNotification(const base::Dictionary& payload) {
    kits::Push::shared().handleRemoteNotification(toJson(payload));
}
