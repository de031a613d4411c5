// The phone sign-in page in the running app against the stand-in server: the code button and its
// countdown on the virtual clock, the order of the sign-in checks, what a sign-in stores and where
// the page returns, and how the page meets failures of the serial queue.

#include "AppFixture.h"
#include "account/LoginViewController.h"
#include "account/PhoneLoginViewController.h"
#include "base/UserDefaults.h"
#include "common/NetActivityIndicator.h"
#include "kits/Analytics.h"
#include "recording/home/HomeViewController.h"
#include "settings/AgreementController.h"
#include "ui/Screen.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"

#include <cstdlib>

namespace {

using devserver::Fault;

// The code, verification and sign-in paths on the server; sent() counts the requests made to each.
constexpr const char* kCodePath = "home/member/msgRequestNew.html";
constexpr const char* kVerifyPath = "home/member/verifyCodeNew.html";
constexpr const char* kLoginPath = "home/member/login.html";
// Eleven digits beginning with 1, the form the code button accepts.
constexpr const char* kNumber = "13800138000";
// The code this server verifies; "000000" is refused.
constexpr const char* kStandInCode = "123456";

class PhoneLoginTest : public testsupport::AppTest {
protected:
    std::shared_ptr<PhoneLoginViewController> openPage() {
        // The app launches once per test, so a loop that calls this again pushes a fresh page on
        // the same running app.
        if (!appDelegate) launch();
        return push<PhoneLoginViewController>();
    }
    static std::string codeTitle(const PhoneLoginViewController& page) { return page.codeBtn()->currentTitle(); }
    // The count covers the whole test, so it accumulates across loop iterations.
    size_t sent(const char* path) const { return server.requestsTo(path).size(); }
    // Counts every analytics entry named login_by_phone; tests compare the count before and after
    // an action.
    static size_t phoneEvents() {
        size_t n = 0;
        for (const auto& e : kits::Analytics::shared().entries())
            if (base::json::text(e, "name") == "login_by_phone") ++n;
        return n;
    }
    // Asks for a code with `number` and waits for the server's yes.
    bool grantCode(PhoneLoginViewController& page, const std::string& number = kNumber) {
        page.phoneField()->setText(number);
        const size_t before = sent(kCodePath);
        driver.tap(*page.codeBtn());
        // Waits until the page holds a code, a new request has been counted, and the spinner has
        // stopped. A timeout returns false, so the caller's ASSERT fails.
        if (!waitFor([&] { return page.hasCode() && sent(kCodePath) > before && !spinning(); })) return false;
        driver.settle();
        return true;
    }
    // Fills the code and taps "登 录".
    void signIn(PhoneLoginViewController& page, const std::string& code = kStandInCode) {
        page.codeField()->setText(code);
        // The title contains a space between its two characters.
        auto login = driver.findByText("登 录");
        ASSERT_TRUE(login);
        driver.tap(*login);
    }
    ui::NavigationController& homeStack() {
        // This is a reference dynamic_cast, so it throws std::bad_cast if the selected tab is not
        // a navigation stack.
        return dynamic_cast<ui::NavigationController&>(*mainController().selectedViewController());
    }
};

TEST_F(PhoneLoginTest, TheCodeButtonWantsElevenDigitsBeginningWithOne) {
    auto page = openPage();
    // The wrong inputs are ten digits, a leading 2, twelve digits, a letter, and an empty field.
    for (const char* wrong : {"1380013800", "23800138000", "138001380001", "1380013800a", ""}) {
        page->phoneField()->setText(wrong);
        driver.tap(*page->codeBtn());
        EXPECT_EQ(tip(), "请先输入正确的手机号码") << wrong;
        EXPECT_FALSE(spinning()) << wrong;
    }
    ASSERT_TRUE(grantCode(*page));
    const auto requests = server.requestsTo(kCodePath);
    ASSERT_EQ(requests.size(), 1u) << "the wrong numbers sent nothing";
    EXPECT_EQ(requests[0].queryValue("key"), kNumber);
    EXPECT_EQ(tip(), "获取验证码成功,请查看短信");
}

TEST_F(PhoneLoginTest, TheCountdownShowsFiftyNineAtOnceAndFreesTheButtonFiftyNineSecondsLater) {
    auto page = openPage();
    ASSERT_TRUE(grantCode(*page));
    // The title shows 59 right after the grant, not 60.
    EXPECT_EQ(codeTitle(*page), "59秒");
    EXPECT_FALSE(page->codeBtn()->isUserInteractionEnabled());
    driver.advance(1);
    EXPECT_EQ(codeTitle(*page), "58秒");
    // After 1 + 57 = 58 seconds the title reads 1秒. One more second, 59 in all, frees the button.
    driver.advance(57);
    EXPECT_EQ(codeTitle(*page), "1秒");
    EXPECT_FALSE(page->codeBtn()->isUserInteractionEnabled());
    driver.advance(1);
    EXPECT_EQ(codeTitle(*page), "获取验证码");
    EXPECT_TRUE(page->codeBtn()->isUserInteractionEnabled());
    // Five more seconds with no change show the timer stopped instead of counting below zero.
    driver.advance(5);
    EXPECT_EQ(codeTitle(*page), "获取验证码") << "the paused timer stays paused";

    ASSERT_TRUE(grantCode(*page)) << "the button takes a tap again";
    EXPECT_EQ(sent(kCodePath), 2u);
    EXPECT_EQ(codeTitle(*page), "59秒");
}

TEST_F(PhoneLoginTest, TheCountdownGoesOnWhileTheTermsPageCoversThePage) {
    const struct {
        double away;
        std::string titleOnReturn;
        bool enabledOnReturn;
    } visits[] = {{20, "29秒", false}, {70, "获取验证码", true}};
    for (const auto& visit : visits) {
        auto page = openPage();
        ASSERT_TRUE(grantCode(*page));
        driver.advance(10);
        EXPECT_EQ(codeTitle(*page), "49秒");
        driver.tap(*driver.findByAccessibilityId("rulesButton"));
        driver.advance(visit.away);
        ASSERT_TRUE(std::dynamic_pointer_cast<AgreementController>(homeStack().topViewController()));
        // No timer runs while the page is covered, so the title on return must come from the
        // elapsed clock rather than from ticks.
        EXPECT_FALSE(page->myTimer()) << "no timer runs while the page is covered";
        homeStack().popViewController(true);
        // Half a second lets the pop animation finish.
        driver.advance(0.5);
        ASSERT_EQ(homeStack().topViewController(), page);
        EXPECT_EQ(codeTitle(*page), visit.titleOnReturn) << visit.away;
        EXPECT_EQ(page->codeBtn()->isUserInteractionEnabled(), visit.enabledOnReturn) << visit.away;
        // Sixty more seconds frees the button in both cases.
        driver.advance(60);
        EXPECT_EQ(codeTitle(*page), "获取验证码") << visit.away;
        EXPECT_TRUE(page->codeBtn()->isUserInteractionEnabled()) << visit.away;
        // Popped without animation so the next iteration starts with a fresh page.
        homeStack().popViewController(false);
        driver.settle();
    }
}

TEST_F(PhoneLoginTest, TheSignInChecksComeInTheirOrder) {
    const struct {
        const char* number;
        bool granted;
        bool agreed;
        const char* code;
        std::string tip;
        bool logsEvent;
    } cases[] = {
        {"1380013800", true, false, "", "请先输入正确的手机号码", false},
        {kNumber, false, false, "", "请先获取手机验证码", false},
        {kNumber, true, false, "", "请先阅读使用条款并同意", false},
        {kNumber, true, true, "", "请先填写正确的手机验证码", true},
        {kNumber, true, true, "000000", "验证失败", true},
    };
    for (const auto& c : cases) {
        auto page = openPage();
        if (c.granted) {
            ASSERT_TRUE(grantCode(*page));
        }
        page->phoneField()->setText(c.number);
        // The terms icon starts selected; a tap clears it.
        if (!c.agreed) driver.tap(*page->rulesIcon());
        EXPECT_EQ(page->rulesIcon()->isSelected(), c.agreed);
        const size_t events = phoneEvents();
        signIn(*page, c.code);
        ASSERT_TRUE(waitFor([&] { return tip() == c.tip; })) << c.tip << " / shown: " << tip();
        EXPECT_EQ(phoneEvents(), events + (c.logsEvent ? 1 : 0)) << c.tip;
        // No case, including the failed verification, reaches the sign-in request.
        EXPECT_EQ(sent(kLoginPath), 0u) << c.tip;
        EXPECT_FALSE(base::UserDefaults::standard().boolForKey("user_islogin"));
        homeStack().popViewController(false);
        driver.settle();
    }
    EXPECT_EQ(sent(kVerifyPath), 1u) << "only the filled-in code was sent for verification";
}

TEST_F(PhoneLoginTest, ASignInFromTheHomeTabStoresTheMemberAndReturnsToTheHomeTab) {
    launch();
    driver.tap(*driver.findByAccessibilityId("userButton"));
    driver.advance(1);
    // The user button on the home tab pushes the login chooser.
    ASSERT_TRUE(std::dynamic_pointer_cast<LoginViewController>(homeStack().topViewController()));
    driver.tap(*driver.findByText("手机快捷登录"));
    driver.advance(1);
    auto page = std::dynamic_pointer_cast<PhoneLoginViewController>(homeStack().topViewController());
    ASSERT_TRUE(page);
    ASSERT_TRUE(grantCode(*page));
    signIn(*page);
    ASSERT_TRUE(waitFor([&] { return homeStack().topViewController() != page; }));
    driver.settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<HomeViewController>(homeStack().topViewController()));
    // Both the chooser and the phone page are gone; only the home page remains on the stack.
    EXPECT_EQ(homeStack().viewControllers().size(), 1u);
    EXPECT_EQ(tip(), "登录成功");
    auto& defaults = base::UserDefaults::standard();
    EXPECT_TRUE(defaults.boolForKey("user_islogin"));
    // These values come from the server's sign-in reply.
    EXPECT_EQ(defaults.stringForKey("user_id"), "1001");
    EXPECT_EQ(defaults.stringForKey("user_nickname"), "星海老司机");
    EXPECT_EQ(sent(kLoginPath), 1u);
}

