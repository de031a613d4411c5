// The about page: its rows, the WeChat and QQ alerts, the two mails and the pages it opens.
#include "AboutFixture.h"

#include "base/Base64.h"
#include "base/FileManager.h"
#include "base/Settings.h"
#include "kits/Feedback.h"
#include "settings/AgreementController.h"
#include "settings/IntroduceViewController.h"
#include "ui/Application.h"
#include "ui/MailComposeViewController.h"
#include "ui/MailMessage.h"
#include "ui/NavigationController.h"
#include "ui/Pasteboard.h"

namespace {

// AboutFixture supplies about, openAbout, tapRow, topAlert, choose and settle; this class adds no
// members, so every test here shares that fixture's launch and settings.
class AboutAppViewControllerTest : public AboutFixture {};

TEST_F(AboutAppViewControllerTest, ShowsItsHeaderTheVersionBadgeAndTheEightRows) {
    openAbout();
    EXPECT_TRUE(about->navigationController()->isNavigationBarHidden()) << "the page draws its own header";
    EXPECT_EQ(about->versionLabel()->text(), "v2.1.0");
    // The vector comparison is element by element, so a reordered, renamed, missing or extra row
    // fails the test.
    EXPECT_EQ(about->labels(), (std::vector<std::string>{"新功能介绍", "官方网站", "微信公众号", "玩家QQ群", "合作邮箱",
                                                         "人才招聘", "隐私及免责声明", "意见及反馈"}));
    const auto& settings = base::Settings::shared();
    // Details line up with the labels by index: the first, seventh and eighth rows carry no detail
    // and expect an empty string, while four of the others are read from Settings, so the test
    // follows whatever values the fixture configured.
    EXPECT_EQ(about->details(),
              (std::vector<std::string>{"", settings.get("OfficialSiteURL"), "qolvad", settings.get("PlayerGroupNumber"),
                                        settings.get("BusinessMailAddress"), settings.get("RecruitMailAddress"), "",
                                        ""}));
    // A long detail leaves the row's title whole.
    auto site = about->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0));
    ASSERT_TRUE(site);
    // sizeThatFits with an empty size yields the label's natural width; the title's frame must be
    // at least that wide, so a long site address in the detail cannot squeeze or truncate the
    // title.
    EXPECT_GE(site->textLabel()->frame().size.width, site->textLabel()->sizeThatFits({}).width);
    // Two golden checks, a text dump of the view tree and an image comparison; either fails on any
    // layout drift, so a deliberate change to the page needs both golden files updated with it.
    EXPECT_TRUE(testsupport::matchesGoldenText(testsupport::dumpTree(*about), "tests/settings/golden/about.txt"));
    EXPECT_TRUE(looksLike("tests/settings/golden/about.png"));

    // Leaving gives the navigation bar back.
    ASSERT_TRUE(driver.tap(*driver.findByAccessibilityId("back")));
    settle();
    // The selected tab is expected to be a navigation controller; dynamic_cast yields null
    // otherwise, and the ASSERT stops before that null is used.
    auto* nav = dynamic_cast<ui::NavigationController*>(mainController().selectedViewController().get());
    ASSERT_TRUE(nav);
    EXPECT_NE(nav->topViewController(), about);
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

TEST_F(AboutAppViewControllerTest, TheBadgeFollowsTheAppsVersion) {
    launch();
    // The version is set after launch but before the push, so the badge is built from it: the
    // label is "v" plus the setting, e.g. "3.0.12" gives "v3.0.12".
    base::Settings::shared().set("CFBundleShortVersionString", "3.0.12");
    about = push<AboutAppViewController>();
    EXPECT_EQ(about->versionLabel()->text(), "v3.0.12");
}

