/*
 * Implements a scroll view that shows and edits text of many lines. An EditableText model holds
 * the text, caret and marked text, a Label subview draws the text, and a thin View draws the
 * caret. Every change to the text, the style or the bounds goes through updateContent, which lays
 * out the label and caret and recomputes the content size. Keyboard input reaches insertText,
 * setMarkedText, deleteBackward and editingKey, and each of them acts only while editing_ is set;
 * becomeFirstResponder sets editing_ and resignFirstResponder clears it. Each typed edit asks the
 * delegate through replace and then reports the change through changedByTyping.
 */
#include "ui/TextView.h"

#include "base/NotificationCenter.h"
#include "ui/Touch.h"

#include <algorithm>

namespace ui {

namespace {
// Width of the caret bar in points; its height comes from the line it sits on.
constexpr double kCaretWidth = 2;
const Color kCaretColor = Color::rgb(0, 122, 255);
}  // namespace

TextView::TextView() : TextView(Rect{}) {}

TextView::TextView(const Rect& frame) : ScrollView(frame) {
    style_.font = Font::systemFont(12);
    style_.numberOfLines = 0;
    style_.lineBreakMode = LineBreakMode::WordWrap;
    setBackgroundColor(Color::whiteColor());
    label_ = std::make_shared<Label>();
    label_->setNumberOfLines(0);
    label_->setLineBreakMode(LineBreakMode::WordWrap);
    addSubview(label_);
    caret_ = std::make_shared<View>();
    caret_->setBackgroundColor(kCaretColor);
    caret_->setUserInteractionEnabled(false);
    caret_->setHidden(true);
    addSubview(caret_);
    // Runs once so that the label, the hidden caret and the content size match the empty text from
    // the start.
    updateContent();
}

TextView::~TextView() {
    // A view destroyed while editing hides the keyboard itself, since no resign runs here.
    if (editing_) Keyboard::shared().hide();
}

void TextView::setText(std::string text) {
    edit_.setText(std::move(text));
    updateContent();
}

void TextView::setFont(const Font& font) {
    style_.font = font;
    updateContent();
}

void TextView::setTextColor(const Color& color) {
    style_.color = color;
    updateContent();
}

void TextView::setTextAlignment(TextAlignment alignment) {
    style_.alignment = alignment;
    updateContent();
}

void TextView::setEditable(bool editable) {
    editable_ = editable;
    // endEditing(true) forces the resign, so textViewShouldEndEditing is not asked and cannot keep
    // a non-editable view editing.
    if (!editable && editing_) endEditing(true);
}

void TextView::setKeyboardType(KeyboardType type) {
    keyboardType_ = type;
    // While editing, the keyboard is shown again so the new type applies at once; otherwise it
    // takes effect at the next becomeFirstResponder.
    if (editing_) Keyboard::shared().show(keyboardType_, returnKeyType_);
}

void TextView::setReturnKeyType(ReturnKeyType type) {
    returnKeyType_ = type;
    if (editing_) Keyboard::shared().show(keyboardType_, returnKeyType_);
}

double TextView::textWidth() const {
    // Example: bounds 200 wide, with no side insets and 5 of padding on each side, gives 190; a
    // view narrower than 10 gives 0, not a negative width.
    return std::max(0.0, bounds().width() - kTextContainerInset.left - kTextContainerInset.right - 2 * kLinePadding);
}

void TextView::updateContent() {
    std::string display = edit_.displayText();
    double width = textWidth();
    double lineHeight = style_.font.lineHeight();
    // An empty text still gets one line's height, so the label never collapses to zero.
    double height = std::max(lineHeight, measureText(display, style_, {width, 0}).height);
    label_->setFont(style_.font);
    label_->setTextColor(style_.color);
    label_->setTextAlignment(style_.alignment);
    label_->setText(display);
    // Marked text (an input-method composition) is shown underlined within the display text.
    if (edit_.hasMarkedText()) label_->setUnderlinedRanges({edit_.markedRange()});
    Rect textFrame{kTextContainerInset.left + kLinePadding, kTextContainerInset.top, width, height};
    label_->setFrame(textFrame);

    // The caret rect is measured in label coordinates and then offset by the label's origin, so
    // caretRect_ ends up in the view's own content coordinates.
    Rect c = caretRect(display, style_, width, edit_.displayCaret());
    // An empty line can measure zero height; falling back to the line height keeps the caret
    // visible.
    if (c.height() <= 0) c.size.height = lineHeight;
    caretRect_ = {textFrame.origin.x + c.origin.x, textFrame.origin.y + c.origin.y, kCaretWidth, c.height()};
    caret_->setFrame(caretRect_);
    // The caret follows editing_, so the updateContent calls made when editing begins or ends show
    // or hide it.
    caret_->setHidden(!editing_);

    Size old = contentSize();
    Size now{bounds().width(), kTextContainerInset.top + height + kTextContainerInset.bottom};
    // An unchanged size stops here, so the observer hears only real changes. Example: 3 lines of
    // 15 points give a content height of 8 + 45 + 8 = 61.
    if (now == old) return;
    setContentSize(now);
    if (contentSizeObserver_) {
        // The observer may release the last owner of this view; the local reference keeps it alive
        // until the call returns.
        auto keep = shared_from_this();
        contentSizeObserver_(*this, old, now);
    }
}

void TextView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // A new bounds width rewraps the text, so the label, the caret and the content size are
    // recomputed after each layout.
    updateContent();
}

