#pragma once
// The sign-in entry page, opened from the home tab's user button while nobody is signed in: a
// picture and a slogan, the three social sign-in buttons (code 6 through the sharing wrapper) and
// the red button that opens the phone sign-in page. Main thread only.

#include "net/HttpClientDelegate.h"
#include "share/SharvoUtilDelegate.h"
#include "ui/Button.h"
#include "ui/ViewController.h"

#include <memory>
#include <string>

class NetActivityIndicator;

class LoginViewController : public ui::ViewController, public HttpClientDelegate, public SharvoUtilDelegate {
public:
    std::string className() const override { return "LoginViewController"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void createPlatformBtn(int tag);
    void openLogin(ui::Button& sender);
    void phoneLogin(ui::Button& sender);
    void turnBack(ui::Button& sender);

    void sharvoUtil(unsigned long state) override;
    void requestFinished(const std::shared_ptr<net::HttpRequest>& request, int code, const base::Json& data) override;
    void requestFailed(const std::shared_ptr<net::HttpRequest>& request) override;

    const std::shared_ptr<ui::View>& bottomView() const { return bottomView_; }
    double platformY() const { return PlatformY_; }
    NetActivityIndicator& activityIndicator() const;

private:
    std::shared_ptr<ui::View> bottomView_;
    double PlatformY_ = 0;
};
