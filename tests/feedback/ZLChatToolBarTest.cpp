// The feedback input bar: when text may be sent, what each mode shows, and the contact fields.

#include "feedback/ZLChatToolBar.h"
#include "kits/FeedbackStore.h"
#include "platform/ui/UiTestSupport.h"
#include "ui/Keyboard.h"

namespace {

class ZLChatToolBarTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Resets the keyboard first, so a keyboard type left by an earlier test cannot pass the
        // keyboard-type checks by chance.
        ui::Keyboard::reset();
        bar = ZLChatToolBar::create({0, 400, 320, ZLChatToolBar::kChatHeight});
        window->addSubview(bar);
        // Starts from the normalised empty details so every contact key exists before two are
        // filled; the phone stays empty, and the placeholder test depends on that.
        base::Dictionary info = kits::normalisedContactInfo({});
        kits::setContactValue(info, "contact.qq", "12345");
        kits::setContactValue(info, "contact.email", "me@example.com");
        bar->setContactInfo(info);
        // Lets layout run, so frames and hidden states are final before a test reads them.
        settle();
    }
    void enterEditMode() {
        // Resizes to the edit height before switching mode, so the layout the mode switch produces
        // uses the taller frame.
        bar->setFrame({0, 400, 320, ZLChatToolBar::kEditHeight});
        bar->setIsEditMode(true);
        settle();
    }
    std::shared_ptr<ZLChatToolBar> bar;
};

// Builds the string by plain concatenation. For a multi-byte piece such as 字 the byte count is
// larger than times, so the cases below measure characters rather than bytes.
std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

TEST_F(ZLChatToolBarTest, ValidityAndButtonsFollowTheTextInBothModes) {
    struct Case {
        const char* name;
        std::string text;
        bool valid;
    };
    // The 2000 case is padded with blanks and line breaks, so it can pass only if trimming happens
    // before counting. With 2001 failing, the limit sits at exactly 2000 characters.
    const std::vector<Case> cases = {
        {"empty", "", false},
        {"blanks and line breaks", " \t\n \n\t ", false},
        {"one character", "a", true},
        {"2000 characters after trimming", " \n" + repeated("字", 2000) + "\n\t", true},
        {"2001 characters", repeated("a", 2001), false},
    };
    // Chat mode runs first. Once enterEditMode has been called the bar stays in edit mode for the
    // rest of the loop, so this order cannot be reversed.
    for (bool edit : {false, true}) {
        if (edit) enterEditMode();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(edit ? "edit mode, " : "chat mode, ") + c.name);
            // Text set from code has to update validity and buttons just as typed text does.
            bar->inputTextView()->setText(c.text);
            EXPECT_EQ(bar->textValid(), c.valid);
            EXPECT_EQ(bar->checkRightButton(), c.valid);
            if (c.valid) {
                EXPECT_FALSE(bar->rightButton()->isHidden());
                EXPECT_TRUE(bar->rightButton()->isEnabled());
                EXPECT_TRUE(bar->plusButton()->isHidden());
            } else if (!edit) {
                EXPECT_TRUE(bar->rightButton()->isHidden());
                EXPECT_FALSE(bar->plusButton()->isHidden()) << "the photo button stands in for Send";
            } else {
                EXPECT_FALSE(bar->rightButton()->isHidden()) << "Send saves the details even when empty";
                EXPECT_TRUE(bar->plusButton()->isHidden()) << "no photos while editing the details";
            }
        }
    }
}

