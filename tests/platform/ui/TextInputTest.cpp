/*
 * Drives the text field and the growing text view through the test driver, the input method, the
 * keyboard and the script runner, and checks what a page would see. Each text-field test starts
 * with one field at (20,100,280,40) whose delegate is a FieldRecorder and whose editing-changed
 * target appends to the same log, so delegate questions and control events interleave in order.
 * Keyboard notifications are logged separately, with the last one kept so its frames and timing
 * can be read. The text-view fixture counts content-size deltas, delegate changes and posted
 * change notifications for one view.
 */
#include "UiTestSupport.h"
#include "base/NotificationCenter.h"
#include "ui/Keyboard.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "automation/ScriptRunner.h"
#include "automation/ViewDump.h"

#include <sstream>

using namespace ui;

namespace {

// Records what a page would hear from a field: delegate messages, control events and
// notifications, in order; and answers the delegate's questions as told.
class FieldRecorder : public TextFieldDelegate {
public:
    // Delegate messages and editing-changed events share this log, so a test compares the exact
    // sequence a page would hear.
    std::vector<std::string> log;
    bool allowBegin = true, allowEnd = true, allowReturn = true, allowClear = true;
    // Empty means nothing is refused; otherwise only a replacement equal to this string is
    // answered false.
    std::string refuse;  // a replacement text the delegate refuses

    bool textFieldShouldBeginEditing(TextField&) override { return allowBegin; }
    void textFieldDidBeginEditing(TextField&) override { log.push_back("didBegin"); }
    bool textFieldShouldEndEditing(TextField&) override { return allowEnd; }
    void textFieldDidEndEditing(TextField&) override { log.push_back("didEnd"); }
    bool textFieldShouldChangeCharactersInRange(TextField&, TextRange range, const std::string& s) override {
        log.push_back("change " + std::to_string(range.location) + "," + std::to_string(range.length) + " '" + s + "'");
        // A refused change is still logged before the answer, so tests see that the question was
        // asked.
        return s != refuse || refuse.empty();
    }
    bool textFieldShouldClear(TextField&) override {
        log.push_back("shouldClear");
        return allowClear;
    }
    bool textFieldShouldReturn(TextField&) override {
        log.push_back("shouldReturn");
        return allowReturn;
    }
};

class TextFieldTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        field = add<TextField>(Rect{20, 100, 280, 40});
        field->setPlaceholder("请输入手机号码");
        recorder = std::make_shared<FieldRecorder>();
        field->setDelegate(recorder);
        // The log line carries the field's text after the change, e.g. "EditingChanged 你好".
        field->addTarget([this](Control&) { recorder->log.push_back("EditingChanged " + field->text()); },
                         ControlEventEditingChanged);
        auto& center = base::NotificationCenter::defaultCenter();
        for (const char* name : {kKeyboardWillShowNotification, kKeyboardDidShowNotification,
                                 kKeyboardWillHideNotification, kKeyboardDidHideNotification})
            observers.push_back(center.addObserver(name, nullptr, [this](const base::Notification& n) {
                // Drops the first ten characters, the length of "UIKeyboard", so the log reads
                // e.g. "WillShowNotification".
                keyboardLog.push_back(n.name.substr(std::string("UIKeyboard").size()));
                // Kept so tests can read the keyboard frames, duration and curve of the latest
                // notification.
                last = n;
            }));
    }

    std::shared_ptr<TextField> field;
    std::shared_ptr<FieldRecorder> recorder;
    // The tokens are held for the fixture's lifetime, which keeps the observers registered.
    std::vector<base::NotificationCenter::Token> observers;
    std::vector<std::string> keyboardLog;
    base::Notification last;
};

