/*
 * Builds the mail composer's single page inside its own navigation controller: three caption rows
 * (recipient, sender, subject) stacked from the top, then the body filling the rest. The
 * recipient, subject and body controls are made in the constructor, so the setters and getters
 * work before the view loads; viewDidLoad only places them and adds the bar buttons. Sending
 * gathers the current field text into a MailMessage, checks sender and recipients, delivers it and
 * reports through finish, which answers the delegate at most once in the controller's life.
 */
#include "ui/MailComposeViewController.h"

#include "base/WeakBind.h"
#include "ui/Label.h"
#include "ui/Screen.h"

namespace ui {

namespace {

// Every row is this tall; the body's frame in viewDidLoad is derived from three of them.
constexpr double kRowHeight = 44;

// A caption and its field on one line, with a hairline under it.
std::shared_ptr<View> fieldRow(double top, double width, const std::string& caption,
                               const std::shared_ptr<TextField>& field) {
    // The caption takes x 15 to 75 and the field runs from 75 to 15 short of the right edge (width
    // - 90), so on a 320-wide screen the field is 230 wide; the hairline starts at x 15 in the
    // row's last half point.
    auto row = std::make_shared<View>(Rect{0, top, width, kRowHeight});
    auto label = std::make_shared<Label>(Rect{15, 0, 60, kRowHeight});
    label->setText(caption);
    label->setFont(Font::systemFont(15));
    label->setTextColor(Color::rgb(142, 142, 147));
    row->addSubview(label);
    field->setFrame({75, 0, width - 90, kRowHeight});
    field->setFont(Font::systemFont(15));
    row->addSubview(field);
    auto line = std::make_shared<View>(Rect{15, kRowHeight - 0.5, width - 15, 0.5});
    line->setBackgroundColor(Color::rgb(200, 199, 204));
    row->addSubview(line);
    return row;
}

// Strips spaces and tabs at both ends only: "  x " gives "x", and an empty or all-blank string
// gives empty.
std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

}  // namespace

// The navigation controller is built around a fresh ViewController, which page_ keeps as the one
// page whose view and navigation item the composer fills.
MailComposeViewController::MailComposeViewController() : NavigationController(std::make_shared<ViewController>()) {
    page_ = viewControllers().front();
    to_ = std::make_shared<TextField>();
    to_->setKeyboardType(KeyboardType::EmailAddress);
    subject_ = std::make_shared<TextField>();
    body_ = std::make_shared<TextView>(Rect{});
    body_->setFont(Font::systemFont(15));
}

bool MailComposeViewController::canSendMail() { return !MailMessage::accountAddress().empty(); }

void MailComposeViewController::viewDidLoad() {
    NavigationController::viewDidLoad();
    // The fields start below the bar rather than under it.
    navigationBar().setTranslucent(false);
    auto root = page_->view();
    root->setBackgroundColor(Color::whiteColor());
    double width = Screen::bounds().size.width;
    double height = Screen::bounds().size.height - 64;
    root->addSubview(fieldRow(0, width, "收件人：", to_));
    // The sender row shows the configured address read-only; the field is not kept, and send reads
    // the setting again.
    auto from = std::make_shared<TextField>();
    from->setText(MailMessage::accountAddress());
    from->setEnabled(false);
    root->addSubview(fieldRow(kRowHeight, width, "发件人：", from));
    root->addSubview(fieldRow(2 * kRowHeight, width, "主题：", subject_));
    // The body starts 4 points below the third row (top 136) and leaves 4 points at the bottom, so
    // its height is the remaining height minus 140.
    body_->setFrame({10, 3 * kRowHeight + 4, width - 20, height - 3 * kRowHeight - 8});
    root->addSubview(body_);

    // A subject set before the view loaded becomes the title here; with none, the default title
    // shows.
    page_->navigationItem().setTitle(subject_->text().empty() ? "新邮件" : subject_->text());
    page_->navigationItem().setLeftBarButtonItem(
        std::make_shared<BarButtonItem>("取消", base::weakBind(this, &MailComposeViewController::cancel)));
    page_->navigationItem().setRightBarButtonItem(
        std::make_shared<BarButtonItem>("发送", base::weakBind(this, &MailComposeViewController::send)));
}

void MailComposeViewController::setSubject(const std::string& subject) {
    subject_->setText(subject);
    // Before the view loads only the field changes; viewDidLoad then takes the title from it.
    if (isViewLoaded()) page_->navigationItem().setTitle(subject.empty() ? "新邮件" : subject);
}

void MailComposeViewController::setToRecipients(const std::vector<std::string>& recipients) {
    std::string text;
    // Joined with ", ", which toRecipients splits apart again.
    for (const auto& r : recipients) text += (text.empty() ? "" : ", ") + r;
    to_->setText(text);
}

void MailComposeViewController::setMessageBody(const std::string& body, bool /*isHTML*/) { body_->setText(body); }

std::string MailComposeViewController::subject() const { return subject_->text(); }

std::vector<std::string> MailComposeViewController::toRecipients() const {
    std::vector<std::string> out;
    const std::string& text = to_->text();
    size_t start = 0;
    // Splits on ',' or ';', trims each piece and drops empty ones: "x, ;y " gives x and y, and
    // empty text gives no recipient; a trailing separator leaves one empty piece that is dropped.
    while (start <= text.size()) {
        size_t comma = text.find_first_of(",;", start);
        std::string part = trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!part.empty()) out.push_back(part);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

std::string MailComposeViewController::messageBody() const { return body_->text(); }

void MailComposeViewController::cancel() { finish(MailComposeResult::Cancelled, {}); }

void MailComposeViewController::send() {
    // finished_ also stops a send after a cancel or after a failed send.
    if (finished_) return;
    MailMessage message{MailMessage::accountAddress(), toRecipients(), subject(), messageBody()};
    std::string error;
    // These checks run before delivery, so their error reaches the delegate without the outbox or
    // mail program being touched.
    if (message.from.empty()) error = "no outgoing mail account is configured";
    else if (message.to.empty()) error = "the mail has no recipient";
    // deliver runs only when no check failed, and fills error itself when it fails.
    bool sent = error.empty() && MailMessage::deliver(message, error);
    finish(sent ? MailComposeResult::Sent : MailComposeResult::Failed, sent ? std::string() : error);
}

void MailComposeViewController::finish(MailComposeResult result, const std::string& error) {
    // A second tap while the caller dismisses must not report the mail twice.
    if (finished_) return;
    finished_ = true;
    // Keyboard focus leaves whichever field holds it before the delegate hears the result.
    if (to_->isFirstResponder()) to_->resignFirstResponder();
    if (subject_->isFirstResponder()) subject_->resignFirstResponder();
    if (body_->isFirstResponder()) body_->resignFirstResponder();
    if (auto delegate = delegate_.lock()) delegate->mailComposeControllerDidFinishWithResult(*this, result, error);
}

}  // namespace ui