// A new bar starts with Send disabled. After cleanInputText the bar is back in the empty-text
// state: Send hidden, the photo button shown and the placeholder visible.
TEST_F(ZLChatToolBarTest, SendStartsDisabledAndClearingBringsBackPhotoAndPlaceholder) {
    EXPECT_FALSE(bar->rightButton()->isEnabled());
    ASSERT_TRUE(bar->inputTextView()->placeholderLabel());
    EXPECT_FALSE(bar->inputTextView()->placeholderLabel()->isHidden());

    bar->inputTextView()->becomeFirstResponder();
    // Typed keys go to the first responder, which is why the field is made first responder just
    // before this.
    ASSERT_TRUE(driver.type("hello"));
    EXPECT_TRUE(bar->textValid()) << "typed text counts like text set from code";
    EXPECT_TRUE(bar->inputTextView()->placeholderLabel()->isHidden());
    EXPECT_EQ(bar->textContent(), "hello");

    bar->cleanInputText();
    EXPECT_FALSE(bar->textValid());
    EXPECT_TRUE(bar->rightButton()->isHidden());
    EXPECT_FALSE(bar->plusButton()->isHidden());
    EXPECT_FALSE(bar->inputTextView()->placeholderLabel()->isHidden());
}

// The field shows a single line with little margin: the placeholder must show whole, when the bar
// is new and after a text of several lines was sent (the view keeps its scroll position).
TEST_F(ZLChatToolBarTest, PlaceholderShowsWholeInsideTheField) {
    // Settles, then checks that the placeholder lies wholly inside the field's bounds and is at
    // least one font line tall. The bounds follow the scroll offset, so a field left scrolled
    // would fail.
    auto field = bar->inputTextView();
    auto expectInside = [&](const char* when) {
        SCOPED_TRACE(when);
        settle();
        auto label = field->placeholderLabel();
        ASSERT_TRUE(label);
        ASSERT_FALSE(label->isHidden());
        const ui::Rect shown = field->bounds();
        EXPECT_GE(label->frame().minY(), shown.minY());
        EXPECT_LE(label->frame().maxY(), shown.maxY());
        EXPECT_GE(label->frame().height(), field->font().lineHeight());
    };
    expectInside("chat mode, new");
    field->becomeFirstResponder();
    // Three lines make the field scroll; after cleanInputText the placeholder has to show whole
    // despite the scroll position the view keeps.
    ASSERT_TRUE(driver.type("one\ntwo\nthree"));
    settle();
    bar->cleanInputText();
    expectInside("chat mode, after a sent text");
    enterEditMode();
    // The phone number is the empty one of the details.
    bar->segmentedControl()->setSelectedSegmentIndex(1);
    // The selection change is followed by an explicit value-changed event, so the bar's handler
    // runs as it would after a tap.
    bar->segmentedControl()->sendActionsForControlEvents(ui::ControlEventValueChanged);
    expectInside("edit mode");
}

// Spaces and tabs are trimmed at both ends, but line breaks are not. So " \t line one\nline two
// \n\t " loses its leading " \t " and its trailing "\t ", and keeps the final "\n" and the space
// after "two".
TEST_F(ZLChatToolBarTest, TextContentTrimsOnlySpacesAndTabs) {
    bar->inputTextView()->setText(" \t line one\nline two \n\t ");
    EXPECT_EQ(bar->textContent(), "line one\nline two \n");
}

TEST_F(ZLChatToolBarTest, OnlyTheBarsOwnTextViewChangesIt) {
    // A second ZLTextView in the same window. Its text changes must not reach the bar's validity,
    // buttons or contact details.
    auto other = std::make_shared<ZLTextView>(ui::Rect{0, 0, 100, 40});
    window->addSubview(other);
    other->setText("text somewhere else");
    EXPECT_FALSE(bar->textValid());
    EXPECT_FALSE(bar->rightButton()->isEnabled()) << "Send stays as built";
    // Until its own field changes, the bar keeps its built state with the photo button hidden.
    // Only a change to its own text shows the photo button, as the first test sees.
    EXPECT_TRUE(bar->plusButton()->isHidden());

    enterEditMode();
    // In edit mode the bar writes its field into the selected contact key, and another view's text
    // must not.
    other->setText("99999");
    EXPECT_EQ(kits::contactValue(bar->contactInfo(), "contact.qq"), "12345") << "another view's text wrote into the details";
}

