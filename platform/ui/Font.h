#pragma once
// The system font (Noto Sans CJK, so Chinese text has its glyphs) at a size, plain or bold.

#include <string>

namespace ui {

struct Font {
    std::string family = "Noto Sans CJK SC";
    double pointSize = 17;
    bool bold = false;

    static Font systemFont(double size) { return Font{"Noto Sans CJK SC", size, false}; }
    static Font boldSystemFont(double size) { return Font{"Noto Sans CJK SC", size, true}; }
    // The size a plain label uses when none is set.
    static Font defaultFont() { return systemFont(17); }
    // Line height as the layout gives it for one line of this font.
    double lineHeight() const;
    bool operator==(const Font&) const = default;
};

}  // namespace ui
