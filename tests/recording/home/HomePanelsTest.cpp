/*
 * Checks the home tab's two stacked panels on the app fixture with its virtual clock. It covers
 * their layout in points on each phone profile, the arrow buttons, dragging and snapping, arrow
 * taps that hand the space between the panels, and the navigation and tab bars staying unchanged.
 * It also checks a golden text dump of the screen, the one-time guide overlay, the user button's
 * target page, and which devices may rotate. Each test picks a device with useDevice, launches,
 * acts through the driver or raw touches, then advances the clock past the animations before
 * checking the settled state.
 */
#include "HomeFixture.h"
#include "account/LoginViewController.h"
#include "account/UserInfoViewController.h"
#include "render/Renderer.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Touch.h"

#include <functional>
#include <numeric>

namespace {

// Tolerance for comparing points computed in floating point.
constexpr double kEps = 1e-6;

// Compares the four components separately, naming `what` in any failure message.
void expectRect(const ui::Rect& got, const ui::Rect& want, const std::string& what) {
    EXPECT_NEAR(got.origin.x, want.origin.x, kEps) << what;
    EXPECT_NEAR(got.origin.y, want.origin.y, kEps) << what;
    EXPECT_NEAR(got.size.width, want.size.width, kEps) << what;
    EXPECT_NEAR(got.size.height, want.size.height, kEps) << what;
}

// Points on every phone profile: halves of A = H − 113, the button a square of W × 100 / 320, the
// caption H × 20 / 568 below the button, the arrows at the panel's edges.
TEST_F(HomeTest, PanelsAreLaidOutInPointsOnEveryPhone) {
    struct Case {
        const char* profile;
        // side is W × 100 / 320; for example, 375 × 100 / 320 = 117.1875. captionGap is H × 20 /
        // 568.
        double W, H, side, captionGap;
    };
    const Case cases[] = {
        {"phone", 320, 568, 100, 20},
        {"phone-small", 320, 480, 100, 480 * 20.0 / 568},
        {"phone-large", 375, 667, 117.1875, 667 * 20.0 / 568},
        {"phone-plus", 414, 736, 129.375, 736 * 20.0 / 568},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        useDevice(c.profile);
        auto controller = std::make_shared<HomeViewController>();
        // Calling view() forces the views to load without launching the app.
        controller->view();
        // The height left between the 64-point navigation bar and the 49-point tab bar; 455 on the
        // phone profile.
        const double A = c.H - 64 - 49;
        auto& top = *controller->topView();
        auto& bottom = *controller->bottomView();
        expectRect(top.frame(), {0, 0, c.W, A / 2}, "top panel");
        expectRect(bottom.frame(), {0, A / 2, c.W, A / 2}, "bottom panel");
        for (HomeView* panel : {&top, &bottom}) {
            panel->layoutIfNeeded();
            expectRect(panel->recorderBtn()->frame(),
                       {c.W / 2 - c.side / 2, A / 4 - 10.5 - c.side / 2, c.side, c.side}, "record button");
            EXPECT_NEAR(panel->recorderView()->center().x, c.W / 2, kEps);
            EXPECT_NEAR(panel->recorderView()->center().y, panel->recorderBtn()->bottom() + c.captionGap, kEps);
            EXPECT_NEAR(panel->recorderView()->width(), 80, kEps);
            EXPECT_NEAR(panel->recorderView()->height(), 21, kEps);
            expectRect(panel->headerBtn()->frame(), {c.W / 2 - 30, 0, 60, 40}, "header arrow");
            expectRect(panel->footerBtn()->frame(), {c.W / 2 - 30, A / 2 - 40, 60, 40}, "footer arrow");
            expectRect(panel->holdView()->frame(), panel->bounds(), "hold view");
            EXPECT_TRUE(panel->holdView()->isHidden());
        }
        // The top panel is the landscape one and the bottom the portrait one, as the fixture's
        // button(bool) maps them.
        EXPECT_EQ(top.recorderView()->label()->text(), "横屏录制");
        EXPECT_EQ(bottom.recorderView()->label()->text(), "竖屏录制");
        // The top panel lies over the bottom one.
        EXPECT_EQ(controller->view()->subviews().back(), controller->topView());
    }
}

TEST(HomeArrowButtons, ImageStripAndNoPressedLook) {
    ArrowView up;
    ArrowDownView down;
    // Both arrows draw a 40 × 8 strip; the up arrow sits lower (y 20) than the down arrow (y 12).
    expectRect(up.imageRectForContentRect(up.bounds()), {10, 20, 40, 8}, "up arrow image");
    expectRect(down.imageRectForContentRect(down.bounds()), {10, 12, 40, 8}, "down arrow image");
    expectRect(up.titleRectForContentRect(up.bounds()), up.bounds(), "title");
    up.setHighlighted(true);
    // Highlighting is refused, so the arrows never show a pressed look.
    EXPECT_FALSE(up.isHighlighted());
}

// A drag on the root view: the panels follow the finger (never above A), then snap.
TEST_F(HomeTest, DragMovesThePanelsAndSnapsPastSevenTenths) {
    useDevice();
    const double A = 455, W = 320;
    enum Snap { Halves, TopFull, BottomFull };
    struct Case {
        double dy;
        double topDuring;
        std::optional<double> bottomDuring;
        Snap snap;
    };
    const Case cases[] = {
        {150, 377.5, 77.5, TopFull},
        {50, 277.5, 177.5, Halves},
        {-50, 177.5, 277.5, Halves},
        {-150, 77.5, 377.5, BottomFull},
        {300, A, std::nullopt, TopFull},  // never higher than A
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dy);
        launch();
        auto window = AppDelegate::shared()->window();
        // On the top panel, left of its button; the move ends inside the window.
        const ui::Point from{20, c.dy > 0 ? 100.0 : 280.0};
        double t = 1;
        window->sendTouch(ui::TouchPhase::Began, from, t);
        for (int i = 1; i <= 10; ++i)
            window->sendTouch(ui::TouchPhase::Moved, {from.x, from.y + c.dy * i / 10}, t += 0.02);
        EXPECT_NEAR(tab->topView()->height(), c.topDuring, kEps);
        if (c.bottomDuring) {
            EXPECT_NEAR(tab->bottomView()->height(), *c.bottomDuring, kEps);
        }
        // The bottom panel's top stays on the top panel's bottom throughout the drag.
        EXPECT_NEAR(tab->bottomView()->top(), tab->topView()->bottom(), kEps);
        EXPECT_NEAR(tab->translationY(), c.dy, kEps);
        window->sendTouch(ui::TouchPhase::Ended, {from.x, from.y + c.dy}, t += 0.02);

        const ui::Rect top = c.snap == TopFull ? ui::Rect{0, 0, W, A}
                             : c.snap == BottomFull ? ui::Rect{0, 0, W, 0} : ui::Rect{0, 0, W, A / 2};
        const ui::Rect bottom = c.snap == TopFull ? ui::Rect{0, A, W, 0}
                                : c.snap == BottomFull ? ui::Rect{0, 0, W, A} : ui::Rect{0, A / 2, W, A / 2};
        expectRect(tab->topView()->frame(), top, "top panel");
        expectRect(tab->bottomView()->frame(), bottom, "bottom panel");
        const bool full = c.snap != Halves;
        // The arrows show their non-default images only in a full state.
        EXPECT_EQ(tab->topView()->footerBtn()->currentImage(),
                  ui::Image::named(full ? "home_up_arrow" : "home_up_arrow_default"));
        EXPECT_EQ(tab->bottomView()->headerBtn()->currentImage(),
                  ui::Image::named(full ? "home_down_arrow" : "home_down_arrow_default"));
        // The drag flag stays set until the animation has finished.
        EXPECT_TRUE(tab->topView()->drag);
        advance(1.3);  // 0.2 s delay and the 1 s spring
        driver.settle();
        EXPECT_EQ(tab->translationY(), 0);
        EXPECT_FALSE(tab->topView()->drag);
        // The taller panel lies in front, the top one when equal.
        auto front = tab->view()->subviews().back();
        // On a bottom-full snap the bottom panel is brought in front.
        EXPECT_EQ(front, c.snap == BottomFull ? tab->bottomView() : tab->topView());
    }
}

