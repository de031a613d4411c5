/*
 * Simulated touches are sent through a test window, and the tests check which gesture recognizers
 * and button control events respond, and in what order. Each response is logged as a "name:state"
 * string in a CallLog, and that log is compared with an exact expected list. The routing cases
 * build one fixed Scene of views. Each RouteCase attaches its recognizers in setUp and then drives
 * the driver or the clock in act. Separate tests cover pan translation resets, a long press whose
 * window is destroyed mid-touch, and actions that start a second touch from inside a recognizer
 * callback.
 */
#include "UiTestSupport.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"

using namespace ui;

namespace {

// Maps a state to the word used in log entries. After the switch, it returns "?" for any value
// outside the six listed states.
const char* stateName(GestureState s) {
    switch (s) {
    case GestureState::Possible: return "possible";
    case GestureState::Began: return "began";
    case GestureState::Changed: return "changed";
    case GestureState::Ended: return "ended";
    case GestureState::Cancelled: return "cancelled";
    case GestureState::Failed: return "failed";
    }
    return "?";
}

// A parent (0,0,300,300) holding a plain child (50,50,100,100) and a button (200,200,80,40).
struct Scene {
    std::shared_ptr<View> parent, child;
    std::shared_ptr<Button> button;
    uitest::CallLog log;

    // Registers a target that logs the recognizer's name and current state on every action call,
    // then attaches the recognizer to the view. The lambda captures this, so the Scene must
    // outlive any touch that can reach the recognizer. The recognizer is returned so a case can
    // remove it again.
    std::shared_ptr<GestureRecognizer> attach(View& view, std::shared_ptr<GestureRecognizer> g, const std::string& name) {
        g->addTarget([this, name](GestureRecognizer& r) { log(name + ":" + stateName(r.state())); });
        view.addGestureRecognizer(g);
        return g;
    }
};

// One routing case. setUp runs on the built Scene before layout settles, act performs the touches,
// and expected is the whole log in order, so an empty list means nothing may fire.
struct RouteCase {
    const char* name;
    std::function<void(Scene&)> setUp;
    std::function<void(Scene&, automation::Driver&, uitest::UiTest&)> act;
    std::vector<std::string> expected;
};
// gtest prints a parameter through this overload, so failure messages show the case name instead
// of raw bytes.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class GestureRouting : public uitest::UiTest, public ::testing::WithParamInterface<RouteCase> {
public:
    // The act lambdas receive the fixture only as UiTest&. They cast it back to this class to move
    // the test clock.
    void advanceBy(double s) { advance(s); }
};

// Gives the view's centre in screen coordinates, which is where sendTouch and the driver expect
// points.
Point centreOf(const View& v) { return automation::Driver::screenRect(v).center(); }

// Sends one raw touch phase with the current monotonic time. This lets a case put a finger down,
// move the clock, and lift it later, which a driver tap does not allow.
void press(uitest::UiTest&, Window& w, Point p, TouchPhase phase) { w.sendTouch(phase, p, base::Clock::monotonicNow()); }

// Builds parent, child and button with the frames described on Scene. Both child and button are
// children of parent, so a touch on either one also lies inside parent.
TEST_P(GestureRouting, DeliversTheTouchToTheRightReceiver) {
    Scene s;
    s.parent = add(Rect{0, 0, 300, 300});
    s.child = add(Rect{50, 50, 100, 100}, s.parent.get());
    s.button = add<Button>(Rect{200, 200, 80, 40}, s.parent.get());
    s.button->setTitle("OK", ControlStateNormal);
    // The button's down, up-inside and cancel events go into the same log as the gestures, so
    // their order relative to gesture states can be checked.
    s.button->addTarget([&](Control&) { s.log("button:down"); }, ControlEventTouchDown);
    s.button->addTarget([&](Control&) { s.log("button:up"); }, ControlEventTouchUpInside);
    s.button->addTarget([&](Control&) { s.log("button:cancel"); }, ControlEventTouchCancel);
    // Recognizers are attached only after every view exists, and settle() follows so layout is
    // complete before any touch is sent.
    GetParam().setUp(s);
    settle();
    GetParam().act(s, driver, *this);
    EXPECT_EQ(s.log.calls, GetParam().expected);
}

