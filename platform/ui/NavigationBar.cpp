/*
 * Lays out a navigation bar from the NavigationItem passed to showItem. rebuild() discards and
 * recreates the left, right and title views from the item and refreshes the colours and the back
 * button; layoutSubviews then places them. Every setter, and every change the item reports, calls
 * rebuild. The back button shows only when there is no left item, the item does not hide it and a
 * back title was given.
 */
#include "ui/NavigationBar.h"

#include "ui/Screen.h"

namespace ui {

namespace {

// A plain text bar item: a button that runs the item's action.
std::shared_ptr<View> viewForItem(const std::shared_ptr<BarButtonItem>& item, const Color& tint) {
    if (!item) return nullptr;
    // A custom view is used as it is, without the title or the tint.
    if (item->customView()) return item->customView();
    auto button = std::make_shared<Button>();
    button->setTitle(item->title(), ControlStateNormal);
    button->setTitleColor(tint, ControlStateNormal);
    button->setTitleColor(tint.withAlpha(0.3), ControlStateHighlighted);
    button->titleLabel()->setFont(Font::systemFont(17));
    button->sizeToFit();
    auto action = item->action();
    // The action is copied out of the item when the button is built; an empty action makes the tap
    // do nothing.
    button->addTarget([action](Control&) { if (action) action(); }, ControlEventTouchUpInside);
    return button;
}

}  // namespace

NavigationBar::Appearance& NavigationBar::appearance() {
    // One shared instance, read by each bar's constructor, so changing it affects only bars
    // created afterwards.
    static Appearance a;
    return a;
}

NavigationBar::NavigationBar() : View(Rect{0, kStatusBarHeight, Screen::bounds().width(), kHeight}) {
    barTintColor_ = appearance().barTintColor;
    translucent_ = appearance().translucent;
    setAutoresizingMask(AutoresizingFlexibleWidth);
    background_ = std::make_shared<View>(Rect{0, -kStatusBarHeight, width(), kHeight + kStatusBarHeight});
    background_->setAutoresizingMask(AutoresizingFlexibleWidth);
    // The background ignores touches, so taps reach the buttons above it.
    background_->setUserInteractionEnabled(false);
    addSubview(background_);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::boldSystemFont(17));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    addSubview(titleLabel_);
    backButton_ = std::make_shared<Button>();
    backButton_->titleLabel()->setFont(Font::systemFont(17));
    // onBack_ is read at tap time, so showItem can replace it without rewiring the button.
    backButton_->addTarget([this](Control&) { if (onBack_) onBack_(); }, ControlEventTouchUpInside);
    backButton_->setHidden(true);
    addSubview(backButton_);
    rebuild();
}

void NavigationBar::setBarTintColor(const Color& color) {
    barTintColor_ = color;
    rebuild();
}

void NavigationBar::setTranslucent(bool translucent) {
    translucent_ = translucent;
    rebuild();
    // Whether content starts under the bar or below it depends on this.
    if (superview()) superview()->setNeedsLayout();
}

void NavigationBar::setTitleColor(const Color& color) {
    titleColor_ = color;
    rebuild();
}

void NavigationBar::setTintColor(const Color& color) {
    tintColor_ = color;
    rebuild();
}

void NavigationBar::showItem(NavigationItem* item, const std::string& backTitle, std::function<void()> onBack) {
    // Detaches the previous item's callback so that item stops rebuilding this bar. The item is
    // held by raw pointer and has to outlive its time on the bar.
    if (item_ && item_ != item) item_->setOnChange({});
    item_ = item;
    backTitle_ = backTitle;
    onBack_ = std::move(onBack);
    if (item_) item_->setOnChange([this] { rebuild(); });
    rebuild();
}

void NavigationBar::rebuild() {
    // A translucent bar lets a little of what is under it through.
    background_->setBackgroundColor(translucent_ ? barTintColor_.withAlpha(barTintColor_.a * 0.92) : barTintColor_);
    for (auto* v : {&left_, &right_, &titleView_})
        if (*v && (*v)->superview() == this) (*v)->removeFromSuperview();
    left_ = right_ = titleView_ = nullptr;
    titleLabel_->setTextColor(titleColor_);
    titleLabel_->setText(item_ ? item_->title() : std::string());
    if (item_) {
        left_ = viewForItem(item_->leftBarButtonItem(), tintColor_);
        right_ = viewForItem(item_->rightBarButtonItem(), tintColor_);
        titleView_ = item_->titleView();
    }
    for (auto& v : {left_, right_, titleView_})
        if (v) addSubview(v);
    // A title view replaces the text title, which is hidden.
    titleLabel_->setHidden(titleView_ != nullptr);
    bool showBack = !left_ && item_ && !item_->hidesBackButton() && !backTitle_.empty();
    backButton_->setHidden(!showBack);
    backButton_->setTitle("‹ " + backTitle_, ControlStateNormal);
    backButton_->setTitleColor(tintColor_, ControlStateNormal);
    backButton_->setTitleColor(tintColor_.withAlpha(0.3), ControlStateHighlighted);
    setNeedsLayout();
}

void NavigationBar::layoutSubviews() {
    const double margin = 16;
    double w = bounds().width(), h = bounds().height();
    double leftEdge = margin, rightEdge = w - margin;
    if (left_) {
        // The left item sits 16 points from the edge, and the space for the title begins 8 points
        // past it.
        left_->setCenter({margin + left_->width() / 2, h / 2});
        leftEdge = left_->right() + 8;
    } else if (!backButton_->isHidden()) {
        backButton_->sizeToFit();
        // The back button is capped at a third of the bar's width.
        backButton_->setFrame({8, (h - 30) / 2, std::min(backButton_->width(), w / 3), 30});
        leftEdge = backButton_->right() + 8;
    }
    if (right_) {
        right_->setCenter({w - margin - right_->width() / 2, h / 2});
        rightEdge = right_->left() - 8;
    }
    // The title stays centred on the bar, narrowed to stay clear of the items.
    double room = std::max(0.0, std::min(w / 2 - leftEdge, rightEdge - w / 2)) * 2;
    if (titleView_) {
        // A title view keeps its own size and is only centred.
        titleView_->setCenter({w / 2, h / 2});
    } else {
        Size s = titleLabel_->sizeThatFits({});
        double tw = std::min(s.width, room);
        titleLabel_->setFrame({w / 2 - tw / 2, (h - s.height) / 2, tw, s.height});
    }
}

}  // namespace ui
