// The first-start guide and the launch poster windows, on the virtual clock.
#include "TestSupport.h"

#include "app/GuideView.h"
#include "app/LaunchScreenView.h"
#include "base/Settings.h"
#include "ui/Screen.h"
#include "automation/Driver.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Each poster or guide runs on the virtual clock of the base fixture, so advance(seconds) drives
// the poster's timer and fade without real waiting; dismissals counts how often a dismiss callback
// has run.
class LaunchWindowsTest : public testsupport::VirtualTimeTest {
protected:
    // The image path is set before addSplashView, and the window is shown and the driver settled
    // before returning, so a caller can check the splash image and tap the skip button straight
    // away.
    std::shared_ptr<LaunchScreenView> showPoster(const std::string& path) {
        auto poster = std::make_shared<LaunchScreenView>(ui::Screen::bounds());
        poster->setImgPath(path);
        poster->addSplashView();
        poster->makeKeyAndVisible();
        poster->dismiss([this] { ++dismissals; });
        driver.settle();
        return poster;
    }
    // Shared by every test, which reads it to tell whether a callback ran once, twice or never.
    int dismissals = 0;
    automation::Driver driver;
};

// Timeline: tap at 1 s and the fade ends at 1.5 s. At 1.45 s alpha is already 0 and the splash is
// scaled by 1.5, but the callback waits for the fade's end. A second tap during the fade must not
// add a dismissal, and the timer due at 3 s must find nothing left to do.
TEST_F(LaunchWindowsTest, SkipAtOneSecondFadesOutOnceAndTheTimerDoesNothing) {
    auto poster = showPoster(base::resourcesDir() + "/images/bt_user@2x.png");
    ASSERT_TRUE(poster->splashView()->image());
    // The poster must sit one level above the status bar.
    EXPECT_EQ(poster->windowLevel(), ui::WindowLevelStatusBar + 1);

    advance(1);
    ASSERT_TRUE(driver.tap(*poster->skipButton()));
    // The fade takes half a second from the tap.
    advance(0.45);
    EXPECT_EQ(dismissals, 0);
    EXPECT_EQ(poster->alpha(), 0);
    EXPECT_EQ(poster->splashView()->transform().a, 1.5);
    poster->jumpAction(*poster->skipButton());  // a second tap while it fades
    advance(0.1);
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(poster->splashView()->superview(), nullptr);

    advance(3);  // past the 3-second mark
    EXPECT_EQ(dismissals, 1);
}

// With no tap, alpha is still 1 at 2.95 s and 0 by 3.05 s. The callback runs between 3.05 s and
// 3.55 s, once the half-second fade has ended.
TEST_F(LaunchWindowsTest, WithoutSkipThePosterGoesAfterThreeSecondsAndAHalf) {
    auto poster = showPoster(base::resourcesDir() + "/images/bt_user@2x.png");
    advance(2.95);
    EXPECT_EQ(poster->alpha(), 1);
    advance(0.1);
    EXPECT_EQ(poster->alpha(), 0);
    EXPECT_EQ(dismissals, 0);
    advance(0.5);
    EXPECT_EQ(dismissals, 1);
}

// A file holding HTML instead of an image decodes to nothing. The poster must still show a white
// background and the skip caption, and be dismissed by 3.6 s like a readable one.
TEST_F(LaunchWindowsTest, AnUnreadablePosterShowsWhiteWithTheSkipButtonAndStillGoes) {
    const std::string path = home() + "/401.png";
    std::ofstream(path) << "<html>not found</html>";
    auto poster = showPoster(path);
    EXPECT_FALSE(poster->splashView()->image());
    EXPECT_EQ(poster->backgroundColor(), ui::Color::whiteColor());
    EXPECT_TRUE(driver.findByText("跳过"));
    advance(3.6);
    EXPECT_EQ(dismissals, 1);
}

