/*
 * Tests of view animation that step the test clock with advance() and read each view's
 * presentation at that time, while the model values stay plain. Inside an animate block the model
 * takes the end value at once; the presentation moves from the old value along the chosen curve,
 * and the completion runs only after the delay plus the duration has passed. Further cases cover
 * timing curves, springs, restarting from the current presentation, changes made without
 * animation, and layer animations (a repeating rotation and a fade transition) added directly to a
 * view's layer.
 */
#include "UiTestSupport.h"
#include "ui/Animation.h"
#include "ui/Layer.h"

#include <cmath>

using namespace ui;

namespace {

class AnimationTest : public uitest::UiTest {
protected:
    // Samples the same monotonic clock the tests step, so a presentation query sees the animation
    // at the time the test has reached.
    double now() const { return base::Clock::monotonicNow(); }
};

TEST_F(AnimationTest, ModelTakesTheEndValueAtOnceAndTheCompletionWaitsForTheClock) {
    auto v = add(Rect{0, 0, 100, 100});
    std::vector<bool> completions;
    Animation::animate(1.0, [&] {
        v->setFrame({100, 0, 100, 100});
        v->setAlpha(0);
    }, [&](bool finished) { completions.push_back(finished); });
    EXPECT_EQ(v->frame(), (Rect{100, 0, 100, 100}));
    EXPECT_EQ(v->alpha(), 0);
    EXPECT_TRUE(completions.empty());
    advance(0.5);
    EXPECT_TRUE(completions.empty());
    // Half-way through an ease-in-out the presentation is half-way too.
    ViewGeometry mid = v->presentation(now());
    // The centre starts at 50 (frame 0..100) and ends at 150; half-way along ease-in-out gives
    // 100, and alpha going from 1 to 0 gives 0.5.
    EXPECT_NEAR(mid.center.x, 100, 1);
    EXPECT_NEAR(mid.alpha, 0.5, 0.01);
    advance(0.5);
    EXPECT_EQ(completions, std::vector<bool>{true});
    // At 1.0 s the animation is over and the presentation equals the model again.
    EXPECT_EQ(v->presentation(now()).center, v->center());
    EXPECT_FALSE(v->isAnimating(now()));
}

struct CurveCase {
    const char* name;
    AnimationCurve curve;
    // The runs last 2 s and are sampled after 0.5 s, so this is the curve's value at a quarter of
    // its time.
    double atQuarter;  // fraction done at a quarter of the time
};
void PrintTo(const CurveCase& c, std::ostream* os) { *os << c.name; }

class Curves : public AnimationTest, public ::testing::WithParamInterface<CurveCase> {};

TEST_P(Curves, ShapeTheProgress) {
    auto v = add(Rect{0, 0, 100, 100});
    AnimationOptions o;
    o.duration = 2;
    o.curve = GetParam().curve;
    Animation::animate(o, [&] { v->setAlpha(0); });
    advance(0.5);
    // Alpha runs from 1 to 0, so 1 minus the presented alpha is the fraction done.
    EXPECT_NEAR(1 - v->presentation(now()).alpha, GetParam().atQuarter, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Cases, Curves,
                         ::testing::Values(CurveCase{"linear", AnimationCurve::Linear, 0.25},
                                           CurveCase{"easeIn", AnimationCurve::EaseIn, 0.093},
                                           CurveCase{"easeOut", AnimationCurve::EaseOut, 0.378},
                                           CurveCase{"easeInOut", AnimationCurve::EaseInOut, 0.129}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnimationTest, DelayHoldsTheOldValueAndDelaysTheCompletion) {
    auto v = add(Rect{0, 0, 100, 100});
    bool done = false;
    AnimationOptions o;
    o.duration = 0.5;
    o.delay = 0.2;
    o.curve = AnimationCurve::Linear;
    Animation::animate(o, [&] { v->setCenter({150, 50}); }, [&](bool) { done = true; });
    advance(0.1);
    // At 0.1 s the 0.2 s delay has not ended, so the old centre x of 50 still shows.
    EXPECT_EQ(v->presentation(now()).center.x, 50);
    advance(0.35);  // 0.25 into the movement
    // 0.45 s minus the 0.2 s delay is 0.25 s into a 0.5 s linear move, so half of 50→150, which is
    // 100.
    EXPECT_NEAR(v->presentation(now()).center.x, 100, 1e-6);
    advance(0.2);
    // 0.65 s so far, short of the 0.7 s that delay plus duration make.
    EXPECT_FALSE(done);
    advance(0.06);
    EXPECT_TRUE(done);
}

TEST_F(AnimationTest, SpringOvershootsAndSettlesOnTheTarget) {
    auto v = add(Rect{0, 0, 100, 100});
    bool done = false;
    Animation::animateWithSpring(1.0, 0, 0.45, 10, [&] { v->setCenter({150, 50}); }, [&](bool) { done = true; });
    double highest = 0;
    for (int i = 0; i < 20; ++i) {
        advance(0.05);
        highest = std::max(highest, v->presentation(now()).center.x);
    }
    // Twenty 0.05 s steps reach 1.0 s; the extra 0.01 s passes the spring's end, so the completion
    // has run and the value sits on 150.
    advance(0.01);
    EXPECT_GT(highest, 150);  // a damping ratio below 1 overshoots
    EXPECT_TRUE(done);
    EXPECT_EQ(v->presentation(now()).center.x, 150);
}

TEST_F(AnimationTest, ANewAnimationStartsFromWhereTheOldOneIsAndTransformsTurn) {
    auto v = add(Rect{0, 0, 100, 100});
    AnimationOptions o;
    o.duration = 1;
    o.curve = AnimationCurve::Linear;
    Animation::animate(o, [&] { v->setAlpha(0); });
    advance(0.5);
    // The new run starts at the presented alpha of 0.5, not at the model's 0; half of a 0.5→1
    // linear run gives 0.75.
    Animation::animate(o, [&] { v->setAlpha(1); });
    EXPECT_NEAR(v->presentation(now()).alpha, 0.5, 1e-6);
    advance(0.5);
    EXPECT_NEAR(v->presentation(now()).alpha, 0.75, 1e-6);

    // Rotation is interpolated by angle: half of a 0→π/2 turn is π/4.
    Animation::animate(o, [&] { v->setTransform(Transform::rotation(M_PI / 2)); });
    advance(0.5);
    EXPECT_NEAR(v->presentation(now()).transform.rotationAngle(), M_PI / 4, 1e-6);
    Animation::animate(o, [&] { v->setTransform(Transform::scale(1.5, 1.5)); });
    advance(1);
    EXPECT_NEAR(v->presentation(now()).transform.scaleX(), 1.5, 1e-6);
}

TEST_F(AnimationTest, ChangesOutsideABlockOrWithoutAnimationApplyAtOnce) {
    auto v = add(Rect{0, 0, 100, 100});
    Animation::animate(1, [&] {
        // performWithoutAnimation applies the alpha at once even inside the block, while the
        // colour change still animates, so the view is animating.
        Animation::performWithoutAnimation([&] { v->setAlpha(0.3); });
        v->setBackgroundColor(Color::red());
    });
    EXPECT_EQ(v->presentation(now()).alpha, 0.3);
    EXPECT_TRUE(v->isAnimating(now()));
    v->setBackgroundColor(Color::blue());  // a plain set ends the running animation
    EXPECT_EQ(v->presentation(now()).backgroundColor, Color::blue());
}

TEST_F(AnimationTest, LayerRotationRunsUntilRemovedAndFadeShowsTheNewState) {
    auto v = add(Rect{0, 0, 100, 100});
    auto spin = std::make_shared<BasicAnimation>("transform.rotation.z");
    spin->fromValue = 0;
    spin->toValue = 2 * M_PI;
    spin->duration = 1;
    // HUGE_VAL makes the rotation repeat without end; removedOnCompletion false keeps it on the
    // layer under its key.
    spin->repeatCount = HUGE_VAL;
    spin->removedOnCompletion = false;
    v->layer().addAnimation(spin, "rotation");
    // 10.25 s is ten full 1 s turns plus a quarter, which is π/2.
    advance(10.25);
    EXPECT_NEAR(v->layer().presentationRotation(now()), M_PI / 2, 1e-6);
    EXPECT_EQ(v->layer().animationForKey("rotation"), spin);
    v->layer().removeAllAnimations();
    // With the animation removed, the presented rotation is the model's, which is 0.
    EXPECT_EQ(v->layer().presentationRotation(now()), 0);

    auto fade = std::make_shared<Transition>();
    fade->duration = 0.35;
    fade->timing = AnimationCurve::EaseIn;
    v->layer().addAnimation(fade);
    // A transition's presented opacity starts at 0; at its duration it is 1, and the transition
    // has left the layer.
    EXPECT_EQ(v->layer().presentationOpacity(now()), 0);
    advance(0.35);
    EXPECT_EQ(v->layer().presentationOpacity(now()), 1);
    EXPECT_FALSE(v->layer().hasAnimations());
}

}  // namespace
