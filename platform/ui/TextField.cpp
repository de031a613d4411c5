/*
 * Implements a one-line editable field as a control that holds a clipping view (containing the
 * text label, placeholder label and caret), a clear button and optional side views. Every setter
 * stores its value and calls refresh, which only marks layout and display as dirty. layoutSubviews
 * then recomputes every frame from the current state, including the horizontal scroll that keeps
 * the caret in view. Key input arrives through insertText, setMarkedText, deleteBackward and
 * editingKey. These act on the EditableText model only while editing_ is set, ask the delegate
 * before changing text, and report typed edits through textChangedByTyping. Editing starts in
 * becomeFirstResponder and ends in resignFirstResponder, which show and hide the shared keyboard.
 */
#include "ui/TextField.h"

#include "base/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/Drawing.h"
#include "ui/Touch.h"

#include <algorithm>

namespace ui {

namespace {

// The grey disc with a white cross that empties the field.
class ClearButton : public Button {
public:
    using Button::Button;
    std::string className() const override { return "ClearButton"; }
    // Draws a 14-point disc centred in the button, darker while highlighted, with a cross whose
    // arms reach 3.5 points from the disc's centre on each axis. The button's frame is 22 points
    // square, so its touch area is larger than the visible disc.
    void drawRect(GraphicsContext& context, const Rect& rect) const override {
        double d = 14;
        Rect disc{rect.midX() - d / 2, rect.midY() - d / 2, d, d};
        context.fill(BezierPath::withOvalInRect(disc), isHighlighted() ? Color::white(0.45) : Color::white(0.7));
        BezierPath cross;
        double k = 3.5;
        cross.moveTo({disc.midX() - k, disc.midY() - k});
        cross.lineTo({disc.midX() + k, disc.midY() + k});
        cross.moveTo({disc.midX() + k, disc.midY() - k});
        cross.lineTo({disc.midX() - k, disc.midY() + k});
        context.stroke(cross, Color::whiteColor(), 1.5);
    }
};

// Inset of the text span from each side whenever the border style is anything other than None.
constexpr double kBorderPadding = 7;
// Side of the square clear button, which sits 5 points in from the field's right edge.
constexpr double kClearButtonSize = 22;
// Layout also adds this width to the label width and to the scroll range, so a caret after the
// last character stays inside the clip view.
constexpr double kCaretWidth = 2;

// The committed text, or a bullet for each of its characters.
std::string bullets(size_t count) {
    // Each bullet is three bytes in UTF-8; layoutSubviews and touchesEnded rely on that when
    // mapping between text offsets and display offsets.
    std::string s;
    for (size_t i = 0; i < count; ++i) s += "\u2022";
    return s;
}

}  // namespace

TextField::TextField() : TextField(Rect{}) {}

// Builds the view tree in a fixed order. The clip view has interaction disabled and holds the
// placeholder, then the label, then the caret, which is drawn on top. The clear button is a direct
// child of the field, so it receives its own touches.
TextField::TextField(const Rect& frame) : Control(frame) {
    style_.font = Font::defaultFont();
    style_.lineBreakMode = LineBreakMode::Clip;
    clip_ = std::make_shared<View>();
    clip_->setClipsToBounds(true);
    clip_->setUserInteractionEnabled(false);
    addSubview(clip_);
    placeholderLabel_ = std::make_shared<Label>();
    placeholderLabel_->setTextColor(Color::white(0.7));
    clip_->addSubview(placeholderLabel_);
    label_ = std::make_shared<Label>();
    clip_->addSubview(label_);
    caret_ = std::make_shared<View>();
    caret_->setHidden(true);
    clip_->addSubview(caret_);
    clearButton_ = std::make_shared<ClearButton>();
    clearButton_->setHidden(true);
    // Through the parent link, which the field clears when it goes, so a touch that outlives
    // the field reaches nothing.
    clearButton_->addTarget(
        [](Control& sender) {
            // dynamic_cast of a null superview, or of a parent that is not a TextField, yields
            // null, so the tap does nothing in that case.
            if (auto* field = dynamic_cast<TextField*>(sender.superview())) field->clearTapped();
        },
        ControlEventTouchUpInside);
    addSubview(clearButton_);
    // This only schedules work; the parts get their frames on the first layout pass.
    refresh();
}

TextField::~TextField() {
    // A field destroyed while it still had the keys takes the keyboard down with it.
    if (editing_) Keyboard::shared().hide();
}

// Label, placeholder and caret live inside the clip view, so at the field's own level these two
// children are the field's parts and everything else was handed in.
bool TextField::isOwnPart(const View* view) const {
    return view == clip_.get() || view == clearButton_.get();
}

// The debug dump gets the placeholder and the editing flag; the text itself is not added here.
std::string TextField::dumpAttributes() const {
    std::string out;
    if (!placeholder_.empty()) out += " placeholder=" + dumpQuoted(placeholder_);
    if (editing_) out += " editing";
    return out;
}

// Leaves out the field's internal parts, so only views such as the left and right views appear in
// the dump.
std::vector<std::shared_ptr<View>> TextField::dumpedSubviews() const {
    std::vector<std::shared_ptr<View>> out;
    for (const auto& child : subviews())
        if (!isOwnPart(child.get())) out.push_back(child);
    return out;
}

// Every state change funnels through here. No subview is touched directly; all frame, text and
// visibility work happens in layoutSubviews.
void TextField::refresh() {
    setNeedsLayout();
    setNeedsDisplay();
}

// Sends no events and asks no delegate. Resetting scroll_ makes the next layout start from the
// beginning of the text.
void TextField::setText(std::string text) {
    edit_.setText(std::move(text));
    scroll_ = 0;
    refresh();
}

void TextField::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    refresh();
}

