/*
 * A lenient HTML parser that builds a tree of Nodes, plus lookups over it. Parser scans the markup
 * once with a stack of open elements. Text and new elements attach to the top of the stack, and
 * end tags pop back to the nearest matching element. Comments, doctypes and processing
 * instructions are skipped. parse then numbers the elements in document order into elements_, so
 * elementAt(i) finds the element with index i, and takes the title from the first title element.
 * Character references are decoded in text and attribute values, but not inside script and style.
 */
#include "web/HtmlDocument.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>

namespace web {

namespace {

// Void elements never open, so the content after them becomes their sibling.
const char* const kVoidElements[] = {"area", "base", "br", "col", "embed", "hr", "img", "input",
                                     "link", "meta", "param", "source", "track", "wbr"};
constexpr size_t kMaxOpenElements = 512;
// Their content is kept as raw text up to the matching end tag; no child elements are parsed
// inside.
const char* const kRawTextElements[] = {"script", "style", "title", "textarea"};

// Compares exactly; the parser passes tag names already lowered.
bool isOneOf(const std::string& tag, const auto& names) {
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return tag == n; });
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// NUL, surrogates and values above 0x10FFFF become U+FFFD. U+00E9 encodes as 0xC3 0xA9 (0xC0|3,
// 0x80|0x29).
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

class Parser {
public:
    // Holds a reference to the markup, which must outlive the Parser.
    explicit Parser(const std::string& markup) : s_(markup) {}

    // The "#document" root sits at the bottom of the open stack and is never popped. A '<' not
    // followed by a letter, '/', '!' or '?' is kept as text.
    std::unique_ptr<Node> run() {
        auto root = std::make_unique<Node>();
        root->tag = "#document";
        open_.push_back(root.get());
        while (pos_ < s_.size()) {
            if (s_[pos_] == '<') {
                if (startsWith("<!--")) {
                    const auto end = s_.find("-->", pos_ + 4);
                    // An unterminated comment swallows the rest of the markup.
                    pos_ = end == std::string::npos ? s_.size() : end + 3;
                } else if (startsWith("<!") || startsWith("<?")) {
                    const auto end = s_.find('>', pos_);
                    pos_ = end == std::string::npos ? s_.size() : end + 1;
                } else if (startsWith("</")) {
                    endTag();
                } else if (pos_ + 1 < s_.size() && std::isalpha(static_cast<unsigned char>(s_[pos_ + 1]))) {
                    startTag();
                } else {
                    text(std::string(1, s_[pos_++]));
                }
            } else {
                const auto next = s_.find('<', pos_);
                const auto end = next == std::string::npos ? s_.size() : next;
                text(decodeCharacterReferences(s_.substr(pos_, end - pos_)));
                pos_ = end;
            }
        }
        return root;
    }

private:
    bool startsWith(const char* prefix) const { return s_.compare(pos_, std::strlen(prefix), prefix) == 0; }

    // Reads up to whitespace, '>', '/' or '=' and lowers the result. The name may be empty.
    std::string name() {
        const size_t start = pos_;
        while (pos_ < s_.size() && !isSpace(s_[pos_]) && s_[pos_] != '>' && s_[pos_] != '/' && s_[pos_] != '=') ++pos_;
        return lower(s_.substr(start, pos_ - start));
    }
    void skipSpace() {
        while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
    }

    // Adjacent text merges into one node. "1 < 2" arrives as "1 ", "<" and " 2" and becomes a
    // single text node.
    void text(std::string t) {
        if (t.empty()) return;
        Node* parent = open_.back();
        if (!parent->children.empty() && parent->children.back()->kind == Node::Kind::Text) {
            parent->children.back()->text += t;
            return;
        }
        auto node = std::make_unique<Node>();
        node->kind = Node::Kind::Text;
        node->text = std::move(t);
        node->parent = parent;
        parent->children.push_back(std::move(node));
    }