TEST_F(TextFieldTest, ChineseComesThroughTheInputMethodAsOneCommittedChange) {
    ASSERT_TRUE(driver.tap(*field));
    ASSERT_TRUE(field->isFirstResponder());
    // Clears the begin-editing messages so the next assertion sees only the composition.
    recorder->log.clear();

    ASSERT_TRUE(driver.compose("nihao", "你好"));
    EXPECT_EQ(field->text(), "你好");
    // The composition showed at the caret but never reached the text or the page.
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"change 0,0 '你好'", "EditingChanged 你好"}));

    // Marked text is shown but not committed: text() and the screen dump still hold only "你好".
    field->setMarkedText("shi");
    EXPECT_EQ(field->text(), "你好");
    EXPECT_EQ(field->markedText(), "shi");
    EXPECT_NE(automation::dumpScreen().find("TextField (20,100,280,40) \"你好\""), std::string::npos);
    field->insertText("世");
    EXPECT_EQ(field->text(), "你好世");
    EXPECT_EQ(field->markedText(), "");

    // Backspace removes whole characters, not bytes; while composing it belongs to the method.
    field->setMarkedText("j");
    // While marked text exists, backspace edits the composition, not the committed text.
    field->deleteBackward();
    EXPECT_EQ(field->text(), "你好世");
    field->setMarkedText("");
    field->deleteBackward();
    EXPECT_EQ(field->text(), "你好");
    // Moves the caret one character left, between 好 and 世's removal point, so the insert lands
    // between 你 and 好.
    field->editingKey(EditingKey::Left);
    field->insertText("们");
    EXPECT_EQ(field->text(), "你们好");
    EXPECT_EQ(recorder->log.back(), "EditingChanged 你们好");
}

TEST_F(TextFieldTest, ATapPutsTheCaretWhereItLands) {
    field->setText("录屏大师");
    // The tap lands at the field's horizontal middle, beyond the text's width, so the caret goes
    // to the end.
    ASSERT_TRUE(driver.tap(*field));  // the middle of the field: past the text, so at its end
    driver.type("A");
    EXPECT_EQ(field->text(), "录屏大师A");
    // Just right of the second character's middle: the caret goes after it.
    double charWidth = measureText("录", TextStyle{}, {}).width;
    Rect shown = automation::Driver::screenRect(*field);
    // At 1.6 character widths the tap is past the second character's midpoint at 1.5, so the caret
    // sits at index 2 and "B" goes after 屏.
    driver.tapAt({shown.minX() + 1.6 * charWidth, shown.midY()});
    driver.type("B");
    EXPECT_EQ(field->text(), "录屏B大师A");
    // Secure entry does not stop a tap from placing the caret; two points in, it goes before the
    // first character.
    field->setSecureTextEntry(true);
    driver.tapAt({shown.minX() + 2, shown.midY()});
    driver.type("C");
    EXPECT_EQ(field->text(), "C录屏B大师A");
}

TEST_F(TextFieldTest, KeyboardRisesWithItsFrameAndFallsWhenEditingEnds) {
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(keyboardLog, std::vector<std::string>{"WillShowNotification"});
    // On a 568-point-high screen the 216-point keyboard ends at y 352 and begins just below the
    // bottom edge at y 568.
    EXPECT_EQ(Keyboard::frameEnd(last), (Rect{0, 568 - 216, 320, 216}));
    EXPECT_EQ(Keyboard::frameBegin(last), (Rect{0, 568, 320, 216}));
    EXPECT_DOUBLE_EQ(Keyboard::animationDuration(last), 0.25);
    EXPECT_EQ(Keyboard::animationCurve(last), AnimationCurve::EaseInOut);
    // After 0.2 of the 0.25-second animation only will-show has fired; the did-show arrives once
    // the full 0.25 has passed.
    advance(0.2);
    EXPECT_EQ(keyboardLog.size(), 1u);
    advance(0.05);
    EXPECT_EQ(keyboardLog.back(), "DidShowNotification");
    EXPECT_TRUE(Keyboard::shared().isVisible());

    // The panel's return key sends the return key, and its title is no text a script could
    // mistake for a page's own button.
    field->setReturnKeyType(ReturnKeyType::Done);
    recorder->log.clear();
    auto key = driver.findByType("ReturnKey");
    ASSERT_TRUE(key);
    // The return key's title must not be findable as text, so a script looking for a page button
    // labelled 完成 cannot hit the keyboard.
    EXPECT_FALSE(driver.findByText("完成"));
    driver.tap(*key);
    EXPECT_EQ(recorder->log, std::vector<std::string>{"shouldReturn"});

    // Moving to a second field keeps the keyboard up and says so again.
    auto second = add<TextField>(Rect{20, 200, 280, 40});
    second->setKeyboardType(KeyboardType::NumberPad);
    // Focus moves without a hide: the first field stops editing and a fresh will-show announces
    // the number pad.
    ASSERT_TRUE(second->becomeFirstResponder());
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(keyboardLog.back(), "WillShowNotification");
    EXPECT_EQ(Keyboard::shared().keyboardType(), KeyboardType::NumberPad);
    advance(1);

    keyboardLog.clear();
    // With no delegate refusal, a non-forced end succeeds and the keyboard slides back down to y
    // 568 over 0.25 seconds.
    EXPECT_TRUE(window->endEditing(false));
    EXPECT_EQ(keyboardLog, std::vector<std::string>{"WillHideNotification"});
    EXPECT_EQ(Keyboard::frameEnd(last).origin.y, 568);
    advance(0.25);
    EXPECT_EQ(keyboardLog.back(), "DidHideNotification");
    EXPECT_FALSE(Keyboard::shared().isVisible());
    // With nothing focused, typing has no target and the driver reports failure.
    EXPECT_FALSE(driver.type("1")) << "no field has focus";
}