void TextView::scrollCaretToVisible() {
    Rect b = bounds();
    double y = b.origin.y;
    // In a view too low for the caret's line and the margins, the bottom one gives way last.
    if (caretRect_.minY() - kTextContainerInset.top < y) y = caretRect_.minY() - kTextContainerInset.top;
    if (caretRect_.maxY() + kTextContainerInset.bottom > y + b.height())
        y = caretRect_.maxY() + kTextContainerInset.bottom - b.height();
    // The offset can go no higher than the top inset allows and no further than the end of the
    // content. Example: a caret spanning 150 to 165 in a view 100 high at offset 0 gives 165 + 8 -
    // 100 = 73.
    y = std::clamp(y, -contentInset().top, maxContentOffset().y);
    setContentOffset({b.origin.x, y});
}

std::vector<std::shared_ptr<View>> TextView::dumpedSubviews() const {
    std::vector<std::shared_ptr<View>> out;
    for (const auto& child : subviews())
        if (child != label_ && child != caret_) out.push_back(child);
    return out;
}

Rect TextView::textInputRect() const { return caretRect_; }

void TextView::post(const char* name) { base::NotificationCenter::defaultCenter().post(name, this); }

void TextView::touchesEnded(Touch& touch) {
    // A tap here is the text view's own: it does not go on to the page behind.
    Point at = touch.locationInView(this);
    // A touch that ended a drag or ended outside the view places no caret, and neither does a tap
    // on a non-editable view.
    if (isDragging() || !editable_ || !bounds().contains(at)) return;
    // The first tap both begins editing and places the caret; if becoming first responder is
    // refused, nothing changes.
    if (!editing_ && !becomeFirstResponder()) return;
    // During a composition a tap leaves the caret where the marked text is being typed.
    if (edit_.hasMarkedText()) return;
    Rect text = label_->frame();
    // The touch point is made relative to the label's frame, which is where indexAtPoint measures
    // the text.
    edit_.setCaret(indexAtPoint(edit_.text(), style_, text.width(), {at.x - text.minX(), at.y - text.minY()}));
    updateContent();
}

bool TextView::becomeFirstResponder() {
    // Delegate callbacks and notification observers may release the view; this reference keeps it
    // alive until the method returns.
    auto keep = shared_from_this();
    if (isFirstResponder()) return true;
    if (!window() || !canBecomeFirstResponder()) return false;
    if (auto d = delegate(); d && !d->textViewShouldBeginEditing(*this)) return false;
    // The base class first resigns any other first responder; if that one refuses, this view does
    // not start editing.
    if (!View::becomeFirstResponder()) return false;
    editing_ = true;
    updateContent();
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
    post(kTextViewTextDidBeginEditingNotification);
    // A delegate or observer may already have ended editing in its callback, and then no keyboard
    // is shown.
    if (editing_) Keyboard::shared().show(keyboardType_, returnKeyType_);
    return true;
}

