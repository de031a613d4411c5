/*
 * Tests modal alerts, action sheets and toasts through the UI harness and its automation driver.
 * One Page object is the delegate of every dialog and logs each click as a string of the dialog's
 * tag, the button index and, for alerts with a text field, that field's text, so a test just
 * compares strings. Each test shows a dialog, lets its animations run with finishAnimations, acts
 * through the driver by typing, choosing buttons by title or tapping points, and then checks what
 * the delegate heard, where the parts sit on the 568-point-high screen, and that a closed dialog
 * is gone. One test drives the same steps through ScriptRunner text commands.
 */
#include "UiTestSupport.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Keyboard.h"
#include "ui/Toast.h"
#include "automation/ScriptRunner.h"
#include "automation/ViewDump.h"

#include <sstream>

using namespace ui;
using automation::Driver;

namespace {

// A page that hears alerts and sheets: the tag, the index and, for text alerts, the field's text
// at the moment of the click.
class Page : public AlertViewDelegate, public ActionSheetDelegate {
public:
    std::vector<std::string> log;
    // The field's text is read at click time, so anything typed before the click is in the entry;
    // an alert without a field logs only its tag and the index.
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override {
        std::string entry = "alert " + std::to_string(alert.tag()) + " " + std::to_string(index);
        if (auto field = alert.textFieldAtIndex(0)) entry += " '" + field->text() + "'";
        log.push_back(entry);
    }
    void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) override {
        log.push_back("sheet " + std::to_string(sheet.tag()) + " " + std::to_string(index));
    }
};

class DialogTest : public uitest::UiTest {
protected:
    // Held by shared_ptr so a test can reset it and check that a delegate that is gone is not
    // called.
    std::shared_ptr<Page> page = std::make_shared<Page>();
    // Lets the fade-out end, after which a closed dialog is gone from the screen.
    void finishAnimations() { advance(1); }
};