void TextField::setFont(const Font& font) {
    style_.font = font;
    refresh();
}

void TextField::setTextColor(const Color& color) {
    style_.color = color;
    refresh();
}

void TextField::setTextAlignment(TextAlignment alignment) {
    style_.alignment = alignment;
    refresh();
}

void TextField::setTintColor(const Color& color) {
    tint_ = color;
    refresh();
}

// Each style sets only the layer properties it lists, and None sets none. textRectForBounds pads
// the text for every style except None.
void TextField::setBorderStyle(TextBorderStyle style) {
    borderStyle_ = style;
    switch (style) {
    case TextBorderStyle::None: break;
    case TextBorderStyle::Line:
        layer().setBorderWidth(1);
        layer().setBorderColor(Color::black());
        break;
    case TextBorderStyle::Bezel:
        layer().setBorderWidth(1);
        layer().setBorderColor(Color::gray());
        break;
    case TextBorderStyle::RoundedRect:
        setBackgroundColor(Color::whiteColor());
        layer().setBorderWidth(0.5);
        layer().setBorderColor(Color::white(0.8));
        layer().setCornerRadius(5);
        break;
    }
    refresh();
}

void TextField::setLeftView(std::shared_ptr<View> view) {
    // The old view is removed only when a different view replaces it, so passing the same view
    // again keeps it. New views go below the clear button so the button stays on top.
    if (leftView_ && leftView_ != view) leftView_->removeFromSuperview();
    leftView_ = std::move(view);
    if (leftView_) insertSubviewBelow(leftView_, clearButton_);
    refresh();
}

void TextField::setLeftViewMode(TextFieldViewMode mode) {
    leftViewMode_ = mode;
    refresh();
}

void TextField::setRightView(std::shared_ptr<View> view) {
    if (rightView_ && rightView_ != view) rightView_->removeFromSuperview();
    rightView_ = std::move(view);
    if (rightView_) insertSubviewBelow(rightView_, clearButton_);
    refresh();
}

void TextField::setRightViewMode(TextFieldViewMode mode) {
    rightViewMode_ = mode;
    refresh();
}

void TextField::setClearButtonMode(TextFieldViewMode mode) {
    clearButtonMode_ = mode;
    refresh();
}

void TextField::setKeyboardType(KeyboardType type) {
    keyboardType_ = type;
    // While editing, the keyboard is re-shown so the new type applies at once; otherwise the type
    // is used on the next becomeFirstResponder.
    if (editing_) Keyboard::shared().show(keyboardType_, returnKeyType_);
}

void TextField::setReturnKeyType(ReturnKeyType type) {
    returnKeyType_ = type;
    if (editing_) Keyboard::shared().show(keyboardType_, returnKeyType_);
}

void TextField::setSecureTextEntry(bool secure) {
    secure_ = secure;
    refresh();
}

