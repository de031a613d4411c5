/*
 * Gives the button its per-state look. Each setter stores a value in a map keyed by the state bits
 * and calls refresh. refresh resolves the current state's title, colour, image and background
 * through lookup and pushes them into the three child views. stateDidChange also calls refresh, so
 * pressing, selecting or disabling re-resolves everything. Layout stretches the background over
 * the bounds and centres the image and title side by side inside the content rect; sizeThatFits
 * adds up the same pieces.
 */
#include "ui/Button.h"

#include <algorithm>

namespace ui {

Button::Button() : Button(Rect{}) {}

// The subviews are added background, image, title, so the title draws above the images. The
// closing refresh makes a new button show its defaults at once: an empty title in white.
Button::Button(const Rect& frame) : Control(frame) {
    backgroundView_ = std::make_shared<ImageView>();
    imageView_ = std::make_shared<ImageView>();
    imageView_->setContentMode(ContentMode::Center);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::systemFont(15));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
    addSubview(backgroundView_);
    addSubview(imageView_);
    addSubview(titleLabel_);
    refresh();
}

// Resolution order, traced: state Selected|Highlighted with entries only for Selected and Normal
// gives Selected's value; Highlighted alone with only Normal set gives Normal's; with no entries
// at all, the fallback. A combination such as Selected|Disabled never falls back to Selected.
template <class T>
T Button::lookup(const std::map<unsigned, T>& values, unsigned state, T fallback) {
    if (auto it = values.find(state); it != values.end()) return it->second;
    if ((state & ControlStateSelected) && (state & ControlStateHighlighted))
        if (auto it = values.find(ControlStateSelected); it != values.end()) return it->second;
    if (auto it = values.find(ControlStateNormal); it != values.end()) return it->second;
    return fallback;
}

std::string Button::titleForState(unsigned s) const { return lookup<std::string>(titles_, s, {}); }
Color Button::titleColorForState(unsigned s) const { return lookup<Color>(titleColors_, s, Color::whiteColor()); }
std::shared_ptr<Image> Button::imageForState(unsigned s) const { return lookup<std::shared_ptr<Image>>(images_, s, nullptr); }
std::shared_ptr<Image> Button::backgroundImageForState(unsigned s) const {
    return lookup<std::shared_ptr<Image>>(backgrounds_, s, nullptr);
}

void Button::setTitle(const std::string& title, unsigned s) {
    titles_[s] = title;
    refresh();
}

void Button::setTitleColor(const Color& color, unsigned s) {
    titleColors_[s] = color;
    refresh();
}

void Button::setImage(std::shared_ptr<Image> image, unsigned s) {
    // A null image erases the entry rather than storing null, because a stored null would be an
    // exact hit in lookup and stop the fall back to the normal state.
    if (image) images_[s] = std::move(image);
    else images_.erase(s);
    refresh();
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, unsigned s) {
    if (image) backgrounds_[s] = std::move(image);
    else backgrounds_.erase(s);
    refresh();
}

void Button::setAdjustsImageWhenHighlighted(bool adjusts) {
    adjustsImageWhenHighlighted_ = adjusts;
    refresh();
}

// Insets change only geometry, so a layout pass is enough and the per-state values are not
// resolved again.
void Button::setContentEdgeInsets(const EdgeInsets& insets) {
    contentInsets_ = insets;
    setNeedsLayout();
}

void Button::stateDidChange() { refresh(); }

void Button::refresh() {
    unsigned s = state();
    titleLabel_->setText(titleForState(s));
    titleLabel_->setTextColor(titleColorForState(s));
    imageView_->setImage(imageForState(s));
    backgroundView_->setImage(backgroundImageForState(s));
    // The image and background dim only while pressed, and only when adjustment is on.
    bool dim = adjustsImageWhenHighlighted_ && isHighlighted();
    imageView_->setDimmed(dim);
    backgroundView_->setDimmed(dim);
    // A disabled button shows its images faded unless it has images of its own for that state.
    setNeedsLayout();
}

// The image sits at the left of the image-plus-title block, which is centred in the content.
// Example: content x 0, width 100; image 20 wide; title 40 wide; total 60, so the image's x is 50
// − 30 = 20. Its size is clamped to the content.
Rect Button::imageRectForContentRect(const Rect& content) const {
    auto image = currentImage();
    if (!image) return {content.midX(), content.midY(), 0, 0};
    Size is = image->size();
    Size ts = titleLabel_->text().empty() ? Size{} : titleLabel_->sizeThatFits({});
    double w = std::min(is.width, content.size.width), h = std::min(is.height, content.size.height);
    double total = std::min(content.size.width, w + ts.width);
    return {content.midX() - total / 2, content.midY() - h / 2, w, h};
}

// The title follows the image. With the numbers above its x is 50 − 30 + 20 = 40 and its width 40.
// The title gets at most the width left after the image, never below zero.
Rect Button::titleRectForContentRect(const Rect& content) const {
    if (titleLabel_->text().empty()) return {content.midX(), content.midY(), 0, 0};
    Size ts = titleLabel_->sizeThatFits({});
    auto image = currentImage();
    double iw = image ? std::min(image->size().width, content.size.width) : 0;
    double tw = std::min(ts.width, std::max(0.0, content.size.width - iw));
    double total = iw + tw;
    double h = std::min(ts.height, content.size.height);
    return {content.midX() - total / 2 + iw, content.midY() - h / 2, tw, h};
}

void Button::layoutSubviews() {
    Rect b = bounds();
    backgroundView_->setFrame(backgroundRectForBounds(b));
    Rect content = contentRectForBounds(b);
    imageView_->setFrame(imageRectForContentRect(content));
    titleLabel_->setFrame(titleRectForContentRect(content));
    // Keeps the title above any view a subclass inserts after construction.
    bringSubviewToFront(titleLabel_);
}

// The proposed size is ignored. A background widens the image part. Example: image 20×20,
// background 44×30, title 40×18, no insets gives 84×30.
Size Button::sizeThatFits(Size) const {
    Size ts = titleLabel_->text().empty() ? Size{} : titleLabel_->sizeThatFits({});
    Size is = currentImage() ? currentImage()->size() : Size{};
    if (auto bg = currentBackgroundImage()) is = {std::max(is.width, bg->size().width), std::max(is.height, bg->size().height)};
    return {ts.width + is.width + contentInsets_.left + contentInsets_.right,
            std::max(ts.height, is.height) + contentInsets_.top + contentInsets_.bottom};
}

// Its title and images repeat what the button's own line says.
std::vector<std::shared_ptr<View>> Button::dumpedSubviews() const {
    std::vector<std::shared_ptr<View>> out;
    // Views a subclass adds are still listed.
    for (const auto& child : subviews())
        if (!isOwnPart(child.get())) out.push_back(child);
    return out;
}

}  // namespace ui