TEST_F(PhoneLoginTest, ASignInAskedForByAnotherPageReturnsToThatPage) {
    launch();
    auto asking = push<ui::ViewController>();
    auto page = std::make_shared<PhoneLoginViewController>();
    // With this flag set, the page pops back to the page that pushed it instead of to the root.
    page->setIsFromSharePage(true);
    homeStack().pushViewController(page, false);
    driver.settle();
    ASSERT_TRUE(grantCode(*page));
    signIn(*page);
    ASSERT_TRUE(waitFor([&] { return homeStack().topViewController() != page; }));
    driver.advance(1);
    EXPECT_EQ(homeStack().topViewController(), asking);
    EXPECT_TRUE(base::UserDefaults::standard().boolForKey("user_islogin"));
}

// A page that keeps its navigation bar and the tab bar, as the cloud page does, pushes the phone
// page: it fills the screen under its own title bar all the same, and the bars come back after.
TEST_F(PhoneLoginTest, ThePageFillsTheScreenOverAPageThatKeepsItsBars) {
    launch();
    auto asking = push<ui::ViewController>();
    homeStack().setNavigationBarHidden(false, false);
    driver.settle();
    auto page = std::make_shared<PhoneLoginViewController>();
    page->setIsFromSharePage(true);
    homeStack().pushViewController(page, true);
    driver.advance(1);
    EXPECT_TRUE(homeStack().isNavigationBarHidden());
    EXPECT_TRUE(mainController().tabBar().isHidden());
    // The page covers the whole screen even though the navigation bar was shown under it.
    EXPECT_EQ(automation::Driver::screenRect(*page->view()), ui::Screen::bounds());

    homeStack().popViewController(true);
    // The asking page's bar is shown again by hand before checking that the tab bar came back.
    homeStack().setNavigationBarHidden(false, false);
    driver.advance(1);
    EXPECT_EQ(homeStack().topViewController(), asking);
    EXPECT_FALSE(mainController().tabBar().isHidden());
}