// Arrow taps: from halves each arrow gives its own panel the space; in a full state the visible
// arrow hands it to the other panel.
TEST_F(HomeTest, ArrowsHandTheSpaceBetweenThePanels) {
    useDevice();
    const double A = 455;
    enum Arrow { Up, Down };
    struct Step {
        Arrow tap;
        double topHeight;
    };
    const std::vector<std::vector<Step>> sequences = {
        {{Down, 0}, {Down, A}, {Up, 0}},  // halves → bottom-full → top-full → bottom-full
        {{Up, A}},                        // halves → top-full
    };
    for (const auto& steps : sequences) {
        launch();
        for (const auto& step : steps) {
            SCOPED_TRACE(step.topHeight);
            // The two arrows are of different types, so both branches are cast to ui::Button& to
            // give the conditional one type.
            auto& arrow = step.tap == Up ? static_cast<ui::Button&>(*tab->topView()->footerBtn())
                                         : static_cast<ui::Button&>(*tab->bottomView()->headerBtn());
            ASSERT_TRUE(driver.tap(arrow));
            EXPECT_NEAR(tab->topView()->height(), step.topHeight, kEps);
            EXPECT_NEAR(tab->bottomView()->height(), A - step.topHeight, kEps);
            // clickButtonAction is set during the animation and clears after the 1.1 s advance.
            EXPECT_TRUE(tab->topView()->clickButtonAction);
            // Every step in these sequences ends in a full state, so both arrows show their
            // non-default images after each tap.
            EXPECT_EQ(tab->topView()->footerBtn()->currentImage(), ui::Image::named("home_up_arrow"));
            EXPECT_EQ(tab->bottomView()->headerBtn()->currentImage(), ui::Image::named("home_down_arrow"));
            advance(1.1);
            driver.settle();
            EXPECT_FALSE(tab->topView()->clickButtonAction);
        }
    }
}

