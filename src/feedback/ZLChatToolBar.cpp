/*
 * A two-mode input bar for the feedback chat. In plain mode a text field sits beside a Send
 * button; when the text is not sendable, a photo button replaces Send. In edit mode a Cancel
 * button and a segmented control appear, and the field edits one of four contact values. Which
 * value it edits is set by the control's index into kContactFields, and each keystroke is stored
 * in contactInfo_ under that field's key path. Every text-view change notification in the process
 * reaches the observer added in the constructor; textDidChange keeps only this bar's own field and
 * calls checkRightButton, which recomputes textValid_ and shows or hides the buttons. Build the
 * bar through create so the field's delegate is set.
 */
#include "feedback/ZLChatToolBar.h"

#include "feedback/ZLFeedbackStrings.h"
#include "kits/FeedbackStore.h"
#include "ui/Image.h"

namespace {

// Title colour for Send, in both modes, and for Cancel.
const ui::Color kBlue = ui::Color::rgb(0, 122, 255);

// Spaces and tabs always count as blank; newlines and carriage returns count only when lineBreaks
// is set.
bool isBlank(char c, bool lineBreaks) { return c == ' ' || c == '\t' || (lineBreaks && (c == '\n' || c == '\r')); }

// With lineBreaks false, "  hi\n" trims to "hi\n"; with it true, it trims to "hi". All-blank text
// trims to "".
std::string trimmed(const std::string& text, bool lineBreaks) {
    size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin], lineBreaks)) ++begin;
    while (end > begin && isBlank(text[end - 1], lineBreaks)) --end;
    return text.substr(begin, end - begin);
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "aé" (three bytes) counts
// as 2.
size_t codePoints(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

}  // namespace

// Row order is the segment order 0 to 3. Titles and placeholders are localized where they are
// used, and keyPath names the slot in contactInfo_.
const ZLChatToolBar::ContactField ZLChatToolBar::kContactFields[4] = {
    {"QQ", "contact.qq", ui::KeyboardType::NumberPad, "for QQ number"},
    {"Phone", "contact.phone", ui::KeyboardType::NumberPad, "for phone number"},
    {"Email", "contact.email", ui::KeyboardType::EmailAddress, "for email address"},
    {"Other", "contact.plain", ui::KeyboardType::Default, "anything else?"},
};

// The delegate is set only after make_shared, since the bar needs a shared_ptr to itself. A bar
// built any other way leaves textViewShouldChangeTextInRange unconsulted.
std::shared_ptr<ZLChatToolBar> ZLChatToolBar::create(const ui::Rect& frame) {
    auto bar = std::make_shared<ZLChatToolBar>(frame);
    bar->inputTextView_->setDelegate(bar);
    return bar;
}

ZLChatToolBar::ZLChatToolBar(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::rgb(247, 247, 247));
    rightButton_ = std::make_shared<ui::Button>();
    rightButton_->setTitle(feedback::localized("Send"), ui::ControlStateNormal);
    rightButton_->setTitleColor(kBlue, ui::ControlStateNormal);
    rightButton_->setTitleColor(ui::Color::rgb(180, 180, 180), ui::ControlStateDisabled);
    rightButton_->titleLabel()->setFont(ui::Font::boldSystemFont(15));
    // Stays disabled until checkRightButton finds sendable text.
    rightButton_->setEnabled(false);
    rightButton_->setAccessibilityIdentifier("feedback.send");
    addSubview(rightButton_);

    plusButton_ = std::make_shared<ui::Button>();
    plusButton_->setImage(ui::Image::named("zelna_add_photo@2x.png"), ui::ControlStateNormal);
    // Hidden at first; checkRightButton shows it in plain mode while the text is not sendable.
    plusButton_->setHidden(true);
    plusButton_->setAccessibilityIdentifier("feedback.photo");
    addSubview(plusButton_);

    inputTextView_ = std::make_shared<ZLTextView>();
    inputTextView_->setPlaceholder(feedback::localized("Feedback"));
    // Added last: the field stays above the buttons that share its corner.
    inputTextView_->setAccessibilityIdentifier("feedback.input");
    addSubview(inputTextView_);

    // The observer captures the raw this pointer and is called for changes in any text view.
    textObserver_ = base::NotificationCenter::defaultCenter().addObserver(
        ui::kTextViewTextDidChangeNotification, nullptr,
        [this](const base::Notification& notification) { textDidChange(notification); });
}

