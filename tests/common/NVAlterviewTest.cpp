// The sign-in method chooser over a live window: which callbacks each way of leaving it runs, that
// only a tap beside the card dismisses it, that nothing stays behind, and where it shows over a
// modal screen or without a usable window.

#include "common/NVAlterview.h"

#include "TestSupport.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "automation/Driver.h"

#include <string>
#include <vector>

namespace {

// SetUp shows a key window with a root controller and settles it before any card appears. TearDown
// drops the window before the root controller.
class NVAlterviewTest : public testsupport::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        window = std::make_shared<ui::Window>(ui::Screen::bounds());
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        driver.settle();
    }
    void TearDown() override {
        window.reset();
        root.reset();
        VirtualTimeTest::TearDown();
    }

    // Each callback records its own name, so tests can check both which callbacks ran and their
    // order. Advancing one fade duration finishes the fade-in before any tap.
    std::shared_ptr<NVAlterview> showCard() {
        auto card = std::make_shared<NVAlterview>("手机登录", "", "QQ登录", "微信登录", "微博登录", "share_qqfriends_icon",
                                                  "share_weixin_icon", "share_sinaweibo_icon");
        card->setTopBlock([this] { heard.push_back("top"); });
        card->setLeftBlock([this] { heard.push_back("left"); });
        card->setMiddleBlock([this] { heard.push_back("middle"); });
        card->setRightBlock([this] { heard.push_back("right"); });
        card->setDismissBlock([this] { heard.push_back("dismiss"); });
        card->show();
        driver.advance(NVAlterview::kFadeDuration);
        return card;
    }
    // Past the fade-out of a dismissal.
    void fadeOut() { driver.advance(NVAlterview::kFadeDuration + 0.01); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    automation::Driver driver;
    std::vector<std::string> heard;
};

TEST_F(NVAlterviewTest, EachButtonRunsItsCallbackThenTheDismissal) {
    using Pick = std::shared_ptr<ui::Button> (*)(const NVAlterview&);
    const struct {
        Pick button;
        std::vector<std::string> heard;
    } cases[] = {
        {[](const NVAlterview& c) { return c.topbtn(); }, {"top", "dismiss"}},
        {[](const NVAlterview& c) { return c.leftbtn(); }, {"left", "dismiss"}},
        {[](const NVAlterview& c) { return c.middlebtn(); }, {"middle", "dismiss"}},
        {[](const NVAlterview& c) { return c.rightbtn(); }, {"right", "dismiss"}},
        {[](const NVAlterview& c) { return c.closebtn(); }, {"dismiss"}},
    };
    // Each of the four choice buttons runs its own callback, then the dismissal. The close button
    // runs only the dismissal.
    for (const auto& c : cases) {
        heard.clear();
        auto card = showCard();
        ASSERT_TRUE(driver.tap(*c.button(*card)));
        EXPECT_EQ(heard, c.heard);
        fadeOut();
        // Once the fade-out is past, the card has been removed from its superview.
        EXPECT_FALSE(card->superview());
        driver.tap(*root->view());
        EXPECT_EQ(heard, c.heard) << "a dismissed card hears no more taps";
    }
}

TEST_F(NVAlterviewTest, OnlyATapBesideTheCardDismissesIt) {
    auto card = showCard();
    // A 250 by 180 card centred on a 320 by 568 screen has its origin at (35, 194).
    EXPECT_EQ(card->frame(), (ui::Rect{(320 - 250) / 2.0, (568 - 180) / 2.0, 250, 180}));
    EXPECT_EQ(card->superview(), root->view().get());

    // The card's own blank corners and the strip under its top button.
    const ui::Point onCard[] = {{5, 5}, {5, 175}, {245, 175}, {125, 68}};
    for (ui::Point p : onCard) {
        // Points are given in the card's own coordinates and converted to window coordinates by
        // passing nullptr.
        driver.tapAt(card->convertPointToView(p, nullptr));
        EXPECT_TRUE(heard.empty()) << p.x << "," << p.y;
    }
    fadeOut();
    EXPECT_EQ(card->superview(), root->view().get());
    // Taps on the card dismissed nothing, so after the fade time the card is still shown with its
    // cover at half alpha.
    EXPECT_EQ(card->coverView()->alpha(), 0.5);

    // (10, 10) lies above and left of the card's origin, so it lands on the cover and dismisses
    // the card.
    driver.tapAt({10, 10});
    EXPECT_EQ(heard, (std::vector<std::string>{"dismiss"}));
    fadeOut();
    EXPECT_FALSE(card->superview());
}

TEST_F(NVAlterviewTest, NothingStaysBehindAfterThreeShowings) {
    const size_t before = root->view()->subviews().size();
    for (int i = 0; i < 3; ++i) {
        auto card = showCard();
        // Each showing adds three subviews to the root's view.
        EXPECT_EQ(root->view()->subviews().size(), before + 3) << "cover, backing and card";
        driver.tapAt({10, 10});
        fadeOut();
        // Dismissal removes all three, so repeated showings do not pile up views.
        EXPECT_EQ(root->view()->subviews().size(), before) << "showing " << i + 1;
        EXPECT_TRUE(window->subviews().size() == 1) << "only the root's view";
    }
    // One dismissal heard per showing.
    EXPECT_EQ(heard.size(), 3u);
}

TEST_F(NVAlterviewTest, OverAModalScreenTheCardItsCoverAndItsTapAreOnThatScreen) {
    auto modal = std::make_shared<ui::ViewController>();
    root->presentViewController(modal, false);
    driver.settle();
    auto card = showCard();
    // With a modal presented, the card and its cover go onto the modal's view and centre on it,
    // and a tap on the cover still dismisses the card.
    EXPECT_EQ(card->superview(), modal->view().get());
    EXPECT_EQ(card->coverView()->superview(), modal->view().get());
    EXPECT_EQ(card->center(), modal->view()->center());
    driver.tapAt({10, 10});
    EXPECT_EQ(heard, (std::vector<std::string>{"dismiss"}));
    fadeOut();
    EXPECT_TRUE(modal->view()->subviews().empty());
}

TEST_F(NVAlterviewTest, AWindowWithoutAScreenOrNoWindowAtAllStillShowsTheCard) {
    // A key window with no root controller and nothing in it.
    window->setRootViewController(nullptr);
    auto card = showCard();
    // With no root controller, the card is put directly on the window, and dismissing it leaves
    // the window empty.
    EXPECT_EQ(card->superview(), window.get());
    driver.tapAt({10, 10});
    fadeOut();
    EXPECT_TRUE(window->subviews().empty());

    // No window shows at all.
    window.reset();
    heard.clear();
    card = showCard();
    // With no window at all, the card brings a key window of its own. After dismissal, no window
    // remains.
    ASSERT_TRUE(card->window());
    EXPECT_TRUE(card->window()->isKeyWindow());
    ASSERT_TRUE(driver.tap(*card->topbtn()));
    EXPECT_EQ(heard, (std::vector<std::string>{"top", "dismiss"}));
    fadeOut();
    EXPECT_FALSE(card->superview());
    EXPECT_TRUE(ui::Window::windows().empty()) << "the card's own window went with it";
}

}  // namespace
