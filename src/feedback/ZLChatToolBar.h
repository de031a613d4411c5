#pragma once
// The input bar under the feedback conversation. Chat mode: a growing text field with Send, which
// stands in for the photo button once the text is worth sending. Edit mode: the same field edits
// one of the user's contact details, chosen by a segmented control, with "Cancel" and "Send". The
// bar keeps its own layout and button states; the screen owns its frame, the keyboard and what
// the buttons do.

#include "base/NotificationCenter.h"
#include "base/Value.h"
#include "feedback/ZLTextView.h"
#include "ui/Button.h"
#include "ui/SegmentedControl.h"
#include "ui/View.h"

#include <memory>
#include <string>

class ZLChatToolBar : public ui::View, public ui::TextViewDelegate {
public:
    static constexpr double kChatHeight = 44;
    static constexpr double kEditHeight = 82;
    static constexpr size_t kMaxTextLength = 2000;

    struct ContactField {
        const char* title;
        const char* keyPath;
        ui::KeyboardType keyboard;
        const char* placeholder;
    };
    static const ContactField kContactFields[4];

    // Builds the bar and makes it its text view's delegate.
    static std::shared_ptr<ZLChatToolBar> create(const ui::Rect& frame);
    explicit ZLChatToolBar(const ui::Rect& frame);
    std::string className() const override { return "ZLChatToolBar"; }

    bool isEditMode() const { return isEditMode_; }
    void setIsEditMode(bool editMode);
    // The text with spaces and tabs trimmed at both ends.
    std::string textContent() const;
    void cleanInputText();
    bool checkRightButton();
    bool textValid() const { return textValid_; }
    void updateInfoAtIndex(int index);

    const std::shared_ptr<ZLTextView>& inputTextView() const { return inputTextView_; }
    const std::shared_ptr<ui::Button>& rightButton() const { return rightButton_; }
    const std::shared_ptr<ui::Button>& plusButton() const { return plusButton_; }
    // Made on first use.
    const std::shared_ptr<ui::Button>& leftButton();
    const std::shared_ptr<ui::SegmentedControl>& segmentedControl();

    base::Dictionary& contactInfo() { return contactInfo_; }
    void setContactInfo(base::Dictionary info) { contactInfo_ = std::move(info); }

    bool isAudioEnabled = false;
    bool isAudioInput = false;

    void layoutSubviews() override;
    bool textViewShouldChangeTextInRange(ui::TextView&, ui::TextRange range, const std::string& replacement) override;

    // Whether `text` may be sent: 1 to kMaxTextLength characters once blanks and line breaks at
    // its ends are gone.
    static bool isSendable(const std::string& text);

private:
    void textDidChange(const base::Notification& notification);
    void segmentChanged();

    std::shared_ptr<ZLTextView> inputTextView_;
    std::shared_ptr<ui::Button> rightButton_;
    std::shared_ptr<ui::Button> plusButton_;
    std::shared_ptr<ui::Button> leftButton_;
    std::shared_ptr<ui::SegmentedControl> segmentedControl_;
    base::Dictionary contactInfo_;
    bool isEditMode_ = false;
    bool textValid_ = false;
    base::NotificationCenter::Token textObserver_;
};
