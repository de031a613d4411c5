#pragma once
// How a text is laid out: one place for measuring (labels, size-to-fit) and for drawing (the
// renderer builds its Pango layout through the same function), so what is measured is what shows.

#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Geometry.h"

#include <pango/pango.h>

#include <string>
#include <vector>

namespace ui {

enum class TextAlignment { Left, Center, Right };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// A run of characters (code points, not bytes) drawn in its own colour.
struct ColoredRange {
    size_t location = 0;
    size_t length = 0;
    Color color;
    bool operator==(const ColoredRange&) const = default;
};

// A run of characters (code points) drawn underlined: the text still being composed in an input
// method.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
    bool operator==(const TextRange&) const = default;
};

struct TextStyle {
    Font font = Font::defaultFont();
    Color color = Color::black();
    TextAlignment alignment = TextAlignment::Left;
    int numberOfLines = 1;  // 0: as many as needed
    LineBreakMode lineBreakMode = LineBreakMode::TruncateTail;
    std::vector<ColoredRange> coloredRanges;
    double kerning = 0;      // extra points between characters
    double lineSpacing = 0;  // extra points between lines
    std::vector<TextRange> underlinedRanges;
};

// Points are layout units: the context is set to 72 dpi with unhinted metrics, so a 17-point
// font is 17 units high whatever the output's pixel scale.
void configurePangoContext(PangoContext* context);

// A layout of `text` in `style`. `width` < 0: no wrapping width. The caller unrefs it.
PangoLayout* createTextLayout(PangoContext* context, const std::string& text, const TextStyle& style, double width);

// The size the text takes when laid out within `constraint` (a 0 or negative dimension: no limit),
// rounded up to whole points. The height of a text limited to n lines is that of its first n lines.
Size measureText(const std::string& text, const TextStyle& style, Size constraint);

// Where the caret stands before byte `index` of `text` laid out as createTextLayout does with
// `width`: x and the line's top and height, in layout points.
Rect caretRect(const std::string& text, const TextStyle& style, double width, size_t index);

// The byte offset of `text` (on a character boundary) nearest to `point`, in layout points of
// the same layout: where a tap puts the caret.
size_t indexAtPoint(const std::string& text, const TextStyle& style, double width, Point point);

// Converts a range of code points to the byte range of the UTF-8 text (clamped to the text).
std::pair<size_t, size_t> utf8ByteRange(const std::string& text, size_t location, size_t length);

}  // namespace ui
