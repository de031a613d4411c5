// The feedback screen in the running app, against the stand-in feedback service: opening it,
// sending text and photos, the contact details and their edit mode, sending a failed row again,
// the no-connection alert, the keyboard and the growing bar, the photo zoom.

#include "AppFixture.h"
#include "app/AppMain.h"
#include "automation/ScriptRunner.h"
#include "base/Clock.h"
#include "base/FileManager.h"
#include "base/Sandbox.h"
#include "base/Settings.h"
#include "devserver/FeedbackArea.h"
#include "feedback/ZLFeedbackViewController.h"
#include "feedback/ZLPostTableViewCell.h"
#include "help/FAQViewControllerNew.h"
#include "kits/Feedback.h"
#include "net/HttpRequest.h"
#include "settings/AboutAppViewController.h"
#include "ui/Application.h"
#include "ui/Keyboard.h"
#include "ui/ModalView.h"
#include "ui/NavigationController.h"
#include "ui/PhotoLibrary.h"

#include <chrono>
#include <sstream>

namespace {

// Reads key from a row dictionary as a string. An absent key gives an empty string, so a lookup of
// a missing field compares unequal instead of failing.
std::string text(const base::Value& row, const std::string& key) {
    const auto& fields = row.toDictionary();
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second.toString();
}

// Launches the whole app for each test. TearDown waits for the shared kit's requests to finish
// before the app fixture tears down.
class FeedbackScreenTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        launch();
    }
    void TearDown() override {
        waitIdle();
        AppTest::TearDown();
    }
    // The kit supplies the screen; the cast gives null if it is another controller type. The first
    // test checks that the same object comes back after closing and reopening.
    std::shared_ptr<ZLFeedbackViewController> screen() const {
        return std::dynamic_pointer_cast<ZLFeedbackViewController>(kit().feedbackViewController());
    }
    static kits::Feedback& kit() { return kits::Feedback::shared(); }
    // Presents without animation, then settles, waits for the kit's requests and settles again, so
    // the table shows whatever those requests returned.
    void present() {
        mainController().presentViewController(screen(), false);
        settle();
        waitIdle();
        settle();
    }
    void settle() {
        // Advances virtual time by 1 before draining pending UI work, so timers due in that step
        // fire.
        driver.advance(1);
        driver.settle();
    }
    void waitIdle() {
        waitFor([] { return kits::Feedback::shared().requestsInFlight() == 0; });
        driver.settle();
    }
    // Stores contact details as a past visit left them.
    void storeContact(const std::string& qq, const std::string& phone = {}) {
        // Goes through the kit rather than the bar, then waits until the request this starts has
        // finished.
        base::Dictionary info = kits::normalisedContactInfo({});
        kits::setContactValue(info, "contact.qq", qq);
        kits::setContactValue(info, "contact.phone", phone);
        kit().updateContactInfo(info);
        waitIdle();
    }
    void typeMessage(const std::string& message) {
        // Tapping the field makes it first responder, which the typed keys need.
        auto input = screen()->inputToolBar()->inputTextView();
        ASSERT_TRUE(driver.tap(*input));
        ASSERT_TRUE(driver.type(message));
    }
    void tapSend() {
        ASSERT_TRUE(driver.tap(*screen()->inputToolBar()->rightButton()));
        settle();
    }
    static std::shared_ptr<ui::AlertView> topAlert() {
        // Returns the last visible modal only if it is an alert; null when no modal is visible or
        // the top one is another kind.
        auto modals = ui::ModalView::visibleModals();
        return modals.empty() ? nullptr : std::dynamic_pointer_cast<ui::AlertView>(modals.back());
    }
    void choose(const std::string& button) {
        ASSERT_TRUE(driver.chooseButton(button)) << button;
        settle();
    }
    // Reads the identity file in the kit's Feedback folder. The file must exist, because the read
    // result is dereferenced.
    std::string uid() const {
        return *base::files::readFile(base::files::join(base::files::join(base::Sandbox::library(), "Feedback"), "identity"));
    }
    // Posts an answer for this device's uid straight to the server's support endpoint and blocks
    // until the reply arrives, so the kit's next get() finds the answer.
    void supportAnswers(const std::string& content) {
        auto request = net::HttpRequest::create(server.baseURL() + "feedback/support");
        request->addPostValue("app_key", base::Settings::shared().get("KitAppKey"));
        request->addPostValue("uid", uid());
        request->addPostValue("content", content);
        request->startSynchronous();
        ASSERT_EQ(request->responseStatusCode(), 200);
    }
    // The content form field of every request to /feedback/post, in the order the server received
    // them.
    std::vector<std::string> postedContents() const {
        std::vector<std::string> contents;
        for (const auto& r : server.requestsTo("/feedback/post")) contents.push_back(r.formValue("content"));
        return contents;
    }
};

