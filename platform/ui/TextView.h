#pragma once
// A scrolling, editable text of many lines. Its content size follows the text as it is typed
// (observers hear each change), the caret is kept in sight, and the return key types a line
// break unless the delegate refuses it. Edits made by typing ask the delegate first and then
// tell it and post the change notification; setText tells nobody.

#include "ui/EditableText.h"
#include "ui/Keyboard.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class TextView;

inline constexpr const char* kTextViewTextDidBeginEditingNotification = "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* kTextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";
inline constexpr const char* kTextViewTextDidEndEditingNotification = "UITextViewTextDidEndEditingNotification";

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    // Typing is about to replace the code points `range` with `replacement` ("\n" for the
    // return key, empty for a deletion); false keeps the text as it is.
    virtual bool textViewShouldChangeTextInRange(TextView&, TextRange /*range*/, const std::string& /*replacement*/) {
        return true;
    }
    virtual void textViewDidChange(TextView&) {}
};

class TextView : public ScrollView {
public:
    // Space around the text inside the content, and beside each line.
    static constexpr EdgeInsets kTextContainerInset{8, 0, 8, 0};
    static constexpr double kLinePadding = 5;

    TextView();
    explicit TextView(const Rect& frame);
    ~TextView() override;
    std::string className() const override { return "TextView"; }

    const std::string& text() const { return edit_.text(); }
    void setText(std::string text);
    const Font& font() const { return style_.font; }
    void setFont(const Font& font);
    const Color& textColor() const { return style_.color; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return style_.alignment; }
    void setTextAlignment(TextAlignment alignment);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType type);
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType type);

    void setDelegate(std::weak_ptr<TextViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }

    // Called with the old and the new content size whenever the content size changes.
    void setContentSizeObserver(std::function<void(TextView&, Size oldSize, Size newSize)> observer) {
        contentSizeObserver_ = std::move(observer);
    }

    bool isEditing() const { return editing_; }
    const std::string& markedText() const { return edit_.markedText(); }
    // Scrolls so that the caret shows.
    void scrollCaretToVisible();

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void insertText(const std::string& text) override;
    void setMarkedText(const std::string& text) override;
    void deleteBackward() override;
    void editingKey(EditingKey key) override;
    Rect textInputRect() const override;

    void layoutSubviews() override;
    void touchesEnded(Touch& touch) override;
    std::string displayedText() const override { return edit_.text(); }
    // The text and the caret are the view's own; views added to it are listed.
    std::vector<std::shared_ptr<View>> dumpedSubviews() const override;

private:
    double textWidth() const;
    void updateContent();
    void changedByTyping();
    bool replace(TextRange range, const std::string& replacement);
    void post(const char* name);

    EditableText edit_;
    TextStyle style_;
    bool editable_ = true;
    bool editing_ = false;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    std::weak_ptr<TextViewDelegate> delegate_;
    std::function<void(TextView&, Size, Size)> contentSizeObserver_;
    std::shared_ptr<Label> label_;
    std::shared_ptr<View> caret_;
    Rect caretRect_;
};

}  // namespace ui