// A panel given the whole space leaves nothing of the other one on show: the bars look as they
// do with the panels at halves.
TEST_F(HomeTest, CollapsedPanelShowsNothingBesideTheBars) {
    useDevice();
    launch();
    auto strip = [](double top, double height) {
        // Renders the screen at scale 1 and crops a full-width strip; returns null if nothing was
        // rendered.
        auto screen = render::Renderer::renderScreen(1);
        return screen ? screen->cropped({0, top, 320, height}) : nullptr;
    };
    auto differing = [](const ui::Image& a, const ui::Image& b) {
        // Counts the pixels that differ, pairing them with not_equal_to and summing.
        return std::inner_product(a.pixels().begin(), a.pixels().end(), b.pixels().begin(), size_t(0),
                                  std::plus<>(), std::not_equal_to<>());
    };
    // Reference strips are taken with the panels at halves.
    const auto navigationBar = strip(0, 64);
    const auto tabBar = strip(568 - 49, 49);
    ASSERT_TRUE(navigationBar && tabBar);
    // The up arrow gives the top panel the whole space, then hands it to the bottom panel.
    for (const char* state : {"top full", "bottom full"}) {
        SCOPED_TRACE(state);
        // The same up arrow is tapped both times: from halves it fills the top, and from top-full
        // it hands the space to the bottom.
        ASSERT_TRUE(driver.tap(*tab->topView()->footerBtn()));
        advance(1.1);
        driver.settle();
        auto nav = strip(0, 64);
        auto bar = strip(568 - 49, 49);
        ASSERT_TRUE(nav && bar);
        EXPECT_EQ(differing(*nav, *navigationBar), 0u);
        EXPECT_EQ(differing(*bar, *tabBar), 0u);
    }
}

// The whole home screen as text: the bars, both panels at halves, then the top one full and the
// bottom one after a drag back to halves.
TEST_F(HomeTest, HomeScreenMatchesTheGoldenDump) {
    useDevice();
    launch();
    std::string dump = "-- halves\n" + testsupport::dumpTree(*appDelegate->window());
    ASSERT_TRUE(driver.tap(*tab->topView()->footerBtn()));
    advance(1.1);
    driver.settle();
    // Only the home tab is dumped after the first state; the window dump already holds the bars.
    dump += "-- top full\n" + testsupport::dumpTree(*tab);
    // A 200-point upward drag from top-full, settled after its animation.
    ASSERT_TRUE(driver.drag({160, 500}, {160, 300}));
    advance(1.1);
    driver.settle();
    dump += "-- dragged back\n" + testsupport::dumpTree(*tab);
    EXPECT_TRUE(testsupport::matchesGoldenText(dump, "tests/recording/home/golden/home_screen.txt"));
}

