#pragma once
// Between the pages and the social sign-in and sharing kit: a sign-in with a QQ, WeChat or Sina
// Weibo account turned into the server's social sign-in request (code 6), and one-call sharing
// with the outcome told to the user. Main thread only.

#include "kits/Sharing.h"
#include "net/RequestAction.h"
#include "share/SharvoUtilDelegate.h"
#include "ui/Image.h"

#include <memory>
#include <optional>
#include <string>

class SharvoUtil : public std::enable_shared_from_this<SharvoUtil> {
public:
    // Made per sign-in; the kit's pending answer keeps it alive, so the caller need not.
    static std::shared_ptr<SharvoUtil> create() { return std::make_shared<SharvoUtil>(); }

    void setDelegate(std::weak_ptr<SharvoUtilDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<SharvoUtilDelegate> delegate() const { return delegate_.lock(); }

    // Asks the kit for the account on `platform` (998 QQ, 997 WeChat, 1 Sina Weibo); returns at once.
    // A granted account sends code 6 through the serial queue with the delegate as the reply's
    // receiver; a refused, cancelled or keyless one shows "登录授权失败" and sends nothing.
    void openLogin(int platform);

    // Shares once to a target (22, 23, 998, 6, 1) and tells the outcome with the tip banner.
    static void simplyShare(int platform, const std::string& title, const std::string& content, const std::string& url,
                            const std::shared_ptr<ui::Image>& image);

    // The code-6 request for an account, or nothing when the account gives no key.
    static std::optional<RequestAction> loginRequest(int platform, const kits::SharingUser& user);
    // The parameter set of a one-call share.
    static kits::SharingParams shareParams(const std::string& title, const std::string& content, const std::string& url,
                                           const std::shared_ptr<ui::Image>& image);
    // The tip for a share's outcome; empty for a state that has none.
    static std::string shareTip(int state);

    static constexpr const char* kAuthorizationFailedText = "登录授权失败";
    static constexpr double kAuthorizationFailedSeconds = 3.0;

private:
    void didGetUserInfo(int platform, int state, const kits::SharingUser& user);
    static void showAuthorizationFailed();

    std::weak_ptr<SharvoUtilDelegate> delegate_;
};
