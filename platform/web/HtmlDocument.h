#pragma once
// A page's markup as a tree of elements and text, parsed the forgiving way browsers parse: unknown
// tags are kept, unclosed ones are closed by their parent's end, stray end tags are ignored, and
// the text of <script>, <style> and <title> is taken raw. Character references are decoded.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace web {

struct Node {
    enum class Kind { Element, Text };
    Kind kind = Kind::Element;
    std::string tag;   // lower case; empty for text
    std::string text;  // a text node's text, or the raw text of script/style/title
    std::vector<std::pair<std::string, std::string>> attributes;  // names in lower case
    std::vector<std::unique_ptr<Node>> children;
    Node* parent = nullptr;
    // An element's place among the document's elements in document order, the root being 0; the
    // same in every copy parsed from the same markup. -1 for text.
    int index = -1;

    bool isElement(const char* name) const { return kind == Kind::Element && tag == name; }
    std::optional<std::string> attribute(const std::string& name) const;
    void setAttribute(const std::string& name, std::string value);
    // The text of every descendant text node, in order.
    std::string textContent() const;
};

class HtmlDocument {
public:
    static std::unique_ptr<HtmlDocument> parse(const std::string& markup);

    Node& root() { return *root_; }
    const Node& root() const { return *root_; }
    // The <body> element, or the root when the markup has none.
    Node& body();
    // The first element with this id, depth first.
    Node* elementById(const std::string& id);
    // Every element with this tag, in document order.
    std::vector<Node*> elementsByTag(const std::string& tag);
    // The element of that `index` (one taken out of the tree included); null for none.
    Node* elementAt(int index);
    int elementCount() const { return int(elements_.size()); }
    // Replaces what `node` holds with one text. The elements taken out stay alive, out of the
    // tree: a script may still hold one.
    void replaceChildrenWithText(Node& node, std::string text);

    // The <title> text with its white space collapsed; setting it replaces it.
    std::string title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }

private:
    std::unique_ptr<Node> root_;
    std::string title_;
    std::vector<Node*> elements_;
    std::vector<std::unique_ptr<Node>> detached_;
};

// Decodes "&amp;", "&lt;", "&#20320;", "&#x4F60;" and the other common named references.
std::string decodeCharacterReferences(const std::string& text);
// Runs of white space become one space; leading and trailing space goes.
std::string collapseWhiteSpace(const std::string& text);

}  // namespace web
