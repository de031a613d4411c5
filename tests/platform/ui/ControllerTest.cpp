/*
 * Checks view-controller lifecycle and containment on top of the shared UI harness. A logging
 * controller writes each lifecycle call into the fixture's one CallLog, and the tests compare that
 * log against the exact expected order after pushes, pops, presents, dismissals and tab switches.
 * Animated transitions only finish when the fixture's clock is advanced, usually by
 * kTransitionDuration, so tests can check which calls come at once and which come when the
 * animation ends. Later tests check window levels, key-window status, touch routing between
 * windows, and that a container's view survives its controller.
 */
#include "UiTestSupport.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/ViewController.h"

#include <functional>

using namespace ui;

namespace {

// Records its lifecycle calls into a shared log as "name:call".
class LoggingController : public ViewController {
public:
    // The log is held by reference, so the CallLog passed in must outlive the controller; make()
    // passes the fixture's own member, which lives for the whole test.
    LoggingController(std::string name, uitest::CallLog& log) : name_(std::move(name)), log_(log) {}
    // Logs first and then still calls the base, so the controller gets its view as usual; the
    // appearance overrides below log only and do not call their bases.
    void loadView() override {
        log_(name_ + ":loadView");
        ViewController::loadView();
    }
    void viewDidLoad() override { log_(name_ + ":viewDidLoad"); }
    void viewWillAppear(bool) override { log_(name_ + ":willAppear"); }
    void viewDidAppear(bool) override { log_(name_ + ":didAppear"); }
    void viewWillDisappear(bool) override { log_(name_ + ":willDisappear"); }
    void viewDidDisappear(bool) override { log_(name_ + ":didDisappear"); }

private:
    std::string name_;
    uitest::CallLog& log_;
};

// Fixture that adds a CallLog and a factory for named logging controllers to the shared UI
// harness.
class ControllerTest : public uitest::UiTest {
protected:
    // Every controller made here writes to the same log, so a test can check how calls from
    // different controllers interleave, e.g. "a:willDisappear" before "b:willAppear".
    std::shared_ptr<LoggingController> make(const std::string& name) {
        return std::make_shared<LoggingController>(name, log);
    }
    uitest::CallLog log;
};

TEST_F(ControllerTest, RootControllerLoadsOnceAndAppearsWithItsWindow) {
    auto root = make("root");
    auto w = std::make_shared<Window>();
    w->setRootViewController(root);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"root:loadView", "root:viewDidLoad"}));
    w->makeKeyAndVisible();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"root:loadView", "root:viewDidLoad", "root:willAppear",
                                                  "root:didAppear"}));
    EXPECT_EQ(root->view()->window(), w.get());
    EXPECT_EQ(root->view()->frame(), w->bounds());
}

struct PushCase {
    const char* name;
    bool animated;
};
// Lets gtest print the case by its name in failure messages instead of its raw bytes.
void PrintTo(const PushCase& c, std::ostream* os) { *os << c.name; }

class NavigationLifecycle : public ControllerTest, public ::testing::WithParamInterface<PushCase> {};