TEST_F(AboutAppViewControllerTest, WeChatAlertCopiesOnlyOnItsWayToWeChat) {
    struct Case {
        const char* name;
        bool installed;
        const char* button;
        std::string pasteboard;
        std::vector<std::string> opened;
    };
    // Copying happens only on the go button, whether or not the app is installed; opening the
    // weixin URL needs both the go button and the installed scheme.
    const Case cases[] = {
        {"cancel, installed", true, "取消", "before", {}},
        {"cancel, not installed", false, "取消", "before", {}},
        {"go, installed", true, "前往微信", "qolvad", {"weixin://"}},
        {"go, not installed", false, "前往微信", "qolvad", {}},
    };
    openAbout();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before each case so openedURLs holds only this case's URLs, since the comparison
        // further down is exact.
        ui::Application::reset();
        ui::Application::shared().setInstalledSchemes(c.installed ? std::vector<std::string>{"weixin"}
                                                                  : std::vector<std::string>{});
        // Seeding the pasteboard with "before" shows whether a choice left it untouched (cancel)
        // or replaced it (go).
        ui::Pasteboard::general().setString("before");
        tapRow("微信公众号");
        auto alert = topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->tag(), AboutAppViewController::kWeChatAlertTag);
        EXPECT_EQ(alert->title(), "");
        EXPECT_EQ(alert->message(), "公众号\"qolvad\"已经复制。你可以直接在微信中粘贴搜索。");
        choose(c.button);
        EXPECT_FALSE(topAlert());
        EXPECT_EQ(ui::Pasteboard::general().string(), c.pasteboard);
        EXPECT_EQ(ui::Application::shared().openedURLs(), c.opened);
        // A selected row left over from the tap would fail here in every case, cancel included.
        EXPECT_FALSE(about->tableView()->indexPathForSelectedRow()) << "the row is deselected";
    }
}

// The pasteboard is checked to stay "before" in all three cases, since this alert copies nothing.
TEST_F(AboutAppViewControllerTest, QQGroupLinkCarriesTheJoinNumberAndKey) {
    struct Case {
        const char* name;
        bool installed;
        const char* button;
        bool opens;
    };
    const Case cases[] = {
        {"cancel", true, "取消", false},
        {"go, QQ installed", true, "前往QQ", true},
        {"go, no QQ", false, "前往QQ", false},
    };
    openAbout();
    auto& settings = base::Settings::shared();
    // The shown group number and the join number differ, so the link check proves the URL uses
    // JoinGroupNumber and not PlayerGroupNumber.
    settings.set("PlayerGroupNumber", "111111111");
    settings.set("JoinGroupNumber", "222222222");
    // An arbitrary key, checked only to reach the link unchanged.
    const std::string key = "5f1c8d2e9a7b4c3d6e0f1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1c2d";
    settings.set("JoinGroupKey", key);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Application::reset();
        ui::Application::shared().setInstalledSchemes(c.installed ? std::vector<std::string>{"mqqapi"}
                                                                  : std::vector<std::string>{});
        ui::Pasteboard::general().setString("before");
        tapRow("玩家QQ群");
        auto alert = topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->tag(), AboutAppViewController::kQQGroupAlertTag);
        EXPECT_EQ(alert->message(), "确定前往QQ添加玩家QQ群吗？");
        choose(c.button);
        EXPECT_EQ(ui::Pasteboard::general().string(), "before");
        const auto& opened = ui::Application::shared().openedURLs();
        // Cancel and a missing mqqapi scheme both open nothing; continue skips the URL checks for
        // them.
        if (!c.opens) {
            EXPECT_TRUE(opened.empty());
            continue;
        }
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], "mqqapi://card/show_pslcard?src_type=internal&version=1&uin=222222222&key=" + key +
                                 "&card_type=group&source=external");
    }
}

// No MailAccountAddress is set in this test, so both mail rows fall back to the alert asking for
// an account: no composer is presented and the outbox stays empty.
TEST_F(AboutAppViewControllerTest, WithoutAMailAccountTheRowsAskForOne) {
    openAbout();
    for (const char* row : {"合作邮箱", "人才招聘"}) {
        SCOPED_TRACE(row);
        tapRow(row);
        auto alert = topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "请配置邮件");
        EXPECT_EQ(alert->message(), "请先设置邮件账户:'设置'－>'邮件'－>'添加帐号'");
        EXPECT_FALSE(mainController().presentedViewController()) << "no composer";
        choose("好");
        EXPECT_FALSE(topAlert());
    }
    EXPECT_TRUE(base::files::list(ui::MailMessage::outboxPath()).empty());
}

