/*
 * Lays out and drives a modal alert card. The constructors build two word-wrapping labels, and
 * setAlertViewStyle adds zero to two text fields whose return key moves focus or presses a button.
 * layoutInWindow stacks labels or a content view, then fields, then buttons, recording separator
 * rectangles that drawRect fills. It sizes the card to fit and centres it above any keyboard.
 * Presses reach the delegate through clicked, and the card scales and fades in, and fades out,
 * through Animation.
 */
#include "ui/AlertView.h"

#include "ui/Animation.h"
#include "ui/Drawing.h"
#include "ui/Keyboard.h"

#include <algorithm>

namespace ui {

namespace {

constexpr double kWidth = 270;
constexpr double kMargin = 16;
constexpr double kButtonHeight = 44;
constexpr double kFieldHeight = 28;
const Color kSeparator = Color::rgb(200, 200, 205);
const Color kButtonBlue = Color::rgb(0, 122, 255);

}  // namespace

AlertView::AlertView() {
    setBackgroundColor(Color::rgb(248, 248, 248));
    layer().setCornerRadius(7);
    setClipsToBounds(true);
    title_ = std::make_shared<Label>();
    title_->setFont(Font::boldSystemFont(17));
    title_->setTextAlignment(TextAlignment::Center);
    title_->setNumberOfLines(0);
    title_->setLineBreakMode(LineBreakMode::WordWrap);
    addSubview(title_);
    message_ = std::make_shared<Label>();
    message_->setFont(Font::systemFont(13));
    message_->setTextAlignment(TextAlignment::Center);
    message_->setNumberOfLines(0);
    message_->setLineBreakMode(LineBreakMode::WordWrap);
    addSubview(message_);
}

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                     const std::string& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles)
    : AlertView() {
    setTitle(title);
    setMessage(message);
    delegate_ = std::move(delegate);
    // The cancel button is added first, so it takes the first index. With an empty title there is
    // no cancel button, and the other buttons start at 0.
    if (!cancelButtonTitle.empty()) setCancelButtonIndex(addButtonWithTitle(cancelButtonTitle));
    for (const auto& other : otherButtonTitles) addButtonWithTitle(other);
}

void AlertView::setTitle(const std::string& title) {
    title_->setText(title);
    setNeedsLayout();
}

void AlertView::setMessage(const std::string& message) {
    message_->setText(message);
    setNeedsLayout();
}

// Returns the lowest index that is not the cancel button, or -1 when there is none. With the
// cancel button at 0, the result is 1.
int AlertView::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelButtonIndex()) return i;
    return -1;
}

void AlertView::setAlertViewStyle(AlertViewStyle style) {
    style_ = style;
    for (auto& field : fields_) field->removeFromSuperview();
    fields_.clear();
    // Default gets no field, LoginAndPasswordInput gets two, and each other input style gets one.
    int count = style == AlertViewStyle::Default ? 0 : style == AlertViewStyle::LoginAndPasswordInput ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        auto field = std::make_shared<TextField>();
        field->setFont(Font::systemFont(13));
        field->setBorderStyle(TextBorderStyle::Line);
        field->layer().setBorderColor(kSeparator);
        field->layer().setBorderWidth(0.5);
        field->setBackgroundColor(Color::whiteColor());
        // The field is secure for SecureTextInput, and for the second field, which only
        // LoginAndPasswordInput has.
        field->setSecureTextEntry(style == AlertViewStyle::SecureTextInput || i == 1);
        bool last = i == count - 1;
        field->setReturnKeyType(last ? ReturnKeyType::Done : ReturnKeyType::Next);
        // The return key moves to the next field, and from the last presses the first other
        // button, as a user confirming the input expects.
        field->addTarget(
            [last](Control& sender) {
                auto* alert = dynamic_cast<AlertView*>(sender.superview());
                if (!alert) return;
                if (!last) {
                    // Only the two-field style has a non-last field (index 0), so the next field
                    // is always index 1.
                    if (auto next = alert->textFieldAtIndex(1)) next->becomeFirstResponder();
                    return;
                }
                int index = alert->firstOtherButtonIndex();
                // With only a cancel button, Done presses the cancel button.
                if (index < 0) index = alert->cancelButtonIndex();
                // Fires the found button's touch-up-inside actions, as a tap would.
                if (auto button = alert->buttonWithTitle(alert->buttonTitleAtIndex(index)))
                    button->sendActionsForControlEvents(ControlEventTouchUpInside);
            },
            ControlEventEditingDidEndOnExit);
        addSubview(field);
        fields_.push_back(field);
    }
    setNeedsLayout();
}

std::shared_ptr<TextField> AlertView::textFieldAtIndex(int index) const {
    return index >= 0 && size_t(index) < fields_.size() ? fields_[size_t(index)] : nullptr;
}

void AlertView::setContentView(std::shared_ptr<View> view) {
    // The old view is removed only when a different one replaces it. Setting the same view again
    // keeps it and calls addSubview again.
    if (contentView_ && contentView_ != view) contentView_->removeFromSuperview();
    contentView_ = std::move(view);
    if (contentView_) addSubview(contentView_);
    setNeedsLayout();
}