// The first start covers the whole window (bars included) until the guide's button is tapped;
// later starts show nothing.
TEST_F(HomeTest, GuideShowsOnceOverTheWholeWindow) {
    useDevice();
    // Starts with the first-launch flag unset, so the app's guide is shown and left first. The
    // home tab's own guide then stays over the tab.
    launch(/*firstStart=*/true);
    auto overlay = tab->holedView();
    ASSERT_TRUE(overlay);
    // The overlay sits on top of the main view and covers the whole screen, so the bars are
    // covered too.
    EXPECT_EQ(overlay->superview(), main->view().get());
    EXPECT_EQ(main->view()->subviews().back(), overlay);
    expectRect(overlay->frame(), ui::Screen::bounds(), "overlay");
    // The key reads false both while the guide shows and after it has gone.
    EXPECT_FALSE(base::UserDefaults::standard().boolForKey("kShowGuideUser"));
    EXPECT_TRUE(driver.find([](const ui::View& v) {
        auto* image = dynamic_cast<const ui::ImageView*>(&v);
        return image && image->image() == ui::Image::named("guide_cover_step1.png");
    }));
    // The overlay takes the tap, so no recording starts.
    driver.tap(button(true));  // covered: nothing starts
    EXPECT_FALSE(tab->isBusy());

    auto next = driver.findByAccessibilityId("guideNextButton");
    ASSERT_TRUE(next);
    EXPECT_NEAR(next->center().x, 160, kEps);
    // Centred across the 320-point width, at 568 × 0.65 = 369.2 down.
    EXPECT_NEAR(next->center().y, 568 * 0.65, kEps);
    ASSERT_TRUE(driver.tap(*next));
    EXPECT_FALSE(tab->holedView());
    EXPECT_FALSE(driver.findType<ui::HoleOverlayView>());
    // Dismissing the guide also clears the overlay's holes.
    EXPECT_EQ(overlay->holeCount(), 0u);

    // A second launch on the same home must not show the guide again.
    launch();  // a later start of the same home
    EXPECT_FALSE(tab->holedView());
    EXPECT_FALSE(base::UserDefaults::standard().boolForKey("kShowGuideUser"));
}

TEST_F(HomeTest, UserButtonOpensTheProfileOrTheSignInPage) {
    useDevice();
    launch();
    auto* nav = tab->navigationController();
    ASSERT_TRUE(nav);
    auto title = std::dynamic_pointer_cast<ui::Label>(tab->navigationItem().titleView());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Vistrel");
    for (bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn);
        // The "user_islogin" flag alone selects which page the user button pushes.
        base::UserDefaults::standard().setBool("user_islogin", signedIn);
        auto user = driver.findByAccessibilityId("userButton");
        ASSERT_TRUE(user);
        ASSERT_TRUE(driver.tap(*user));
        advance(0.5);
        driver.settle();
        auto top = nav->topViewController();
        if (signedIn)
            EXPECT_TRUE(std::dynamic_pointer_cast<UserInfoViewController>(top));
        else
            EXPECT_TRUE(std::dynamic_pointer_cast<LoginViewController>(top));
        // The pushed page hides the tab bar.
        EXPECT_TRUE(top->hidesBottomBarWhenPushed());
        // Popped without animation so that the next case starts from the home tab.
        nav->popViewController(false);
        driver.settle();
    }
}

TEST_F(HomeTest, OnlyTabletsTurn) {
    for (const char* profile : {"phone", "tablet"}) {
        useDevice(profile);
        // Built directly without a launch; only the rotation answer is checked.
        HomeViewController controller;
        const bool tablet = std::string(profile) == "tablet";
        EXPECT_TRUE(controller.shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientationMaskPortrait));
        // Portrait is allowed everywhere; landscape left only on the tablet profile.
        EXPECT_EQ(controller.shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientationMaskLandscapeLeft), tablet);
    }
}

}  // namespace
