#pragma once
// The text of a field or text view while it is edited: the committed text with its caret, and
// the text an input method is still composing, which shows at the caret but is not yet part of
// the text. Positions are byte offsets of the UTF-8 text, always on code-point boundaries.

#include "ui/TextLayout.h"
#include "ui/View.h"

#include <string>

namespace ui {

class EditableText {
public:
    const std::string& text() const { return text_; }
    // Replaces the text; the caret goes to the end and any composition is dropped.
    void setText(std::string text);
    size_t caret() const { return caret_; }
    void setCaret(size_t offset);

    const std::string& markedText() const { return marked_; }
    void setMarkedText(std::string marked) { marked_ = std::move(marked); }
    bool hasMarkedText() const { return !marked_.empty(); }

    // What shows: the text with the composition at the caret; the composition's code points
    // within it; and where the caret shows (after the composition).
    std::string displayText() const { return text_.substr(0, caret_) + marked_ + text_.substr(caret_); }
    TextRange markedRange() const;
    size_t displayCaret() const { return caret_ + marked_.size(); }

    // Code points of the text that an insertion at the caret, or a deletion before or after
    // it, would replace.
    TextRange insertionRange() const;
    TextRange rangeBeforeCaret() const;
    TextRange rangeAfterCaret() const;

    // Inserts at the caret and moves the caret past it; drops the composition.
    void insert(const std::string& s);
    // Removes one code point before (after) the caret; false when there is none.
    bool deleteBackward();
    bool deleteForward();
    // Left, right, home and end; false for other keys.
    bool moveCaret(EditingKey key);

    static size_t codePoints(const std::string& s, size_t end = std::string::npos);
    static size_t previousBoundary(const std::string& s, size_t offset);
    static size_t nextBoundary(const std::string& s, size_t offset);

private:
    std::string text_;
    std::string marked_;
    size_t caret_ = 0;
};

}  // namespace ui
