/*
 * Provides a bordered, rounded text view with an optional placeholder label. Both constructors run
 * setUp, which styles the view and registers for text-change notifications with this view as the
 * object. The label is created on the first setPlaceholder call and is placed again on every
 * layout. It is shown only while the text is empty.
 */
#include "feedback/ZLTextView.h"

#include "ui/Font.h"

#include <algorithm>

ZLTextView::ZLTextView() : ui::TextView() { setUp(); }

ZLTextView::ZLTextView(const ui::Rect& frame) : ui::TextView(frame) { setUp(); }

void ZLTextView::setUp() {
    layer().setBorderWidth(0.5);
    layer().setBorderColor(ui::Color::lightGray());
    layer().setCornerRadius(5);
    setFont(ui::Font::systemFont(17));
    // The negative top and bottom insets of 4 pull the text into a field about one line high.
    setContentInset({-4, 1, -4, -1});
    setEditable(true);
    setScrollEnabled(true);
    setScrollsToTop(false);
    textObserver_ = base::NotificationCenter::defaultCenter().addObserver(
        ui::kTextViewTextDidChangeNotification, this, [this](const base::Notification&) { textChanged(); });
}

void ZLTextView::setText(std::string text) {
    ui::TextView::setText(std::move(text));
    // The notification is posted here so that textChanged also runs for text set in code, not only
    // for typing.
    base::NotificationCenter::defaultCenter().post(ui::kTextViewTextDidChangeNotification, this);
}

void ZLTextView::setPlaceholder(const std::string& placeholder) {
    placeholder_ = placeholder;
    if (!placeholderLabel_) {
        placeholderLabel_ = std::make_shared<ui::Label>();
        placeholderLabel_->setNumberOfLines(1);
        placeholderLabel_->setFont(font());
        placeholderLabel_->setBackgroundColor(ui::Color::clear());
        placeholderLabel_->setTextColor(placeholderColor_);
        placeholderLabel_->setClipsToBounds(false);
        placeholderLabel_->setUserInteractionEnabled(false);
        addSubview(placeholderLabel_);
        placePlaceholder();
    }
    placeholderLabel_->setText(placeholder);
    placeholderLabel_->setHidden(!text().empty());
}

void ZLTextView::setPlaceholderColor(const ui::Color& color) {
    placeholderColor_ = color;
    if (placeholderLabel_) placeholderLabel_->setTextColor(color);
}

void ZLTextView::layoutSubviews() {
    ui::TextView::layoutSubviews();
    placePlaceholder();
}

void ZLTextView::placePlaceholder() {
    if (!placeholderLabel_) return;
    // The field is one line high with hardly any margin, and the text keeps its scroll position
    // after it is emptied: the placeholder stands in the middle of what shows, so it is never cut.
    const double lineHeight = font().lineHeight();
    const ui::Rect shown = bounds();
    // For example, with a height of 30, a line height of 20 and a scroll origin of 40, y is 45.
    // When the field is shorter than a line, the max pins the label to the top.
    const double y = shown.origin.y + std::max(0.0, (shown.size.height - lineHeight) / 2);
    placeholderLabel_->setFrame({8, y, 250, lineHeight});
}

void ZLTextView::textChanged() {
    // With an empty placeholder, the label is not shown or hidden here.
    if (!placeholder_.empty() && placeholderLabel_) placeholderLabel_->setHidden(!text().empty());
}