    // A value runs to its matching quote, or, unquoted, to whitespace or '>'. An attribute without
    // '=' gets an empty value, and the first of duplicate attributes wins. A '/' anywhere in the
    // tag marks it self-closing.
    void startTag() {
        ++pos_;
        auto node = std::make_unique<Node>();
        node->tag = name();
        bool selfClosing = false;
        for (;;) {
            skipSpace();
            if (pos_ >= s_.size()) break;
            if (s_[pos_] == '>') {
                ++pos_;
                break;
            }
            if (s_[pos_] == '/') {
                ++pos_;
                selfClosing = true;
                continue;
            }
            std::string attr = name();
            if (attr.empty()) {
                // A character where a name should start, such as a stray '=', is skipped.
                ++pos_;
                continue;
            }
            skipSpace();
            std::string value;
            if (pos_ < s_.size() && s_[pos_] == '=') {
                ++pos_;
                skipSpace();
                if (pos_ < s_.size() && (s_[pos_] == '"' || s_[pos_] == '\'')) {
                    const char quote = s_[pos_++];
                    const auto end = s_.find(quote, pos_);
                    const auto stop = end == std::string::npos ? s_.size() : end;
                    value = s_.substr(pos_, stop - pos_);
                    pos_ = std::min(s_.size(), stop + 1);
                } else {
                    const size_t start = pos_;
                    while (pos_ < s_.size() && !isSpace(s_[pos_]) && s_[pos_] != '>') ++pos_;
                    value = s_.substr(start, pos_ - start);
                }
            }
            if (!node->attribute(attr)) node->attributes.emplace_back(std::move(attr), decodeCharacterReferences(value));
        }
        const std::string tag = node->tag;
        closeImplied(tag);
        Node* parent = open_.back();
        node->parent = parent;
        Node* added = node.get();
        parent->children.push_back(std::move(node));
        // Searches case-insensitively for "</tag". The content goes into the element's own text,
        // not into a child. Script and style keep it verbatim, while title and textarea are
        // decoded. Parsing resumes past the next '>'.
        if (isOneOf(tag, kRawTextElements)) {
            const std::string close = "</" + tag;
            size_t end = pos_;
            for (;;) {
                end = s_.find("</", end);
                if (end == std::string::npos || lower(s_.substr(end, close.size())) == close) break;
                end += 2;
            }
            const auto stop = end == std::string::npos ? s_.size() : end;
            const std::string raw = s_.substr(pos_, stop - pos_);
            added->text = tag == "script" || tag == "style" ? raw : decodeCharacterReferences(raw);
            pos_ = stop;
            if (stop < s_.size()) {
                const auto gt = s_.find('>', stop);
                pos_ = gt == std::string::npos ? s_.size() : gt + 1;
            }
            return;
        }
        // Past the deepest nesting a page may have, elements stay siblings, as browsers keep them:
        // every walk of the tree recurses, and a page of endless open tags would overflow the stack.
        if (!selfClosing && !isOneOf(tag, kVoidElements) && open_.size() < kMaxOpenElements) open_.push_back(added);
    }

    // A new <p> or <li> ends an open one, as a browser does.
    void closeImplied(const std::string& tag) {
        // Checks only the top of the open stack. "<p>a<p>b" gives sibling paragraphs, but in
        // "<p><b>x<p>" the first p stays open because b is on top.
        static const std::map<std::string, std::vector<std::string>> closes = {
            {"p", {"p"}}, {"li", {"li"}}, {"div", {"p"}}, {"h1", {"p"}}, {"h2", {"p"}}, {"h3", {"p"}},
            {"ul", {"p"}}, {"video", {"p"}}, {"tr", {"tr", "td", "th"}}, {"td", {"td", "th"}}, {"th", {"td", "th"}}};
        auto it = closes.find(tag);
        if (it == closes.end()) return;
        const auto& names = it->second;
        if (open_.size() > 1 && std::find(names.begin(), names.end(), open_.back()->tag) != names.end()) open_.pop_back();
    }

    // Pops back to the nearest open element with that tag, dropping any opened inside it. An
    // unmatched end tag is ignored, and the root at index 0 is never popped. With the stack
    // [#document, div, b], "</div>" leaves [#document].
    void endTag() {
        pos_ += 2;
        const std::string tag = name();
        const auto gt = s_.find('>', pos_);
        pos_ = gt == std::string::npos ? s_.size() : gt + 1;
        for (size_t i = open_.size(); i-- > 1;) {
            if (open_[i]->tag == tag) {
                open_.resize(i);
                return;
            }
        }
    }

    const std::string& s_;
    size_t pos_ = 0;
    std::vector<Node*> open_;
};

// Preorder; returns the first matching element or nullptr.
Node* findElement(Node& node, const std::function<bool(const Node&)>& match) {
    if (node.kind == Node::Kind::Element && match(node)) return &node;
    for (auto& child : node.children) {
        if (Node* found = findElement(*child, match)) return found;
    }
    return nullptr;
}

void collect(Node& node, const std::string& tag, std::vector<Node*>& out) {
    if (node.isElement(tag.c_str())) out.push_back(&node);
    for (auto& child : node.children) collect(*child, tag, out);
}

}  // namespace

std::optional<std::string> Node::attribute(const std::string& name) const {
    for (const auto& [key, value] : attributes) {
        if (key == name) return value;
    }
    return std::nullopt;
}

