#pragma once
// A view's layer: its corner radius, border, clipping and shadow, and the animations added to it directly
// (a fade transition, a keyed rotation). The renderer reads both.

#include "ui/Animation.h"
#include "ui/Color.h"
#include "ui/Drawing.h"

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class View;

// An animation added to a layer. Starts when added, on the run loop's clock.
class LayerAnimation {
public:
    virtual ~LayerAnimation() = default;
    double duration = 0.25;
    double repeatCount = 0;  // HUGE_VAL: forever
    bool removedOnCompletion = true;
    bool fillForwards = false;
    AnimationCurve timing = AnimationCurve::Linear;

    double beginTime() const { return begin_; }
    // Whole length including repeats (infinite for an endless animation).
    double activeDuration() const;
    bool isFinished(double now) const { return now >= begin_ + activeDuration(); }
    // Eased fraction of the current repetition, 1 after the end.
    double fraction(double now) const;

private:
    friend class Layer;
    double begin_ = 0;
};

// A transition: the layer's new state fades in over `duration`.
class Transition : public LayerAnimation {
public:
    enum class Type { Fade };
    Type type = Type::Fade;
};

// An animation of one numeric key path from `fromValue` to `toValue`. The renderer applies
// "transform.rotation.z" (radians, on top of the view's transform) and "opacity".
class BasicAnimation : public LayerAnimation {
public:
    explicit BasicAnimation(std::string keyPath) : keyPath(std::move(keyPath)) {}
    std::string keyPath;
    double fromValue = 0;
    double toValue = 0;
    double valueAt(double now) const { return fromValue + (toValue - fromValue) * fraction(now); }
};

class Layer {
public:
    explicit Layer(View& owner) : owner_(owner) {}

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w);
    const Color& borderColor() const { return borderColor_; }
    void setBorderColor(const Color& c);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool m);

    // The shadow under the layer: the shape of its drawn content (or of `shadowPath` when one is
    // set), blurred by `shadowRadius`, moved by `shadowOffset`, in the colour at the opacity.
    // An opacity of 0 (the default) draws none.
    const Color& shadowColor() const { return shadowColor_; }
    void setShadowColor(const Color& c);
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double opacity);
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset);
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double radius);
    const std::optional<BezierPath>& shadowPath() const { return shadowPath_; }
    void setShadowPath(std::optional<BezierPath> path);

    // Adds under `key` (empty: no key, always added), replacing an animation of the same key.
    void addAnimation(std::shared_ptr<LayerAnimation> animation, const std::string& key = {});
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    std::shared_ptr<LayerAnimation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const;
    // Whether an animation still changes what is drawn at `now`: one that has ended and holds
    // its end state, or one from a value to the same value, changes nothing.
    bool isAnimating(double now) const;

    // What the renderer applies at clock time `now`: extra rotation, and the opacity factor of
    // running fades and "opacity" animations (1 when none).
    double presentationRotation(double now) const;
    double presentationOpacity(double now) const;

private:
    void prune() const;
    View& owner_;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::black();
    bool masksToBounds_ = false;
    Color shadowColor_ = Color::black();
    double shadowOpacity_ = 0;
    Size shadowOffset_{0, -3};
    double shadowRadius_ = 3;
    std::optional<BezierPath> shadowPath_;
    mutable std::vector<std::pair<std::string, std::shared_ptr<LayerAnimation>>> animations_;
};

}  // namespace ui