TEST_F(DialogTest, TextAlertHandsItsFieldToTheDelegate) {
    auto alert = std::make_shared<AlertView>("视频重命名", "请输入视频新名字", page, "取消",
                                             std::vector<std::string>{"确定"});
    alert->setAlertViewStyle(AlertViewStyle::PlainTextInput);
    // Typing later appends to this preset text, so the logged entry is the preset followed by the
    // typed character; the other button's index is 1, after cancel at 0.
    alert->textFieldAtIndex(0)->setText("2015-06-01_10_20_30");
    alert->setTag(111);
    alert->show();
    finishAnimations();

    // The field has the keys at once and the card sits above the keyboard.
    ASSERT_TRUE(alert->textFieldAtIndex(0)->isFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    // The card's bottom edge must not reach below the keyboard's top edge.
    EXPECT_LE(Driver::screenRect(*alert).maxY(), Keyboard::shared().frame().minY());
    EXPECT_NE(driver.dump().find("AlertView"), std::string::npos);

    driver.type("改");
    ASSERT_TRUE(driver.chooseButton("确定"));
    EXPECT_EQ(page->log, std::vector<std::string>{"alert 111 1 '2015-06-01_10_20_30改'"});
    EXPECT_FALSE(alert->isVisible());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    // Closing gives key status back to the app's window; after the fade-out no modal is left and
    // the dump no longer names an AlertView.
    EXPECT_EQ(Window::keyWindow(), window) << "the key status goes back to the app's window";
    finishAnimations();
    EXPECT_TRUE(ModalView::visibleModals().empty());
    EXPECT_EQ(driver.dump().find("AlertView"), std::string::npos);
    EXPECT_FALSE(driver.chooseButton("确定")) << "nothing shows any more";
}

TEST_F(DialogTest, APageFieldGivesUpTheKeysWhileAnAlertShows) {
    auto pageField = add<TextField>(Rect{20, 100, 280, 40});
    pageField->becomeFirstResponder();
    // An empty cancel title gives the alert no cancel button.
    auto alert = std::make_shared<AlertView>("温馨提示", "请先填写正确QQ等联系信息，谢谢", page, "",
                                             std::vector<std::string>{"OK"});
    alert->show();
    // Showing the alert takes editing away from the page field, so typing finds no taker and the
    // field stays empty.
    EXPECT_FALSE(pageField->isEditing());
    EXPECT_FALSE(driver.type("x")) << "nothing behind the alert takes keys";
    finishAnimations();
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_EQ(pageField->text(), "");
}

TEST_F(DialogTest, ReturnInTheTextFieldPressesTheFirstOtherButton) {
    auto alert = std::make_shared<AlertView>("设置昵称", "请输入昵称", page, "取消", std::vector<std::string>{"确定"});
    alert->setAlertViewStyle(AlertViewStyle::PlainTextInput);
    alert->show();
    // No tag was set, so the entry starts with 0; return clicks the only other button, index 1.
    driver.type("小明");
    driver.pressReturn();
    EXPECT_EQ(page->log, std::vector<std::string>{"alert 0 1 '小明'"});
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(DialogTest, ButtonIndexesAndPlaces) {
    struct Case {
        const char* name;
        std::string cancel;
        std::vector<std::string> others;
        std::vector<std::string> topToBottomLeftToRight;  // titles as they show
        // -1 where the cancel title is empty and there is no cancel button.
        int cancelIndex;
    };
    const std::vector<Case> cases = {
        {"two side by side, cancel on the left", "取消", {"确定"}, {"取消", "确定"}, 0},
        {"three stacked, cancel last", "取消", {"标清", "超清"}, {"标清", "超清", "取消"}, 0},
        {"one alone", "", {"确定"}, {"确定"}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto alert = std::make_shared<AlertView>("画质选择", "", page, c.cancel, c.others);
        EXPECT_EQ(alert->cancelButtonIndex(), c.cancelIndex);
        alert->show();
        std::vector<std::pair<Rect, std::string>> shown;
        for (const auto& title : c.topToBottomLeftToRight) {
            auto button = alert->buttonWithTitle(title);
            ASSERT_TRUE(button) << title;
            shown.push_back({Driver::screenRect(*button), title});
        }
        // With two buttons each must end further right than the one before; otherwise each must
        // sit wholly above the next.
        for (size_t i = 1; i < shown.size(); ++i) {
            bool sideBySide = shown.size() == 2;
            if (sideBySide) EXPECT_LT(shown[i - 1].first.maxX(), shown[i].first.maxX());
            else EXPECT_LE(shown[i - 1].first.maxY(), shown[i].first.minY());
        }
        // Every index reaches the delegate as given.
        ASSERT_TRUE(driver.chooseButton(c.topToBottomLeftToRight.back()));
        // Index of the last button shown: with no cancel it is the lone other, 0; with one other
        // the last one shown is that other, 1; with several others cancel comes last on screen and
        // has index 0, as in "three stacked".
        int expected = c.cancel.empty() ? 0 : (c.others.size() == 1 ? 1 : 0);
        EXPECT_EQ(page->log.back(), "alert 0 " + std::to_string(expected));
        finishAnimations();
    }
}

TEST_F(DialogTest, CustomContentDialogShowsTheCallersViewAndClosesOnce) {
    // The update dialog: a content view with a title label and the change log, two buttons.
    auto content = std::make_shared<View>(Rect{0, 0, 240, 100});
    auto heading = std::make_shared<Label>(Rect{0, 0, 240, 30});
    heading->setText("版本更新提示");
    content->addSubview(heading);
    // At x 15 with width 240, this label overhangs the 240-wide content by 15 points; the check
    // below wants that overhang on the card too, with 0.01 of slack.
    auto log = std::make_shared<Label>(Rect{15, 40, 240, 50});
    log->setText("1. 修复录屏问题");
    content->addSubview(log);
    auto dialog = std::make_shared<AlertView>();
    dialog->setContentView(content);
    // Buttons take indexes in the order they are added, so a click on the first one logs index 0.
    dialog->addButtonWithTitle("取消");
    dialog->addButtonWithTitle("确定");
    dialog->setDelegate(page);
    dialog->setTag(22);
    dialog->show();
    finishAnimations();

    EXPECT_TRUE(driver.findByText("版本更新提示"));
    EXPECT_TRUE(driver.findByText("1. 修复录屏问题"));
    Rect card = Driver::screenRect(*dialog);
    Rect shownContent = Driver::screenRect(*content);
    EXPECT_GE(shownContent.minX(), card.minX());
    EXPECT_LE(shownContent.maxX() + 15, card.maxX() + 0.01) << "the log label's overhang stays on the card";
    EXPECT_LE(shownContent.maxY(), Driver::screenRect(*dialog->buttonWithTitle("确定")).minY());

    ASSERT_TRUE(driver.chooseButton("取消"));
    dialog->close();  // the delegate's own close after the click does no harm
    // One entry only: the second close neither calls the delegate again nor fails.
    EXPECT_EQ(page->log, std::vector<std::string>{"alert 22 0"});
    finishAnimations();
    EXPECT_FALSE(driver.findByText("版本更新提示"));
}

TEST_F(DialogTest, AGoneDelegateHearsNothingAndTheAlertStillCloses) {
    auto alert = std::make_shared<AlertView>("温馨提示", "请确保拥有访问相册权限", page, "", std::vector<std::string>{"确定"});
    alert->show();
    alert.reset();  // the shown alert keeps itself
    // The delegate is gone before the click; choosing the button must still close the alert and
    // leave no modal showing.
    page.reset();
    ASSERT_TRUE(driver.chooseButton("确定"));
    finishAnimations();
    EXPECT_TRUE(ModalView::visibleModals().empty());
}

TEST_F(DialogTest, ActionSheetIndexesDestructiveOthersThenCancel) {
    auto sheet = std::make_shared<ActionSheet>("头像修改", page, "取消", "", std::vector<std::string>{"图库读取", "现场拍摄"});
    sheet->setTag(100);
    sheet->showInView(*window);
    finishAnimations();
    // The two others take indexes 0 and 1 and cancel comes after them, at 2.
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    // The sheet stands at the bottom, the cancel button below the others.
    Rect cancel = Driver::screenRect(*sheet->buttonWithTitle("取消"));
    // The cancel button ends 8 points above the bottom of the 568-point screen.
    EXPECT_NEAR(cancel.maxY(), 568 - 8, 0.5);
    EXPECT_LT(Driver::screenRect(*sheet->buttonWithTitle("现场拍摄")).maxY(), cancel.minY());
    ASSERT_TRUE(driver.chooseButton("现场拍摄"));
    EXPECT_EQ(page->log, std::vector<std::string>{"sheet 100 1"});
    finishAnimations();

    // A tap on the shade is the cancel button; a destructive button comes first.
    auto sex = std::make_shared<ActionSheet>("性别修改", page, "取消", "删除", std::vector<std::string>{"女", "男"});
    sex->setTag(222);
    sex->showInView(*window);
    finishAnimations();
    // With a destructive title the order is destructive 0, others 1 and 2, cancel 3; a tap at
    // (160, 100) lands on the shade above the sheet and is reported as cancel's index 3.
    EXPECT_EQ(sex->destructiveButtonIndex(), 0);
    EXPECT_EQ(sex->buttonTitleAtIndex(1), "女");
    driver.tapAt({160, 100});
    EXPECT_EQ(page->log.back(), "sheet 222 3");
    EXPECT_FALSE(sex->isVisible());
}

TEST_F(DialogTest, ScriptChoosesButtonsByTitle) {
    std::ostringstream out, err;
    automation::ScriptRunner runner(driver, out, err);
    // runText returns 1 on failure and writes the reason to err; with nothing showing, a choose
    // fails.
    EXPECT_EQ(runner.runText("choose \"确定\"\n"), 1);
    EXPECT_NE(err.str().find("no alert or action sheet shows"), std::string::npos) << err.str();

    auto alert = std::make_shared<AlertView>("", "前往Trovara吗？", page, "取消", std::vector<std::string>{"确定"});
    alert->setTag(333);
    alert->show();
    // Choosing a title the alert does not have makes the run return 1 and logs no click.
    EXPECT_EQ(runner.runText("expect \"前往Trovara吗？\"\nchoose \"好\"\n"), 1);
    EXPECT_EQ(runner.runText("choose \"确定\"\n"), 0) << err.str();
    EXPECT_EQ(page->log, std::vector<std::string>{"alert 333 1"});
}

TEST_F(DialogTest, ToastShowsForItsTimeAtTheBottomThenGoes) {
    // Shown for 3 seconds at the bottom of the window.
    auto toast = Toast::makeToast(*window, "登录授权失败", 3.0, ToastPosition::Bottom);
    advance(0.2);
    auto shown = driver.findByText("登录授权失败");
    ASSERT_EQ(shown, toast);
    Rect box = Driver::screenRect(*toast);
    // The box ends 10 points above the bottom and is centred on the 320-wide screen.
    EXPECT_NEAR(box.maxY(), 568 - 10, 0.5);
    EXPECT_NEAR(box.midX(), 160, 0.5);
    // The toast takes no touches: hit testing at its centre returns the window itself.
    EXPECT_FALSE(Window::windowAt(box.center()) == nullptr) << "touches pass through to the window";
    EXPECT_EQ(window->hitTest(box.center()), window);
    // After 0.2 + 2.99 seconds the toast is still fully opaque; 0.01 plus the fade duration later
    // it has left its superview.
    advance(2.99);
    EXPECT_DOUBLE_EQ(toast->alpha(), 1) << "still up just before its time";
    advance(0.01 + Toast::kFadeDuration);
    EXPECT_FALSE(toast->superview());
    EXPECT_FALSE(driver.findByText("登录授权失败"));

    // Top and centre; a toast on a view that went away ends quietly.
    auto panel = add(Rect{0, 100, 320, 300});
    auto top = Toast::makeToast(*panel, "分享成功", 1, ToastPosition::Top);
    auto centre = Toast::makeToast(*panel, "请先登录", 1, ToastPosition::Center);
    // Toast positions are in the panel's coordinates: the top one 10 points from its top, the
    // centre one at 150, half the panel's 300-point height.
    EXPECT_NEAR(top->frame().minY(), 10, 0.5);
    EXPECT_NEAR(centre->center().y, 150, 0.5);
    // The panel and every toast the test holds are released before their time is up; advancing 5
    // seconds then lets their timers run with the panel gone.
    panel->removeFromSuperview();
    panel.reset();
    top.reset();
    centre.reset();
    advance(5);
}

}  // namespace