TEST_F(TextFieldTest, DelegateGuardsBeginningChangesReturnAndEnd) {
    recorder->allowBegin = false;
    // Passes whether the tap itself fails or succeeds without the field starting to edit.
    EXPECT_FALSE(driver.tap(*field) && field->isEditing());
    recorder->allowBegin = true;
    ASSERT_TRUE(field->becomeFirstResponder());

    recorder->refuse = "x";
    // The refused insert leaves the field empty.
    field->insertText("x");
    EXPECT_EQ(field->text(), "");
    recorder->refuse.clear();
    driver.type("ab");
    EXPECT_EQ(field->text(), "ab");

    // A return that the delegate answers NO to changes nothing and keeps editing.
    recorder->allowReturn = false;
    recorder->log.clear();
    driver.pressReturn();
    EXPECT_EQ(recorder->log, std::vector<std::string>{"shouldReturn"});
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(field->text(), "ab");

    // Typed text that carries a line break stops at it: a one-line field never holds one.
    recorder->allowReturn = true;
    int exits = 0;
    field->addTarget([&](Control&) { ++exits; }, ControlEventEditingDidEndOnExit);
    // "c" is inserted, the line break acts as an allowed return that fires did-end-on-exit and
    // ends editing, so "d" never reaches the field.
    driver.type("c\nd");
    EXPECT_EQ(field->text(), "abc");
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(field->isEditing()) << "did-end-on-exit ends editing";

    // A refused end holds until forced.
    field->becomeFirstResponder();
    recorder->allowEnd = false;
    // With allowEnd false both resign and a non-forced endEditing fail; only endEditing(true)
    // overrides the delegate.
    EXPECT_FALSE(field->resignFirstResponder());
    EXPECT_FALSE(window->endEditing(false));
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(window->endEditing(true));
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(recorder->log.back(), "didEnd");
}

TEST_F(TextFieldTest, KeyboardTypeSecureEntryAndClearButton) {
    field->setKeyboardType(KeyboardType::NumberPad);
    field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field->becomeFirstResponder();
    // On a number pad the letter and the hyphen are dropped: "13a8-0" becomes "1380".
    driver.type("13a8-0");
    EXPECT_EQ(field->text(), "1380") << "a number pad has no letters";

    field->setSecureTextEntry(true);
    // Secure entry shows one bullet per character while the automation reader still gets the real
    // text.
    EXPECT_EQ(field->displayedText(), "••••");
    EXPECT_EQ(automation::Driver::textOf(*field), "1380");

    // The clear button shows while editing a non-empty field; it asks, then empties.
    auto clear = driver.findByType("ClearButton");
    ASSERT_TRUE(clear);
    // The text rect stops at or before the clear button's left edge, so text never runs under it.
    EXPECT_LE(field->textRectForBounds(field->bounds()).maxX(), clear->frame().minX());
    // A refused clear leaves the text as it was.
    recorder->allowClear = false;
    driver.tap(*clear);
    EXPECT_EQ(field->text(), "1380");
    recorder->allowClear = true;
    recorder->log.clear();
    driver.tap(*clear);
    EXPECT_EQ(field->text(), "");
    // After a clear the editing-changed line ends with a space, since the text is now empty.
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"shouldClear", "EditingChanged "}));
    EXPECT_FALSE(driver.findByType("ClearButton")) << "hidden once the field is empty";
    window->endEditing(true);
    field->setText("1");
    // The clear button needs both editing and a non-empty field; here the field has text but is
    // not editing.
    EXPECT_FALSE(driver.findByType("ClearButton")) << "hidden while not editing";
}

