#pragma once
// A one-line editable text: placeholder, left view, clear button, border styles, secure entry,
// keyboard and return-key types. A tap (or becomeFirstResponder) starts editing and raises the
// keyboard; typing, the input method's composition, backspace and the return key arrive as key
// input. Edits made by typing ask the delegate first and then send "editing changed" and the
// change notification; setText sends nothing.

#include "ui/Control.h"
#include "ui/EditableText.h"
#include "ui/Keyboard.h"
#include "ui/Label.h"

#include <memory>
#include <string>

namespace ui {

class Button;
class TextField;

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

inline constexpr const char* kTextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // Typing is about to replace the code points `range` of the text with `replacement`
    // (empty for a deletion); false keeps the text as it is.
    virtual bool textFieldShouldChangeCharactersInRange(TextField&, TextRange /*range*/,
                                                        const std::string& /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    // The return key; true lets "did end on exit" go to the field's targets (which ends editing).
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

class TextField : public Control {
public:
    TextField();
    explicit TextField(const Rect& frame);
    ~TextField() override;
    std::string className() const override { return "TextField"; }

    const std::string& text() const { return edit_.text(); }
    void setText(std::string text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    const Font& font() const { return style_.font; }
    void setFont(const Font& font);
    const Color& textColor() const { return style_.color; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return style_.alignment; }
    void setTextAlignment(TextAlignment alignment);
    // The caret's colour.
    const Color& tintColor() const { return tint_; }
    void setTintColor(const Color& color);
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle style);

    // A view at the left end, its own size, centred vertically; the text starts after it.
    const std::shared_ptr<View>& leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> view);
    TextFieldViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(TextFieldViewMode mode);
    // The same at the right end; the text stops before it.
    const std::shared_ptr<View>& rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> view);
    TextFieldViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(TextFieldViewMode mode);
    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode mode);

    KeyboardType keyboardType() const { return keyboardType_; }
    // Takes effect on the keyboard at once while editing.
    void setKeyboardType(KeyboardType type);
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType type);
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure);

    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }

    bool isEditing() const { return editing_; }
    // The composition of the input method, not yet part of text().
    const std::string& markedText() const { return edit_.markedText(); }

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void insertText(const std::string& text) override;
    void setMarkedText(const std::string& text) override;
    void deleteBackward() override;
    void editingKey(EditingKey key) override;
    Rect textInputRect() const override;

    // Where the parts go, in the field's coordinates.
    Rect textRectForBounds(const Rect& bounds) const;
    Rect leftViewRectForBounds(const Rect& bounds) const;
    Rect rightViewRectForBounds(const Rect& bounds) const;
    Rect clearButtonRectForBounds(const Rect& bounds) const;

    void layoutSubviews() override;
    void touchesEnded(Touch& touch) override;
    // What shows: the text (bullets when secure) or, while empty, the placeholder.
    std::string displayedText() const override;
    // The field's own parts (text, placeholder, caret, clear button), not views given to it.
    bool isOwnPart(const View* view) const;
    std::string dumpAttributes() const override;
    std::vector<std::shared_ptr<View>> dumpedSubviews() const override;

private:
    bool showsMode(TextFieldViewMode mode) const;
    bool showsClearButton() const;
    void textChangedByTyping();
    void clearTapped();
    void refresh();
    void post(const char* name);

    EditableText edit_;
    TextStyle style_;
    std::string placeholder_;
    Color tint_ = Color::rgb(0, 122, 255);
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    std::shared_ptr<View> leftView_;
    TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never;
    std::shared_ptr<View> rightView_;
    TextFieldViewMode rightViewMode_ = TextFieldViewMode::Never;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    bool secure_ = false;
    bool editing_ = false;
    double scroll_ = 0;  // how far a text wider than the field is moved left to show the caret
    std::weak_ptr<TextFieldDelegate> delegate_;

    std::shared_ptr<View> clip_;
    std::shared_ptr<Label> label_;
    std::shared_ptr<Label> placeholderLabel_;
    std::shared_ptr<View> caret_;
    std::shared_ptr<Button> clearButton_;
};

}  // namespace ui