TEST_F(AboutAppViewControllerTest, AMailGoesIntoTheOutboxWithItsSubjectAndBodyAndTheResultShows) {
    struct Case {
        const char* row;
        std::string recipientKey, subject, body;
    };
    const Case cases[] = {
        {"合作邮箱", "BusinessMailAddress", "商务合作", "内容： \n联系方式："},
        {"人才招聘", "RecruitMailAddress", "应聘（XXX职位）",
         "内容：你好，我想加入Tamsel的大家庭，成为Tamsel公司的（XXX职位）\n个人简介：\n工作经验："},
    };
    openAbout();
    // A mail account lets the composer open, and its address becomes the From header checked
    // below.
    base::Settings::shared().set("MailAccountAddress", "player@example.org");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // The outbox is cleared per case so exactly one message file is expected after each send.
        base::files::remove(ui::MailMessage::outboxPath());
        tapRow(c.row);
        auto composer = std::dynamic_pointer_cast<ui::MailComposeViewController>(mainController().presentedViewController());
        ASSERT_TRUE(composer);
        EXPECT_EQ(composer->subject(), c.subject);
        EXPECT_EQ(composer->messageBody(), c.body);
        EXPECT_EQ(composer->toRecipients(), std::vector{base::Settings::shared().get(c.recipientKey)});

        ASSERT_TRUE(driver.tap(*driver.findByText("发送")));
        settle();
        EXPECT_FALSE(mainController().presentedViewController()) << "the composer is dismissed";
        auto alert = topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "邮件提示");
        EXPECT_EQ(alert->message(), "用户点击发送，将邮件放到队列中，还没发送");
        choose("我知道了");

        auto files = base::files::list(ui::MailMessage::outboxPath());
        ASSERT_EQ(files.size(), 1u);
        auto message = base::files::readFile(base::files::join(ui::MailMessage::outboxPath(), files[0]));
        ASSERT_TRUE(message);
        EXPECT_NE(message->find("To: " + base::Settings::shared().get(c.recipientKey) + "\r\n"), std::string::npos);
        EXPECT_NE(message->find("From: player@example.org\r\n"), std::string::npos);
        // Subject and body travel encoded: look for them as the message carries them.
        EXPECT_NE(message->find("=?UTF-8?B?" + base::base64Encode(c.subject) + "?="), std::string::npos);
        std::string crlfBody;
        // The body is compared with CRLF line endings: "a\nb" becomes "a\r\nb", whose bytes encode
        // as "YQ0KYg==".
        for (char ch : c.body) crlfBody += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        std::string encoded = base::base64Encode(crlfBody);
        std::string carried;
        // The encoded body starts after the first blank line; any line breaks the message wraps
        // its base64 into are dropped, so only the encoded characters are compared.
        for (char ch : message->substr(message->find("\r\n\r\n") + 4))
            if (ch != '\r' && ch != '\n') carried += ch;
        EXPECT_EQ(carried, encoded);
    }
}

TEST_F(AboutAppViewControllerTest, CancellingOrFailingAMailSaysSo) {
    openAbout();
    base::Settings::shared().set("MailAccountAddress", "player@example.org");
    tapRow("合作邮箱");
    ASSERT_TRUE(driver.tap(*driver.findByText("取消")));
    settle();
    ASSERT_TRUE(topAlert());
    EXPECT_EQ(topAlert()->message(), "用户取消编辑邮件");
    choose("我知道了");

    // An outbox that cannot be written: the mail is not reported sent.
    ASSERT_TRUE(base::files::writeAtomically(ui::MailMessage::outboxPath(), "a file, not a folder"));
    tapRow("合作邮箱");
    ASSERT_TRUE(driver.tap(*driver.findByText("发送")));
    settle();
    ASSERT_TRUE(topAlert());
    EXPECT_EQ(topAlert()->message(), "用户试图保存或者发送邮件失败");
}

TEST_F(AboutAppViewControllerTest, RowsOpenTheSiteThePagesAndTheFeedbackScreen) {
    openAbout();
    auto* nav = about->navigationController();

    // Only the site row opens a URL here; the list holds exactly that one address.
    tapRow("官方网站");
    EXPECT_EQ(ui::Application::shared().openedURLs(),
              std::vector{base::Settings::shared().get("OfficialSiteURL")});

    tapRow("新功能介绍");
    auto introduce = std::dynamic_pointer_cast<IntroduceViewController>(nav->topViewController());
    ASSERT_TRUE(introduce);
    // The pushed introduction page hides the tab bar; popping it without animation returns to the
    // about page, which must hide the navigation bar again.
    EXPECT_TRUE(introduce->hidesBottomBarWhenPushed());
    nav->popViewController(false);
    settle();
    EXPECT_TRUE(nav->isNavigationBarHidden()) << "back on the about page, its own header again";

    tapRow("隐私及免责声明");
    ASSERT_TRUE(std::dynamic_pointer_cast<AgreementController>(nav->topViewController()));
    nav->popViewController(false);
    settle();
    EXPECT_TRUE(nav->isNavigationBarHidden());

    tapRow("意见及反馈");
    // The feedback screen comes from the shared Feedback kit; its class name pins the concrete
    // type, and it must be presented over the main controller and already appeared.
    auto feedback = kits::Feedback::shared().feedbackViewController();
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->className(), "ZLFeedbackViewController");
    EXPECT_EQ(mainController().presentedViewController(), feedback) << "presented over the page";
    EXPECT_TRUE(feedback->isAppeared());
}

}  // namespace
