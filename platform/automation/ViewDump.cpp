/*
 * Turns the view tree into indented text, one line a view, for dumps and golden comparisons.
 * dumpScreen walks the windows that Window::windows() gives, skips those not visible, and prints a
 * header for each before handing its root to dumpView, which recurses through dumpedSubviews at
 * one more depth per level. Every number passes through num, so output does not carry float noise.
 */
#include "automation/ViewDump.h"

#include "ui/Control.h"
#include "ui/TextField.h"
#include "ui/Window.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace automation {

namespace {

// Prints at most two decimals with trailing zeros cut: 1.50 gives "1.5", 2.00 gives "2", and
// anything within 0.005 of zero gives "0", never "-0".
std::string num(double v) {
    if (std::fabs(v) < 0.005) v = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

// Each flag is written only when it differs from a plain view's default, so an ordinary view's
// line is just class and frame.
std::string dumpView(const ui::View& view, int depth) {
    std::ostringstream out;
    ui::Rect f = view.frame();
    out << std::string(size_t(depth) * 2, ' ') << view.className() << " (" << num(f.origin.x) << "," << num(f.origin.y)
        << "," << num(f.size.width) << "," << num(f.size.height) << ")";
    if (view.isHidden()) out << " hidden";
    if (view.alpha() < 1) out << " alpha=" << num(view.alpha());
    if (!view.isUserInteractionEnabled()) out << " noninteractive";
    if (view.clipsToBounds()) out << " clips";
    if (!view.transform().isIdentity()) out << " transformed";
    if (view.tag() != 0) out << " tag=" << view.tag();
    if (!view.accessibilityIdentifier().empty()) out << " #" << view.accessibilityIdentifier();
    if (auto* control = dynamic_cast<const ui::Control*>(&view)) {
        if (control->isSelected()) out << " selected";
        if (!control->isEnabled()) out << " disabled";
        if (control->isHighlighted()) out << " highlighted";
    }
    if (!view.backgroundColor().isClear()) out << " bg=" << view.backgroundColor().hex();
    auto* field = dynamic_cast<const ui::TextField*>(&view);
    // A field's line shows its text and its placeholder apart, whichever of them shows.
    std::string text = field ? (field->text().empty() ? "" : field->displayedText()) : view.displayedText();
    if (!text.empty()) out << " " << ui::View::dumpQuoted(text);
    out << view.dumpAttributes() << "\n";
    // Children go after the view's own line, so a subtree stays contiguous under its parent.
    for (const auto& child : view.dumpedSubviews()) out << dumpView(*child, depth + 1);
    return out.str();
}

std::string dumpScreen() {
    std::ostringstream out;
    for (auto& w : ui::Window::windows()) {
        if (!w->isVisible()) continue;
        out << "-- window level " << num(w->windowLevel()) << (w->isKeyWindow() ? " key" : "") << "\n";
        out << dumpView(*w);
    }
    return out.str();
}

}  // namespace automation
