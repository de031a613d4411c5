#pragma once
// The little CSS the app's pages use: rules of simple selectors (a tag, "#id", ".class", or a
// comma list of them) and inline style attributes; later rules win, inline style wins over all.
// Declarations are kept as text; the page reads the few it draws (colours, alignment, sizes).

#include "ui/Color.h"
#include "web/HtmlDocument.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace web {

using Declarations = std::map<std::string, std::string>;

class StyleSheet {
public:
    void addRules(const std::string& css);
    // Every declaration that applies to `node` itself (nothing inherited).
    Declarations declarationsFor(const Node& node) const;
    // The value of `property` for `node`, looked up through its ancestors when `inherited`.
    std::optional<std::string> value(const Node& node, const std::string& property, bool inherited = false) const;

private:
    struct Rule {
        std::string selector;
        Declarations declarations;
    };
    std::vector<Rule> rules_;
};

Declarations parseDeclarations(const std::string& text);
// "#rgb", "#rrggbb", "rgb(r, g, b)", "rgba(r, g, b, a)" and the basic colour names.
std::optional<ui::Color> parseColor(const std::string& text);
// "12px" or "12" → 12; nullopt for anything else (percentages included).
std::optional<double> parseLength(const std::string& text);

}  // namespace web