TEST_F(PhoneLoginTest, TheNumberThatWasVerifiedIsTheOneThatSignsIn) {
    auto page = openPage();
    ASSERT_TRUE(grantCode(*page));
    signIn(*page);
    // Edited while the code is being verified: the sign-in still names the verified number.
    page->phoneField()->setText("13900139000");
    ASSERT_TRUE(waitFor([&] { return sent(kLoginPath) == 1; }));
    ASSERT_TRUE(waitFor([] { return base::UserDefaults::standard().boolForKey("user_islogin"); }));
    // The sign-in request's key is the number that was verified, not the edited one.
    EXPECT_EQ(server.requestsTo(kLoginPath)[0].queryValue("key"), kNumber);
    EXPECT_EQ(base::UserDefaults::standard().stringForKey("user_id"), "1001");
}

TEST_F(PhoneLoginTest, ARefusedSignInStoresNothing) {
    auto page = openPage();
    ASSERT_TRUE(grantCode(*page));
    // The server answers the sign-in with a failure result instead of a member.
    server.setFault(kLoginPath, Fault::ResultFalse);
    signIn(*page);
    ASSERT_TRUE(waitFor([&] { return tip() == "抱歉，登录失败"; })) << tip();
    EXPECT_EQ(homeStack().topViewController(), page) << "the page stays";
    // Nothing is written at all, not even a false flag.
    EXPECT_FALSE(base::UserDefaults::standard().hasKey("user_islogin"));
    EXPECT_FALSE(base::UserDefaults::standard().hasKey("user_id"));
    EXPECT_FALSE(spinning());
}