TEST_F(FeedbackScreenTest, TheAboutPageOpensTheOneScreenModallyAndBothSidesShow) {
    auto about = std::make_shared<AboutAppViewController>();
    // The about page is pushed onto the selected tab's navigation controller, so the feedback item
    // is reached the way a user reaches it.
    auto* nav = dynamic_cast<ui::NavigationController*>(mainController().selectedViewController().get());
    ASSERT_TRUE(nav);
    nav->pushViewController(about, false);
    settle();
    ASSERT_TRUE(driver.tapItem("意见及反馈"));
    settle();
    waitIdle();
    auto page = screen();
    ASSERT_TRUE(page);
    EXPECT_EQ(mainController().presentedViewController(), page);
    EXPECT_TRUE(page->feedbackButton()->isSelected()) << "the conversation tab comes first";
    EXPECT_TRUE(page->faqView()->isHidden());
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::Default) << "dark over the light bar";

    // Nothing stored yet: the header shows the four labels empty, in black.
    ASSERT_TRUE(page->infoLabel());
    // Empty values still print their labels, two to a line. Each value follows its "Label: " and
    // is followed by a space.
    EXPECT_EQ(page->infoLabel()->text(), "QQ:  Phone:  \nEmail:  Other: ");
    EXPECT_EQ(page->infoLabel()->textColor(), ui::Color::black());
    EXPECT_EQ(page->mTableView()->numberOfRowsInSection(0), 0);

    // The details first, through the header's edit mode.
    ASSERT_TRUE(driver.tap(*page->infoButton()));
    settle();
    ASSERT_TRUE(page->inputToolBar()->isEditMode());
    EXPECT_EQ(page->inputToolBar()->height(), ZLChatToolBar::kEditHeight);
    // In edit mode the typed text goes into contact.qq. Send then stores it, uploads it and leaves
    // edit mode.
    ASSERT_TRUE(driver.type("10000"));
    tapSend();
    waitIdle();
    EXPECT_FALSE(page->inputToolBar()->isEditMode());
    EXPECT_EQ(kits::contactValue(kit().contactInfo(), "contact.qq"), "10000");
    EXPECT_EQ(page->infoLabel()->text(), "QQ: 10000 Phone:  \nEmail:  Other: ");

    // The leading spaces are trimmed and the final line break is kept, so the server receives "The
    // sound is missing\n".
    typeMessage("  The sound is missing\n");
    tapSend();
    // The field is emptied as soon as Send is tapped, before the request has finished.
    EXPECT_EQ(page->inputToolBar()->inputTextView()->text(), "");
    waitIdle();
    settle();
    ASSERT_EQ(postedContents(), (std::vector<std::string>{"The sound is missing\n"}));
    // Row 0 is the sent message and row 1 is the service's acknowledgement.
    ASSERT_EQ(page->mTableView()->numberOfRowsInSection(0), 2);
    auto answer = std::dynamic_pointer_cast<ZLPostTableViewCell>(page->mTableView()->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->textLabel()->text(), devserver::FeedbackArea::kAcknowledgement);
    EXPECT_EQ(answer->iconImageView()->backgroundColor(), ui::Color::rgb(15, 176, 170));

    // Closed and opened again from the same page: the same screen.
    ASSERT_TRUE(driver.tap(*driver.findByText("Close")));
    settle();
    EXPECT_FALSE(mainController().presentedViewController());
    // Closing the screen restores the app's own status bar style.
    EXPECT_EQ(ui::Application::shared().statusBarStyle(), ui::StatusBarStyle::LightContent) << "light over the blue bar";
    ASSERT_TRUE(driver.tapItem("意见及反馈"));
    settle();
    // Reopening presents the very same controller object.
    EXPECT_EQ(mainController().presentedViewController(), page);
}

