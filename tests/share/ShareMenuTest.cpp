// The share sheet: where its targets sit, what a target and the dismissals tell the caller, and
// that a dismissal outlives the caller's reference and happens once.
#include "share/ShareMenu.h"

#include "../platform/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace {

class Recorder : public ShareMenuDelegate {
public:
    void shareMenuSender(ShareMenu&, ui::Button& sender) override { calls.push_back("sender " + std::to_string(sender.tag())); }
    void shareMenuClosed(ShareMenu&, bool) override { calls.push_back("closed"); }
    std::vector<std::string> calls;
};

class ShareMenuTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        const auto screen = ui::Screen::bounds();
        w = screen.size.width;
        h = screen.size.height;
        delegate = std::make_shared<Recorder>();
        openMenu();
    }
    void openMenu() {
        // The frame is 20 points taller than the screen, but the tests expect the shade to be
        // exactly w by h and the panel to sit against h, so the layout must follow the screen
        // bounds and not this frame.
        menu = ShareMenu::initWithFrame({0, 0, w, h + 20});
        menu->setMyDelegate(delegate);
        // As the callers do: the menu goes off the screen and is dropped, the main window is key again.
        menu->dismiss([this] {
            ++dismissals;
            // Read before the reset below: after `menu.reset()` the callback must not touch
            // `menu`. -1 records that the panel was already gone.
            panelYAtDismiss = menu->shareView() ? menu->shareView()->frame().origin.y : -1;
            menu->resignKeyWindow();
            menu->setHidden(true);
            menu.reset();
            window->makeKeyAndVisible();
        });
        menu->show();
        // Advancing the virtual clock by the show duration finishes the slide-up, so frames are
        // measured at their final positions.
        advance(ShareMenu::kShowSeconds);
        settle();
    }
    void TearDown() override {
        // Drops the menu when no dismissal did, before the UI base fixture tears down.
        menu.reset();
        UiTest::TearDown();
    }
    std::shared_ptr<ui::Button> target(int tag) const { return menu->targetButton(tag); }

    double w = 0, h = 0;
    std::shared_ptr<ShareMenu> menu;
    std::shared_ptr<Recorder> delegate;
    int dismissals = 0;
    double panelYAtDismiss = 0;
};

TEST_F(ShareMenuTest, PanelSlidesUpWithFiveTargetsAndTheirCaptions) {
    ASSERT_TRUE(menu->isKeyWindow());
    // The panel is inset 10 points on each side. On a 320-point screen pw is 300, so the targets
    // centre at x 70, 150 and 230.
    const double pw = w - 20;
    EXPECT_EQ(menu->shareView()->frame(), (ui::Rect{10, h - 240, pw, 240}));
    EXPECT_EQ(menu->coverBtn()->frame(), (ui::Rect{0, 0, w, h}));
    struct Target {
        int tag;
        ui::Point centre;
        const char* caption;
    };
    // Three targets per row, 80 points apart around the panel's centre, in rows at y 45 and 125 in
    // panel coordinates. Each caption sits 35 points below its button's centre.
    const Target targets[] = {{0, {pw / 2 - 80, 45}, "微信"},
                              {1, {pw / 2, 45}, "微信朋友圈"},
                              {2, {pw / 2 + 80, 45}, "QQ好友"},
                              {3, {pw / 2 - 80, 125}, "QQ空间"},
                              {4, {pw / 2, 125}, "新浪微博"}};
    for (const auto& t : targets) {
        SCOPED_TRACE(t.caption);
        auto button = target(t.tag);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->center(), t.centre);
        EXPECT_EQ(button->frame().size, (ui::Size{50, 50}));
        EXPECT_TRUE(button->imageForState(ui::ControlStateNormal));
        auto caption = driver.findByText(t.caption);
        ASSERT_TRUE(caption);
        EXPECT_EQ(caption->center(), (ui::Point{t.centre.x, t.centre.y + 35}));
    }
    // 240 - 17.5 - 8 = 214.5: a 35-high button whose bottom edge is 8 points above the panel's
    // bottom. Its width w - 40 equals pw - 20, a 10-point margin inside the panel.
    EXPECT_EQ(menu->cancelBtn()->center(), (ui::Point{pw / 2, 240 - 17.5 - 8}));
    EXPECT_EQ(menu->cancelBtn()->frame().size, (ui::Size{w - 40, 35}));
}

TEST_F(ShareMenuTest, TargetTellsTheDelegateOnlyAndTheMenuStays) {
    ASSERT_TRUE(driver.tap(*target(3)));
    ASSERT_TRUE(driver.tap(*target(0)));
    // Taps reach the delegate in order, as the tag of each button.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"sender 3", "sender 0"}));
    EXPECT_EQ(dismissals, 0);
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->isDismissing());
}

TEST_F(ShareMenuTest, ShadeOrCancelRunsTheDismissCallbackAtOnceWithoutADelegateMessage) {
    for (const char* what : {"shade", "cancel"}) {
        SCOPED_TRACE(what);
        // Both cases run in one test: the first one's callback dropped the fixture's menu, so the
        // second opens a fresh one.
        if (!menu) openMenu();
        // Observes the menu's lifetime without extending it.
        std::weak_ptr<ShareMenu> weak = menu;
        auto panel = menu->shareView();
        auto button = std::string(what) == "shade" ? std::static_pointer_cast<ui::View>(menu->coverBtn())
                                                    : std::static_pointer_cast<ui::View>(menu->cancelBtn());
        const int before = dismissals;
        ASSERT_TRUE(driver.tap(*button));
        // At once, while the panel starts its slide down; the caller dropped the menu.
        EXPECT_EQ(dismissals, before + 1);
        // When the callback runs, the panel's frame already holds the slide's off-screen end, y =
        // h + 240.
        EXPECT_EQ(panelYAtDismiss, h + 240);
        EXPECT_TRUE(delegate->calls.empty());
        EXPECT_TRUE(window->isKeyWindow());
        // The slide keeps the menu alive until it ends, then the panel and the shade are gone.
        ASSERT_FALSE(weak.expired());
        EXPECT_TRUE(panel->superview());
        advance(ShareMenu::kDismissSeconds);
        settle();
        EXPECT_FALSE(panel->superview());
        EXPECT_TRUE(weak.expired());
    }
}

TEST_F(ShareMenuTest, ShadeAndCancelTogetherDismissOnce) {
    auto keep = menu;
    auto cover = menu->coverBtn();
    auto cancel = menu->cancelBtn();
    // Fires both buttons and an explicit dismiss in the same turn, with no time advanced between
    // them, bypassing the driver's hit-testing.
    cover->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    cancel->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    keep->dismiss();
    EXPECT_EQ(dismissals, 1);
    advance(ShareMenu::kDismissSeconds);
    settle();
    // Once the slide ends, the menu has released its panel and shade, although `keep` still holds
    // the menu.
    EXPECT_FALSE(keep->shareView());
    EXPECT_FALSE(keep->coverBtn());
    // Not reusable: a later dismissal does nothing.
    keep->dismiss();
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(delegate->calls.empty());
}

}  // namespace
