#pragma once
// Block animations of view properties. As on the phone, the model value takes its end value at
// once; the view keeps the animation so that the presentation value (what the renderer draws)
// moves from the old value to the new one over time; completions fire on the run loop's clock
// when the duration has passed, so tests step them with the virtual clock.

#include "ui/Color.h"
#include "ui/Geometry.h"

#include <array>
#include <functional>
#include <memory>

namespace ui {

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

struct AnimationOptions {
    double duration = 0.2;
    double delay = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    // A spring replaces the curve when `springDamping` > 0: damping ratio (1 settles without
    // overshoot) and the initial velocity in distances per second.
    double springDamping = 0;
    double springVelocity = 0;
};

enum class AnimatedProperty { Center, Bounds, Alpha, BackgroundColor, Transform };

// One property's animation: from and to as plain numbers, so one interpolation serves all kinds.
struct PropertyAnimation {
    AnimatedProperty property;
    std::array<double, 6> from{};
    std::array<double, 6> to{};
    double start = 0;  // clock time, seconds
    AnimationOptions options;

    double end() const { return start + options.duration; }
    // 0 before the start, 1 after the end; a spring may pass beyond 1 on its way.
    double progress(double now) const;
    std::array<double, 6> valueAt(double now) const;
};

// Eased fraction of `t` in [0, 1].
double applyCurve(AnimationCurve curve, double t);
double springFraction(double damping, double velocity, double duration, double t);

class View;

class Animation {
public:
    using Completion = std::function<void(bool finished)>;

    // Runs `changes` at once; every animatable property it sets on any view animates with `options`.
    static void animate(const AnimationOptions& options, const std::function<void()>& changes,
                        Completion completion = {});
    static void animate(double duration, const std::function<void()>& changes, Completion completion = {});
    // The spring form: duration, delay, damping ratio, initial velocity.
    static void animateWithSpring(double duration, double delay, double damping, double velocity,
                                  const std::function<void()>& changes, Completion completion = {});
    // Changes made in `changes` take effect with no animation, even inside an animation block.
    static void performWithoutAnimation(const std::function<void()>& changes);

    // While an animation block runs: its options (null outside a block).
    static const AnimationOptions* current();
};

}  // namespace ui