// Replaces the first attribute with that name in place, keeping the order; otherwise it appends.
void Node::setAttribute(const std::string& name, std::string value) {
    for (auto& [key, old] : attributes) {
        if (key == name) {
            old = std::move(value);
            return;
        }
    }
    attributes.emplace_back(name, std::move(value));
}

// An element's own text, such as a script's raw content, comes before its children's text.
std::string Node::textContent() const {
    if (kind == Kind::Text) return text;
    std::string out = text;
    for (const auto& child : children) out += child->textContent();
    return out;
}

std::unique_ptr<HtmlDocument> HtmlDocument::parse(const std::string& markup) {
    auto document = std::make_unique<HtmlDocument>();
    document->root_ = Parser(markup).run();
    // Depth first without recursion, children in order.
    std::vector<Node*> pending{document->root_.get()};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        if (node->kind != Node::Kind::Element) continue;
        node->index = int(document->elements_.size());
        document->elements_.push_back(node);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.push_back(it->get());
    }
    if (Node* title = findElement(*document->root_, [](const Node& n) { return n.tag == "title"; })) {
        document->title_ = collapseWhiteSpace(title->text);
    }
    return document;
}

// Falls back to the root when there is no body element.
Node& HtmlDocument::body() {
    Node* body = findElement(*root_, [](const Node& n) { return n.tag == "body"; });
    return body ? *body : *root_;
}

Node* HtmlDocument::elementById(const std::string& id) {
    // A missing id compares unequal, so only elements with that id match; the first in document
    // order wins.
    return findElement(*root_, [&](const Node& n) { return n.attribute("id") == id; });
}

std::vector<Node*> HtmlDocument::elementsByTag(const std::string& tag) {
    std::vector<Node*> out;
    // Lowered to match the parser's lowered names.
    collect(*root_, lower(tag), out);
    return out;
}

// Returns nullptr for any index outside elements_.
Node* HtmlDocument::elementAt(int index) {
    return index >= 0 && size_t(index) < elements_.size() ? elements_[size_t(index)] : nullptr;
}

// Element children move into detached_ instead of being destroyed, so raw pointers to them, such
// as those in elements_, stay valid. Text children are destroyed, and exactly one text node
// replaces them all, even for empty text.
void HtmlDocument::replaceChildrenWithText(Node& node, std::string text) {
    for (auto& child : node.children) {
        if (child->kind != Node::Kind::Element) continue;
        child->parent = nullptr;
        detached_.push_back(std::move(child));
    }
    node.children.clear();
    auto textNode = std::make_unique<Node>();
    textNode->kind = Node::Kind::Text;
    textNode->text = std::move(text);
    textNode->parent = &node;
    node.children.push_back(std::move(textNode));
}

// A reference must end at a ';' no more than 10 characters after the '&'. It may be decimal, hex
// ("&#x41;" gives "A") or a name from the table, matched case-sensitively. Anything else, such as
// "&AMP;", keeps its '&' literally. Large numbers clamp to 0x110000, which appendUtf8 turns into
// U+FFFD.
std::string decodeCharacterReferences(const std::string& text) {
    static const std::map<std::string, uint32_t> named = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0},
        {"copy", 0xA9}, {"reg", 0xAE}, {"middot", 0xB7}, {"hellip", 0x2026}, {"mdash", 0x2014},
        {"ndash", 0x2013}, {"laquo", 0xAB}, {"raquo", 0xBB}, {"ldquo", 0x201C}, {"rdquo", 0x201D}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const auto semi = text.find(';', i);
        if (semi == std::string::npos || semi - i > 10) {
            out += '&';
            continue;
        }
        const std::string ref = text.substr(i + 1, semi - i - 1);
        uint32_t cp = 0;
        bool ok = false;
        if (ref.size() > 1 && ref[0] == '#') {
            const bool hex = ref[1] == 'x' || ref[1] == 'X';
            const std::string digits = ref.substr(hex ? 2 : 1);
            ok = !digits.empty() && std::all_of(digits.begin(), digits.end(), [hex](unsigned char c) {
                return hex ? std::isxdigit(c) != 0 : std::isdigit(c) != 0;
            });
            if (ok) cp = uint32_t(std::min<unsigned long>(std::stoul(digits, nullptr, hex ? 16 : 10), 0x110000));
        } else if (auto it = named.find(ref); it != named.end()) {
            cp = it->second;
            ok = true;
        }
        if (!ok) {
            out += '&';
            continue;
        }
        appendUtf8(out, cp);
        i = semi;
    }
    return out;
}

// Each run of whitespace becomes one space, and leading and trailing runs are dropped: "  a \n b
// " gives "a b".
std::string collapseWhiteSpace(const std::string& text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (isSpace(c)) {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

}  // namespace web