// Turns a view mode into visibility from editing_ alone. For example, WhileEditing is true only
// between becoming and resigning first responder.
bool TextField::showsMode(TextFieldViewMode mode) const {
    switch (mode) {
    case TextFieldViewMode::Never: return false;
    case TextFieldViewMode::WhileEditing: return editing_;
    case TextFieldViewMode::UnlessEditing: return !editing_;
    case TextFieldViewMode::Always: return true;
    }
    return false;
}

// Marked text alone never shows the button; committed text must be non-empty.
bool TextField::showsClearButton() const { return !edit_.text().empty() && showsMode(clearButtonMode_); }

Rect TextField::leftViewRectForBounds(const Rect& b) const {
    if (!leftView_) return {};
    Size s = leftView_->bounds().size;
    // Keeps the view's own size, flush left and centred vertically; for example, a 20×20 view in a
    // 30-high field gets y = 5.
    return {0, (b.height() - s.height) / 2, s.width, s.height};
}

Rect TextField::rightViewRectForBounds(const Rect& b) const {
    if (!rightView_) return {};
    Size s = rightView_->bounds().size;
    return {b.width() - s.width, (b.height() - s.height) / 2, s.width, s.height};
}

Rect TextField::clearButtonRectForBounds(const Rect& b) const {
    // For a field 200 wide and 30 high this gives x = 200 − 22 − 5 = 173 and y = 4.
    return {b.width() - kClearButtonSize - 5, (b.height() - kClearButtonSize) / 2, kClearButtonSize, kClearButtonSize};
}

// Narrows the span between the padding and whichever visible side view or clear button reaches
// furthest inward. For example, width 200 with RoundedRect and the clear button shown gives left
// 7, right min(193, 173) = 173 and width 166. The width never goes below 0.
Rect TextField::textRectForBounds(const Rect& b) const {
    double pad = borderStyle_ == TextBorderStyle::None ? 0 : kBorderPadding;
    double left = pad, right = b.width() - pad;
    if (leftView_ && showsMode(leftViewMode_)) left = std::max(left, leftViewRectForBounds(b).maxX());
    if (rightView_ && showsMode(rightViewMode_)) right = std::min(right, rightViewRectForBounds(b).minX());
    if (showsClearButton()) right = std::min(right, clearButtonRectForBounds(b).minX());
    return {left, 0, std::max(0.0, right - left), b.height()};
}

void TextField::layoutSubviews() {
    Rect b = bounds();
    if (leftView_) {
        leftView_->setHidden(!showsMode(leftViewMode_));
        leftView_->setFrame(leftViewRectForBounds(b));
    }
    if (rightView_) {
        rightView_->setHidden(!showsMode(rightViewMode_));
        rightView_->setFrame(rightViewRectForBounds(b));
    }
    clearButton_->setHidden(!showsClearButton());
    clearButton_->setFrame(clearButtonRectForBounds(b));

    Rect tr = textRectForBounds(b);
    clip_->setFrame(tr);
    const std::string& text = edit_.text();
    // In secure mode the displayed text is bullets, one per code point, so byte offsets no longer
    // match text().
    std::string committed = secure_ ? bullets(EditableText::codePoints(text)) : text;
    // Caret as a byte offset into committed. In secure mode it is the code points before the caret
    // times three; for example, a caret after two characters gives 6.
    size_t caretInCommitted = secure_ ? EditableText::codePoints(text, edit_.caret()) * 3 : edit_.caret();
    // Marked text is spliced in at the caret, and the caret is placed after it.
    std::string display = committed.substr(0, caretInCommitted) + edit_.markedText() + committed.substr(caretInCommitted);
    size_t caretByte = caretInCommitted + edit_.markedText().size();

    TextStyle style = style_;
    // Measuring and caret lookup are done left-aligned. Alignment is then applied through start,
    // so scrolling works in one coordinate system.
    style.alignment = TextAlignment::Left;
    double lineHeight = style_.font.lineHeight();
    Size size = measureText(display, style, {});
    double caretX = display.empty() ? 0 : caretRect(display, style, -1, caretByte).origin.x;
    double start = 0;
    // Alignment matters only when the text fits. For example, text 100 wide in a 166-wide span
    // centred gives start = 33. Right alignment leaves room for the caret while editing.
    if (size.width < tr.width()) {
        if (style_.alignment == TextAlignment::Center) start = (tr.width() - size.width) / 2;
        else if (style_.alignment == TextAlignment::Right) start = tr.width() - size.width - (editing_ ? kCaretWidth : 0);
    }
    if (!editing_) {
        scroll_ = 0;
    } else {
        // Brings the caret into [0, visible]: past the right edge it scrolls so the caret sits at
        // that edge, and left of 0 it scrolls so the caret sits at 0. The clamp keeps empty space
        // from showing after the text end. For example, span 166, text 300 and caret at 300 give
        // visible 164 and scroll 136, which equals the maximum 300 + 2 − 166.
        double visible = tr.width() - kCaretWidth;
        if (start + caretX - scroll_ > visible) scroll_ = start + caretX - visible;
        if (start + caretX - scroll_ < 0) scroll_ = start + caretX;
        scroll_ = std::clamp(scroll_, 0.0, std::max(0.0, size.width + kCaretWidth - tr.width()));
    }
    double y = (tr.height() - lineHeight) / 2;
    label_->setFont(style_.font);
    label_->setTextColor(style_.color);
    label_->setText(display);
    // The underline counts code points: it starts at the code points of display before
    // caretInCommitted and runs for the code points of the marked text.
    if (!edit_.markedText().empty())
        label_->setUnderlinedRanges({{EditableText::codePoints(display, caretInCommitted),
                                      EditableText::codePoints(edit_.markedText())}});
    // The label is shifted left by the scroll; the clip view hides whatever falls outside the text
    // span.
    label_->setFrame({start - scroll_, y, size.width + kCaretWidth, lineHeight});

    placeholderLabel_->setText(placeholder_);
    placeholderLabel_->setFont(style_.font);
    placeholderLabel_->setTextAlignment(style_.alignment);
    // The placeholder shows only when there is neither text nor marked text.
    placeholderLabel_->setHidden(!display.empty());
    placeholderLabel_->setFrame({0, y, tr.width(), lineHeight});

    caret_->setHidden(!editing_);
    caret_->setBackgroundColor(tint_);
    caret_->setFrame({start + caretX - scroll_, y, kCaretWidth, lineHeight});
}