TEST_F(FeedbackScreenTest, AQQNumberTheSupportTeamCanAddIsNeededForTextNotForPhotos) {
    struct Case {
        const char* qq;
        bool passes;
    } cases[] = {{"1234", false}, {"123456789012", false}, {"01234", false}, {"", false}, {"1234a", false},
                 {"10000", true}, {"13800138000", true}};
    for (const auto& c : cases) EXPECT_EQ(ZLFeedbackViewController::isValidQQ(c.qq), c.passes) << c.qq;

    present();
    auto page = screen();
    // Writes straight into the bar's details, without edit mode, so only the validity check stands
    // between the text and the post.
    kits::setContactValue(page->inputToolBar()->contactInfo(), "contact.qq", "01234");
    typeMessage("blocked");
    tapSend();
    auto alert = topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "温馨提示");
    EXPECT_EQ(alert->message(), "请先填写正确QQ等联系信息，谢谢");
    choose("OK");
    EXPECT_EQ(page->inputToolBar()->inputTextView()->text(), "blocked") << "the typed text stays";
    EXPECT_TRUE(postedContents().empty());

    // A photo goes out without a QQ number.
    ui::ImagePickerMediaInfo info;
    info.mediaType = ui::kMediaTypeImage;
    info.originalImage = ui::Image::withColor(ui::Color::blue(), {120, 80}, 1);
    ui::ImagePickerController picker;
    // Calls the picker delegate method directly with an in-memory image and no picker shown. One
    // post with one file goes out although contact.qq still fails the check.
    page->imagePickerController(picker, info);
    waitIdle();
    auto posted = server.requestsTo("/feedback/post");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].files.size(), 1u);

    // With a valid number, the text "blocked", still in the field, now goes out as the second
    // post.
    kits::setContactValue(page->inputToolBar()->contactInfo(), "contact.qq", "13800138000");
    tapSend();
    waitIdle();
    EXPECT_EQ(server.requestsTo("/feedback/post").size(), 2u);
}

