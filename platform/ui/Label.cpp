/*
 * A label keeps its text and one TextStyle. Each setter updates that style and marks the view for
 * redraw. Sizing and the text rect both come from measureText over the same text and style, so
 * measurement follows every setter.
 */
#include "ui/Label.h"

#include <algorithm>

namespace ui {

Label::Label() { setUserInteractionEnabled(false); }

Label::Label(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

// Coloured and underlined ranges are cleared here, so they never apply to text other than the one
// they were set with; the font, kerning and spacing stay.
void Label::setText(std::string text) {
    text_ = std::move(text);
    style_.coloredRanges.clear();
    style_.underlinedRanges.clear();
    setNeedsDisplay();
}

void Label::setFont(const Font& font) {
    style_.font = font;
    setNeedsDisplay();
}

void Label::setTextColor(const Color& color) {
    style_.color = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
    style_.alignment = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
    // A negative line count is stored as 0.
    style_.numberOfLines = std::max(0, lines);
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    style_.lineBreakMode = mode;
    setNeedsDisplay();
}

void Label::setKerning(double points) {
    style_.kerning = points;
    setNeedsDisplay();
}

void Label::setLineSpacing(double points) {
    // Negative spacing is raised to 0. Kerning, above, is stored as given, negatives included.
    style_.lineSpacing = std::max(0.0, points);
    setNeedsDisplay();
}

void Label::setUnderlinedRanges(std::vector<TextRange> ranges) {
    style_.underlinedRanges = std::move(ranges);
    setNeedsDisplay();
}

void Label::setColoredRanges(std::vector<ColoredRange> ranges) {
    style_.coloredRanges = std::move(ranges);
    setNeedsDisplay();
}

Size Label::sizeThatFits(Size size) const {
    // A single-line label is measured with no size limit, so it never wraps; any other line count
    // wraps at the given width, with height left unbounded.
    if (style_.numberOfLines == 1) return measureText(text_, style_, {});
    return measureText(text_, style_, {size.width, 0});
}

// Example: bounds 40 tall and text 20 tall give y + 10 with height 20. Taller text is capped at
// the bounds' height with no offset.
Rect Label::textRectForBounds(const Rect& b) const {
    Size text = measureText(text_, style_, {b.size.width, 0});
    double h = std::min(text.height, b.size.height);
    return {b.origin.x, b.origin.y + (b.size.height - h) / 2, b.size.width, h};
}

}  // namespace ui