TEST_P(NavigationLifecycle, PushAndPopCallAppearanceInOrder) {
    bool animated = GetParam().animated;
    auto a = make("a");
    auto nav = std::make_shared<NavigationController>(a);
    window->setRootViewController(nav);
    // Drops the entries from a's setup so that only the calls made by the push and pop are
    // compared.
    log.clear();

    auto b = make("b");
    nav->pushViewController(b, animated);
    // The calls made as soon as the push starts: b is loaded on push, then both will-calls fire;
    // the did-calls come only when the transition ends.
    std::vector<std::string> begun{"b:loadView", "b:viewDidLoad", "a:willDisappear", "b:willAppear"};
    std::vector<std::string> all = begun;
    all.insert(all.end(), {"a:didDisappear", "b:didAppear"});
    // Animated: the log must stay at the will-calls until the full duration has passed. At
    // kTransitionDuration - 0.01 nothing more has come; the further 0.02 crosses the end, so both
    // did-calls must be in by then.
    if (animated) {
        EXPECT_EQ(log.calls, begun);
        advance(kTransitionDuration - 0.01);
        EXPECT_EQ(log.calls, begun);
        advance(0.02);
    }
    EXPECT_EQ(log.calls, all);
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_EQ(b->navigationController(), nav.get());
    // Once b is on top, a's view is taken out of the window.
    EXPECT_EQ(a->view()->window(), nullptr);

    log.clear();
    // The pop returns the controller it removed, and its calls mirror the push.
    EXPECT_EQ(nav->popViewController(animated), b);
    if (animated) advance(kTransitionDuration);
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"b:willDisappear", "a:willAppear", "b:didDisappear", "a:didAppear"}));
    EXPECT_EQ(b->view()->window(), nullptr);
    EXPECT_EQ(a->view()->window(), window.get());
    EXPECT_EQ(b->parentViewController(), nullptr);
}

// Runs the test once per case; the lambda names the generated tests after each case's name.
INSTANTIATE_TEST_SUITE_P(Cases, NavigationLifecycle,
                         ::testing::Values(PushCase{"immediate", false}, PushCase{"animated", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, PopToRootSkipsTheMiddleAndAPopOnTheRootDoesNothing) {
    auto a = make("a"), b = make("b"), c = make("c");
    auto nav = std::make_shared<NavigationController>(a);
    window->setRootViewController(nav);
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    log.clear();
    // Returns every removed controller in stack order, b then c, yet only the top, c, gets
    // appearance calls; b was never showing and gets none.
    auto popped = nav->popToRootViewController(false);
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>>{b, c}));
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"c:willDisappear", "a:willAppear", "c:didDisappear", "a:didAppear"}));
    // With only the root left, a pop returns null and leaves the stack at one controller.
    EXPECT_EQ(nav->popViewController(false), nullptr);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(ControllerTest, APushDuringAnAnimatedPushFinishesTheFirstOne) {
    auto a = make("a"), b = make("b"), c = make("c");
    auto nav = std::make_shared<NavigationController>(a);
    window->setRootViewController(nav);
    // The second animated push comes before the first has finished; after one second, c is the
    // appeared top, and b, passed over, is off the window and not appeared.
    nav->pushViewController(b, true);
    nav->pushViewController(c, true);
    advance(1);
    EXPECT_EQ(nav->topViewController(), c);
    EXPECT_EQ(c->view()->window(), window.get());
    EXPECT_EQ(b->view()->window(), nullptr);
    EXPECT_TRUE(c->isAppeared());
    EXPECT_FALSE(b->isAppeared());
}

TEST_F(ControllerTest, PresentAndDismissCallAppearanceAndCompletionOnTheClock) {
    auto a = make("a");
    window->setRootViewController(a);
    log.clear();
    auto m = make("m");
    bool presented = false, dismissed = false;
    // The completion runs only when the transition ends on the fixture clock, not inside the
    // present call.
    a->presentViewController(m, true, [&] { presented = true; });
    EXPECT_EQ(log.calls, (std::vector<std::string>{"m:loadView", "m:viewDidLoad", "a:willDisappear", "m:willAppear"}));
    EXPECT_FALSE(presented);
    advance(kTransitionDuration);
    EXPECT_TRUE(presented);
    EXPECT_EQ(a->presentedViewController(), m);
    EXPECT_EQ(m->presentingViewController(), a.get());
    // The presenter's view stays hidden while it is covered and is shown again after the
    // dismissal.
    EXPECT_TRUE(a->view()->isHidden());

    log.clear();
    m->dismissViewController(true, [&] { dismissed = true; });
    EXPECT_FALSE(dismissed);
    advance(kTransitionDuration);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"m:willDisappear", "a:willAppear", "m:didDisappear", "a:didAppear"}));
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(m->view()->window(), nullptr);
    EXPECT_FALSE(a->view()->isHidden());
}

