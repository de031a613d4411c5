// The shared spinner and the UI-side helpers.
#include "common/InstallHelper.h"
#include "common/NetActivityIndicator.h"
#include "common/UIImageUtil.h"

#include "base/UserDefaults.h"
#include "ui/Application.h"
#include "ui/Layer.h"
#include "ui/Screen.h"

#include "TestSupport.h"

#include <cmath>

// Runs on virtual time, so advance() moves the clock that the spinner's rotation reads through
// base::Clock::monotonicNow().
class SpinnerTest : public testsupport::VirtualTimeTest {};

// The indicator's view and QRMActivityIndicatorView::shared() are the same object. A view has one
// superview, so adding it to pageB takes it out of pageA's subviews.
TEST_F(SpinnerTest, OneSpinnerViewMovesToThePageThatAddedItLast) {
    auto& indicator = NetActivityIndicator::instance();
    auto spinner = indicator.activityIndicatorView();
    EXPECT_EQ(spinner, QRMActivityIndicatorView::shared());
    auto pageA = std::make_shared<ui::View>(ui::Screen::bounds());
    auto pageB = std::make_shared<ui::View>(ui::Screen::bounds());
    pageA->addSubview(spinner);
    pageB->addSubview(spinner);
    EXPECT_EQ(spinner->superview(), pageB.get());
    EXPECT_TRUE(pageA->subviews().empty());

    // Sized to the larger image and centred on the screen; stopped means hidden.
    EXPECT_EQ(spinner->size(), (ui::Size{60, 60}));
    EXPECT_EQ(spinner->center(), (ui::Point{ui::Screen::bounds().size.width / 2, ui::Screen::bounds().size.height / 2}));
    EXPECT_FALSE(spinner->isUserInteractionEnabled());
    spinner->layoutIfNeeded();
    // A 36 by 36 image centred in the 60 by 60 spinner leaves (60 - 36) / 2 = 12 points on each
    // side.
    EXPECT_EQ(spinner->indicatorImageView()->frame(), (ui::Rect{12, 12, 36, 36}));
}

// Spinners side by side: removing one while walking the page's own list would skip the next.
TEST_F(SpinnerTest, ShownOverAPageTheSharedSpinnerIsItsOnlyOneAndOnTop) {
    auto& indicator = NetActivityIndicator::instance();
    auto page = std::make_shared<ui::View>(ui::Screen::bounds());
    auto label = std::make_shared<ui::View>(ui::Rect{0, 0, 10, 10});
    // Two spare spinners, then the label, then the shared spinner. After showOver only the label
    // and the shared spinner remain, with the spinner last so it draws on top.
    page->addSubview(std::make_shared<QRMActivityIndicatorView>());
    page->addSubview(std::make_shared<QRMActivityIndicatorView>());
    page->addSubview(label);
    page->addSubview(indicator.activityIndicatorView());
    indicator.showOver(*page);
    ASSERT_EQ(page->subviews().size(), 2u);
    EXPECT_EQ(page->subviews()[0], label);
    EXPECT_EQ(page->subviews()[1], indicator.activityIndicatorView());
    EXPECT_TRUE(indicator.activityIndicatorView()->isAnimating());
    // The indicator is a process-wide instance; dismissing it keeps this test's running spinner
    // out of the tests that follow.
    indicator.dismiss();
}

// A spinner made with style 1 stays hidden until startAnimating, so a stopped spinner never shows
// on its own.
TEST_F(SpinnerTest, ASpinnerNeverStartedIsHidden) {
    auto spinner = std::make_shared<QRMActivityIndicatorView>();
    spinner->initWithActivityIndicatorStyle(1);
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
}

// show() puts one animation under the key "rotation" on the image view's layer: a z-axis turn to
// 2π that repeats forever.
TEST_F(SpinnerTest, ShowRestartsTheTurnAndDismissHides) {
    auto& indicator = NetActivityIndicator::instance();
    auto spinner = indicator.activityIndicatorView();
    indicator.show();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isHidden());
    auto& layer = spinner->indicatorImageView()->layer();
    auto first = std::dynamic_pointer_cast<ui::BasicAnimation>(layer.animationForKey("rotation"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->keyPath, "transform.rotation.z");
    EXPECT_DOUBLE_EQ(first->toValue, 2 * M_PI);
    EXPECT_TRUE(std::isinf(first->repeatCount));

    advance(0.5);
    // Half a second in, the value is π, halfway to 2π.
    EXPECT_NEAR(first->valueAt(base::Clock::monotonicNow()), M_PI, 1e-6);
    indicator.show();  // while turning: starts over from 0
    auto second = std::dynamic_pointer_cast<ui::BasicAnimation>(layer.animationForKey("rotation"));
    ASSERT_TRUE(second);
    // A second show() while turning replaces the animation with a new object, so the turn restarts
    // from 0 and does not carry on from π.
    EXPECT_NE(first, second);
    EXPECT_NEAR(second->valueAt(base::Clock::monotonicNow()), 0, 1e-6);
    // Because the repeat count is infinite, even 100 seconds on the animation is still there.
    advance(100);
    EXPECT_TRUE(layer.animationForKey("rotation")) << "an endless turn stays";

    indicator.dismiss();
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_TRUE(spinner->isHidden());
    // dismiss() stops the turn, hides the spinner and clears every animation from the layer. A
    // second dismiss() is harmless.
    EXPECT_FALSE(layer.hasAnimations());
    indicator.dismiss();  // on a stopped spinner: nothing
    EXPECT_TRUE(spinner->isHidden());
}

TEST_F(SpinnerTest, SolidColourImage) {
    auto image = UIImageUtil::imageWithColor(ui::Color::rgb(0, 0, 0, 0.6), {10, 4});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (ui::Size{10, 4}));
    EXPECT_EQ(image->scale(), 1);
    auto c = image->pixelAt(5, 2);
    EXPECT_NEAR(c.a, 0.6, 0.01);
    EXPECT_NEAR(c.r, 0, 0.01);
}

// With the application reset and no schemes installed, the check fails and records false under a
// defaults key.
TEST_F(SpinnerTest, InstalledAppCheckAsksTheApplicationAndRecordsANo) {
    ui::Application::reset();
    auto& defaults = base::UserDefaults::standard();
    EXPECT_FALSE(InstallHelper::checkAppInstalled("com.quorbit.Kestrab://"));
    ASSERT_TRUE(defaults.hasKey("com.tamsel.Vistrel"));
    EXPECT_FALSE(defaults.boolForKey("com.tamsel.Vistrel"));

    // Once that key is removed and the scheme, written without "://", is reported as installed,
    // the check succeeds and writes no key.
    defaults.removeObject("com.tamsel.Vistrel");
    ui::Application::shared().setInstalledSchemes({"com.quorbit.Kestrab"});
    EXPECT_TRUE(InstallHelper::checkAppInstalled("com.quorbit.Kestrab://"));
    EXPECT_FALSE(defaults.hasKey("com.tamsel.Vistrel"));
    // Resets again so later tests start with no installed schemes.
    ui::Application::reset();
}