// A phone's photo of 24 megapixels: the screen goes on taking taps while the kit makes the picture
// ready to send, and it arrives within what the service takes.
TEST_F(FeedbackScreenTest, PickingAPhonesPhotoLeavesTheScreenAnswering) {
    constexpr int kWidth = 6000, kHeight = 4000;
    // A 6000 by 4000 image whose pixels vary with both coordinates. It is saved as a JPEG at
    // quality 0.9 into the photo album the picker reads.
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels[size_t(y) * kWidth + size_t(x)] = 0xFF000000u | uint32_t((x * 255 / kWidth) << 16) | uint32_t((y * 255 / kHeight) << 8) | uint32_t((x ^ y) & 0xFF);
    const auto jpeg = ui::Image::withPixels(kWidth, kHeight, std::move(pixels), 1)->jpegData(0.9);
    base::files::createDirectory(ui::PhotoLibrary::albumPath());
    ASSERT_TRUE(base::files::writeAtomically(base::files::join(ui::PhotoLibrary::albumPath(), "IMG_0001.jpg"),
                                             std::string(jpeg.begin(), jpeg.end())));
    present();
    auto page = screen();
    ASSERT_TRUE(driver.tap(*page->inputToolBar()->plusButton()));
    settle();
    auto picker = std::dynamic_pointer_cast<ui::ImagePickerController>(page->presentedViewController());
    ASSERT_TRUE(picker);
    // The call returns while the picker is still preparing the photo; the next line checks that.
    ASSERT_TRUE(picker->pickItemNamed("IMG_0001.jpg"));
    // The pick is back at once: the photo is read away from the main thread, then made ready to send.
    EXPECT_TRUE(picker->isPreparing());
    ASSERT_TRUE(waitFor([&] { return !picker->isPreparing(); }));
    settle();
    // Once the picker is done, the kit still counts one picture in preparation, so the taps below
    // land while that work runs.
    ASSERT_EQ(kit().picturesBeingPrepared(), 1);

    ASSERT_TRUE(driver.tap(*page->infoButton()));
    // The info tap is handled at once and the count is still 1, so the screen answered during
    // preparation.
    EXPECT_TRUE(page->inputToolBar()->isEditMode()) << "the tap was taken";
    EXPECT_EQ(kit().picturesBeingPrepared(), 1) << "while the picture was still being made ready";
    ASSERT_TRUE(driver.tap(*page->inputToolBar()->leftButton()));
    EXPECT_FALSE(page->inputToolBar()->isEditMode());

    waitIdle();
    settle();
    EXPECT_FALSE(topAlert());
    const auto posted = server.requestsTo("/feedback/post");
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_EQ(posted[0].files.size(), 1u);
    // Whatever the size of the JPEG in the album, the uploaded file must not exceed
    // kFeedbackMaxPictureBytes.
    EXPECT_LE(posted[0].files[0].size, kits::kFeedbackMaxPictureBytes);
    ASSERT_GE(page->mTableView()->numberOfRowsInSection(0), 1);
    auto row = std::dynamic_pointer_cast<ZLPostTableViewCell>(page->mTableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->thumbImageButton());
    EXPECT_FALSE(row->thumbImageButton()->isHidden());
    EXPECT_EQ(row->textLabel()->textColor(), ui::Color::black()) << "sent, not failed";
}

// The longest message the bar lets through is delivered; one the service refuses for good turns
// red and says why, where before it only turned red.
TEST_F(FeedbackScreenTest, TheLongestMessageIsDeliveredAndARefusedOneSaysSo) {
    storeContact("10000");
    present();
    auto page = screen();
    std::string longest;
    // 2000 copies of a multi-byte character: the most the bar lets through, which the service has
    // to receive whole.
    for (int i = 0; i < 2000; ++i) longest += "说";
    page->inputToolBar()->inputTextView()->setText(longest);
    ASSERT_FALSE(page->inputToolBar()->rightButton()->isHidden());
    tapSend();
    waitIdle();
    settle();
    EXPECT_FALSE(topAlert());
    ASSERT_EQ(postedContents(), (std::vector<std::string>{longest}));
    auto rows = kit().topicAndReplies();
    ASSERT_FALSE(rows.empty());
    EXPECT_FALSE(rows.front().toDictionary().at("is_failed").toBool());

    // From here every post gets a 400 with a JSON body whose result is false. The alert title is a
    // fixed prefix followed by msg.
    server.setReply("/feedback/post", 400, "application/json", R"({"result":false,"msg":"内容不当","data":null})");
    typeMessage("refused");
    tapSend();
    waitIdle();
    settle();
    auto alert = topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "反馈服务拒收了这条消息：内容不当");
    choose("OK");
    rows = kit().topicAndReplies();
    // The refused row is found by its content, not by its position.
    const auto at = std::find_if(rows.begin(), rows.end(), [](const base::Value& r) { return text(r, "content") == "refused"; });
    ASSERT_NE(at, rows.end());
    const int index = int(at - rows.begin());
    // Scrolls the row to the top first, so a cell exists for it when it is read.
    page->mTableView()->scrollToRowAtIndexPath({0, index}, ui::TableViewScrollPosition::Top, false);
    settle();
    auto refused = std::dynamic_pointer_cast<ZLPostTableViewCell>(page->mTableView()->cellForRowAtIndexPath({0, index}));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->textLabel()->text(), "refused");
    EXPECT_EQ(refused->textLabel()->textColor(), ui::Color::red());
}

