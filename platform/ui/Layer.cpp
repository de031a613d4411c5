/*
 * Layers store a view's corner, border, clipping and shadow properties, and each setter marks the
 * owning view for redraw. Animations sit in an ordered list of key and animation pairs, and each
 * one is stamped with the monotonic clock when added. Finished animations that are removed on
 * completion are dropped lazily, whenever the keys or animations are queried. The renderer gets
 * combined values at a given time: rotation is summed and opacity is multiplied across matching
 * animations.
 */
#include "ui/Layer.h"

#include "base/Clock.h"
#include "ui/View.h"

#include <algorithm>
#include <cmath>

namespace ui {

// A repeat count below 1 runs once. Example: a duration of 0.25 with a repeat count of 3 lasts
// 0.75.
double LayerAnimation::activeDuration() const {
    if (std::isinf(repeatCount)) return HUGE_VAL;
    return duration * std::max(1.0, repeatCount);
}

double LayerAnimation::fraction(double now) const {
    // A zero or negative duration counts as already at its end.
    if (duration <= 0) return 1;
    double elapsed = now - begin_;
    if (elapsed <= 0) return 0;
    // Past the end this returns 1 rather than wrapping into a new cycle, so a held animation shows
    // its end value.
    if (elapsed >= activeDuration()) return 1;
    // Example: with a duration of 0.25 and 0.6 elapsed, fmod gives 0.1, which makes the cycle 0.4
    // before easing.
    double cycle = std::fmod(elapsed, duration) / duration;
    return applyCurve(timing, cycle);
}

void Layer::setShadowColor(const Color& c) {
    shadowColor_ = c;
    owner_.setNeedsDisplay();
}

void Layer::setShadowOpacity(double opacity) {
    // Opacity is clamped to the range 0 to 1, and the radius to 0 or more. The corner radius and
    // border width are stored unclamped.
    shadowOpacity_ = std::clamp(opacity, 0.0, 1.0);
    owner_.setNeedsDisplay();
}

void Layer::setShadowOffset(Size offset) {
    shadowOffset_ = offset;
    owner_.setNeedsDisplay();
}

void Layer::setShadowRadius(double radius) {
    shadowRadius_ = std::max(0.0, radius);
    owner_.setNeedsDisplay();
}

void Layer::setShadowPath(std::optional<BezierPath> path) {
    shadowPath_ = std::move(path);
    owner_.setNeedsDisplay();
}

void Layer::setCornerRadius(double r) {
    cornerRadius_ = r;
    owner_.setNeedsDisplay();
}

void Layer::setBorderWidth(double w) {
    borderWidth_ = w;
    owner_.setNeedsDisplay();
}

void Layer::setBorderColor(const Color& c) {
    borderColor_ = c;
    owner_.setNeedsDisplay();
}

void Layer::setMasksToBounds(bool m) {
    masksToBounds_ = m;
    owner_.setNeedsDisplay();
}

void Layer::addAnimation(std::shared_ptr<LayerAnimation> animation, const std::string& key) {
    if (!animation) return;
    // The start time is restamped on every add, so re-adding the same object restarts it.
    animation->begin_ = base::Clock::monotonicNow();
    // An empty key removes nothing, so keyless animations build up; a keyed one replaces its
    // predecessor and moves to the end of the list.
    if (!key.empty()) removeAnimationForKey(key);
    animations_.emplace_back(key, std::move(animation));
    owner_.setNeedsDisplay();
}

void Layer::removeAnimationForKey(const std::string& key) {
    // An empty key matches every keyless animation and removes them all.
    std::erase_if(animations_, [&](const auto& entry) { return entry.first == key; });
}

void Layer::removeAllAnimations() { animations_.clear(); }

std::shared_ptr<LayerAnimation> Layer::animationForKey(const std::string& key) const {
    // The list is pruned first, so a finished animation that is removed on completion is never
    // returned. An empty key never matches.
    prune();
    for (const auto& [k, a] : animations_)
        if (k == key && !key.empty()) return a;
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    prune();
    std::vector<std::string> keys;
    for (const auto& entry : animations_)
        if (!entry.first.empty()) keys.push_back(entry.first);
    return keys;
}

bool Layer::hasAnimations() const {
    prune();
    return !animations_.empty();
}

// Unlike the queries above, this does not prune. Any unfinished animation that is not a
// BasicAnimation counts, such as a fade.
bool Layer::isAnimating(double now) const {
    for (const auto& [key, a] : animations_) {
        if (a->isFinished(now)) continue;
        auto* basic = dynamic_cast<const BasicAnimation*>(a.get());
        if (!basic || basic->fromValue != basic->toValue) return true;
    }
    return false;
}

// Finished animations that are removed on completion leave; the rest keep their end state.
void Layer::prune() const {
    // prune is const but edits the list, which the mutable member allows.
    double now = base::Clock::monotonicNow();
    std::erase_if(animations_, [&](const auto& entry) {
        return entry.second->removedOnCompletion && entry.second->isFinished(now);
    });
}

double Layer::presentationRotation(double now) const {
    double angle = 0;
    for (const auto& [key, a] : animations_) {
        auto* basic = dynamic_cast<const BasicAnimation*>(a.get());
        if (!basic || (basic->keyPath != "transform.rotation.z" && basic->keyPath != "transform.rotation")) continue;
        // A finished rotation keeps adding its end value unless it neither fills forwards nor is
        // kept after completion.
        if (a->isFinished(now) && !a->fillForwards && a->removedOnCompletion) continue;
        angle += basic->valueAt(now);
    }
    return angle;
}

double Layer::presentationOpacity(double now) const {
    double opacity = 1;
    for (const auto& [key, a] : animations_) {
        if (a->isFinished(now)) continue;
        // A fade multiplies by its eased fraction, so the content goes from invisible to full.
        // Example: a fade at 0.5 together with an opacity animation at 0.4 gives 0.2.
        if (dynamic_cast<const Transition*>(a.get())) opacity *= a->fraction(now);
        else if (auto* basic = dynamic_cast<const BasicAnimation*>(a.get()); basic && basic->keyPath == "opacity")
            opacity *= std::clamp(basic->valueAt(now), 0.0, 1.0);
    }
    return opacity;
}

}  // namespace ui
