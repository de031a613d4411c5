/*
 * Tests views in a window of the phone's size: hit testing, ordering and moving views in the tree,
 * geometry under transforms and scrolled bounds, coalesced layout and autoresizing. Every case
 * builds its views with UiTest::add, which puts them in the fixture's key window, so a top-level
 * frame is also in window coordinates. The table-driven suites pair a case struct with a PrintTo,
 * so a failing case prints by name. Each instantiation's last argument names the generated test
 * after the same field.
 */
#include "UiTestSupport.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace ui;

namespace {

class ViewTest : public uitest::UiTest {};

// --- hit testing ---

struct HitCase {
    const char* name;
    // Runs on the child after both views are in place and before the hit test, to change its
    // visibility, alpha, interaction, transform or frame.
    std::function<void(View& child)> setUp;
    Point point;  // window coordinates
    bool hitsChild;
};
// Prints only the case name, so a failing parameter shows as that name rather than as raw bytes.
void PrintTo(const HitCase& c, std::ostream* os) { *os << c.name; }

class HitTestCases : public uitest::UiTest, public ::testing::WithParamInterface<HitCase> {};

// The parent spans window 10..210 on both axes and the child sits at 20,20 inside it, so the child
// covers window 30..80.
TEST_P(HitTestCases, FindsTheDeepestVisibleInteractiveView) {
    auto parent = add(Rect{10, 10, 200, 200});
    auto child = add(Rect{20, 20, 50, 50}, parent.get());
    GetParam().setUp(*child);
    // hit is compared with the shared pointer itself, so the result must be the very object child
    // holds.
    auto hit = window->hitTest(GetParam().point);
    if (GetParam().hitsChild) {
        EXPECT_EQ(hit, child);
    } else {
        // Only that the child is not returned is checked; whether the parent or the window comes
        // back is left open.
        EXPECT_NE(hit, child);
    }
}

// Worked numbers: 80,80 lies on the child's far edge (30 + 50) and misses, so that edge is
// exclusive. Scaling by 2 keeps the child's centre at window 55,55 and makes it 100 wide, covering
// 5..105, so 82,82 hits. Moved to 100,100 in the parent, it covers window 110..130. At 180,180
// with size 60 it covers 190..250, but 225 is past the parent's edge at 210, so it is not found.
// Alpha 0.005 counts as invisible, while 0.02 does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, HitTestCases,
    ::testing::Values(
        HitCase{"plain", [](View&) {}, {40, 40}, true},
        HitCase{"outsideChild", [](View&) {}, {100, 100}, false},
        HitCase{"farEdgeIsOutside", [](View&) {}, {80, 80}, false},
        HitCase{"hidden", [](View& v) { v.setHidden(true); }, {40, 40}, false},
        HitCase{"transparent", [](View& v) { v.setAlpha(0); }, {40, 40}, false},
        HitCase{"nearlyTransparent", [](View& v) { v.setAlpha(0.005); }, {40, 40}, false},
        HitCase{"faintButVisible", [](View& v) { v.setAlpha(0.02); }, {40, 40}, true},
        HitCase{"nonInteractive", [](View& v) { v.setUserInteractionEnabled(false); }, {40, 40}, false},
        HitCase{"scaledUpReachesFurther",
                [](View& v) { v.setTransform(Transform::scale(2, 2)); }, {82, 82}, true},
        HitCase{"movedByFrame", [](View& v) { v.setFrame({100, 100, 20, 20}); }, {115, 115}, true},
        HitCase{"partOutsideParentIsNotFound", [](View& v) { v.setFrame({180, 180, 60, 60}); }, {225, 225}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewTest, HitTestingSkipsAHiddenSubtreeAndPrefersTheFrontmostSibling) {
    auto back = add(Rect{0, 0, 100, 100});
    auto front = add(Rect{0, 0, 100, 100});
    // The sibling added later is in front, so it wins where both cover the point.
    EXPECT_EQ(window->hitTest({50, 50}), front);
    front->setHidden(true);
    // With front hidden, the touch falls through to the view behind, not to the window.
    EXPECT_EQ(window->hitTest({50, 50}), back);
    front->setHidden(false);
    // bringSubviewToFront reorders the view without removing and re-adding it, so back is now
    // frontmost.
    window->bringSubviewToFront(back);
    EXPECT_EQ(window->hitTest({50, 50}), back);
    // A non-interactive label on top lets the touch through to what is under it.
    auto label = add<Label>(Rect{0, 0, 100, 100});
    EXPECT_EQ(window->hitTest({50, 50}), back);
}

// --- the tree ---

TEST_F(ViewTest, AddingMovesAViewAndOrderOperationsPlaceIt) {
    auto a = add(Rect{0, 0, 10, 10});
    auto b = add(Rect{0, 0, 10, 10});
    auto c = std::make_shared<View>(Rect{0, 0, 10, 10});
    auto other = add(Rect{0, 0, 10, 10});
    other->addSubview(c);
    ASSERT_EQ(c->superview(), other.get());

    // c moves from other into the window in one call, and its old parent loses it, as the next
    // checks show.
    window->insertSubviewBelow(c, b);
    EXPECT_EQ(c->superview(), window.get());
    EXPECT_TRUE(other->subviews().empty());
    // Snapshots the window's subviews from back to front as raw pointers, so a whole order
    // compares in one EXPECT_EQ.
    auto order = [&] {
        std::vector<View*> v;
        for (auto& s : window->subviews()) v.push_back(s.get());
        return v;
    };
    // a, b and other were added in that order, and inserting c below b puts it between a and b.
    EXPECT_EQ(order(), (std::vector<View*>{a.get(), c.get(), b.get(), other.get()}));
    window->insertSubviewAbove(a, other);
    // A view already in the window is taken out of its old place first, and the rest close up: c,
    // b, other, a.
    EXPECT_EQ(order(), (std::vector<View*>{c.get(), b.get(), other.get(), a.get()}));
    window->sendSubviewToBack(a);
    window->addSubview(c);  // adding an existing subview brings it to the front
    // sendSubviewToBack gives a, c, b, other, and re-adding c then moves it to the end.
    EXPECT_EQ(order(), (std::vector<View*>{a.get(), b.get(), other.get(), c.get()}));
    b->removeFromSuperview();
    EXPECT_EQ(b->superview(), nullptr);
    // Removal clears the window of the removed view, while c, still in the tree, keeps its window.
    EXPECT_EQ(b->window(), nullptr);
    EXPECT_EQ(c->window(), window.get());
    c->setTag(7);
    // viewWithTag searches below the window and returns the shared pointer.
    EXPECT_EQ(window->viewWithTag(7), c);
}

// Remembers the window it was in after each reported move.
class WindowWatcher : public View {
public:
    using View::View;
    // Called on each change of window. It records nullptr when the view leaves every window.
    void didMoveToWindow() override { seen.push_back(window()); }
    std::vector<Window*> seen;
};

// The window starts with [sibling, box]; the moving view starts first in the window, inside box,
// or outside any window.
struct MoveCase {
    const char* name;
    enum { InWindow, InBox, Outside } start;
    // Performs the one move under test. box arrives as a reference, so the cases call
    // shared_from_this where a shared pointer is needed.
    std::function<void(Window&, const std::shared_ptr<View>& moving, View& box, const std::shared_ptr<View>& sibling)> move;
    bool reportsMove;  // to the window
    size_t index;      // where it ends among the window's subviews
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class MoveCases : public uitest::UiTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveCases, OnlyAChangeOfWindowIsReported) {
    auto sibling = add(Rect{0, 0, 10, 10});
    auto box = add(Rect{0, 0, 50, 50});
    // Both moving and its child are watched, because a change of window must reach the whole
    // subtree.
    auto moving = std::make_shared<WindowWatcher>(Rect{0, 0, 10, 10});
    auto child = std::make_shared<WindowWatcher>(Rect{0, 0, 5, 5});
    moving->addSubview(child);
    // Inserting at 0 gives the window moving, sibling, box. The Outside case adds moving nowhere.
    if (GetParam().start == MoveCase::InWindow) window->insertSubview(moving, 0);
    if (GetParam().start == MoveCase::InBox) box->addSubview(moving);
    // The set-up moves report too, so the records are cleared to hold only the move under test.
    moving->seen.clear();
    child->seen.clear();

    GetParam().move(*window, moving, *box, sibling);
    ASSERT_EQ(moving->superview(), window.get());
    auto& subviews = window->subviews();
    auto at = std::find(subviews.begin(), subviews.end(), moving);
    // The distance from begin is moving's final index among the window's subviews.
    EXPECT_EQ(size_t(at - subviews.begin()), GetParam().index);
    auto expected = GetParam().reportsMove ? std::vector<Window*>{window.get()} : std::vector<Window*>{};
    EXPECT_EQ(moving->seen, expected);
    EXPECT_EQ(child->seen, expected);
}

// From moving, sibling, box, going above sibling or below box both give sibling, moving, box
// (index 1). From inside box, going below sibling gives moving, sibling, box (index 0). From
// outside, going above box puts it at index 2. Only that last move changes the window, so only it
// reports.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveCases,
    ::testing::Values(
        MoveCase{"reorderAboveASibling", MoveCase::InWindow,
                 [](Window& w, auto& moving, View&, auto& sibling) { w.insertSubviewAbove(moving, sibling); }, false, 1},
        MoveCase{"reorderBelowALaterSibling", MoveCase::InWindow,
                 [](Window& w, auto& moving, View& box, auto&) { w.insertSubviewBelow(moving, box.shared_from_this()); },
                 false, 1},
        MoveCase{"fromAnotherParentInTheSameWindow", MoveCase::InBox,
                 [](Window& w, auto& moving, View&, auto& sibling) { w.insertSubviewBelow(moving, sibling); }, false, 0},
        MoveCase{"fromOutsideAnyWindow", MoveCase::Outside,
                 [](Window& w, auto& moving, View& box, auto&) { w.insertSubviewAbove(moving, box.shared_from_this()); },
                 true, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewTest, AViewCannotBeAddedInsideItself) {
    auto outer = add(Rect{0, 0, 100, 100});
    auto middle = add(Rect{0, 0, 50, 50}, outer.get());
    auto inner = add(Rect{0, 0, 20, 20}, middle.get());
    // Each of the three is outer itself or one of its descendants, so adding outer to it either
    // way must leave outer where it was.
    for (View* parent : {outer.get(), middle.get(), inner.get()}) {
        parent->addSubview(outer);
        parent->insertSubview(outer, 0);
        EXPECT_EQ(outer->superview(), window.get());
    }
    // middle is an ancestor of inner, so this add is refused and the chain stays outer, middle,
    // inner.
    inner->addSubview(middle);
    EXPECT_EQ(middle->superview(), outer.get());
    EXPECT_EQ(inner->superview(), middle.get());
    EXPECT_TRUE(inner->subviews().empty());
    EXPECT_EQ(inner->window(), window.get());
}

TEST_F(ViewTest, FrameFollowsCentreBoundsAndTransform) {
    auto v = add(Rect{10, 20, 100, 50});
    // The centre is the frame's middle: 10 + 100/2 and 20 + 50/2.
    EXPECT_EQ(v->center(), (Point{60, 45}));
    v->setTransform(Transform::scale(2, 2));
    // Scaling happens about the centre. The size doubles to 200 by 100 and the origin moves to 60
    // - 100 and 45 - 50, while bounds keep the untransformed size.
    EXPECT_EQ(v->frame(), (Rect{-40, -5, 200, 100}));
    EXPECT_EQ(v->bounds().size, (Size{100, 50}));
    v->setTransform(Transform::rotation(M_PI / 2));
    Rect f = v->frame();
    // A quarter turn swaps width and height in the frame. EXPECT_NEAR is needed because the
    // rotation's cosine is not exactly zero in floating point.
    EXPECT_NEAR(f.size.width, 50, 1e-9);
    EXPECT_NEAR(f.size.height, 100, 1e-9);
    v->setTransform({});
    // setRight and setBottom move the view rather than resize it: x becomes 300 - 100 and y
    // becomes 400 - 50.
    v->setRight(300);
    v->setBottom(400);
    EXPECT_EQ(v->frame(), (Rect{200, 350, 100, 50}));
    // setWidth keeps the origin and changes only the width.
    v->setWidth(20);
    EXPECT_EQ(v->origin(), (Point{200, 350}));
    EXPECT_EQ(v->size(), (Size{20, 50}));
}

TEST_F(ViewTest, PointsConvertThroughScrolledAndScaledParents) {
    auto parent = add(Rect{100, 100, 200, 200});
    auto child = add(Rect{10, 10, 20, 20}, parent.get());
    // nullptr stands for the window, giving 100 + 10 on each axis.
    EXPECT_EQ(child->convertPointToView({0, 0}, nullptr), (Point{110, 110}));
    Rect b = parent->bounds();
    b.origin = {0, 5};  // the parent shows its content from y 5 on, as a scrolled view does
    parent->setBounds(b);
    // The parent's bounds origin is subtracted on the way out, so a y of 5 lifts the child to 105.
    EXPECT_EQ(child->convertPointToView({0, 0}, nullptr), (Point{110, 105}));
    // The inverse conversion: 110 - 100 = 10 and 105 - 100 + 5 = 10.
    EXPECT_EQ(parent->convertPointFromView({110, 105}, nullptr), (Point{10, 10}));
    EXPECT_EQ(window->hitTest({115, 110}), child);
    // Scrolled further, the child leaves the parent's bounds and can no longer be touched.
    b.origin = {0, 40};
    parent->setBounds(b);
    // 100 + 10 + 5 - 40 gives 75 for y, which is above the parent's top at 100.
    EXPECT_EQ(child->convertPointToView({5, 5}, nullptr), (Point{115, 75}));
    // With no subview under the point, the window itself is the hit.
    EXPECT_EQ(window->hitTest({115, 75}), window);
    // The child now spans window y 70..90, so 110 falls only on the parent.
    EXPECT_EQ(window->hitTest({115, 110}), parent);
    parent->setTransform(Transform::scale(2, 2));
    // The parent is scaled about its frame centre, 200,200. The child's origin 10,10 lies -90,-130
    // from the bounds centre 100,140. Doubled, that is -180,-260 from 200,200.
    EXPECT_EQ(child->convertPointToView({0, 0}, nullptr), (Point{200 - 180, 200 - 260}));
}

// --- layout ---

class CountingView : public View {
public:
    using View::View;
    int layouts = 0;
    void layoutSubviews() override { ++layouts; }
};

TEST_F(ViewTest, LayoutPassesAreCoalescedToOnePerTurn) {
    auto v = add<CountingView>(Rect{0, 0, 100, 100});
    settle();
    // settle runs the layout the new view needed, so counting starts from zero with nothing
    // pending.
    v->layouts = 0;
    v->setNeedsLayout();
    v->setFrame({0, 0, 120, 100});
    v->setNeedsLayout();
    // Neither setNeedsLayout nor the frame change lays out at once; the work waits for the run
    // loop.
    EXPECT_EQ(v->layouts, 0);
    runUntilIdle();
    // Three requests made in one turn give a single pass.
    EXPECT_EQ(v->layouts, 1);
    v->layoutIfNeeded();
    // Nothing is pending after that pass, so layoutIfNeeded does not lay out again.
    EXPECT_EQ(v->layouts, 1);
}

struct ResizeCase {
    const char* name;
    unsigned mask;
    Rect expected;  // child frame after the parent grows from 200×100 to 300×200
};
void PrintTo(const ResizeCase& c, std::ostream* os) { *os << c.name; }

class AutoresizingCases : public uitest::UiTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(AutoresizingCases, SpreadsTheParentsChangeOverTheFlexibleParts) {
    auto parent = add(Rect{0, 0, 200, 100});
    auto child = add(Rect{20, 10, 100, 50}, parent.get());
    child->setAutoresizingMask(GetParam().mask);
    // The parent grows by 100 each way. The child starts with a right margin of 200 - 120 = 80 and
    // a bottom margin of 100 - 60 = 40.
    parent->setFrame({0, 0, 300, 200});
    Rect f = child->frame();
    Rect e = GetParam().expected;
    // Each field is checked with EXPECT_NEAR, because proportional splits give fractions.
    EXPECT_NEAR(f.origin.x, e.origin.x, 1e-9);
    EXPECT_NEAR(f.origin.y, e.origin.y, 1e-9);
    EXPECT_NEAR(f.size.width, e.size.width, 1e-9);
    EXPECT_NEAR(f.size.height, e.size.height, 1e-9);
}

// A single flexible part takes the whole 100, giving width 200, height 150, x 120 or y 110. With
// only the bottom margin flexible, that margin takes all the growth and the frame stays put.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoresizingCases,
    ::testing::Values(
        ResizeCase{"none", AutoresizingNone, {20, 10, 100, 50}},
        ResizeCase{"flexibleWidth", AutoresizingFlexibleWidth, {20, 10, 200, 50}},
        ResizeCase{"flexibleHeight", AutoresizingFlexibleHeight, {20, 10, 100, 150}},
        ResizeCase{"flexibleSize", AutoresizingFlexibleWidth | AutoresizingFlexibleHeight, {20, 10, 200, 150}},
        ResizeCase{"flexibleLeft", AutoresizingFlexibleLeftMargin, {120, 10, 100, 50}},
        ResizeCase{"flexibleTop", AutoresizingFlexibleTopMargin, {20, 110, 100, 50}},
        // Both margins: the change splits in proportion to the margins (20 and 80 wide).
        ResizeCase{"flexibleSideMargins", AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin,
                   {40, 10, 100, 50}},
        // Width and right margin share 100 in proportion 100:80.
        ResizeCase{"widthAndRightMargin", AutoresizingFlexibleWidth | AutoresizingFlexibleRightMargin,
                   {20, 10, 100 + 100 * 100 / 180.0, 50}},
        ResizeCase{"bottomMarginKeepsTop", AutoresizingFlexibleBottomMargin, {20, 10, 100, 50}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewTest, AutoresizingReachesGrandchildrenAndCanBeTurnedOff) {
    auto parent = add(Rect{0, 0, 200, 100});
    auto child = add(Rect{0, 0, 200, 100}, parent.get());
    auto grandchild = add(Rect{0, 0, 200, 10}, child.get());
    child->setAutoresizingMask(AutoresizingFlexibleWidth);
    grandchild->setAutoresizingMask(AutoresizingFlexibleWidth);
    // Both levels have flexible width, so the change passes down: the child grows from 200 to 320,
    // and the grandchild grows with it.
    parent->setWidth(320);
    EXPECT_EQ(grandchild->width(), 320);
    // Turning this off on the child stops the change there. The child still resizes to 400 itself
    // but leaves the grandchild at 320.
    child->setAutoresizesSubviews(false);
    parent->setWidth(400);
    EXPECT_EQ(child->width(), 400);
    EXPECT_EQ(grandchild->width(), 320);
}

}  // namespace