TEST_F(FeedbackScreenTest, ClosedInEditModeTheStoredDetailsSurviveTheNextSend) {
    storeContact("10000", "13800138000");
    present();
    auto page = screen();
    ASSERT_TRUE(driver.tap(*page->infoButton()));
    settle();
    ASSERT_TRUE(page->inputToolBar()->isEditMode());
    // Closing while still in edit mode; the next present must start in chat mode with the stored
    // details.
    ASSERT_TRUE(driver.tap(*driver.findByText("Close")));
    settle();

    present();
    EXPECT_FALSE(page->inputToolBar()->isEditMode()) << "the screen comes back in chat mode";
    EXPECT_EQ(kits::contactValue(page->inputToolBar()->contactInfo(), "contact.qq"), "10000");
    EXPECT_EQ(page->infoLabel()->text(), "QQ: 10000 Phone: 13800138000 \nEmail:  Other: ");

    ASSERT_TRUE(driver.tap(*page->infoButton()));
    settle();
    // Edit mode starts from the stored contact.qq.
    EXPECT_EQ(page->inputToolBar()->inputTextView()->text(), "10000");
    // Saving unchanged details must keep both stored values, including contact.phone, which was
    // never shown in the field.
    tapSend();
    waitIdle();
    const auto stored = kit().contactInfo();
    EXPECT_EQ(kits::contactValue(stored, "contact.qq"), "10000");
    EXPECT_EQ(kits::contactValue(stored, "contact.phone"), "13800138000");

    // "Cancel" drops edits and the next edit starts from what is stored.
    ASSERT_TRUE(driver.tap(*page->infoButton()));
    settle();
    page->inputToolBar()->inputTextView()->setText("99999");
    // Cancel leaves edit mode without storing the 99999 typed just before.
    ASSERT_TRUE(driver.tap(*page->inputToolBar()->leftButton()));
    settle();
    EXPECT_FALSE(page->inputToolBar()->isEditMode());
    // After Cancel the field is empty; the chat text does not come back.
    EXPECT_EQ(page->inputToolBar()->inputTextView()->text(), "");
    EXPECT_EQ(page->infoLabel()->text(), "QQ: 10000 Phone: 13800138000 \nEmail:  Other: ");
    EXPECT_EQ(kits::contactValue(page->inputToolBar()->contactInfo(), "contact.qq"), "10000");
}

TEST_F(FeedbackScreenTest, ResendSendsTheTappedRowEvenAfterAFetchMovedIt) {
    storeContact("10000");
    // The device's clock runs ahead of the service's: replies fetched later sort before the row.
    const double serviceNow =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Sets the app's wall clock 864000 seconds (10 × 86400) ahead of real time.
    base::Clock::setVirtualWall(serviceNow + 10 * 86400);
    present();
    auto page = screen();

    // Every post now has its connection dropped: a network failure rather than an HTTP error.
    server.setFault("/feedback/post", devserver::Fault::DropConnection);
    typeMessage("lost message");
    tapSend();
    waitIdle();
    settle();
    auto alert = topAlert();
    ASSERT_TRUE(alert) << "no connection is told";
    EXPECT_EQ(alert->title(), "似乎已断开与互联网的连接。");
    choose("OK");
    // A failed message post leaves the header black; only a failed contact upload turns it red.
    EXPECT_EQ(page->infoLabel()->textColor(), ui::Color::black()) << "the details themselves did not fail";
    // Clears the fault before the resend, so the second post can succeed.
    server.clearFaults();
    waitIdle();

    auto rows = kit().topicAndReplies();
    ASSERT_EQ(rows.size(), 1u);
    // Remembers the failed row's reply_id, so the resend below can be matched to it.
    const std::string failedId = text(rows[0], "reply_id");
    auto failedCell = std::dynamic_pointer_cast<ZLPostTableViewCell>(page->mTableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(failedCell);
    EXPECT_EQ(failedCell->textLabel()->textColor(), ui::Color::red());

    // Tapping the failed row asks before sending. The alert stays open while the fetch below
    // changes the order of the rows under it.
    ASSERT_TRUE(driver.tapItem("lost message"));
    settle();
    alert = topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Send again?");

    supportAnswers("Could you tell us which game?");
    kit().get();
    waitIdle();
    rows = kit().topicAndReplies();
    ASSERT_EQ(rows.size(), 2u);
    // The failed row has moved to index 1, and the tapped index now holds the answer.
    ASSERT_EQ(text(rows[0], "type"), "dev_reply") << "the fetch put the answer before the failed row";

    // Resend must post the row that was tapped, identified by its reply_id, not whatever now sits
    // at the tapped index.
    choose("Resend");
    waitIdle();
    auto posted = server.requestsTo("/feedback/post");
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].formValue("content"), "lost message");
    EXPECT_EQ(posted[1].formValue("reply_id"), failedId);
}

