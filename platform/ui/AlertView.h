#pragma once
// The modal alert: a title, a message (or a content view of the caller's own in their place),
// optional text fields, and buttons, in a card over a shade in the middle of the screen. A press
// tells the delegate the button's index and closes the alert. The cancel button, when given to
// the constructor, has index 0 and the other buttons follow in order.

#include "ui/Label.h"
#include "ui/ModalView.h"
#include "ui/TextField.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class AlertView;

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView&, int /*buttonIndex*/) {}
};

class AlertView : public ModalView {
public:
    AlertView();
    AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
              const std::string& cancelButtonTitle = {}, const std::vector<std::string>& otherButtonTitles = {});
    std::string className() const override { return "AlertView"; }

    const std::string& title() const { return title_->text(); }
    void setTitle(const std::string& title);
    const std::string& message() const { return message_->text(); }
    void setMessage(const std::string& message);

    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }

    // The text-input styles add one field (two for login and password); the return key in the
    // last one presses the first button that is not the cancel button.
    AlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(AlertViewStyle style);
    // Null when the style has no field at that index.
    std::shared_ptr<TextField> textFieldAtIndex(int index) const;

    // A view shown in place of the title and the message, at its own size; the card grows to
    // hold it with a margin.
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    void setContentView(std::shared_ptr<View> view);

    void show();
    // Closes the alert without a delegate message (the custom-content dialog's close).
    void close() { dismissWithClickedButtonIndex(cancelButtonIndex(), true); }
    int firstOtherButtonIndex() const;

    void drawRect(GraphicsContext& context, const Rect& rect) const override;

protected:
    void layoutInWindow(const Rect& screen) override;
    void clicked(int index) override;
    void animateIn() override;
    void animateOut() override;

private:
    std::shared_ptr<Label> title_;
    std::shared_ptr<Label> message_;
    std::shared_ptr<View> contentView_;
    std::vector<std::shared_ptr<TextField>> fields_;
    AlertViewStyle style_ = AlertViewStyle::Default;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::vector<Rect> separators_;
};

}  // namespace ui
