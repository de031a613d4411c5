/*
 * Keeps one label per title beneath an indicator view, plus a border view, all spread across
 * equal-width slots by layoutSubviews. setTitles and the colour setters funnel into rebuild and
 * updateColors, which recolour the labels and hide or show the stripe. indicatorPosition_ is a
 * fractional segment index kept apart from selected_, so the stripe can sit between segments while
 * a pager scrolls; layout and setIndicatorPosition both turn it into a frame through
 * indicatorFrame. A tap ending inside the control selects the segment under it, moves the stripe
 * animated and sends a value-changed event.
 */
#include "ui/SegmentedControl.h"

#include "ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace ui {

SegmentedControl::SegmentedControl(const Rect& frame, std::vector<std::string> titles) : Control(frame) {
    setBackgroundColor(Color::whiteColor());
    border_ = std::make_shared<View>();
    // The border and stripe take no touches, so taps reach the control.
    border_->setUserInteractionEnabled(false);
    border_->setHidden(true);
    addSubview(border_);
    indicator_ = std::make_shared<View>();
    indicator_->setUserInteractionEnabled(false);
    // Starts in the selected text colour; setSelectedTextColor does not change it afterwards,
    // setSelectionIndicatorColor does.
    indicator_->setBackgroundColor(selectedTextColor_);
    addSubview(indicator_);
    setTitles(std::move(titles));
}

void SegmentedControl::setTitles(std::vector<std::string> titles) {
    titles_ = std::move(titles);
    // No titles means no selection; otherwise no selection or an out-of-range index falls back to
    // the first, so a non-empty control is left with a segment selected.
    if (titles_.empty())
        selected_ = kNoSegment;
    else if (selected_ == kNoSegment || selected_ >= int(titles_.size()))
        selected_ = 0;
    // With nothing selected the stripe position is 0, but updateColors hides it.
    indicatorPosition_ = std::max(0, selected_);
    rebuild();
}

void SegmentedControl::rebuild() {
    // Labels are remade from scratch on every title change, so font and colours are reapplied to
    // each.
    for (auto& label : labels_) label->removeFromSuperview();
    labels_.clear();
    for (const auto& title : titles_) {
        auto label = std::make_shared<Label>();
        label->setText(title);
        label->setFont(font_);
        label->setTextAlignment(TextAlignment::Center);
        // Below the indicator, so the stripe draws over any label it crosses.
        insertSubviewBelow(label, indicator_);
        labels_.push_back(label);
    }
    updateColors();
    setNeedsLayout();
}

void SegmentedControl::updateColors() {
    for (size_t i = 0; i < labels_.size(); ++i)
        labels_[i]->setTextColor(int(i) == selected_ ? selectedTextColor_ : textColor_);
    // Hidden with no selection or a zero or negative height.
    indicator_->setHidden(selected_ == kNoSegment || indicatorHeight_ <= 0);
}

void SegmentedControl::setSelectedSegmentIndex(int index, bool animated) {
    // Accepts kNoSegment through the last index; anything else is ignored. Repeating the current
    // index still recolours and moves the stripe.
    if (index < kNoSegment || index >= numberOfSegments()) return;
    selected_ = index;
    updateColors();
    // Clearing the selection leaves the stripe position as it was; it is only hidden.
    if (index == kNoSegment) return;
    indicatorPosition_ = index;
    if (animated)
        Animation::animate(0.25, [&] { indicator_->setFrame(indicatorFrame(indicatorPosition_)); });
    else
        setNeedsLayout();
}

void SegmentedControl::setIndicatorPosition(double position) {
    // Clamped to the segment range: 3 segments allow 0 to 2, so 2.7 becomes 2; with none the range
    // is 0 to 0.
    indicatorPosition_ = std::clamp(position, 0.0, std::max(0.0, numberOfSegments() - 1.0));
    // Inside an animation (pages settling) the stripe moves along with it.
    indicator_->setFrame(indicatorFrame(indicatorPosition_));
}

void SegmentedControl::setFont(const Font& font) {
    font_ = font;
    for (auto& label : labels_) label->setFont(font);
}

void SegmentedControl::setTextColor(const Color& color) {
    textColor_ = color;
    updateColors();
}

void SegmentedControl::setSelectedTextColor(const Color& color) {
    selectedTextColor_ = color;
    updateColors();
}

void SegmentedControl::setSelectionIndicatorColor(const Color& color) {
    indicator_->setBackgroundColor(color);
}

void SegmentedControl::setSelectionIndicatorHeight(double height) {
    indicatorHeight_ = height;
    updateColors();
    setNeedsLayout();
}

void SegmentedControl::setBottomBorder(const Color& color, double width) {
    borderWidth_ = width;
    border_->setBackgroundColor(color);
    border_->setHidden(width <= 0);
    setNeedsLayout();
}

Rect SegmentedControl::indicatorFrame(double position) const {
    // At least 1, so a control without titles does not divide by zero. Example: width 300, 3
    // segments, position 1.5, stripe height 3: the stripe is x 150, width 100, at the bottom.
    int n = std::max(1, numberOfSegments());
    double w = width() / n;
    return {position * w, height() - indicatorHeight_, w, indicatorHeight_};
}

void SegmentedControl::layoutSubviews() {
    int n = std::max(1, numberOfSegments());
    double w = width() / n;
    for (size_t i = 0; i < labels_.size(); ++i) labels_[i]->setFrame({double(i) * w, 0, w, height()});
    border_->setFrame({0, height() - borderWidth_, width(), borderWidth_});
    indicator_->setFrame(indicatorFrame(indicatorPosition_));
}

void SegmentedControl::touchesEnded(Touch& touch) {
    // Read before the base class handles the end of the touch, while isTracking() still describes
    // this touch.
    bool inside = isTracking() && isEnabled() && bounds().contains(touch.locationInView(this));
    Control::touchesEnded(touch);
    if (!inside || numberOfSegments() == 0) return;
    // Example: width 300, 3 segments: x 299.9 gives floor(2.99) = 2; a point exactly on the right
    // edge gives 3, clamped to 2.
    int index = std::clamp(int(std::floor(touch.locationInView(this).x / (width() / numberOfSegments()))), 0,
                           numberOfSegments() - 1);
    // A tap on the selected segment sends no event.
    if (index == selected_) return;
    setSelectedSegmentIndex(index, true);
    sendActionsForControlEvents(ControlEventValueChanged);
}

std::string SegmentedControl::dumpAttributes() const {
    std::string out = " titles=";
    for (size_t i = 0; i < titles_.size(); ++i) out += (i ? "," : "") + dumpQuoted(titles_[i]);
    // The index prints as -1 when nothing is selected.
    return out + " index=" + std::to_string(selected_);
}

}  // namespace ui
