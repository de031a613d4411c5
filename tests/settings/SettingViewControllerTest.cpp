// The settings tab in the running app: its rows, the quality choice, the viewer app, the
// invitation through the share sheet and the pages its rows open.
#include "AppFixture.h"

#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "help/FAQViewControllerNew.h"
#include "kits/Analytics.h"
#include "kits/Sharing.h"
#include "settings/AboutAppViewController.h"
#include "settings/SettingViewController.h"
#include "share/ShareMenu.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/ModalView.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"

#include <optional>

namespace {

class SettingsTabTest : public testsupport::AppTest {
protected:
    std::shared_ptr<SettingViewController> openTab() {
        launch();
        auto settings = page<SettingViewController>();
        EXPECT_TRUE(settings);
        return settings;
    }
    std::string qualityDetail(SettingViewController& settings) {
        // Row 1 of section 0 is "录屏设置" in the row order checked below. A missing cell gives "(no
        // cell)", so the comparison fails with a readable value instead of dereferencing null.
        auto cell = settings.tableView()->cellForRowAtIndexPath({0, 1});
        return cell ? cell->detailTextLabel()->text() : "(no cell)";
    }
    // Only the modal on top counts; this returns null when nothing is shown or when the top modal
    // is not an AlertView.
    std::shared_ptr<ui::AlertView> shownAlert() {
        auto modals = ui::ModalView::visibleModals();
        return modals.empty() ? nullptr : std::dynamic_pointer_cast<ui::AlertView>(modals.back());
    }
    base::UserDefaults& defaults() { return base::UserDefaults::standard(); }

    // Taps "邀请好友" and lets the sheet slide up.
    std::shared_ptr<ShareMenu> openInvitation(SettingViewController& settings) {
        EXPECT_TRUE(driver.tapItem("邀请好友"));
        driver.settle();
        // Time moves forward by the sheet's own show duration before the key-window check, so that
        // check runs after the slide-up has ended.
        advance(ShareMenu::kShowSeconds);
        driver.settle();
        auto menu = settings.shareMenu();
        EXPECT_TRUE(menu && menu->isKeyWindow());
        return menu;
    }
    // The analytics events logged since `from` entries.
    std::vector<std::string> eventsSince(size_t from) {
        std::vector<std::string> names;
        auto entries = kits::Analytics::shared().entries();
        // Entries before `from` are skipped, and only those of kind "event" are kept, so page
        // views logged in between don't appear. An entry with no name adds "".
        for (size_t i = from; i < entries.size(); ++i)
            if (entries[i].value("kind", std::string()) == "event") names.push_back(entries[i].value("name", std::string()));
        return names;
    }
    // The sheet's slide down has ended and the main window is key again.
    void expectMenuGone(SettingViewController& settings) {
        // kDismissSeconds matches the sheet's slide-down. shareMenu() must be empty afterwards,
        // which is why callers drop their own reference first.
        advance(ShareMenu::kDismissSeconds);
        driver.settle();
        EXPECT_FALSE(settings.shareMenu());
        EXPECT_TRUE(appDelegate->window()->isKeyWindow());
    }
};

TEST_F(SettingsTabTest, ShowsTheFiveRowsUnderItsTitle) {
    auto settings = openTab();
    std::vector<std::string> titles;
    // Every row is assumed to be in view; a null cell here would be dereferenced.
    for (int row = 0; row < settings->tableView()->numberOfRowsInSection(0); ++row)
        titles.push_back(settings->tableView()->cellForRowAtIndexPath({0, row})->textLabel()->text());
    EXPECT_EQ(titles, (std::vector<std::string>{"常见问题", "录屏设置", "观看端", "邀请好友", "关于我们"}));
    auto title = std::dynamic_pointer_cast<ui::Label>(settings->navigationItem().titleView());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "设置");
}

// A fresh install shows "超清" while the engine keeps its own rate; a choice is stored and shown at
// once; "取消" writes nothing.
TEST_F(SettingsTabTest, TheQualityAlertStoresTheChoiceAndTheRowShowsIt) {
    // A stored value of nullopt means the key must be absent, not zero.
    struct Case {
        std::string button;
        std::optional<int64_t> stored;
        std::string shown;
    };
    const Case cases[] = {
        {"取消", std::nullopt, "超清"},
        {"标清", 1, "标清"},
        {"超清", 2, "超清"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // The key is removed before each case, so every case starts as a fresh install. That is
        // why even the "取消" case must still show "超清".
        defaults().removeObject("videoquality");
        auto settings = openTab();
        EXPECT_EQ(qualityDetail(*settings), "超清");
        ASSERT_TRUE(driver.tapItem("录屏设置"));
        driver.settle();
        auto alert = shownAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "画质选择");
        EXPECT_EQ(alert->tag(), SettingViewController::kQualityAlertTag);
        ASSERT_TRUE(driver.chooseButton(c.button));
        driver.settle();
        auto stored = defaults().objectForKey("videoquality");
        EXPECT_EQ(stored.has_value(), c.stored.has_value());
        if (c.stored) {
            EXPECT_EQ(defaults().integerForKey("videoquality"), *c.stored);
        }
        EXPECT_EQ(qualityDetail(*settings), c.shown);
        // Stored for the next start as well.
        base::UserDefaults::resetStandard();
        EXPECT_EQ(base::UserDefaults::standard().hasKey("videoquality"), c.stored.has_value());
    }
}