TEST_F(ControllerTest, ADismissDuringAnAnimatedPresentFinishesThePresentFirst) {
    // Runs both kinds of dismissal on a fresh pair; the root is cleared at the end of each round
    // so the next one starts clean.
    for (bool animatedDismiss : {false, true}) {
        SCOPED_TRACE(animatedDismiss ? "animated dismiss" : "immediate dismiss");
        auto a = make("a"), m = make("m");
        window->setRootViewController(a);
        bool presented = false;
        a->presentViewController(m, true, [&] { presented = true; });
        // The dismissal comes halfway through the present's animation.
        advance(kTransitionDuration / 2);
        log.clear();
        m->dismissViewController(animatedDismiss);
        // The pending present is finished at once, so its completion has already run when the
        // dismiss call returns.
        EXPECT_TRUE(presented);
        advance(kTransitionDuration * 2);
        // The log opens with the present's own did-calls and then holds a full dismissal, and in
        // both rounds a ends appeared and m off the window.
        EXPECT_EQ(log.calls, (std::vector<std::string>{"m:didAppear", "a:didDisappear", "m:willDisappear",
                                                       "a:willAppear", "m:didDisappear", "a:didAppear"}));
        EXPECT_FALSE(a->view()->isHidden());
        EXPECT_TRUE(a->isAppeared());
        EXPECT_FALSE(m->isAppeared());
        EXPECT_EQ(m->view()->window(), nullptr);
        window->setRootViewController(nullptr);
    }
}

TEST_F(ControllerTest, PresentingFromAChildUsesTheRootAndAPresenterTakesOnlyOne) {
    auto a = make("a");
    auto nav = std::make_shared<NavigationController>(a);
    window->setRootViewController(nav);
    auto m1 = make("m1"), m2 = make("m2"), m3 = make("m3");
    // a sits inside nav, yet the presentation lands on nav; a second present from a goes to that
    // same root and is refused because it already presents m1.
    a->presentViewController(m1, false);
    EXPECT_EQ(nav->presentedViewController(), m1);
    a->presentViewController(m2, false);  // refused: the root already presents m1
    EXPECT_EQ(m2->presentingViewController(), nullptr);
    m1->presentViewController(m3, false);  // the chain goes on from the presented one
    EXPECT_EQ(m1->presentedViewController(), m3);
    log.clear();
    nav->dismissViewController(false);  // takes the whole chain down
    // Only the top of the chain, m3, and the controller coming back, a, get appearance calls; m1
    // goes away without any.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"m3:willDisappear", "a:willAppear", "m3:didDisappear", "a:didAppear"}));
    EXPECT_EQ(m1->view()->window(), nullptr);
    EXPECT_EQ(m3->view()->window(), nullptr);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(ControllerTest, TabBarSwitchesChildrenAndHidesUnderAPageThatAsksForIt) {
    auto home = make("home"), list = make("list");
    auto nav0 = std::make_shared<NavigationController>(home);
    auto nav1 = std::make_shared<NavigationController>(list);
    home->setTitle("首页");
    home->tabBarItem().image = Image::withColor(Color::red(), {25, 25});
    list->setTitle("视频管理");
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({nav0, nav1});
    window->setRootViewController(tabs);
    // Lets layout run so the tab bar's buttons exist; the second tab's title already shows
    // although list is loaded only later, on its first selection.
    settle();
    EXPECT_TRUE(home->isAppeared());
    EXPECT_TRUE(driver.findByText("视频管理"));

    log.clear();
    // Switching tabs loads the new child the first time and makes both sides' appearance calls
    // synchronously, with no clock advance.
    tabs->setSelectedIndex(1);
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"list:loadView", "list:viewDidLoad", "home:willDisappear", "list:willAppear",
                                        "home:didDisappear", "list:didAppear"}));
    // A tap on the first tab goes back to it.
    auto firstTab = driver.find([](const View& v) { return v.className() == "TabBarButton" && v.displayedText() == "首页"; });
    // The first tab's button is found by its class name and its shown title, then tapped.
    ASSERT_TRUE(firstTab);
    driver.tap(*firstTab);
    EXPECT_EQ(tabs->selectedIndex(), 0u);

    auto detail = make("detail");
    // The tab bar hides only while a controller that asked for it is on top of the selected stack;
    // a plain pushed page leaves it shown.
    detail->setHidesBottomBarWhenPushed(true);
    nav0->pushViewController(detail, false);
    EXPECT_TRUE(tabs->tabBar().isHidden());
    nav0->popViewController(false);
    EXPECT_FALSE(tabs->tabBar().isHidden());
    nav0->pushViewController(make("plain"), false);
    EXPECT_FALSE(tabs->tabBar().isHidden());
}