bool TextView::resignFirstResponder() {
    auto keep = shared_from_this();
    if (!isFirstResponder()) return true;
    // A forced resign, from endEditing(true) or from leaving the window, skips
    // textViewShouldEndEditing.
    if (!isForcedResign())
        if (auto d = delegate(); d && !d->textViewShouldEndEditing(*this)) return false;
    View::resignFirstResponder();
    editing_ = false;
    // Any unfinished composition is dropped, not committed.
    edit_.setMarkedText({});
    updateContent();
    // When another responder is taking over, the keyboard stays up for it instead of hiding.
    if (!isHandingOver()) Keyboard::shared().hide();
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
    post(kTextViewTextDidEndEditingNotification);
    return true;
}

bool TextView::replace(TextRange range, const std::string& replacement) {
    auto d = delegate();
    // Without a delegate every edit is allowed.
    return !d || d->textViewShouldChangeTextInRange(*this, range, replacement);
}

void TextView::changedByTyping() {
    updateContent();
    scrollCaretToVisible();
    if (auto d = delegate()) d->textViewDidChange(*this);
    post(kTextViewTextDidChangeNotification);
}

void TextView::insertText(const std::string& input) {
    auto keep = shared_from_this();
    if (!editing_) return;
    std::string typed = typeableText(keyboardType_, input, true);
    // Input that filters down to nothing ends any composition, so the marked text does not linger.
    if (typed.empty() && edit_.hasMarkedText()) {
        edit_.setMarkedText({});
        updateContent();
    }
    // Each line break goes to the delegate on its own, as the return key sends it.
    size_t start = 0;
    // The loop also stops if a delegate callback ended editing partway through the input.
    while (start < typed.size() && editing_) {
        // Example: "ab\ncd" is offered as "ab", then "\n", then "cd"; find returns npos when no
        // break follows, and min turns that into the end of the string.
        size_t end = typed[start] == '\n' ? start + 1 : std::min(typed.find('\n', start), typed.size());
        std::string piece = typed.substr(start, end - start);
        start = end;
        // A refused piece is dropped together with any composition, and the remaining pieces are
        // still offered.
        if (!replace(edit_.insertionRange(), piece)) {
            edit_.setMarkedText({});
            updateContent();
            continue;
        }
        edit_.insert(piece);
        changedByTyping();
    }
}

void TextView::setMarkedText(const std::string& text) {
    if (!editing_) return;
    edit_.setMarkedText(text);
    updateContent();
}

void TextView::deleteBackward() {
    auto keep = shared_from_this();
    // With nothing before the caret, or with a composition in progress, the text is left alone and
    // the delegate is not asked.
    if (!editing_ || edit_.hasMarkedText() || edit_.caret() == 0) return;
    if (!replace(edit_.rangeBeforeCaret(), {})) return;
    edit_.deleteBackward();
    changedByTyping();
}

void TextView::editingKey(EditingKey key) {
    auto keep = shared_from_this();
    if (!editing_ || edit_.hasMarkedText()) return;
    if (key == EditingKey::DeleteForward) {
        // At the end of the text there is nothing to delete, so the delegate is not asked.
        if (edit_.caret() >= edit_.text().size() || !replace(edit_.rangeAfterCaret(), {})) return;
        edit_.deleteForward();
        changedByTyping();
        return;
    }
    if (key == EditingKey::Up) key = EditingKey::Home;
    if (key == EditingKey::Down) key = EditingKey::End;
    // Up and Down are handled as Home and End; a false result from moveCaret skips the relayout
    // and the scroll.
    if (!edit_.moveCaret(key)) return;
    updateContent();
    scrollCaretToVisible();
}

}  // namespace ui
