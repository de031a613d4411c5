/*
 * Turns a kit account into the server's social sign-in request, and runs one-call shares.
 * openLogin asks the kit for the account; the kit's callback hands the answer to didGetUserInfo.
 * didGetUserInfo builds the request through loginRequest, tells the delegate, and queues the
 * request with the delegate as its reply receiver. Any failure on the way shows a toast instead.
 * simplyShare builds its parameters with shareParams and maps the outcome to a banner through
 * shareTip.
 */
#include "share/SharvoUtil.h"

#include "common/TipService.h"
#include "base/Settings.h"
#include "net/HttpClient.h"
#include "net/RequestCodes.h"
#include "ui/Application.h"
#include "ui/Toast.h"

namespace {

// The two parts are joined with no separator: province "广东" and city "深圳" give "广东深圳".
std::string provinceAndCity(const base::Json& raw) {
    return base::json::text(raw, "province") + base::json::text(raw, "city");
}

}  // namespace

std::optional<RequestAction> SharvoUtil::loginRequest(int platform, const kits::SharingUser& user) {
    std::string key;
    std::string location;
    switch (platform) {
        // Sina Weibo uses the account's uid and its own single "location" field.
        case kits::kSharingSinaWeibo:
            key = user.uid;
            location = base::json::text(user.rawData, "location");
            break;
        case kits::kSharingWeChat:
            // WeChat's open id differs per app; the union id is the account across the maker's apps.
            key = base::json::text(user.rawData, "unionid");
            location = provinceAndCity(user.rawData);
            break;
        // QQ keys on the uid but takes its location from the same province and city fields as
        // WeChat.
        case kits::kSharingQQ:
            key = user.uid;
            location = provinceAndCity(user.rawData);
            break;
        // Any other platform leaves the key empty, so the function returns nullopt.
        default: break;
    }
    // Without a key the server cannot tell who signs in and refuses; the account was not given.
    if (key.empty()) return std::nullopt;
    // Any gender other than male, including an unknown one, is sent as "女".
    const std::string sex = user.gender == kits::kSharingGenderMale ? "男" : "女";
    RequestAction action;
    action.code = kRequestSocialLogin;
    // The nickname fills both nickname and name. isOpenId is always "1", whichever platform the
    // key came from.
    action.url = requestURL(kRequestSocialLogin, {{"key", key},
                                                  {"isOpenId", "1"},
                                                  {"nickname", user.nickname},
                                                  {"name", user.nickname},
                                                  {"sex", sex},
                                                  {"location", location},
                                                  {"avatar", user.icon},
                                                  {"regOrigin", base::Settings::shared().get("ClientOriginCode")}});
    return action;
}

void SharvoUtil::openLogin(int platform) {
    kits::Sharing::shared().getUserInfo(
        platform, [self = shared_from_this(), platform](int state, const kits::SharingUser& user, const std::string&) {
            self->didGetUserInfo(platform, state, user);
        });
}

void SharvoUtil::didGetUserInfo(int platform, int state, const kits::SharingUser& user) {
    std::optional<RequestAction> action;
    // A state other than success skips building, so the action stays empty and takes the failure
    // path below.
    if (state == kits::kSharingStateSuccess) action = loginRequest(platform, user);
    if (!action) {
        showAuthorizationFailed();
        return;
    }
    auto delegate = delegate_.lock();
    // The delegate hears 1 before the request is queued.
    if (delegate) delegate->sharvoUtil(1);
    // The cast yields null when the delegate is gone or is not an HttpClientDelegate. The request
    // is still queued, with a null delegate.
    action->delegate = std::dynamic_pointer_cast<HttpClientDelegate>(delegate);
    HttpClient::instance().startQueueWithRequestAction(*action);
}

void SharvoUtil::showAuthorizationFailed() {
    auto window = ui::Application::shared().keyWindow();
    // If there is no key window, no toast is shown.
    if (!window) return;
    ui::Toast::makeToast(*window, kAuthorizationFailedText, kAuthorizationFailedSeconds, ui::ToastPosition::Bottom);
}

kits::SharingParams SharvoUtil::shareParams(const std::string& title, const std::string& content,
                                            const std::string& url, const std::shared_ptr<ui::Image>& image) {
    kits::SharingParams params;
    std::vector<std::shared_ptr<ui::Image>> images;
    // A null image gives an empty image list rather than a list holding null.
    if (image) images.push_back(image);
    params.setupShareParams(content, images, url, title, kits::SharingContentType::Auto);
    // The QQ-specific set takes the single image directly and is aimed at kSharingQZone.
    params.setupQQParams(content, title, url, "", image, kits::SharingContentType::Auto, kits::kSharingQZone);
    return params;
}

std::string SharvoUtil::shareTip(int state) {
    switch (state) {
        case kits::kSharingStateSuccess: return "分享成功";
        case kits::kSharingStateFail: return "分享失败";
        case kits::kSharingStateCancel: return "分享取消";
        // Any other state gets an empty tip, which simplyShare shows nothing for.
        default: return {};
    }
}

void SharvoUtil::simplyShare(int platform, const std::string& title, const std::string& content,
                             const std::string& url, const std::shared_ptr<ui::Image>& image) {
    // The callback captures nothing and calls only static members, so no SharvoUtil instance needs
    // to live on.
    kits::Sharing::shared().share(platform, shareParams(title, content, url, image), [](int state, const std::string&) {
        const std::string tip = shareTip(state);
        if (tip.empty()) return;
        TipService::instance().show(tip);
    });
}