// Created hidden on first use. Entering edit mode, or laying out in edit mode, is what first
// creates it.
const std::shared_ptr<ui::Button>& ZLChatToolBar::leftButton() {
    if (!leftButton_) {
        leftButton_ = std::make_shared<ui::Button>();
        leftButton_->setHidden(true);
        leftButton_->setAccessibilityIdentifier("feedback.cancel");
        addSubview(leftButton_);
    }
    return leftButton_;
}

// The selection starts on the first field, and each change of segment runs segmentChanged.
const std::shared_ptr<ui::SegmentedControl>& ZLChatToolBar::segmentedControl() {
    if (!segmentedControl_) {
        std::vector<std::string> titles;
        for (const auto& field : kContactFields) titles.push_back(feedback::localized(field.title));
        segmentedControl_ = std::make_shared<ui::SegmentedControl>(ui::Rect{}, titles);
        segmentedControl_->setTextColor(ui::Color::gray());
        segmentedControl_->setSelectedTextColor(ui::Color::darkGray());
        segmentedControl_->setSelectionIndicatorColor(ui::Color::gray());
        segmentedControl_->setFont(ui::Font::systemFont(13));
        segmentedControl_->setSelectedSegmentIndex(0);
        segmentedControl_->setHidden(true);
        segmentedControl_->layer().setBorderWidth(0.5);
        segmentedControl_->layer().setBorderColor(ui::Color::gray());
        segmentedControl_->layer().setCornerRadius(4);
        segmentedControl_->setAccessibilityIdentifier("feedback.contactField");
        segmentedControl_->addTarget([this](ui::Control&) { segmentChanged(); }, ui::ControlEventValueChanged);
        addSubview(segmentedControl_);
    }
    return segmentedControl_;
}

// Plain mode never creates the lazy controls, it only hides existing ones. In edit mode at w=320,
// the field spans x 73 to 257 and Send starts at 257. The field's height leaves 36 points at the
// bottom for the segmented control, which sits at h-36 and is 28 points high.
void ZLChatToolBar::layoutSubviews() {
    const double w = width(), h = height();
    if (!isEditMode_) {
        inputTextView_->setFrame({5, 8, w - 74, h - 16});
        rightButton_->setFrame({w - 71, h - 42, 60, 40});
        plusButton_->setFrame({w - 55, h - 35, 25, 25});
        if (leftButton_) leftButton_->setHidden(true);
        if (segmentedControl_) segmentedControl_->setHidden(true);
        return;
    }
    inputTextView_->setFrame({73, 10, w - 136, h - 54});
    rightButton_->setFrame({w - 63, 4, 60, 40});
    plusButton_->setFrame({w - 55, inputTextView_->center().y - 12.5, 25, 25});
    plusButton_->setHidden(true);
    leftButton()->setFrame({5, 4, 60, 40});
    segmentedControl()->setFrame({5, h - 36, w - 10, 28});
}

