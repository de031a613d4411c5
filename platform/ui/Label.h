#pragma once
// Read-only text: font, colour, alignment, lines, wrapping and truncation, coloured ranges.
// Measured through the same Pango layout the renderer draws with.

#include "ui/TextLayout.h"
#include "ui/View.h"

namespace ui {

class Label : public View {
public:
    Label();
    explicit Label(const Rect& frame);
    std::string className() const override { return "Label"; }

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const Font& font() const { return style_.font; }
    void setFont(const Font& font);
    const Color& textColor() const { return style_.color; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return style_.alignment; }
    void setTextAlignment(TextAlignment alignment);
    int numberOfLines() const { return style_.numberOfLines; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return style_.lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);
    // Extra points between characters and between lines, over the whole text; kept by setText.
    double kerning() const { return style_.kerning; }
    void setKerning(double points);
    double lineSpacing() const { return style_.lineSpacing; }
    void setLineSpacing(double points);
    // Colours parts of the text (code-point ranges); cleared by setText.
    void setColoredRanges(std::vector<ColoredRange> ranges);
    const std::vector<ColoredRange>& coloredRanges() const { return style_.coloredRanges; }
    // Underlines parts of the text (code-point ranges); cleared by setText.
    void setUnderlinedRanges(std::vector<TextRange> ranges);
    const TextStyle& style() const { return style_; }

    // The text's size within `size` (width limits wrapping for multi-line labels).
    Size sizeThatFits(Size size) const override;
    // Where the text sits inside the bounds: vertically centred, at most the bounds' height.
    Rect textRectForBounds(const Rect& bounds) const;

    std::string displayedText() const override { return text_; }

private:
    std::string text_;
    TextStyle style_;
};

}  // namespace ui