TEST_F(SettingsTabTest, TheViewerAppIsOpenedWhenInstalledAndOfferedFromTheStoreWhenNot) {
    // The installed list below holds the scheme without "://"; the opened URL carries it with
    // "://".
    const std::string scheme = "com.quorbit.Kestrab://";
    const std::string store = base::Settings::shared().get("ViewerAppStoreURL");
    ASSERT_FALSE(store.empty());
    struct Case {
        bool installed;
        std::string message;
        std::string opened;
    };
    const Case cases[] = {
        {true, "前往Trovara吗？", scheme},
        {false, "前往app store下载Trovara吗？", store},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed);
        auto settings = openTab();
        auto& app = ui::Application::shared();
        // The installed schemes decide which message the alert shows and which of the two URLs
        // "确定" opens.
        app.setInstalledSchemes(c.installed ? std::vector<std::string>{"com.quorbit.Kestrab"} : std::vector<std::string>{});
        // URLs are counted from this point because the Application is shared, and the list keeps
        // growing across cases.
        const size_t openedBefore = app.openedURLs().size();

        // "取消" opens nothing.
        ASSERT_TRUE(driver.tapItem("观看端"));
        driver.settle();
        ASSERT_TRUE(shownAlert());
        ASSERT_TRUE(driver.chooseButton("取消"));
        driver.settle();
        EXPECT_EQ(app.openedURLs().size(), openedBefore);

        ASSERT_TRUE(driver.tapItem("观看端"));
        driver.settle();
        auto alert = shownAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->tag(), SettingViewController::kViewerAppAlertTag);
        // The title stays empty; the question is carried entirely by the message.
        EXPECT_EQ(alert->title(), "");
        EXPECT_EQ(alert->message(), c.message);
        ASSERT_TRUE(driver.chooseButton("确定"));
        driver.settle();
        ASSERT_EQ(app.openedURLs().size(), openedBefore + 1);
        EXPECT_EQ(app.openedURLs().back(), c.opened);
    }
}

TEST_F(SettingsTabTest, EachShareTargetSendsTheInvitationWithItsTypeAndEvents) {
    const std::string home = base::Settings::shared().get("MakerHomePageURL");
    ASSERT_FALSE(home.empty());
    const std::string text = "我刚刚发现了一个有趣的录屏软件,可以很方便地录制手机视频，推荐你也来试试";
    auto icon = ui::Image::named("icon203");
    ASSERT_TRUE(icon);
    struct Case {
        int tag;
        int shareType;
        std::string event;
        std::string text;
    };
    // Each case gives a target button's tag, the share type and event it must produce, and the
    // text sent. Only tag 4 appends the home page URL to the text.
    const Case cases[] = {
        {0, 22, "bt_share_weixin", text},
        {1, 23, "bt_share_weixinTimeline", text},
        {2, 998, "bt_share_qqfriends", text},
        {3, 6, "bt_share_qqzone", text},
        {4, 1, "bt_share_sinaweibo", text + home},
    };
    // One tab serves every case, so shareType carries over from one target to the next.
    auto settings = openTab();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        auto menu = openInvitation(*settings);
        ASSERT_TRUE(menu);
        // Sizes are taken before the tap, so only this tap's events and shares are compared.
        const size_t logged = kits::Analytics::shared().entries().size();
        const size_t shared = kits::Sharing::shared().shares().size();
        ASSERT_TRUE(driver.tap(*menu->targetButton(c.tag)));
        driver.settle();
        EXPECT_EQ(settings->shareType(), uint32_t(c.shareType));
        // Each target logs the shared "bt_share" event first and then its own event.
        EXPECT_EQ(eventsSince(logged), (std::vector<std::string>{"bt_share", c.event}));
        // The test's reference is dropped before expectMenuGone, which requires
        // settings.shareMenu() to be empty.
        menu.reset();
        expectMenuGone(*settings);

        // The social app's sheet is up; sending puts the invitation into the shares log.
        auto request = kits::Sharing::shared().pendingRequest();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->platform, c.shareType);
        ASSERT_TRUE(driver.chooseButton("发送"));
        driver.settle();
        auto shares = kits::Sharing::shared().shares();
        ASSERT_EQ(shares.size(), shared + 1);
        const auto& entry = shares.back();
        EXPECT_EQ(entry["target"], c.shareType);
        EXPECT_EQ(entry["title"], "Vistrel");
        EXPECT_EQ(entry["text"], c.text);
        EXPECT_EQ(entry["url"], home);
        ASSERT_TRUE(entry.contains("image"));
        // The sent image is matched against icon203 by pixel size and by its centre pixel.
        auto sent = ui::Image::withContentsOfFile(entry["image"].get<std::string>());
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->pixelWidth(), icon->pixelWidth());
        EXPECT_EQ(sent->pixelHeight(), icon->pixelHeight());
        EXPECT_EQ(sent->pixelAt(sent->pixelWidth() / 2, sent->pixelHeight() / 2),
                  icon->pixelAt(icon->pixelWidth() / 2, icon->pixelHeight() / 2));
        EXPECT_EQ(appDelegate->label()->text(), "分享成功");
        // Three seconds pass before the next case opens the sheet again.
        advance(3);
        driver.settle();
    }
}

