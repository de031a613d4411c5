/*
 * Pins a bar to the bottom of the screen and lays equal-width TabBarButton controls across it, one
 * per item. setItems reuses buttons, adding or removing at the end to match the count, and
 * restyles each for the selected index. A tap only reports its index through onSelect; the shown
 * selection changes when setItems is called again.
 */
#include "ui/TabBar.h"

#include "ui/Screen.h"

namespace ui {

TabBarButton::TabBarButton() {
    imageView_ = std::make_shared<ImageView>();
    imageView_->setContentMode(ContentMode::Center);
    label_ = std::make_shared<Label>();
    label_->setFont(Font::systemFont(10));
    label_->setTextAlignment(TextAlignment::Center);
    addSubview(imageView_);
    addSubview(label_);
}

void TabBarButton::setItem(const TabBarItem& item, bool selected, const Color& tint, const Color& unselectedTint) {
    // The selected image is used only when the item is selected and has one; otherwise the plain
    // image.
    imageView_->setImage(selected && item.selectedImage ? item.selectedImage : item.image);
    label_->setText(item.title);
    label_->setTextColor(selected ? tint : unselectedTint);
    setSelected(selected);
    setNeedsLayout();
}

void TabBarButton::layoutSubviews() {
    double w = bounds().width(), h = bounds().height();
    imageView_->setFrame({0, 4, w, 30});
    // The icon band sits 4 points from the top; the title sits 15 points up from the bottom.
    label_->setFrame({0, h - 15, w, 13});
}

// Starts at the screen's bottom edge; flexible width and top margin keep it there as the superview
// resizes.
TabBar::TabBar() : View(Rect{0, Screen::bounds().height() - kHeight, Screen::bounds().width(), kHeight}) {
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
    setBackgroundColor(barTint_);
    hairline_ = std::make_shared<View>(Rect{0, 0, width(), 0.5});
    hairline_->setBackgroundColor(Color::white(0.7));
    hairline_->setAutoresizingMask(AutoresizingFlexibleWidth);
    addSubview(hairline_);
}

void TabBar::setTintColor(const Color& c) {
    tint_ = c;
    setNeedsLayout();
}

void TabBar::setBarTintColor(const Color& c) {
    barTint_ = c;
    setBackgroundColor(c);
}

void TabBar::setItems(const std::vector<TabBarItem>& items, size_t selected) {
    while (buttons_.size() > items.size()) {
        buttons_.back()->removeFromSuperview();
        buttons_.pop_back();
    }
    while (buttons_.size() < items.size()) {
        auto button = std::make_shared<TabBarButton>();
        size_t index = buttons_.size();
        // The captured index stays right because buttons are only added and removed at the end.
        button->addTarget([this, index](Control&) { if (onSelect) onSelect(index); }, ControlEventTouchUpInside);
        addSubview(button);
        buttons_.push_back(button);
    }
    // A selected index past the end leaves every button unselected.
    for (size_t i = 0; i < items.size(); ++i) buttons_[i]->setItem(items[i], i == selected, tint_, unselected_);
    setNeedsLayout();
}

void TabBar::layoutSubviews() {
    if (buttons_.empty()) return;
    double w = bounds().width() / double(buttons_.size());
    // Example: width 375 and 5 buttons give 75-point slots at x 0, 75, 150, 225 and 300.
    for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setFrame({w * double(i), 0, w, bounds().height()});
}

}  // namespace ui
