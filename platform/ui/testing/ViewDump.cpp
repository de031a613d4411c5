/*
 * Renders the visible windows as an indented text outline for tests to read and compare.
 * dumpScreen writes a header for each visible window in bottom-to-top order, then dumpView writes
 * one line per view. Each line gives the frame in its parent's coordinates and only the attributes
 * that differ from their defaults. Subviews follow two spaces deeper.
 */
#include "ui/testing/ViewDump.h"

#include "ui/Button.h"
#include "ui/Control.h"
#include "ui/Window.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace ui::testing {

namespace {

// Two decimals with trailing zeros and a bare point dropped: 12.50 becomes "12.5" and 3.00 becomes
// "3". Values within 0.005 of zero are forced to 0, because -0.001 would otherwise print "-0".
std::string num(double v) {
    if (std::fabs(v) < 0.005) v = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// Escapes a quote or a backslash with a backslash and writes a newline as \n. Other characters
// pass through unchanged.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string dumpView(const View& view, int depth) {
    std::ostringstream out;
    Rect f = view.frame();
    out << std::string(size_t(depth) * 2, ' ') << view.className() << " (" << num(f.origin.x) << "," << num(f.origin.y)
        << "," << num(f.size.width) << "," << num(f.size.height) << ")";
    if (view.isHidden()) out << " hidden";
    if (view.alpha() < 1) out << " alpha=" << num(view.alpha());
    if (!view.isUserInteractionEnabled()) out << " noninteractive";
    if (view.clipsToBounds()) out << " clips";
    if (!view.transform().isIdentity()) out << " transformed";
    if (view.tag() != 0) out << " tag=" << view.tag();
    if (!view.accessibilityIdentifier().empty()) out << " #" << view.accessibilityIdentifier();
    if (auto* control = dynamic_cast<const Control*>(&view)) {
        if (control->isSelected()) out << " selected";
        if (!control->isEnabled()) out << " disabled";
        if (control->isHighlighted()) out << " highlighted";
    }
    if (!view.backgroundColor().isClear()) out << " bg=" << view.backgroundColor().hex();
    std::string text = view.displayedText();
    if (!text.empty()) out << " " << quoted(text);
    out << "\n";
    // A button's own parts repeat its title and images; its line says it all.
    auto* button = dynamic_cast<const Button*>(&view);
    for (const auto& child : view.subviews())
        if (!button || !button->isOwnPart(child.get())) out << dumpView(*child, depth + 1);
    return out.str();
}

std::string dumpScreen() {
    std::ostringstream out;
    for (auto& w : Window::windows()) {
        if (!w->isVisible()) continue;
        out << "-- window level " << num(w->windowLevel()) << (w->isKeyWindow() ? " key" : "") << "\n";
        out << dumpView(*w);
    }
    return out.str();
}

}  // namespace ui::testing