TEST_F(PhoneLoginTest, ASignInWithoutAReplySaysSoAndLeavesNobodySignedIn) {
    // The flag is set beforehand, so the failure is seen to clear an old signed-in state.
    base::UserDefaults::standard().setBool("user_islogin", true);
    auto page = openPage();
    ASSERT_TRUE(grantCode(*page));
    server.setFault(kLoginPath, Fault::DropConnection);
    signIn(*page);
    ASSERT_TRUE(waitFor([&] { return tip() == "抱歉，登录失败"; })) << tip();
    EXPECT_FALSE(base::UserDefaults::standard().boolForKey("user_islogin"));
}

TEST_F(PhoneLoginTest, AFailedVerificationCancelsTheCodeRequestWaitingBehindIt) {
    auto page = openPage();
    ASSERT_TRUE(grantCode(*page));
    // After 59 seconds the code button takes a tap again, so a second code request can be queued.
    driver.advance(59);
    ASSERT_TRUE(page->codeBtn()->isUserInteractionEnabled());
    server.setFault(kVerifyPath, Fault::DropConnection);
    // Both in one turn of the loop (a tap through the driver runs the loop after it): the code
    // request waits in the queue behind the verification.
    page->codeField()->setText(kStandInCode);
    auto login = std::dynamic_pointer_cast<ui::Button>(driver.findByText("登 录"));
    ASSERT_TRUE(login);
    page->phoneLoginAction(*login);
    page->getCode(*page->codeBtn());
    ASSERT_TRUE(waitFor([&] { return tip() == "获取验证码失败,请检查网络"; })) << tip();
    // The one request counted is the grant from the start of the test.
    EXPECT_EQ(sent(kCodePath), 1u) << "the waiting code request never left";
    EXPECT_EQ(sent(kLoginPath), 0u);
    EXPECT_TRUE(page->hasCode()) << "a failure leaves the granted code as it was";
    EXPECT_FALSE(spinning());
}

TEST_F(PhoneLoginTest, TheNumberAndTheCodeAreNeverWrittenToTheDiagnostics) {
    ::setenv("VISTREL_NET_LOG", "1", 1);
    testing::internal::CaptureStderr();
    auto page = openPage();
    const bool granted = grantCode(*page, "13512345678");
    signIn(*page, kStandInCode);
    const bool signedIn = waitFor([] { return base::UserDefaults::standard().boolForKey("user_islogin"); });
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    ::unsetenv("VISTREL_NET_LOG");
    // The asserts come only after the capture and the environment variable are finished with. An
    // early return from a failed ASSERT would otherwise leave both in place for later tests.
    ASSERT_TRUE(granted && signedIn);
    // This proves logging was on, so the two absence checks below mean something.
    EXPECT_NE(diagnostics.find("login.html"), std::string::npos) << "the requests were logged: " << diagnostics;
    EXPECT_EQ(diagnostics.find("13512345678"), std::string::npos) << diagnostics;
    EXPECT_EQ(diagnostics.find(kStandInCode), std::string::npos) << diagnostics;
}

}  // namespace