// Dropping the test's only handle must free the poster at once, so neither the pending timer nor a
// fade keeps it alive. Its callback then never runs, even after 4 s. After removeAdImageView the
// poster must also be gone within a second, with no dismissal reported.
TEST_F(LaunchWindowsTest, TheTimerAndTheFadeHoldThePosterWeakly) {
    auto poster = showPoster("");
    std::weak_ptr<LaunchScreenView> watched = poster;
    poster.reset();
    EXPECT_TRUE(watched.expired());
    advance(4);
    EXPECT_EQ(dismissals, 0);

    poster = showPoster("");
    watched = poster;
    poster->removeAdImageView();
    poster.reset();
    advance(1);
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(dismissals, 0);
}

// Worked case 320 by 480: the button is 160 by 32 at x = 2 × 320 + 80 = 720, on the third page.
// Its top is 82 above the bottom, and 92 above on the taller screens. The page control is 30 high
// and starts 50 above the bottom.
TEST_F(LaunchWindowsTest, TheStartButtonSitsAboveTheIndicatorByScreenHeight) {
    struct Case {
        double width, height, gapAboveBottom;
    };
    for (const Case& c : {Case{320, 480, 82}, Case{320, 568, 92}, Case{375, 667, 92}}) {
        SCOPED_TRACE(c.height);
        auto guide = GuideView::create({0, 0, c.width, c.height});
        const ui::Rect button = guide->startButton()->frame();
        EXPECT_EQ(c.height - button.origin.y, c.gapAboveBottom);
        EXPECT_EQ(button.origin.x, 2 * c.width + c.width / 4);
        EXPECT_EQ(button.size.width, c.width / 2);
        EXPECT_EQ(button.size.height, 32);
        EXPECT_EQ(guide->startButton()->superview(), guide->scrollView().get());
        EXPECT_EQ(guide->pageControl()->frame(), (ui::Rect{0, c.height - 50, c.width, 30}));
        EXPECT_EQ(guide->scrollView()->contentSize(), (ui::Size{3 * c.width, c.height}));
    }
}

// On 320-wide pages the indicator counts whole pages only. 319 still shows page 0 and 639.5 still
// shows page 1, so the page is the offset divided by the width, rounded down. Scrolling back to 0
// returns to page 0.
TEST_F(LaunchWindowsTest, TheIndicatorTurnsOnlyOnceAPageIsFullyReached) {
    auto guide = GuideView::create({0, 0, 320, 568});
    auto& scroll = *guide->scrollView();
    const std::pair<double, int> steps[] = {{160, 0}, {319, 0}, {320, 1}, {639.5, 1}, {640, 2}, {0, 0}};
    for (auto [offset, page] : steps) {
        scroll.setContentOffset({offset, 0});
        EXPECT_EQ(guide->pageControl()->currentPage(), page) << offset;
    }
    // A scroll view not yet given a width tells no page rather than dividing by nothing.
    auto flat = GuideView::create({0, 0, 0, 0});
    flat->scrollViewDidScroll(*flat->scrollView());
    EXPECT_EQ(flat->pageControl()->currentPage(), 0);
}

// The guide is scrolled to its last page, where the start button lies, before the tap. A second
// clickUseApplication must not call the callback again, and releasing the test's handle must free
// the window.
TEST_F(LaunchWindowsTest, TheStartButtonLeavesTheGuideOnce) {
    auto guide = GuideView::create(ui::Screen::bounds());
    guide->makeKeyAndVisible();
    guide->dismiss([this] { ++dismissals; });
    std::weak_ptr<GuideView> watched = guide;
    guide->scrollView()->setContentOffset({2 * ui::Screen::bounds().size.width, 0});
    driver.settle();
    ASSERT_TRUE(driver.tap(*guide->startButton()));
    EXPECT_TRUE(guide->isHidden());
    guide->clickUseApplication(*guide->startButton());
    EXPECT_EQ(dismissals, 1);
    guide.reset();
    EXPECT_TRUE(watched.expired());
}

}  // namespace
