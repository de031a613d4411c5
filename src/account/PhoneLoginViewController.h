#pragma once
// Sign-in with a mobile number and an SMS code: the code button asks the server to text a code
// (code 7) and counts 59 seconds down before it takes another tap; "登 录" checks the number, the
// code and the terms, has the server verify the code (code 8) and then signs the verified number
// in (code 5). The social buttons sign in through the sharing wrapper (code 6). All four requests
// go through the client's serial queue with the page as their receiver. Main thread only.

#include "net/HttpClientDelegate.h"
#include "share/SharvoUtilDelegate.h"
#include "ui/Button.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

#include "base/RunLoop.h"

#include <memory>
#include <optional>
#include <string>

class NetActivityIndicator;

class PhoneLoginViewController : public ui::ViewController,
                                 public HttpClientDelegate,
                                 public SharvoUtilDelegate,
                                 public ui::TextFieldDelegate {
public:
    static constexpr int kCountdownSeconds = 60;

    PhoneLoginViewController();
    ~PhoneLoginViewController() override;
    std::string className() const override { return "PhoneLoginViewController"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // After a successful sign-in: pop one page (back to the page that asked for the sign-in)
    // instead of popping to the root.
    bool isFromSharePage() const { return isFromSharePage_; }
    void setIsFromSharePage(bool fromSharePage) { isFromSharePage_ = fromSharePage; }

    void getCode(ui::Button& sender);
    void phoneLoginAction(ui::Button& sender);
    void rulesIconAction(ui::Button& sender);
    void rulesAtion(ui::Button& sender);
    void openLogin(ui::Button& sender);
    void createPlatformBtn(int tag);
    void turnBack(ui::Button& sender);
    void phoneLogin();
    void timeUpdate(base::Timer& timer);

    bool textFieldShouldReturn(ui::TextField& field) override;
    void sharvoUtil(unsigned long state) override;
    void requestFinished(const std::shared_ptr<net::HttpRequest>& request, int code, const base::Json& data) override;
    void requestFailed(const std::shared_ptr<net::HttpRequest>& request) override;

    const std::shared_ptr<ui::TextField>& phoneField() const { return phoneField_; }
    const std::shared_ptr<ui::TextField>& codeField() const { return codeField_; }
    const std::shared_ptr<ui::Button>& codeBtn() const { return codeBtn_; }
    const std::shared_ptr<ui::Button>& rulesIcon() const { return rulesIcon_; }
    const std::shared_ptr<ui::View>& bottomView() const { return bottomView_; }
    bool hasCode() const { return hasCode_; }
    int counter() const { return counter_; }
    const std::shared_ptr<base::Timer>& myTimer() const { return myTimer_; }
    NetActivityIndicator& activityIndicator() const;

private:
    void sendQueued(int code, const std::string& url);
    void showTip(const std::string& text);
    // The countdown runs against a deadline, so that it goes on while another page covers this one.
    void startCountdown();
    void resumeCountdown();
    void showCounting(int seconds);
    void showCodeButtonReady();
    void signInReply(const base::Json& data);
    void leave();

    std::shared_ptr<ui::TextField> phoneField_;
    std::shared_ptr<ui::TextField> codeField_;
    std::shared_ptr<ui::Button> codeBtn_;
    std::shared_ptr<ui::Button> rulesIcon_;
    std::shared_ptr<ui::View> bottomView_;
    bool hasCode_ = false;
    std::shared_ptr<base::Timer> myTimer_;
    int counter_ = 0;
    // Monotonic time at which the code button takes taps again; none while no countdown runs.
    std::optional<double> codeDeadline_;
    // The number the last code-8 request carried: the one code 5 signs in once it is verified.
    std::string numberBeingVerified_;
    bool isFromSharePage_ = false;
};