TEST_F(TextFieldTest, LeftViewPadsTheTextAndTheDumpShowsTextAndPlaceholder) {
    auto padding = std::make_shared<View>(Rect{0, 0, 15, 40});
    field->setLeftView(padding);
    field->setLeftViewMode(TextFieldViewMode::Always);
    // The text rect starts at 15, the width of the padding view.
    EXPECT_DOUBLE_EQ(field->textRectForBounds(field->bounds()).minX(), 15);
    std::string dump = automation::dumpScreen();
    // The dump lists an empty field with its placeholder and nests the left view one level in.
    EXPECT_NE(dump.find("TextField (20,100,280,40) placeholder=\"请输入手机号码\"\n    View (0,0,15,40)\n"),
              std::string::npos)
        << dump;
    EXPECT_EQ(driver.findByText("请输入手机号码"), field) << "an empty field is found by its placeholder";
    field->setText("13800138000");
    field->becomeFirstResponder();
    dump = automation::dumpScreen();
    // Once filled and focused, the dump shows text, placeholder and the editing flag together.
    EXPECT_NE(dump.find("\"13800138000\" placeholder=\"请输入手机号码\" editing"), std::string::npos) << dump;
}

TEST_F(TextFieldTest, LeavingTheWindowEndsEditingAndLowersTheKeyboard) {
    field->becomeFirstResponder();
    advance(1);
    // Removal ends editing even though the delegate refuses to end.
    recorder->allowEnd = false;  // cannot hold the keys without a window
    field->removeFromSuperview();
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(keyboardLog.back(), "WillHideNotification");
    // A field outside any window cannot become first responder.
    EXPECT_FALSE(field->becomeFirstResponder()) << "no window, no keys";
}

TEST_F(TextFieldTest, ScriptTypesComposesAndReadsFields) {
    std::ostringstream out, err;
    automation::ScriptRunner runner(driver, out, err);
    field->setAccessibilityIdentifier("phone");
    int returns = 0;
    field->addTarget([&](Control&) { ++returns; }, ControlEventEditingDidEndOnExit);
    // The script taps the field by its placeholder, types, composes, checks the text by the
    // "#phone" identifier and presses return; 0 means every step passed.
    EXPECT_EQ(runner.runText("tap \"请输入手机号码\"\n"
                             "type \"138\"\n"
                             "compose \"ceshi\" \"测试\"\n"
                             "fieldtext #phone \"138测试\"\n"
                             "return\n"),
              0)
        << err.str();
    EXPECT_EQ(returns, 1);
    // A mismatched fieldtext fails with 1 and reports the actual and expected text on the error
    // stream.
    EXPECT_EQ(runner.runText("fieldtext #phone \"139\"\n"), 1);
    EXPECT_NE(err.str().find("holds \"138测试\", not \"139\""), std::string::npos) << err.str();
    // The earlier return ended editing, so a second return has no focused field and fails.
    EXPECT_EQ(runner.runText("return\n"), 1) << "no field has focus after the return";
}

// The feedback bar's text view: refuses line breaks in its edit mode and grows with the text.
struct TextViewRecorder : TextViewDelegate {
    // Holds the text after each delegate-reported change, in order.
    std::vector<std::string> seen;
    bool refuseLineBreaks = false;
    bool textViewShouldChangeTextInRange(TextView&, TextRange, const std::string& s) override {
        // Only a lone line break is refused, and only when refuseLineBreaks is set.
        return !(refuseLineBreaks && s == "\n");
    }
    void textViewDidChange(TextView& view) override { seen.push_back(view.text()); }
};

class GrowingTextView : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        textView = add<TextView>(Rect{5, 400, 246, 28});
        textView->setFont(Font::systemFont(17));
        textView->setDelegate(recorder);
        // Each entry is the height change from one content size to the next.
        textView->setContentSizeObserver([this](TextView&, Size old, Size now) { deltas.push_back(now.height - old.height); });
        // Filtered to this view as sender, so only its text changes are counted.
        changes = base::NotificationCenter::defaultCenter().addObserver(
            kTextViewTextDidChangeNotification, textView.get(), [this](const base::Notification&) { ++posted; });
    }
    std::shared_ptr<TextViewRecorder> recorder = std::make_shared<TextViewRecorder>();
    // Binds to the recorder's vector, which works because recorder is declared and initialised
    // before this member.
    std::vector<std::string>& seen = recorder->seen;
    std::shared_ptr<TextView> textView;
    std::vector<double> deltas;
    int posted = 0;
    base::NotificationCenter::Token changes;
};

