#pragma once
// The feedback bar's text field: a bordered text view with a placeholder that shows while the
// text is empty. Text set from code is announced like typed text, so the placeholder and the bar
// follow either way.

#include "base/NotificationCenter.h"
#include "ui/Label.h"
#include "ui/TextView.h"

#include <memory>
#include <string>

class ZLTextView : public ui::TextView {
public:
    ZLTextView();
    explicit ZLTextView(const ui::Rect& frame);
    std::string className() const override { return "ZLTextView"; }

    void setText(std::string text);

    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    const ui::Color& placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(const ui::Color& color);
    void layoutSubviews() override;
    // Null until a placeholder is first set.
    const std::shared_ptr<ui::Label>& placeholderLabel() const { return placeholderLabel_; }

private:
    void setUp();
    void textChanged();
    void placePlaceholder();

    std::string placeholder_;
    ui::Color placeholderColor_ = ui::Color::lightGray();
    std::shared_ptr<ui::Label> placeholderLabel_;
    base::NotificationCenter::Token textObserver_;
};