// Takes a pointer to the Scene member that names a view and returns an act lambda that taps that
// view. Several cases share the same action this way.
auto tapOn(std::shared_ptr<View> Scene::*which) {
    return [which](Scene& s, automation::Driver& d, uitest::UiTest&) { d.tap(*(s.*which)); };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GestureRouting,
    ::testing::Values(
        RouteCase{"parentTapGetsTouchesOnDescendants",
                  [](Scene& s) { s.attach(*s.parent, std::make_shared<TapGestureRecognizer>(), "parentTap"); },
                  tapOn(&Scene::child), {"parentTap:ended"}},
        RouteCase{"innermostGestureWins",
                  [](Scene& s) {
                      // Both views get a tap recognizer, but the expected log has only the child's
                      // entry, so the parent's recognizer must stay silent.
                      s.attach(*s.parent, std::make_shared<TapGestureRecognizer>(), "parentTap");
                      s.attach(*s.child, std::make_shared<TapGestureRecognizer>(), "childTap");
                  },
                  tapOn(&Scene::child), {"childTap:ended"}},
        RouteCase{"controlWinsOverParentTap",
                  [](Scene& s) { s.attach(*s.parent, std::make_shared<TapGestureRecognizer>(), "parentTap"); },
                  [](Scene& s, automation::Driver& d, uitest::UiTest&) { d.tap(*s.button); },
                  {"button:down", "button:up"}},
        RouteCase{"panOverAControlCancelsIt",
                  [](Scene& s) { s.attach(*s.parent, std::make_shared<PanGestureRecognizer>(), "pan"); },
                  [](Scene& s, automation::Driver& d, uitest::UiTest&) {
                      // Drags 60 points left from the button's centre in three moves. The button
                      // sees its touch-down first, the pan begins and cancels the button, and then
                      // the two remaining moves and the lift arrive as changed, changed and ended.
                      Point c = centreOf(*s.button);
                      d.drag(c, {c.x - 60, c.y}, 3);
                  },
                  {"button:down", "pan:began", "button:cancel", "pan:changed", "pan:changed", "pan:ended"}},
        RouteCase{"movedTouchIsNoTap",
                  [](Scene& s) { s.attach(*s.parent, std::make_shared<TapGestureRecognizer>(), "parentTap"); },
                  [](Scene& s, automation::Driver& d, uitest::UiTest&) {
                      // A 30-point move turns the tap into a failure. Failed is never reported to
                      // targets here, so the log stays empty.
                      Point c = centreOf(*s.child);
                      d.drag(c, {c.x + 30, c.y}, 3);
                  },
                  {}},
        RouteCase{"smallMoveIsStillATap",
                  [](Scene& s) { s.attach(*s.parent, std::make_shared<TapGestureRecognizer>(), "parentTap"); },
                  [](Scene& s, automation::Driver& d, uitest::UiTest&) {
                      // A 5-point move in two steps is small enough that the lift still completes
                      // the tap.
                      Point c = centreOf(*s.child);
                      d.drag(c, {c.x + 5, c.y}, 2);
                  },
                  {"parentTap:ended"}},
        RouteCase{"doubleTapNeedsTwoQuickTaps",
                  [](Scene& s) {
                      auto tap = std::make_shared<TapGestureRecognizer>();
                      // Two taps are required, so the first tap alone logs nothing. The marker
                      // "first" checks that "double:ended" comes only after the second tap.
                      tap->numberOfTapsRequired = 2;
                      s.attach(*s.child, tap, "double");
                  },
                  [](Scene& s, automation::Driver& d, uitest::UiTest& t) {
                      d.tap(*s.child);
                      s.log("first");
                      // A 0.1 s gap counts as quick enough for the second tap.
                      static_cast<GestureRouting&>(t).advanceBy(0.1);
                      d.tap(*s.child);
                      // After a 1 s pause, the third tap starts a fresh sequence that never gets
                      // its second tap, so no second "ended" appears.
                      static_cast<GestureRouting&>(t).advanceBy(1);
                      d.tap(*s.child);  // too late to count as a second tap
                  },
                  {"first", "double:ended"}},
        RouteCase{"longPressBeginsOnTheClock",
                  [](Scene& s) { s.attach(*s.child, std::make_shared<LongPressGestureRecognizer>(), "long"); },
                  [](Scene& s, automation::Driver&, uitest::UiTest& t) {
                      auto w = s.child->window();
                      Point c = centreOf(*s.child);
                      press(t, *w, c, TouchPhase::Began);
                      // At 0.4 s nothing has fired. Began is logged during the next 0.2 s advance,
                      // while the finger is still down, so the recognizer fires on the clock and
                      // not on the touch events.
                      static_cast<GestureRouting&>(t).advanceBy(0.4);
                      s.log("at 0.4");
                      static_cast<GestureRouting&>(t).advanceBy(0.2);
                      press(t, *w, c, TouchPhase::Ended);
                  },
                  {"at 0.4", "long:began", "long:ended"}},
        RouteCase{"shortPressIsNoLongPress",
                  [](Scene& s) { s.attach(*s.child, std::make_shared<LongPressGestureRecognizer>(), "long"); },
                  [](Scene& s, automation::Driver&, uitest::UiTest& t) {
                      auto w = s.child->window();
                      Point c = centreOf(*s.child);
                      press(t, *w, c, TouchPhase::Began);
                      // The finger lifts at 0.3 s. The further 1 s advance shows that no timer
                      // left running afterwards can still start the long press.
                      static_cast<GestureRouting&>(t).advanceBy(0.3);
                      press(t, *w, c, TouchPhase::Ended);
                      static_cast<GestureRouting&>(t).advanceBy(1);
                  },
                  {}},
        RouteCase{"detachedGestureHearsNothing",
                  [](Scene& s) {
                      auto g = s.attach(*s.parent, std::make_shared<TapGestureRecognizer>(), "parentTap");
                      // The recognizer is removed before any touch, and its target must never be
                      // called.
                      s.parent->removeGestureRecognizer(g);
                  },
                  tapOn(&Scene::child), {}},
        RouteCase{"hiddenViewPassesTheTouchToWhatIsBehind",
                  [](Scene& s) {
                      s.attach(*s.child, std::make_shared<TapGestureRecognizer>(), "childTap");
                      s.attach(*s.parent, std::make_shared<TapGestureRecognizer>(), "parentTap");
                  },
                  [](Scene& s, automation::Driver& d, uitest::UiTest&) {
                      // The centre is read before the child is hidden. The tap is then made at
                      // that point, so it reaches whatever lies behind the hidden child.
                      Point c = centreOf(*s.child);
                      s.child->setHidden(true);
                      d.tapAt(c);
                  },
                  {"parentTap:ended"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Drags 60 points down in three moves of 20 from (100,100). The target records the translation
// each time and resets it to zero only on Changed.
TEST_F(GestureRouting, PanReportsTranslationAndCanResetIt) {
    auto area = add(Rect{0, 0, 320, 400});
    auto pan = std::make_shared<PanGestureRecognizer>();
    std::vector<Point> seen;
    pan->addTarget([&](GestureRecognizer& g) {
        auto& p = static_cast<PanGestureRecognizer&>(g);
        seen.push_back(p.translationInView(area.get()));
        // Because Began does not reset, its 20 carries into the first change, which gives 40. Each
        // change after a reset measures only the latest 20-point move. The ended call comes after
        // the last reset with no further movement, so it reads 0.
        if (g.state() == GestureState::Changed) p.setTranslation({0, 0}, area.get());
    });
    area->addGestureRecognizer(pan);
    driver.drag({100, 100}, {100, 160}, 3);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], (Point{0, 20}));  // began at the first move past the slop
    EXPECT_EQ(seen[1], (Point{0, 40}));
    EXPECT_EQ(seen[2], (Point{0, 20}));  // measured from the reset made at the previous change
    EXPECT_EQ(seen[3], (Point{0, 0}));
}

// A long press begins, and then the fixture's only reference to the window is dropped.
TEST_F(GestureRouting, AWindowGoneMidTouchLeavesItsLongPressIdle) {
    auto area = add(Rect{0, 0, 100, 100});
    bool fired = false;
    auto longPress = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer&) { fired = true; });
    area->addGestureRecognizer(longPress);
    window->sendTouch(TouchPhase::Began, {50, 50}, base::Clock::monotonicNow());
    // The weak_ptr proves that the window is actually destroyed, not just released by the fixture
    // while something else still holds it.
    std::weak_ptr<Window> gone = window;
    window.reset();
    ASSERT_TRUE(gone.expired());
    // One second is longer than the long-press delay seen above, yet the recognizer neither fires
    // nor leaves Possible, because its touch went away with the window.
    advance(1);
    EXPECT_FALSE(fired);
    EXPECT_EQ(longPress->state(), GestureState::Possible);
}

