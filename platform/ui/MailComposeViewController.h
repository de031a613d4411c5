#pragma once
// The mail composer: recipients, subject and a plain-text body the user may edit, "取消" and "发送"
// in its bar. Presented modally by the caller, which dismisses it when the delegate hears the
// result. Sending delivers through the outgoing account of the settings (MailMessage) and reports
// "sent" only once the message was written or handed over.

#include "ui/MailMessage.h"
#include "ui/NavigationController.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class MailComposeViewController;

enum class MailComposeResult { Cancelled, Saved, Sent, Failed };

class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    // `error` is empty unless the result is Failed.
    virtual void mailComposeControllerDidFinishWithResult(MailComposeViewController&, MailComposeResult,
                                                          const std::string& /*error*/) {}
};

class MailComposeViewController : public NavigationController {
public:
    MailComposeViewController();
    std::string className() const override { return "MailComposeViewController"; }

    // True only where an outgoing mail account is configured.
    static bool canSendMail();

    // Held weakly: the presenting page keeps itself alive.
    void setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    void setSubject(const std::string& subject);
    void setToRecipients(const std::vector<std::string>& recipients);
    // Only plain text is composed here; an HTML body is shown and sent as its text.
    void setMessageBody(const std::string& body, bool isHTML);

    // What the user has in front of them now.
    std::string subject() const;
    std::vector<std::string> toRecipients() const;
    std::string messageBody() const;

    // The bar's buttons.
    void cancel();
    void send();

    void viewDidLoad() override;

private:
    void finish(MailComposeResult result, const std::string& error);

    std::weak_ptr<MailComposeViewControllerDelegate> delegate_;
    std::shared_ptr<ViewController> page_;
    std::shared_ptr<TextField> to_;
    std::shared_ptr<TextField> subject_;
    std::shared_ptr<TextView> body_;
    bool finished_ = false;
};

}  // namespace ui