void AlertView::show() {
    present();
    // The first text field takes focus only after present(). With no fields, focus is left as it
    // is.
    if (!fields_.empty()) fields_.front()->becomeFirstResponder();
}

void AlertView::layoutInWindow(const Rect& screen) {
    double width = kWidth;
    double y = 0;
    // A content view replaces the title and message: both labels stay hidden while it is set.
    title_->setHidden(contentView_ != nullptr);
    message_->setHidden(contentView_ != nullptr);
    if (contentView_) {
        Size content = contentView_->bounds().size;
        // A 300-wide content view makes the card 330 wide, 15 on each side. Anything up to 240
        // wide keeps the 270 card.
        width = std::max(kWidth, content.width + 2 * 15);
        contentView_->setFrame({(width - content.width) / 2, 10, content.width, content.height});
        y = 10 + content.height + 10;
    } else {
        y = 20;
        double textWidth = width - 2 * kMargin;
        if (!title_->text().empty()) {
            double h = title_->sizeThatFits({textWidth, 0}).height;
            title_->setFrame({kMargin, y, textWidth, h});
            y += h;
        }
        if (!message_->text().empty()) {
            if (!title_->text().empty()) y += 4;
            double h = message_->sizeThatFits({textWidth, 0}).height;
            message_->setFrame({kMargin, y, textWidth, h});
            y += h;
        }
        y += 18;
    }
    for (size_t i = 0; i < fields_.size(); ++i) {
        fields_[i]->setFrame({kMargin, y, width - 2 * kMargin, kFieldHeight});
        // Fields are 4 apart, with 16 after the last field before the buttons.
        y += kFieldHeight + (i + 1 < fields_.size() ? 4 : 16);
    }

    // Two buttons sit side by side, the cancel button on the left; otherwise they stack, the
    // cancel button last.
    separators_.clear();
    const auto& all = buttons();
    std::vector<int> order;
    for (int i = 0; i < int(all.size()); ++i)
        if (i != cancelButtonIndex()) order.push_back(i);
    if (cancelButtonIndex() >= 0 && cancelButtonIndex() < int(all.size())) {
        // With two buttons and cancel at 0, the order is [0,1], putting cancel on the left. With
        // three buttons and cancel at 0, it is [1,2,0].
        if (all.size() == 2) order.insert(order.begin(), cancelButtonIndex());
        else order.push_back(cancelButtonIndex());
    }
    for (size_t k = 0; k < order.size(); ++k) {
        auto& button = all[size_t(order[k])];
        bool cancel = order[k] == cancelButtonIndex();
        button->titleLabel()->setFont(cancel ? Font::boldSystemFont(17) : Font::systemFont(17));
        button->setTitleColor(kButtonBlue, ControlStateNormal);
        button->setTitleColor(kButtonBlue.withAlpha(0.4), ControlStateHighlighted);
        if (all.size() == 2) {
            // On the 270 card, button 0 sits at x 0 and button 1 at x 135, each 135 wide. A
            // 0.5-wide vertical rule centred on x 135 splits them.
            button->setFrame({k * width / 2, y, width / 2, kButtonHeight});
            if (k == 1) separators_.push_back({width / 2 - 0.25, y, 0.5, kButtonHeight});
        } else {
            button->setFrame({0, y + k * kButtonHeight, width, kButtonHeight});
            separators_.push_back({0, y + k * kButtonHeight, width, 0.5});
        }
        // A pair gets one horizontal rule across its top. Stacked buttons each add a rule at their
        // own top instead.
        if (all.size() == 2 && k == 0) separators_.push_back({0, y, width, 0.5});
        if (!button->superview()) addSubview(button);
    }
    // With no buttons, the height is just y. Stacked buttons add kButtonHeight each, and a pair
    // adds one row.
    double height = y + (all.size() == 2 ? kButtonHeight : kButtonHeight * double(order.size()));

    // Centred in what the keyboard leaves of the screen.
    double available = screen.height();
    // With the keyboard up, only the area above its top counts. The max keeps the card's top at
    // least 20 below the screen's top.
    if (Keyboard::shared().isVisible()) available = Keyboard::shared().frame().minY();
    setBounds({0, 0, width, height});
    setCenter({screen.width() / 2, std::max(height / 2 + 20, available / 2)});
    setNeedsDisplay();
}

void AlertView::drawRect(GraphicsContext& context, const Rect&) const {
    // Only the separators are drawn here; the rectangles come from the last layoutInWindow.
    for (const auto& r : separators_) context.fillRect(r, kSeparator);
}

// When the delegate is gone, the press reaches no one.
void AlertView::clicked(int index) {
    if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
}

void AlertView::animateIn() {
    setAlpha(0);
    setTransform(Transform::scale(1.2, 1.2));
    // Scale 1.2 and alpha 0 are set outside the block, so they apply at once. Only the change back
    // to alpha 1 and identity animates.
    Animation::animate(kFadeDuration, [&] {
        setAlpha(1);
        setTransform(Transform::identity());
    });
}

void AlertView::animateOut() {
    // Only alpha animates out; the transform is left as it is.
    Animation::animate(kFadeDuration, [&] { setAlpha(0); });
}

}  // namespace ui