TEST_F(ControllerTest, NavigationBarShowsTheTopItemAndItsBackButtonPops) {
    auto a = make("a");
    a->setTitle("Vistrel");
    auto nav = std::make_shared<NavigationController>(a);
    // With an opaque bar the content starts below it: on the 320x568 window the root's view sits
    // at y 64 with height 568 - 64 = 504.
    nav->navigationBar().setTranslucent(false);
    window->setRootViewController(nav);
    settle();
    EXPECT_TRUE(driver.findByText("Vistrel"));
    EXPECT_EQ(a->view()->frame(), (Rect{0, 64, 320, 568 - 64}));

    auto b = make("b");
    b->setTitle("设置");
    auto right = std::make_shared<Button>(Rect{0, 0, 40, 30});
    right->setTitle("编辑", ControlStateNormal);
    b->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(right));
    nav->pushViewController(b, false);
    settle();
    EXPECT_TRUE(driver.findByText("设置"));
    EXPECT_TRUE(driver.findByText("编辑"));
    EXPECT_FALSE(driver.findByText("Vistrel"));
    // The back button shows the previous page's title after an arrow; tapping it pops, and
    // advance(1) leaves time for any transition to end.
    auto back = driver.findByText("‹ Vistrel");
    ASSERT_TRUE(back);
    driver.tap(*back);
    advance(1);
    EXPECT_EQ(nav->topViewController(), a);

    // With the bar hidden, the content gets the whole window.
    nav->setNavigationBarHidden(true, false);
    settle();
    EXPECT_EQ(a->view()->frame(), window->bounds());
}

// A page that draws its own title bar hides the navigation bar as it is about to appear, as the
// pages before it show it again.
class BarController : public ViewController {
public:
    explicit BarController(bool barHidden) : barHidden_(barHidden) {}
    // Each page sets the bar to its own wish in viewWillAppear, so the bar follows whichever page
    // is about to appear, on a push and on a pop back alike.
    void viewWillAppear(bool) override {
        if (auto* nav = navigationController()) nav->setNavigationBarHidden(barHidden_, false);
    }

private:
    bool barHidden_;
};

TEST_F(ControllerTest, APageThatHidesTheBarSlidesInAndOutWhereItStays) {
    auto list = std::make_shared<BarController>(false);
    auto nav = std::make_shared<NavigationController>(list);
    nav->navigationBar().setTranslucent(false);
    window->setRootViewController(nav);
    settle();
    // The frame of a page that keeps the bar: 64 points down from the top of the 568-point window.
    const Rect underBar{0, 64, 320, 568 - 64};
    ASSERT_EQ(list->view()->frame(), underBar);

    auto page = std::make_shared<BarController>(true);
    nav->pushViewController(page, true);
    // Halfway through the push, page's willAppear has already hidden the bar.
    advance(kTransitionDuration / 2);
    // Midway: the new page already fills the screen's height, the old one keeps its place below.
    EXPECT_EQ(page->view()->frame().origin.y, 0);
    EXPECT_EQ(page->view()->frame().height(), 568);
    EXPECT_EQ(list->view()->frame().origin.y, 64);
    EXPECT_EQ(list->view()->frame().height(), 568 - 64);
    advance(kTransitionDuration);
    EXPECT_EQ(page->view()->frame(), window->bounds());

    // On the pop, list's willAppear shows the bar again; halfway through, list is already under
    // the bar while page keeps its full-screen frame until it is gone.
    nav->popViewController(true);
    advance(kTransitionDuration / 2);
    EXPECT_EQ(list->view()->frame(), underBar);
    EXPECT_EQ(page->view()->frame().origin.y, 0);
    EXPECT_EQ(page->view()->frame().height(), 568);
    advance(kTransitionDuration);
    EXPECT_EQ(list->view()->frame(), underBar);
}

