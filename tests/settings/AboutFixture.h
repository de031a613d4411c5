#pragma once
// The app started headless with the about page pushed onto the selected tab, and helpers to read
// the alert on top.

#include "AppFixture.h"
#include "render/Renderer.h"
#include "settings/AboutAppViewController.h"
#include "ui/AlertView.h"
#include "ui/ModalView.h"
#include "ui/NavigationController.h"

#include <memory>

class AboutFixture : public testsupport::AppTest {
protected:
    void openAbout() {
        launch();
        about = pushWithoutTabBar<AboutAppViewController>();
        ASSERT_TRUE(about->isAppeared());
    }
    // Pushed onto the selected tab as the settings tab pushes its pages: without the tab bar.
    template <class T>
    std::shared_ptr<T> pushWithoutTabBar() {
        auto page = std::make_shared<T>();
        page->setHidesBottomBarWhenPushed(true);
        auto* nav = dynamic_cast<ui::NavigationController*>(mainController().selectedViewController().get());
        EXPECT_TRUE(nav);
        if (nav) nav->pushViewController(page, false);
        settle();
        return page;
    }
    // The alert on top, or null.
    static std::shared_ptr<ui::AlertView> topAlert() {
        auto modals = ui::ModalView::visibleModals();
        return modals.empty() ? nullptr : std::dynamic_pointer_cast<ui::AlertView>(modals.back());
    }
    // Taps a row and lets its alert or page finish coming in.
    void tapRow(const std::string& title) {
        ASSERT_TRUE(driver.tapItem(title)) << title;
        settle();
    }
    void choose(const std::string& button) {
        ASSERT_TRUE(driver.chooseButton(button)) << button;
        settle();
    }
    void settle() {
        driver.advance(1);
        driver.settle();
    }

    // The screen as the user sees it, against its one golden picture.
    static ::testing::AssertionResult looksLike(const std::string& goldenPath) {
        auto image = render::Renderer::renderScreen(2);
        if (!image) return ::testing::AssertionFailure() << "nothing rendered";
        return testsupport::matchesGoldenPicture(*image, goldenPath);
    }

    std::shared_ptr<AboutAppViewController> about;
};