// Frames depend on the mode, so layout is requested in both branches.
void ZLChatToolBar::setIsEditMode(bool editMode) {
    isEditMode_ = editMode;
    if (editMode) {
        if (!textValid_) plusButton_->setHidden(true);
        const auto& cancel = leftButton();
        cancel->setTitle(feedback::localized("Cancel"), ui::ControlStateNormal);
        cancel->setTitleColor(kBlue, ui::ControlStateNormal);
        cancel->setImage(nullptr, ui::ControlStateNormal);
        cancel->setHidden(false);
        segmentedControl()->setHidden(false);
        rightButton_->setTitle(feedback::localized("Send"), ui::ControlStateNormal);
        // Replaces whatever the field held with the stored contact value of the selected field.
        updateInfoAtIndex(segmentedControl_->selectedSegmentIndex());
    } else {
        if (segmentedControl_) segmentedControl_->setHidden(true);
        if (leftButton_) leftButton_->setHidden(true);
        // Leaving edit mode keeps the field's text and changes only its placeholder and keyboard.
        inputTextView_->setPlaceholder(feedback::localized("Feedback"));
        inputTextView_->setKeyboardType(ui::KeyboardType::Default);
        rightButton_->setTitle(feedback::localized("Send"), ui::ControlStateNormal);
        // Only the height changes; origin and width are kept.
        setFrame({origin().x, origin().y, width(), kChatHeight});
    }
    setNeedsLayout();
}

// Trims spaces and tabs only, so newlines at either end stay in the result.
std::string ZLChatToolBar::textContent() const { return trimmed(inputTextView_->text(), false); }

void ZLChatToolBar::cleanInputText() { inputTextView_->setText(""); }

// Sendable means 1 to kMaxTextLength code points after trimming line breaks too. For example, "\n
// \n" has length 0 and is refused.
bool ZLChatToolBar::isSendable(const std::string& text) {
    const size_t length = codePoints(trimmed(text, true));
    return length >= 1 && length <= kMaxTextLength;
}

bool ZLChatToolBar::checkRightButton() {
    // setIsEditMode reads the stored result.
    textValid_ = isSendable(inputTextView_->text());
    if (textValid_) {
        rightButton_->setHidden(false);
        rightButton_->setEnabled(true);
        rightButton_->setTitle(feedback::localized("Send"), ui::ControlStateNormal);
        rightButton_->setTitleColor(kBlue, ui::ControlStateNormal);
        plusButton_->setHidden(true);
    } else if (!isEditMode_) {
        plusButton_->setHidden(false);
        rightButton_->setHidden(true);
    } else {
        // In edit mode Send stays visible whatever the text, and the photo button stays hidden.
        plusButton_->setHidden(true);
        rightButton_->setHidden(false);
    }
    return textValid_;
}

void ZLChatToolBar::textDidChange(const base::Notification& notification) {
    // Only this bar's own field speaks for it; other text views (an alert's, another page's) do not.
    if (notification.sender != inputTextView_.get()) return;
    // Validity comes first. Then, in edit mode, the untrimmed text is stored for the selected
    // field, so contactInfo_ follows every keystroke.
    checkRightButton();
    if (isEditMode_ && segmentedControl_) {
        const int index = segmentedControl_->selectedSegmentIndex();
        if (index >= 0 && index < 4) kits::setContactValue(contactInfo_, kContactFields[index].keyPath, inputTextView_->text());
    }
}

void ZLChatToolBar::updateInfoAtIndex(int index) {
    // An index outside the four fields, such as -1, changes nothing.
    if (index < 0 || index >= 4) return;
    const auto& field = kContactFields[index];
    inputTextView_->setText(kits::contactValue(contactInfo_, field.keyPath));
    inputTextView_->setKeyboardType(field.keyboard);
    inputTextView_->setPlaceholder(feedback::localized(field.placeholder));
}

void ZLChatToolBar::segmentChanged() {
    // The previous field's text is already stored, since textDidChange saved it keystroke by
    // keystroke.
    updateInfoAtIndex(segmentedControl_->selectedSegmentIndex());
    // The field takes the keyboard again so that the new field's keyboard shows.
    inputTextView_->resignFirstResponder();
    inputTextView_->becomeFirstResponder();
}

bool ZLChatToolBar::textViewShouldChangeTextInRange(ui::TextView& textView, ui::TextRange, const std::string& replacement) {
    // Only a replacement that is exactly one newline (the return key) is refused; it also closes
    // the keyboard. Pasted text that contains newlines among other characters passes.
    if (isEditMode_ && replacement == "\n") {
        textView.resignFirstResponder();
        return false;
    }
    return true;
}