// Marked text is not part of this result.
std::string TextField::displayedText() const {
    if (!edit_.text().empty()) return secure_ ? bullets(EditableText::codePoints(edit_.text())) : edit_.text();
    return placeholder_;
}

// The caret's frame converted from clip-view coordinates to the field's coordinates.
Rect TextField::textInputRect() const { return clip_->convertRectToView(caret_->frame(), this); }

void TextField::post(const char* name) {
    base::NotificationCenter::defaultCenter().post(name, this);
}

void TextField::touchesEnded(Touch& touch) {
    // keep holds the field alive through delegate and target callbacks that could drop the last
    // outside reference; the other entry points use it for the same reason.
    auto keep = shared_from_this();
    Point at = touch.locationInView(this);
    // Tracking state and tap position are read before the touch is passed on to Control.
    bool inside = isTracking() && bounds().contains(at);
    Control::touchesEnded(touch);
    // A tap that starts editing still goes on to place the caret.
    if (!inside || !isEnabled() || (!editing_ && !becomeFirstResponder())) return;
    // The caret goes where the tap landed in the text.
    if (edit_.hasMarkedText()) return;
    // Lays out first so the label's text and frame, including the scroll, match the current state
    // before hit testing.
    layoutIfNeeded();
    // Converts the tap's x into label coordinates by subtracting the clip and label origins. Using
    // the label's middle for y makes any vertical position hit the single line.
    Point inLabel{at.x - clip_->frame().minX() - label_->frame().minX(), label_->bounds().height() / 2};
    TextStyle style = style_;
    style.alignment = TextAlignment::Left;
    size_t index = indexAtPoint(label_->text(), style, -1, inLabel);
    // A secure field shows three bytes for every character of its text.
    if (secure_) {
        // Maps display bytes back to text bytes. For example, index 6 among bullets is 2
        // characters, so offset advances two boundaries through text().
        size_t characters = index / 3, offset = 0;
        for (size_t i = 0; i < characters && offset < edit_.text().size(); ++i)
            offset = EditableText::nextBoundary(edit_.text(), offset);
        index = offset;
    }
    edit_.setCaret(index);
    refresh();
}