// A dropped contact upload shows the no-connection alert and turns the header red. The typed value
// still shows in the header.
TEST_F(FeedbackScreenTest, AFailedContactUploadTurnsTheHeaderRed) {
    present();
    auto page = screen();
    server.setFault("/feedback/contact", devserver::Fault::DropConnection);
    ASSERT_TRUE(driver.tap(*page->infoButton()));
    settle();
    ASSERT_TRUE(driver.type("10000"));
    tapSend();
    waitIdle();
    settle();
    auto alert = topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "似乎已断开与互联网的连接。");
    choose("OK");
    EXPECT_EQ(page->infoLabel()->textColor(), ui::Color::red());
    EXPECT_EQ(page->infoLabel()->text(), "QQ: 10000 Phone:  \nEmail:  Other: ");
}

TEST_F(FeedbackScreenTest, TheBarRidesTheKeyboardAndGrowsWithTheText) {
    storeContact("10000");
    present();
    auto page = screen();
    auto bar = page->inputToolBar();
    const double pageHeight = page->feedbackView()->height();
    // In chat mode with no keyboard, the bar is 44 tall and sits at the bottom of the page.
    EXPECT_EQ(bar->top(), pageHeight - 44);

    ASSERT_TRUE(driver.tap(*bar->inputTextView()));
    settle();
    const double keyboard = ui::Keyboard::shared().frame().size.height;
    EXPECT_EQ(bar->top(), pageHeight - keyboard - 44);
    EXPECT_TRUE(page->isKeyboardShow());

    ASSERT_TRUE(driver.type("one"));
    // Four lines in all, enough to make the bar taller than 44.
    for (int line = 0; line < 3; ++line) {
        ASSERT_TRUE(driver.pressReturn());
        ASSERT_TRUE(driver.type("more"));
    }
    settle();
    EXPECT_GT(bar->height(), 44) << "the bar grows with its lines";
    EXPECT_EQ(bar->bottom(), pageHeight - keyboard) << "growing upwards";
    // The field stays 16 points shorter than the bar as it grows.
    EXPECT_EQ(bar->inputTextView()->height(), bar->height() - 16);

    // Thirty more lines push the growth against its upper bound.
    for (int line = 0; line < 30; ++line) {
        ASSERT_TRUE(driver.pressReturn());
        ASSERT_TRUE(driver.type("x"));
    }
    settle();
    // 64 is the top of the conversation area, which the bar may not pass.
    EXPECT_GE(bar->top(), 64) << "never above the top of the conversation";

    bar->cleanInputText();
    settle();
    // Clearing the text brings the bar back to 44 while it keeps riding the keyboard.
    EXPECT_EQ(bar->height(), 44);
    EXPECT_EQ(bar->bottom(), pageHeight - keyboard);

    page->view()->endEditing(true);
    settle();
    EXPECT_EQ(bar->top(), pageHeight - 44);
    EXPECT_FALSE(page->isKeyboardShow());
}