// Cancel shares nothing and gives the main window back; so does a button the sheet does not
// define, which must not repeat the last target.
TEST_F(SettingsTabTest, CancelOrAnUnknownButtonSharesNothing) {
    auto settings = openTab();
    auto menu = openInvitation(*settings);
    ASSERT_TRUE(menu);
    size_t logged = kits::Analytics::shared().entries().size();
    ASSERT_TRUE(driver.tap(*menu->cancelBtn()));
    menu.reset();
    expectMenuGone(*settings);
    EXPECT_TRUE(eventsSince(logged).empty());
    EXPECT_FALSE(kits::Sharing::shared().pendingRequest());

    // A first share to QQ, answered by cancelling in the social app: nothing is kept.
    menu = openInvitation(*settings);
    ASSERT_TRUE(driver.tap(*menu->targetButton(2)));
    driver.settle();
    // Cancel in the social app shows "分享取消" and adds nothing to the shares log, as the last check
    // confirms.
    ASSERT_TRUE(kits::Sharing::shared().answerPendingRequest(kits::SharingAnswer::Cancel));
    driver.settle();
    EXPECT_EQ(appDelegate->label()->text(), "分享取消");
    menu.reset();
    expectMenuGone(*settings);
    // The cancelled share still leaves shareType at the value for tag 2. The unknown tags below
    // must not change it.
    ASSERT_EQ(settings->shareType(), 998u);

    // Tag 5 lies past the five targets (0 to 4) and -1 lies below them. shareAction is called
    // directly with a loose button, because the sheet has no button with either tag. Only
    // "bt_share" is logged, no request starts, and shareType stays at 998.
    for (int tag : {5, -1}) {
        SCOPED_TRACE(tag);
        menu = openInvitation(*settings);
        ASSERT_TRUE(menu);
        logged = kits::Analytics::shared().entries().size();
        auto stray = std::make_shared<ui::Button>(ui::Rect{0, 0, 10, 10});
        stray->setTag(tag);
        menu->shareAction(*stray);
        driver.settle();
        EXPECT_FALSE(kits::Sharing::shared().pendingRequest());
        EXPECT_EQ(settings->shareType(), 998u);
        EXPECT_EQ(eventsSince(logged), (std::vector<std::string>{"bt_share"}));
        menu.reset();
        expectMenuGone(*settings);
    }
    // Neither the cancelled share nor the unknown tags added an entry during the whole test.
    EXPECT_TRUE(kits::Sharing::shared().shares().empty());
}

TEST_F(SettingsTabTest, AboutIsPushedWithoutTheTabBarAndHelpCoversTheScreen) {
    auto settings = openTab();
    ASSERT_TRUE(driver.tapItem("关于我们"));
    driver.settle();
    auto* navigation = settings->navigationController();
    ASSERT_TRUE(navigation);
    auto about = std::dynamic_pointer_cast<AboutAppViewController>(navigation->topViewController());
    ASSERT_TRUE(about);
    EXPECT_EQ(about->title(), "关于我们");
    // hidesBottomBarWhenPushed is read from the pushed page itself, so the page hides the tab bar.
    EXPECT_TRUE(about->hidesBottomBarWhenPushed());
    navigation->popViewController(false);
    driver.settle();

    ASSERT_TRUE(driver.tapItem("常见问题"));
    driver.settle();
    EXPECT_TRUE(page<FAQViewControllerNew>());
    EXPECT_EQ(navigation->viewControllers().size(), 1u) << "presented, not pushed";
}

TEST_F(SettingsTabTest, ThePageViewIsLoggedWhileTheTabShows) {
    openTab();
    // Selecting index 0 moves away from the settings tab, so its "Setting" page view is closed by
    // a pageEnd after the pageBegin.
    mainController().setSelectedIndex(0);
    driver.settle();
    std::vector<std::string> seen;
    for (const auto& entry : kits::Analytics::shared().entries())
        if (entry.value("name", std::string()) == "Setting") seen.push_back(entry.value("kind", std::string()));
    EXPECT_EQ(seen, (std::vector<std::string>{"pageBegin", "pageEnd"}));
}

}  // namespace