TEST_F(ZLChatToolBarTest, EditModeShowsAndEditsTheChosenContactField) {
    // Opening edit mode replaces the half-typed chat text with the stored value of the default
    // field, contact.qq.
    bar->inputTextView()->setText("half-typed message");
    enterEditMode();
    EXPECT_EQ(bar->inputTextView()->text(), "12345") << "the stored QQ number replaces the message";
    EXPECT_EQ(bar->inputTextView()->keyboardType(), ui::KeyboardType::NumberPad);
    EXPECT_FALSE(bar->leftButton()->isHidden());
    EXPECT_FALSE(bar->segmentedControl()->isHidden());
    EXPECT_EQ(bar->leftButton()->currentTitle(), "Cancel");
    // Expected frames for a 320-wide bar, computed from a height of 82. The field sits 73 in from
    // the left and is 136 narrower than the bar, and the segmented control sits 36 above the
    // bottom.
    EXPECT_EQ(bar->inputTextView()->frame(), (ui::Rect{73, 10, 320 - 136, 82 - 54}));
    EXPECT_EQ(bar->segmentedControl()->frame(), (ui::Rect{5, 82 - 36, 310, 28}));

    // Setting the field's text updates the stored details immediately, without a Send.
    bar->inputTextView()->setText("67890");
    EXPECT_EQ(kits::contactValue(bar->contactInfo(), "contact.qq"), "67890");

    bar->segmentedControl()->setSelectedSegmentIndex(2);
    bar->segmentedControl()->sendActionsForControlEvents(ui::ControlEventValueChanged);
    EXPECT_EQ(bar->inputTextView()->text(), "me@example.com");
    EXPECT_EQ(bar->inputTextView()->keyboardType(), ui::KeyboardType::EmailAddress);
    EXPECT_EQ(bar->inputTextView()->placeholder(), "Your e-mail address");
    // Switching the field reloads its text, keyboard type and placeholder. The field takes first
    // responder again, so the shared keyboard picks up the email type.
    EXPECT_TRUE(bar->inputTextView()->isFirstResponder()) << "the field takes the keyboard again for the new type";
    EXPECT_EQ(ui::Keyboard::shared().keyboardType(), ui::KeyboardType::EmailAddress);

    // The message says the bar has four fields; 7 lies outside them and must leave the field as it
    // was.
    bar->updateInfoAtIndex(7);
    EXPECT_EQ(bar->inputTextView()->text(), "me@example.com") << "an index outside the four fields changes nothing";

    // Leaving edit mode hides the edit controls and restores chat height and placeholder. The top
    // stays at 400, so the bar shrinks at its bottom edge.
    bar->setIsEditMode(false);
    EXPECT_TRUE(bar->leftButton()->isHidden());
    EXPECT_TRUE(bar->segmentedControl()->isHidden());
    EXPECT_EQ(bar->height(), ZLChatToolBar::kChatHeight);
    EXPECT_EQ(bar->top(), 400);
    EXPECT_EQ(bar->inputTextView()->placeholder(), "Feedback");
}

// In edit mode Return closes the keyboard and adds nothing to the field; in chat mode it inserts a
// line break between typed text.
TEST_F(ZLChatToolBarTest, ReturnKeyInEditModeClosesTheKeyboardWithoutChangingTheField) {
    enterEditMode();
    ASSERT_TRUE(bar->inputTextView()->becomeFirstResponder());
    ASSERT_TRUE(driver.pressReturn());
    EXPECT_EQ(bar->inputTextView()->text(), "12345");
    EXPECT_FALSE(bar->inputTextView()->isFirstResponder());

    // Clears the contact value left in the field by edit mode before typing the chat text.
    bar->setIsEditMode(false);
    bar->inputTextView()->setText("");
    ASSERT_TRUE(bar->inputTextView()->becomeFirstResponder());
    ASSERT_TRUE(driver.type("a"));
    ASSERT_TRUE(driver.pressReturn());
    ASSERT_TRUE(driver.type("b"));
    EXPECT_EQ(bar->inputTextView()->text(), "a\nb") << "chat mode types line breaks";
}

}  // namespace
