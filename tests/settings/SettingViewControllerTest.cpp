// The settings tab in the running app: its rows, the quality choice, the viewer app and the pages
// its rows open.
#include "AppFixture.h"

#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "help/FAQViewControllerNew.h"
#include "kits/Analytics.h"
#include "settings/AboutAppViewController.h"
#include "settings/SettingViewController.h"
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
        auto cell = settings.tableView()->cellForRowAtIndexPath({0, 1});
        return cell ? cell->detailTextLabel()->text() : "(no cell)";
    }
    std::shared_ptr<ui::AlertView> shownAlert() {
        auto modals = ui::ModalView::visibleModals();
        return modals.empty() ? nullptr : std::dynamic_pointer_cast<ui::AlertView>(modals.back());
    }
    base::UserDefaults& defaults() { return base::UserDefaults::standard(); }
};

TEST_F(SettingsTabTest, ShowsTheFiveRowsUnderItsTitle) {
    auto settings = openTab();
    std::vector<std::string> titles;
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
        app.setInstalledSchemes(c.installed ? std::vector<std::string>{"com.quorbit.Kestrab"} : std::vector<std::string>{});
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
        EXPECT_EQ(alert->title(), "");
        EXPECT_EQ(alert->message(), c.message);
        ASSERT_TRUE(driver.chooseButton("确定"));
        driver.settle();
        ASSERT_EQ(app.openedURLs().size(), openedBefore + 1);
        EXPECT_EQ(app.openedURLs().back(), c.opened);
    }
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
    mainController().setSelectedIndex(0);
    driver.settle();
    std::vector<std::string> seen;
    for (const auto& entry : kits::Analytics::shared().entries())
        if (entry.value("name", std::string()) == "Setting") seen.push_back(entry.value("kind", std::string()));
    EXPECT_EQ(seen, (std::vector<std::string>{"pageBegin", "pageEnd"}));
}

}  // namespace