// The delegate may veto first. editing_ is set before the did-begin callbacks so they see
// isEditing as true. The keyboard is raised last, and only if no callback ended editing in
// between.
bool TextField::becomeFirstResponder() {
    auto keep = shared_from_this();
    if (isFirstResponder()) return true;
    if (!window() || !canBecomeFirstResponder()) return false;
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    if (!View::becomeFirstResponder()) return false;
    editing_ = true;
    refresh();
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    post(kTextFieldTextDidBeginEditingNotification);
    if (editing_) Keyboard::shared().show(keyboardType_, returnKeyType_);
    return true;
}

// A forced resign skips the delegate's veto. Marked text is discarded rather than committed, and
// the keyboard stays up while a handover is in progress.
bool TextField::resignFirstResponder() {
    auto keep = shared_from_this();
    if (!isFirstResponder()) return true;
    if (!isForcedResign())
        if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) return false;
    View::resignFirstResponder();
    editing_ = false;
    edit_.setMarkedText({});
    refresh();
    if (!isHandingOver()) Keyboard::shared().hide();
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    post(kTextFieldTextDidEndEditingNotification);
    return true;
}

// Shared tail of every edit made by typing or clearing; setText does not go through here.
void TextField::textChangedByTyping() {
    refresh();
    sendActionsForControlEvents(ControlEventEditingChanged);
    post(kTextFieldTextDidChangeNotification);
}

// Only the input before the first CR or LF is typed, after filtering by keyboard type. For
// example, "ab\ncd" types "ab", drops "cd" and then acts as the return key. A delegate veto drops
// the composition but keeps the text.
void TextField::insertText(const std::string& input) {
    auto keep = shared_from_this();
    if (!editing_) return;
    size_t newline = input.find_first_of("\r\n");
    std::string typed = typeableText(keyboardType_, input.substr(0, newline));
    if (!typed.empty()) {
        auto d = delegate();
        if (d && !d->textFieldShouldChangeCharactersInRange(*this, edit_.insertionRange(), typed)) {
            edit_.setMarkedText({});
            refresh();
        } else {
            edit_.insert(typed);
            textChangedByTyping();
        }
    } else if (edit_.hasMarkedText()) {
        edit_.setMarkedText({});
        refresh();
    }
    // editing_ is checked again because the callbacks above may have ended editing.
    if (newline == std::string::npos || !editing_) return;
    // The return key never types into a one-line field.
    auto d = delegate();
    if (d && !d->textFieldShouldReturn(*this)) return;
    // Return ends editing only when some target listens for did-end-on-exit; otherwise the field
    // keeps editing.
    if (hasTargets(ControlEventEditingDidEndOnExit)) {
        sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
        resignFirstResponder();
    }
}

void TextField::setMarkedText(const std::string& text) {
    if (!editing_) return;
    edit_.setMarkedText(text);
    refresh();
}

void TextField::deleteBackward() {
    auto keep = shared_from_this();
    // While composing, the input method takes its own backspaces.
    if (!editing_ || edit_.hasMarkedText() || edit_.caret() == 0) return;
    // The delegate sees the range before the caret with an empty replacement.
    if (auto d = delegate(); d && !d->textFieldShouldChangeCharactersInRange(*this, edit_.rangeBeforeCaret(), {}))
        return;
    edit_.deleteBackward();
    textChangedByTyping();
}

void TextField::editingKey(EditingKey key) {
    auto keep = shared_from_this();
    if (!editing_ || edit_.hasMarkedText()) return;
    if (key == EditingKey::DeleteForward) {
        if (edit_.caret() >= edit_.text().size()) return;
        if (auto d = delegate(); d && !d->textFieldShouldChangeCharactersInRange(*this, edit_.rangeAfterCaret(), {}))
            return;
        edit_.deleteForward();
        textChangedByTyping();
        return;
    }
    // A single line has no rows, so up and down move to the start and end.
    if (key == EditingKey::Up) key = EditingKey::Home;
    if (key == EditingKey::Down) key = EditingKey::End;
    // Layout is redone only when the caret actually moved.
    if (edit_.moveCaret(key)) refresh();
}

// Starts editing if needed, then asks textFieldShouldClear rather than the change-range hook. The
// emptied text is reported like typing, unlike setText.
void TextField::clearTapped() {
    auto keep = shared_from_this();
    if (!editing_ && !becomeFirstResponder()) return;
    if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return;
    edit_.setText({});
    textChangedByTyping();
}

}  // namespace ui
