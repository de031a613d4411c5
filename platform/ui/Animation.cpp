/*
 * Keeps a stack of the options of the animation blocks now running. animate pushes its options
 * around the caller's changes, so current() can report them to code run inside, then schedules the
 * completion on the run loop after delay plus duration. performWithoutAnimation empties the stack
 * for its changes and restores it afterwards. A property animation's progress comes from its
 * timing curve, or from a damped spring when damping is set.
 */
#include "ui/Animation.h"

#include "base/Clock.h"
#include "base/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui {

namespace {

std::vector<AnimationOptions>& stack() {
    static std::vector<AnimationOptions> s;
    return s;
}

// The x and y of a cubic Bézier through (0,0), (x1,y1), (x2,y2), (1,1); y for a given x found by
// bisection, which is exact enough for drawing and always converges.
double bezier(double x1, double y1, double x2, double y2, double x) {
    auto at = [](double p1, double p2, double t) {
        double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    double lo = 0, hi = 1, t = x;
    // Forty halvings narrow t to within 2^-40. The bisection relies on the curve's x rising with
    // t, which holds because every x control value used lies in [0,1].
    for (int i = 0; i < 40; ++i) {
        t = (lo + hi) / 2;
        if (at(x1, x2, t) < x) lo = t;
        else hi = t;
    }
    return at(y1, y2, t);
}

}  // namespace

double applyCurve(AnimationCurve curve, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
    case AnimationCurve::Linear: return t;
    case AnimationCurve::EaseIn: return bezier(0.42, 0, 1, 1, t);
    case AnimationCurve::EaseOut: return bezier(0, 0, 0.58, 1, t);
    case AnimationCurve::EaseInOut: return bezier(0.42, 0, 0.58, 1, t);
    }
    return t;
}

// A damped spring from 0 to 1 that has settled (to a thousandth) by the end of `duration`.
double springFraction(double damping, double velocity, double duration, double t) {
    if (duration <= 0 || t >= duration) return 1;
    if (t <= 0) return 0;
    // Damping is clamped to [0.01, 1]. Ratios above 1 therefore behave as critically damped, and
    // near 0 the spring still settles.
    double zeta = std::clamp(damping, 0.01, 1.0);
    // ω is chosen so the envelope e^(−ζωt) reaches 1/1000 at t = duration, since ζω·duration = ln
    // 1000 ≈ 6.91.
    double omega = std::log(1000.0) / (zeta * duration);
    if (zeta < 1) {
        double wd = omega * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-zeta * omega * t) * (std::cos(wd * t) + ((zeta * omega - velocity) / wd) * std::sin(wd * t));
    }
    // The critically damped form, taken when the clamped ratio is 1.
    return 1 - std::exp(-omega * t) * (1 + (omega - velocity) * t);
}

double PropertyAnimation::progress(double now) const {
    if (now <= start) return 0;
    if (options.duration <= 0 || now >= end()) return 1;
    // t is used only by the curve; the spring takes elapsed seconds.
    double t = (now - start) / options.duration;
    if (options.springDamping > 0)
        return springFraction(options.springDamping, options.springVelocity, options.duration, now - start);
    return applyCurve(options.curve, t);
}

std::array<double, 6> PropertyAnimation::valueAt(double now) const {
    double p = progress(now);
    std::array<double, 6> v{};
    for (size_t i = 0; i < v.size(); ++i) v[i] = from[i] + (to[i] - from[i]) * p;
    return v;
}

void Animation::animate(const AnimationOptions& options, const std::function<void()>& changes, Completion completion) {
    stack().push_back(options);
    if (changes) changes();
    stack().pop_back();
    double total = std::max(0.0, options.delay) + std::max(0.0, options.duration);
    // The completion always reports true and fires once delay plus duration has passed; negative
    // values count as 0. For example, a delay of 0.1 and a duration of 0.3 fire it after 0.4.
    if (completion) base::dispatchAfter(total, [completion] { completion(true); });
}

void Animation::animate(double duration, const std::function<void()>& changes, Completion completion) {
    AnimationOptions options;
    options.duration = duration;
    animate(options, changes, std::move(completion));
}

void Animation::animateWithSpring(double duration, double delay, double damping, double velocity,
                                  const std::function<void()>& changes, Completion completion) {
    AnimationOptions options;
    options.duration = duration;
    options.delay = delay;
    options.springDamping = damping;
    options.springVelocity = velocity;
    animate(options, changes, std::move(completion));
}

void Animation::performWithoutAnimation(const std::function<void()>& changes) {
    // Moving the stack out, rather than copying it, lets nested blocks push and pop on an empty
    // stack. The saved options come back afterwards.
    auto saved = std::move(stack());
    stack().clear();
    if (changes) changes();
    stack() = std::move(saved);
}

const AnimationOptions* Animation::current() {
    auto& s = stack();
    // A zero or negative duration counts as no animation.
    if (s.empty() || s.back().duration <= 0) return nullptr;
    return &s.back();
}

}  // namespace ui
