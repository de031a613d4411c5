/*
 * Parses the page's CSS into a list of selector rules and answers, for a node, which declarations
 * apply and what a property's value is. addRules splits stylesheet text into rules, giving each
 * simple selector of a comma list its own copy of the declarations. declarationsFor layers every
 * matching rule in the order added, then the node's style attribute, each overwriting earlier
 * keys. value reads a property through that, walking to ancestors only when asked, and parseColor
 * and parseLength turn the kept text into values the page draws with.
 */
#include "web/StyleSheet.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace web {

namespace {

// Gives an empty string for text that is all white space.
std::string trim(const std::string& text) {
    const auto start = text.find_first_not_of(" \t\r\n\f");
    if (start == std::string::npos) return {};
    const auto end = text.find_last_not_of(" \t\r\n\f");
    return text.substr(start, end - start + 1);
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Drops each comment; a comment that is never closed drops everything from its start to the end of
// the text.
std::string withoutComments(const std::string& css) {
    std::string out;
    for (size_t i = 0; i < css.size(); ++i) {
        if (css.compare(i, 2, "/*") == 0) {
            const auto end = css.find("*/", i + 2);
            if (end == std::string::npos) break;
            i = end + 1;
            continue;
        }
        out += css[i];
    }
    return out;
}

// An id selector is compared with the whole id attribute, a class selector with each white-space
// separated word of class, and anything else is lowered and compared with node.tag. An empty
// selector matches nothing.
bool matches(const std::string& selector, const Node& node) {
    if (selector.empty() || node.kind != Node::Kind::Element) return false;
    if (selector == "*") return true;
    if (selector[0] == '#') return node.attribute("id") == selector.substr(1);
    if (selector[0] == '.') {
        std::istringstream classes(node.attribute("class").value_or(""));
        std::string name;
        while (classes >> name) {
            if (name == selector.substr(1)) return true;
        }
        return false;
    }
    return lower(selector) == node.tag;
}

}  // namespace

// Splits on ';' and then at the first ':', so "Color: Red !important" gives key "color" and value
// "Red": only the key is lowered. Items without a colon are skipped and a repeated key keeps its
// last value.
Declarations parseDeclarations(const std::string& text) {
    Declarations out;
    std::istringstream in(withoutComments(text));
    std::string item;
    while (std::getline(in, item, ';')) {
        const auto colon = item.find(':');
        if (colon == std::string::npos) continue;
        std::string value = trim(item.substr(colon + 1));
        if (const auto important = value.find("!important"); important != std::string::npos) {
            value = trim(value.substr(0, important));
        }
        out[lower(trim(item.substr(0, colon)))] = value;
    }
    return out;
}

void StyleSheet::addRules(const std::string& css) {
    const std::string text = withoutComments(css);
    size_t pos = 0;
    while (pos < text.size()) {
        // The selector list is whatever lies between the previous '}' and this '{'; a rule whose
        // '}' never comes ends the parse and is not added.
        const auto open = text.find('{', pos);
        if (open == std::string::npos) break;
        const auto close = text.find('}', open);
        if (close == std::string::npos) break;
        const std::string selectors = text.substr(pos, open - pos);
        const Declarations declarations = parseDeclarations(text.substr(open + 1, close - open - 1));
        std::istringstream list(selectors);
        std::string selector;
        while (std::getline(list, selector, ',')) {
            selector = trim(selector);
            // Only simple selectors: a rule for descendants or states is not for these pages.
            if (selector.find_first_of(" >+~:[") != std::string::npos) continue;
            // An empty selector, as from a trailing comma, is still stored but matches no node.
            rules_.push_back({selector, declarations});
        }
        pos = close + 1;
    }
}

Declarations StyleSheet::declarationsFor(const Node& node) const {
    Declarations out;
    // Rules are tried in the order added, each match overwriting keys; the style attribute is
    // parsed again on every call.
    for (const auto& rule : rules_) {
        if (!matches(rule.selector, node)) continue;
        for (const auto& [key, value] : rule.declarations) out[key] = value;
    }
    if (auto inline_ = node.attribute("style")) {
        for (const auto& [key, value] : parseDeclarations(*inline_)) out[key] = value;
    }
    return out;
}

std::optional<std::string> StyleSheet::value(const Node& node, const std::string& property, bool inherited) const {
    // Without `inherited` the loop ends after the node itself; with it, non-element nodes on the
    // way are skipped and the nearest element declaring the property wins, even if that
    // declaration is not inheritable in CSS.
    for (const Node* n = &node; n; n = inherited ? n->parent : nullptr) {
        if (n->kind != Node::Kind::Element) continue;
        const auto declarations = declarationsFor(*n);
        if (auto it = declarations.find(property); it != declarations.end()) return it->second;
    }
    return std::nullopt;
}

std::optional<ui::Color> parseColor(const std::string& input) {
    const std::string text = lower(trim(input));
    if (text.empty()) return std::nullopt;
    // In a three-digit form each digit is doubled before parsing, so "#abc" gives channels 0xaa,
    // 0xbb, 0xcc, that is 170, 187, 204.
    if (text[0] == '#') {
        const std::string hex = text.substr(1);
        if (!std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c); })) return std::nullopt;
        if (hex.size() == 3) {
            auto digit = [&](int i) { return int(std::strtol(std::string(2, hex[size_t(i)]).c_str(), nullptr, 16)); };
            return ui::Color::rgb(digit(0), digit(1), digit(2));
        }
        if (hex.size() == 6) {
            auto pair = [&](int i) { return int(std::strtol(hex.substr(size_t(i) * 2, 2).c_str(), nullptr, 16)); };
            return ui::Color::rgb(pair(0), pair(1), pair(2));
        }
        return std::nullopt;
    }
    // Takes both rgb( and rgba(: "rgba(255, 0, 0, 0.5)" gives parts 255, 0, 0, 0.5; channels are
    // cut to int and alpha is 1 when only three parts are given.
    if (text.rfind("rgb", 0) == 0) {
        const auto open = text.find('('), close = text.find(')');
        if (open == std::string::npos || close == std::string::npos) return std::nullopt;
        std::istringstream in(text.substr(open + 1, close - open - 1));
        std::vector<double> parts;
        std::string part;
        while (std::getline(in, part, ',')) parts.push_back(std::atof(trim(part).c_str()));
        if (parts.size() < 3) return std::nullopt;
        return ui::Color::rgb(int(parts[0]), int(parts[1]), int(parts[2]), parts.size() > 3 ? parts[3] : 1);
    }
    // Looked up after lowering, so "Red" finds red; a name not in this table gives nullopt.
    static const std::map<std::string, ui::Color> names = {
        {"black", ui::Color::black()},        {"white", ui::Color::whiteColor()},  {"red", ui::Color::red()},
        {"blue", ui::Color::blue()},          {"gray", ui::Color::gray()},         {"grey", ui::Color::gray()},
        {"green", ui::Color::rgb(0, 128, 0)}, {"transparent", ui::Color::clear()}, {"silver", ui::Color::rgb(192, 192, 192)},
        {"orange", ui::Color::rgb(255, 165, 0)}};
    if (auto it = names.find(text); it != names.end()) return it->second;
    return std::nullopt;
}

std::optional<double> parseLength(const std::string& input) {
    std::string text = lower(trim(input));
    // The suffix is stripped only when something stands before it, so "px" alone stays and then
    // fails to parse.
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "px") == 0) text.resize(text.size() - 2);
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Anything left after the number, as in "50%" or "2em", gives nullopt.
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

}  // namespace web