TEST_F(ControllerTest, ASecondWindowCanReferToTheMainRootWithoutTakingItsView) {
    auto root = make("root");
    window->setRootViewController(root);
    auto guide = std::make_shared<Window>();
    guide->setWindowLevel(WindowLevelStatusBar + 1);
    // The second window takes the same root controller, but the controller's view stays in the
    // main window.
    guide->setRootViewController(root);
    guide->makeKeyAndVisible();
    EXPECT_EQ(guide->rootViewController(), root);
    EXPECT_EQ(root->view()->window(), window.get());
    EXPECT_TRUE(guide->isKeyWindow());
    EXPECT_FALSE(window->isKeyWindow());
    // The window made key and visible last is at the end of Window::windows().
    EXPECT_EQ(Window::windows().back(), guide);

    guide->resignKeyWindow();
    window->makeKeyAndVisible();
    EXPECT_TRUE(window->isKeyWindow());
    // A window that nobody holds any more is gone from the screen.
    guide.reset();
    EXPECT_EQ(Window::windows().size(), 1u);
}

TEST_F(ControllerTest, HigherLevelWindowsTakeTouchesFirst) {
    auto low = add(Rect{0, 0, 320, 568});
    bool lowTapped = false, highTapped = false;
    low->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { lowTapped = true; }));
    // The alert-level window covers only the top 100 points of the screen.
    auto high = std::make_shared<Window>(Rect{0, 0, 320, 100});
    high->setWindowLevel(WindowLevelAlert);
    high->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { highTapped = true; }));
    high->makeKeyAndVisible();
    // A tap at y 50 lies in both windows and goes to the alert-level one although the main window
    // was ordered front later; at y 300 only the main window is under the finger.
    window->makeKeyAndVisible();  // ordered front, but still below the alert level
    driver.tapAt({50, 50});
    EXPECT_TRUE(highTapped);
    EXPECT_FALSE(lowTapped);
    driver.tapAt({50, 300});
    EXPECT_TRUE(lowTapped);
}

}  // namespace

// A container's view may outlive its controller (something else still shows it); the layout pass
// over that view must not reach back into the freed controller.
TEST_F(ControllerTest, AContainerViewOutlivesItsControllerThroughALayoutPass) {
    struct Case {
        const char* name;
        // Builds a container controller around the given root controller.
        std::function<std::shared_ptr<ViewController>(std::shared_ptr<ViewController>)> wrap;
    };
    const Case cases[] = {
        {"navigation", [](auto root) { return std::make_shared<NavigationController>(root); }},
        {"tabs",
         [](auto root) {
             auto tabs = std::make_shared<TabBarController>();
             tabs->setViewControllers({root});
             return tabs;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto content = make("content");
        // Only the container's view is kept: it goes into the window, the container is dropped,
        // and then the view is resized and laid out again, which must keep the frame just set.
        auto container = c.wrap(content);
        auto view = container->view();
        window->addSubview(view);
        settle();
        container.reset();
        view->setFrame({0, 0, 200, 300});
        settle();
        // Still laid out by the view's own rules: it keeps what it was given.
        EXPECT_EQ(view->frame(), (Rect{0, 0, 200, 300}));
        // Takes the view out so the next round's window starts without it.
        view->removeFromSuperview();
    }
}