TEST_F(GrowingTextView, ContentSizeFollowsTheTextAndTheCaretStaysInSight) {
    double line = Font::systemFont(17).lineHeight();
    double start = textView->contentSize().height;
    // An empty view's content is one line plus 16 points of margin.
    EXPECT_NEAR(start, line + 16, 0.5) << "an empty view is one line high";
    ASSERT_TRUE(driver.tap(*textView));
    deltas.clear();

    driver.type("第一行\n第二行");
    EXPECT_EQ(textView->text(), "第一行\n第二行");
    // The driver types "第一行\n第二行" as three changes: the text before the break, the break alone,
    // then the rest.
    EXPECT_EQ(seen, (std::vector<std::string>{"第一行", "第一行\n", "第一行\n第二行"})) << "the return key goes alone";
    EXPECT_EQ(posted, 3);
    // Only the break adds a line, so the content grew once by about one line height.
    ASSERT_EQ(deltas.size(), 1u);
    EXPECT_NEAR(deltas[0], line, 1);
    // The view is about one line high: the content scrolled to the caret's line, its bottom
    // margin in sight.
    Rect caret = textView->textInputRect();
    double bottom = textView->contentOffset().y + textView->bounds().height();
    // The caret's bottom plus the bottom inset lines up with the visible bottom, showing the
    // content scrolled to the caret.
    EXPECT_NEAR(caret.maxY() + TextView::kTextContainerInset.bottom, bottom, 0.5);
    EXPECT_GT(caret.minY(), line);

    // A long line wraps and grows the content once more.
    driver.type("很长很长很长很长很长很长很长很长很长很长很长很长很长很长");
    EXPECT_GT(textView->contentSize().height, start + 2 * line - 1);

    // Edit mode: a line break is refused and changes nothing; deleting shrinks the content.
    recorder->refuseLineBreaks = true;
    std::string before = textView->text();
    // With line breaks refused, return leaves the text unchanged.
    driver.pressReturn();
    EXPECT_EQ(textView->text(), before);
    textView->setText("");
    EXPECT_NEAR(textView->contentSize().height, start, 0.5);
    // setText reports its size change to the observer but posts no change notification.
    EXPECT_NE(deltas.back(), 0) << "setText changes the size as well";
    int beforeSet = posted;
    textView->setText("不发通知");
    EXPECT_EQ(posted, beforeSet) << "setText posts nothing";
}

TEST_F(GrowingTextView, ComposesThroughTheInputMethodAndTapsStayWithIt) {
    int pageTouches = 0;
    // Counts touches that reach the page behind the text view, to check the tap stays with the
    // text view.
    class Page : public View {
    public:
        int* count;
        void touchesEnded(Touch&) override { ++*count; }
    };
    auto page = std::make_shared<Page>();
    page->count = &pageTouches;
    page->setFrame(window->bounds());
    window->insertSubview(page, 0);
    page->addSubview(textView);
    // At y 100 the view sits above a keyboard whose top is at y 352, so the second tap is not
    // covered.
    textView->setFrame({5, 100, 246, 28});  // above the keyboard, for the second tap
    ASSERT_TRUE(driver.tap(*textView));
    EXPECT_EQ(pageTouches, 0) << "the page does not end the editing the tap began";
    ASSERT_TRUE(driver.compose("fankui", "反馈"));
    EXPECT_EQ(seen, std::vector<std::string>{"反馈"});
    EXPECT_EQ(automation::Driver::textOf(*textView), "反馈");
    // The point is one point past the line padding and five below the top inset, inside the first
    // character, so the caret goes before it.
    driver.tapAt({5 + TextView::kLinePadding + 1, 100 + TextView::kTextContainerInset.top + 5});
    driver.type("写");
    EXPECT_EQ(textView->text(), "写反馈") << "a tap puts the caret where it lands";
    textView->setText("反馈");
    EXPECT_NE(automation::dumpScreen().find("TextView (5,100,246,28) clips bg=#ffffffff \"反馈\"\n"), std::string::npos)
        << automation::dumpScreen();
}

}  // namespace
