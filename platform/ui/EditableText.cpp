/*
 * Implements editing on UTF-8 bytes. Small helpers count code points and step across them by
 * skipping continuation bytes. The editing methods use these helpers to keep the caret on a
 * boundary while inserting, deleting and moving.
 */
#include "ui/EditableText.h"

#include <algorithm>

namespace ui {

namespace {
// Continuation bytes have the bit pattern 10xxxxxx; every other byte begins a code point.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

size_t EditableText::codePoints(const std::string& s, size_t end) {
    end = std::min(end, s.size());
    size_t n = 0;
    for (size_t i = 0; i < end; ++i)
        if (!isContinuation(s[i])) ++n;
    return n;
}

size_t EditableText::previousBoundary(const std::string& s, size_t offset) {
    if (offset == 0) return 0;
    // "aé" is the bytes 61 C3 A9: from offset 3 the step goes to 2, a continuation byte, and then
    // stops at 1.
    --offset;
    while (offset > 0 && isContinuation(s[offset])) --offset;
    return offset;
}

size_t EditableText::nextBoundary(const std::string& s, size_t offset) {
    if (offset >= s.size()) return s.size();
    ++offset;
    while (offset < s.size() && isContinuation(s[offset])) ++offset;
    return offset;
}

void EditableText::setText(std::string text) {
    text_ = std::move(text);
    marked_.clear();
    caret_ = text_.size();
}

void EditableText::setCaret(size_t offset) {
    offset = std::min(offset, text_.size());
    while (offset > 0 && offset < text_.size() && isContinuation(text_[offset])) --offset;
    caret_ = offset;
}

// The start and length are counted in code points, not in bytes like caret_.
TextRange EditableText::markedRange() const { return {codePoints(text_, caret_), codePoints(marked_)}; }

TextRange EditableText::insertionRange() const { return {codePoints(text_, caret_), 0}; }

TextRange EditableText::rangeBeforeCaret() const {
    if (caret_ == 0) return {codePoints(text_, caret_), 0};
    return {codePoints(text_, caret_) - 1, 1};
}

TextRange EditableText::rangeAfterCaret() const {
    return {codePoints(text_, caret_), caret_ < text_.size() ? 1u : 0u};
}

void EditableText::insert(const std::string& s) {
    marked_.clear();
    text_.insert(caret_, s);
    caret_ += s.size();
}

bool EditableText::deleteBackward() {
    if (caret_ == 0) return false;
    size_t start = previousBoundary(text_, caret_);
    text_.erase(start, caret_ - start);
    caret_ = start;
    return true;
}

bool EditableText::deleteForward() {
    if (caret_ >= text_.size()) return false;
    // The caret stays put; the code point after it is removed.
    text_.erase(caret_, nextBoundary(text_, caret_) - caret_);
    return true;
}

bool EditableText::moveCaret(EditingKey key) {
    switch (key) {
    // At either end the caret stays where it is, yet the key still counts as handled.
    case EditingKey::Left: caret_ = previousBoundary(text_, caret_); return true;
    case EditingKey::Right: caret_ = nextBoundary(text_, caret_); return true;
    case EditingKey::Home: caret_ = 0; return true;
    case EditingKey::End: caret_ = text_.size(); return true;
    default: return false;
    }
}

}  // namespace ui