TEST_F(FeedbackScreenTest, ATappedPhotoOpensOverTheWindowAndClosesBackIntoItsRow) {
    storeContact("10000");
    present();
    auto page = screen();
    ui::ImagePickerMediaInfo info;
    // 900 by 600 is wider than the 320-point screen, so the zoomed view has to scale it down to
    // the width. No mediaType is set here, unlike the earlier picker call.
    info.originalImage = ui::Image::withColor(ui::Color::blue(), {900, 600}, 1);
    ui::ImagePickerController picker;
    page->imagePickerController(picker, info);
    waitIdle();
    settle();
    auto cell = std::dynamic_pointer_cast<ZLPostTableViewCell>(page->mTableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->thumbImageButton());
    ASSERT_FALSE(cell->thumbImageButton()->isHidden());
    ASSERT_TRUE(driver.tap(*cell->thumbImageButton()));
    auto photo = page->fullScreenView();
    ASSERT_TRUE(photo);
    // The zoomed photo is placed in the key window, above the presented screen.
    EXPECT_EQ(photo->window(), ui::Window::keyWindow().get());
    EXPECT_EQ(photo->imageView()->width(), 320) << "a large picture fills the width";
    settle();
    // Tapping the background view closes the zoom. The screen drops its reference and the view
    // leaves its superview.
    ASSERT_TRUE(driver.tap(*photo->colorView()));
    settle();
    EXPECT_FALSE(page->fullScreenView());
    EXPECT_FALSE(photo->superview());
}

TEST_F(FeedbackScreenTest, TheFaqTabLoadsThePageEachTime) {
    present();
    auto page = screen();
    // Called directly: a tap settles the run loop, and the page may have arrived by then.
    page->touchFaqView();
    EXPECT_FALSE(page->faqView()->isHidden());
    EXPECT_TRUE(page->feedbackView()->isHidden());
    ASSERT_TRUE(page->faqViewIndicator());
    EXPECT_TRUE(page->faqViewIndicator()->isAnimating());
    // The tab underline moves to 160, half of the 320-point width.
    EXPECT_EQ(page->lineView()->left(), 160);
    waitFor([&] { return !page->faqViewIndicator()->isAnimating(); });
    EXPECT_EQ(page->faqView()->title(), "FAQ");
    ASSERT_TRUE(driver.tap(*page->faqButton()));
    waitFor([&] { return !page->faqViewIndicator()->isAnimating(); });
    // Two requests: one for the first switch and one for tapping the FAQ tab again while it was
    // already shown.
    EXPECT_EQ(server.requestsTo("/feedback/faq").size(), 2u);
    ASSERT_TRUE(driver.tap(*page->feedbackButton()));
    // Back on the conversation tab, the underline returns to 0 and the FAQ view is hidden.
    EXPECT_EQ(page->lineView()->left(), 0);
    EXPECT_TRUE(page->faqView()->isHidden());
}

}  // namespace

namespace {

TEST_F(FeedbackScreenTest, TheDemoScriptOpensFeedbackFromTheHelpPageAndSeesTheAnswers) {
    // The script runs through its own automation driver. registerDemoVerbs adds the demo's
    // commands to the runner.
    automation::Driver scriptDriver;
    std::ostringstream out, err;
    automation::ScriptRunner runner(scriptDriver, out, err);
    registerDemoVerbs(runner);
    // runFile returns 0 when every line succeeded; err holds the text shown when it did not.
    ASSERT_EQ(runner.runFile(std::string(VISTREL_SOURCE_DIR) + "/resources/demo/feedback.txt"), 0) << err.str();
    EXPECT_TRUE(dynamic_cast<FAQViewControllerNew*>(screen()->presentingViewController())) << "opened from the help page";
    auto posted = server.requestsTo("/feedback/post");
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].formValue("content"), "The recording has no sound.");
    EXPECT_EQ(posted[1].files.size(), 1u);
    EXPECT_EQ(kits::contactValue(kits::Feedback::shared().contactInfo(), "contact.qq"), "10000");
    auto rows = kits::Feedback::shared().topicAndReplies();
    // Rows alternate, each post followed by its answer, so both answers sit at the odd indexes.
    ASSERT_EQ(rows.size(), 4u) << "each post and its answer";
    EXPECT_EQ(text(rows[1], "type"), "dev_reply");
    EXPECT_EQ(text(rows[3], "type"), "dev_reply");
}

}  // namespace