// A gesture on the left view whose action, at `startAt`, puts a new finger down on the right view.
struct RetouchCase {
    const char* name;
    // Builds a new recognizer for each run, so no state carries over between cases.
    std::function<std::shared_ptr<GestureRecognizer>()> make;
    // The state whose action call puts a second finger down at (250,50), the centre of the right
    // view.
    GestureState startAt;
    std::vector<Point> path;  // the first finger, down to up
    std::vector<std::string> expected;
};
void PrintTo(const RetouchCase& c, std::ostream* os) { *os << c.name; }

// Parameterized fixture for RetouchCase. It holds no state of its own.
class RetouchCases : public uitest::UiTest, public ::testing::WithParamInterface<RetouchCase> {};

TEST_P(RetouchCases, AGestureActionCanStartTheNextTouch) {
    auto left = add(Rect{0, 0, 100, 100});
    auto right = add(Rect{200, 0, 100, 100});
    uitest::CallLog log;
    auto first = GetParam().make();
    first->addTarget([&](GestureRecognizer& g) {
        log(std::string("left:") + stateName(g.state()));
        // The new touch starts re-entrantly, from inside the first recognizer's action, while the
        // first finger's event is still being delivered.
        if (g.state() == GetParam().startAt) window->sendTouch(TouchPhase::Began, {250, 50}, base::Clock::monotonicNow());
    });
    left->addGestureRecognizer(first);
    auto rightTap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { log("right:ended"); });
    right->addGestureRecognizer(rightTap);

    const auto& path = GetParam().path;
    // The path stops as soon as anything is logged. For the pan, the move to (60,50) begins it and
    // starts the second finger, so (80,50) is never sent.
    for (size_t i = 0; i < path.size() && log.calls.empty(); ++i) {
        // The first point is Began, the last is Ended, and any points between are Moved. A
        // two-point path is therefore a press followed by a lift.
        TouchPhase phase = i == 0 ? TouchPhase::Began : i + 1 == path.size() ? TouchPhase::Ended : TouchPhase::Moved;
        window->sendTouch(phase, path[i], base::Clock::monotonicNow());
    }
    EXPECT_TRUE(window->isTouchActive());  // the new finger is still down
    // Lifting the second finger completes the right view's tap. In the pan case, the second
    // finger's arrival has already logged the pan as cancelled before this point.
    window->sendTouch(TouchPhase::Ended, {250, 50}, base::Clock::monotonicNow());
    EXPECT_EQ(log.calls, GetParam().expected);
    EXPECT_FALSE(window->isTouchActive());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RetouchCases,
    ::testing::Values(
        RetouchCase{"fromATapAsTheFingerLifts", [] { return std::make_shared<TapGestureRecognizer>(); },
                    GestureState::Ended, {{50, 50}, {50, 50}}, {"left:ended", "right:ended"}},
        RetouchCase{"fromAPanAsItBegins", [] { return std::make_shared<PanGestureRecognizer>(); },
                    GestureState::Began, {{20, 50}, {60, 50}, {80, 50}},
                    {"left:began", "left:cancelled", "right:ended"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
