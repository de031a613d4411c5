/*
 * Implements the base view: its geometry model, implicit animation, the view tree, first-responder
 * tracking, layout, autoresizing, coordinate conversion and hit testing. Each geometry setter
 * funnels into setGeometry, which updates the model value at once. Inside an Animation block,
 * setGeometry also records a PropertyAnimation that starts from the value now on screen, and
 * presentation and presentationValue blend these animations to give what is shown. The first
 * responder is a single weak pointer shared by all views, and two flags tell a resigning view
 * whether it is being forced out or replaced. Tree changes notify views whose window changed,
 * which forces a responder that leaves its window to resign; layout runs top-down through
 * layoutIfNeeded.
 */
#include "ui/View.h"

#include "base/Clock.h"
#include "ui/GestureRecognizer.h"
#include "ui/Screen.h"
#include "ui/Touch.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// Packs a value into the six-slot array that animations interpolate; any unused slots stay zero.
std::array<double, 6> pack(Point p) { return {p.x, p.y}; }
std::array<double, 6> pack(const Rect& r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }
std::array<double, 6> pack(double v) { return {v}; }
std::array<double, 6> pack(const Color& c) { return {c.r, c.g, c.b, c.a}; }
// Transforms animate by their parts (scale, rotation, translation) so a rotation turns.
std::array<double, 6> pack(const Transform& t) { return {t.scaleX(), t.scaleY(), t.rotationAngle(), t.tx, t.ty}; }
// Reverses the transform pack: scale is combined with rotation, then the translation is written in
// directly.
Transform unpackTransform(const std::array<double, 6>& v) {
    Transform t = Transform::scale(v[0], v[1]).concat(Transform::rotation(v[2]));
    t.tx = v[3];
    t.ty = v[4];
    return t;
}

}  // namespace

View::View() = default;

View::View(const Rect& frame) { setFrame(frame); }

View::~View() {
    // Children hold only a raw pointer to their parent, so it is cleared here before it can
    // dangle; gestures are detached the same way.
    for (auto& child : subviews_) child->superview_ = nullptr;
    for (auto& gesture : gestures_) gesture->setView(nullptr);
}

Rect View::frame() const {
    const Rect& b = model_.bounds;
    if (model_.transform.isIdentity())
        return {model_.center.x - b.size.width / 2, model_.center.y - b.size.height / 2, b.size.width, b.size.height};
    Transform t = model_.transform;
    double hw = b.size.width / 2, hh = b.size.height / 2;
    // Otherwise the frame is the box around the four transformed corners. Example: a 100 by 50
    // view turned a quarter turn about center (200, 200) gives a 50 by 100 frame at (175, 150).
    Point corners[4] = {t.apply({-hw, -hh}), t.apply({hw, -hh}), t.apply({-hw, hh}), t.apply({hw, hh})};
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (auto& c : corners) {
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x), y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    }
    return {model_.center.x + x0, model_.center.y + y0, x1 - x0, y1 - y0};
}

void View::setFrame(const Rect& frame) {
    // The bounds origin, which shifts the content, is kept; the frame's size becomes the bounds
    // size even when a transform makes the frame larger.
    Rect b = model_.bounds;
    b.size = frame.size;
    setCenter({frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2});
    setBounds(b);
}

void View::setBounds(const Rect& bounds) {
    Size old = model_.bounds.size;
    // Equal bounds do nothing; a change of origin alone, as when scrolling, neither relays out nor
    // autoresizes the children.
    if (bounds == model_.bounds) return;
    setGeometry(AnimatedProperty::Bounds, pack(bounds));
    if (old != bounds.size) applySize(old);
}

void View::setCenter(const Point& center) {
    if (center == model_.center) return;
    setGeometry(AnimatedProperty::Center, pack(center));
}

void View::setTransform(const Transform& transform) {
    if (transform == model_.transform) return;
    setGeometry(AnimatedProperty::Transform, pack(transform));
}

void View::setAlpha(double alpha) {
    // Clamping comes before the comparison, so setting 1.5 on a fully opaque view is no change.
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == model_.alpha) return;
    setGeometry(AnimatedProperty::Alpha, pack(alpha));
}

void View::setBackgroundColor(const Color& color) {
    if (color == model_.backgroundColor) return;
    setGeometry(AnimatedProperty::BackgroundColor, pack(color));
}

void View::setGeometry(AnimatedProperty property, const std::array<double, 6>& value) {
    if (const AnimationOptions* options = Animation::current()) {
        double now = base::Clock::monotonicNow();
        // Inside an Animation block the change is recorded as an animation that starts after
        // options->delay; the model still takes the final value below.
        PropertyAnimation animation{property, presentationValue(property, now), value, now + options->delay, *options};
        // A new animation of the property takes over from where the old one is now.
        std::erase_if(animations_, [&](const PropertyAnimation& a) { return a.property == property; });
        animations_.push_back(animation);
    } else {
        // Outside a block, any running animation of the property is dropped, so the view jumps to
        // the new value.
        std::erase_if(animations_, [&](const PropertyAnimation& a) { return a.property == property; });
    }
    switch (property) {
    case AnimatedProperty::Center: model_.center = {value[0], value[1]}; break;
    case AnimatedProperty::Bounds: model_.bounds = {value[0], value[1], value[2], value[3]}; break;
    case AnimatedProperty::Alpha: model_.alpha = value[0]; break;
    case AnimatedProperty::BackgroundColor: model_.backgroundColor = {value[0], value[1], value[2], value[3]}; break;
    case AnimatedProperty::Transform: model_.transform = unpackTransform(value); break;
    }
    // Every model change requests a redraw, whether or not it animates.
    setNeedsDisplay();
}

std::array<double, 6> View::presentationValue(AnimatedProperty property, double now) const {
    for (const auto& a : animations_)
        if (a.property == property && now < a.end()) return a.valueAt(now);
    switch (property) {
    case AnimatedProperty::Center: return pack(model_.center);
    case AnimatedProperty::Bounds: return pack(model_.bounds);
    case AnimatedProperty::Alpha: return pack(model_.alpha);
    case AnimatedProperty::BackgroundColor: return pack(model_.backgroundColor);
    case AnimatedProperty::Transform: return pack(model_.transform);
    }
    return {};
}

ViewGeometry View::presentation(double now) const {
    // Finished animations are pruned as they are read; once the last one ends, the model is
    // returned unchanged.
    std::erase_if(animations_, [&](const PropertyAnimation& a) { return now >= a.end(); });
    if (animations_.empty()) return model_;
    ViewGeometry g = model_;
    for (const auto& a : animations_) {
        auto v = a.valueAt(now);
        switch (a.property) {
        case AnimatedProperty::Center: g.center = {v[0], v[1]}; break;
        case AnimatedProperty::Bounds: g.bounds = {v[0], v[1], v[2], v[3]}; break;
        // Alpha and colour channels are clamped to 0..1 whatever the interpolation yields.
        case AnimatedProperty::Alpha: g.alpha = std::clamp(v[0], 0.0, 1.0); break;
        case AnimatedProperty::BackgroundColor:
            g.backgroundColor = {std::clamp(v[0], 0.0, 1.0), std::clamp(v[1], 0.0, 1.0), std::clamp(v[2], 0.0, 1.0),
                                 std::clamp(v[3], 0.0, 1.0)};
            break;
        case AnimatedProperty::Transform: g.transform = unpackTransform(v); break;
        }
    }
    return g;
}

namespace {

// Whether an animation's ends differ by anything that can show. One that takes over from another
// a moment after it began starts a hair away from where that one started: from there back to the
// same value moves nothing to see. Colours and alpha: half a level of eight bits; places and sizes:
// a five-hundredth of a point; a transform by far less, as its scale and turn grow with the view.
bool movesVisibly(const PropertyAnimation& a) {
    // Example: alpha going from 0.5002 to 0.5 differs by 0.0002, under 1/512 (about 0.002), so
    // that animation does not count as moving.
    const double most = a.property == AnimatedProperty::Transform ? 1e-5 : 1.0 / 512;
    for (size_t i = 0; i < a.from.size(); ++i)
        if (std::abs(a.from[i] - a.to[i]) > most) return true;
    return false;
}

}  // namespace

bool View::isAnimating(double now) const {
    for (const auto& a : animations_)
        if (now < a.end() && movesVisibly(a)) return true;
    return false;
}

void View::removeAllAnimations() {
    animations_.clear();
    // Model values stay as set, so the view shows its final state at once; the layer's own
    // animations are cleared too.
    layer_.removeAllAnimations();
    setNeedsDisplay();
}

void View::setLeft(double x) { setOrigin({x, top()}); }
void View::setTop(double y) { setOrigin({left(), y}); }
// setRight and setBottom keep the size and move the origin. Example: right 200 with width 50 puts
// the left edge at 150.
void View::setRight(double r) { setOrigin({r - width(), top()}); }
void View::setBottom(double b) { setOrigin({left(), b - height()}); }
void View::setWidth(double w) { setSize({w, height()}); }
void View::setHeight(double h) { setSize({width(), h}); }
void View::setOrigin(Point p) { setFrame({p, size()}); }
void View::setSize(Size s) { setFrame({origin(), s}); }

void View::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    setNeedsDisplay();
}

void View::setContentMode(ContentMode mode) {
    contentMode_ = mode;
    setNeedsDisplay();
}

void View::setNeedsDisplay() { Screen::setNeedsDisplay(*this); }

// --- first responder ----------------------------------------------------------------------------

namespace {
// The single first responder, held weakly so that a destroyed view stops being it without any
// cleanup.
std::weak_ptr<View> gResponder;
// Read by a resigning view through isForcedResign and isHandingOver, so it can skip asking
// permission or leave the keyboard up.
bool gForcedResign = false;
bool gHandingOver = false;

// Sets a flag for the length of a call.
struct FlagScope {
    bool& flag;
    bool saved;
    // Saves the old value and restores it when the scope ends, so nested scopes put back the outer
    // value, even when the call exits by an exception.
    FlagScope(bool& f, bool value) : flag(f), saved(f) { flag = value; }
    ~FlagScope() { flag = saved; }
};
}  // namespace

bool View::isForcedResign() { return gForcedResign; }

bool View::isHandingOver() { return gHandingOver; }

std::shared_ptr<View> View::currentFirstResponder() { return gResponder.lock(); }

bool View::isFirstResponder() const { return gResponder.lock().get() == this; }

bool View::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    // A view must be able to respond and must be in a window.
    if (!canBecomeFirstResponder() || !window()) return false;
    if (auto current = gResponder.lock()) {
        // The current responder is told it is being handed over while it resigns; if it refuses,
        // this view does not take over.
        FlagScope handing(gHandingOver, true);
        if (!current->resignFirstResponder()) return false;
    }
    gResponder = shared_from_this();
    return true;
}

bool View::resignFirstResponder() {
    // The base class always agrees; subclasses may refuse by returning false.
    if (isFirstResponder()) gResponder.reset();
    return true;
}

bool View::endEditing(bool force) {
    auto current = gResponder.lock();
    // Returns true when the responder is neither this view nor inside it, since there is nothing
    // to end.
    if (!current || !current->isDescendantOf(this)) return true;
    FlagScope forced(gForcedResign, force);
    // A forced end reports success even if the responder refused.
    return current->resignFirstResponder() || force;
}

// --- tree -------------------------------------------------------------------------------------

void View::detach() {
    if (!superview_) return;
    View* parent = superview_;
    // Erasing the view from the parent's list may drop its last owner, so a local reference keeps
    // it alive through this method.
    auto self = shared_from_this();
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    // No window notification is sent here; insertSubview and removeFromSuperview decide that.
    superview_ = nullptr;
    parent->setNeedsLayout();
}

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
    // A view (or an ancestor) cannot become its own descendant: the tree would turn into a loop.
    if (!view || isDescendantOf(view.get())) return;
    // The old window is read before detaching, so a move within the same window sends no window
    // notification and keeps the first responder.
    Window* oldWindow = view->window();
    view->detach();
    // An index past the end appends the view.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + long(index), view);
    view->superview_ = this;
    setNeedsLayout();
    // What changes on the screen is where the view was and where it is now.
    view->setNeedsDisplay();
    didAddSubview(view.get());
    if (view->window() != oldWindow) view->notifyMovedToWindow();
}

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size()); }

namespace {

// Where a view goes beside `sibling` (just above it, or just below), counted once the view has left
// `subviews` if it is among them: a reorder keeps the view in place until insertSubview moves it,
// so that it is not seen leaving its window. Without the sibling, it goes on top.
size_t slotBeside(const std::vector<std::shared_ptr<View>>& subviews, const std::shared_ptr<View>& view,
                  const std::shared_ptr<View>& sibling, bool above) {
    // Example: with subviews A, B, C and A placed above C, the index is 3, less one because A
    // comes before C, so 2; once A leaves, inserting at 2 gives B, C, A.
    auto at = std::find(subviews.begin(), subviews.end(), sibling);
    // A sibling that is not among the subviews puts the view on top.
    if (at == subviews.end()) return subviews.size();
    size_t index = size_t(at - subviews.begin()) + (above ? 1 : 0);
    if (std::find(subviews.begin(), at, view) != at) --index;
    return index;
}

}  // namespace

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
    // A view cannot be placed beside itself.
    if (view == sibling) return;
    insertSubview(view, slotBeside(subviews_, view, sibling, true));
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
    if (view == sibling) return;
    insertSubview(view, slotBeside(subviews_, view, sibling, false));
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    // rotate moves the view to the end of the list, which is the front, and keeps the others in
    // order; no layout is requested.
    std::rotate(it, it + 1, subviews_.end());
    view->setNeedsDisplay();  // only where it overlaps its siblings does anything change
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    // Moves the view to index 0, behind all its siblings, keeping the others in order.
    std::rotate(subviews_.begin(), it, it + 1);
    view->setNeedsDisplay();
}

void View::removeFromSuperview() {
    if (!superview_) return;
    Window* oldWindow = window();
    auto keep = shared_from_this();
    detach();
    setNeedsDisplay();
    // Only a view that had a window is told it left it; a detached subtree that moves gets no
    // notification.
    if (oldWindow) notifyMovedToWindow();
}

void View::notifyMovedToWindow() {
    // A responder that leaves its window can take no more keys.
    if (!window() && isFirstResponder()) {
        // The forced flag skips any delegate check, and if a subclass still refuses, the pointer
        // is cleared anyway.
        FlagScope forced(gForcedResign, true);
        resignFirstResponder();
        if (isFirstResponder()) gResponder.reset();
    }
    didMoveToWindow();
    // Descendants are notified after their parent, top-down.
    for (auto& child : subviews_) child->notifyMovedToWindow();
}

bool View::isDescendantOf(const View* view) const {
    // A view counts as its own descendant.
    for (const View* v = this; v; v = v->superview_)
        if (v == view) return true;
    return false;
}

std::shared_ptr<View> View::viewWithTag(int tag) {
    // Searches depth-first, this view first and then the children in order; the first match wins.
    if (tag_ == tag) return shared_from_this();
    for (auto& child : subviews_)
        if (auto found = child->viewWithTag(tag)) return found;
    return nullptr;
}

Window* View::window() const {
    const View* v = this;
    while (v->superview_) v = v->superview_;
    // Null when the root is not a Window, as for a view in a detached subtree.
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

// --- layout -----------------------------------------------------------------------------------

void View::setNeedsLayout() {
    needsLayout_ = true;
    Screen::scheduleLayout();
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        // The flag is cleared before layoutSubviews, so a setNeedsLayout made during layout stays
        // set for a later pass.
        needsLayout_ = false;
        if (controller_) controller_->viewWillLayoutSubviews();
        layoutSubviews();
        if (controller_) controller_->viewDidLayoutSubviews();
    }
    // Copy: layout may add or remove subviews.
    auto children = subviews_;
    // Children are visited even when this view did not need layout, so a change deep in the tree
    // is still reached.
    for (auto& child : children) child->layoutIfNeeded();
}

// By default returns the current size, so sizeToFit changes nothing unless a subclass measures.
Size View::sizeThatFits(Size) const { return model_.bounds.size; }

void View::sizeToFit() {
    Size s = sizeThatFits(model_.bounds.size);
    setSize(s);
}

void View::applySize(Size oldSize) {
    setNeedsLayout();
    // Children are given the old and the new bounds size; with autoresizesSubviews_ false they
    // stay where they are.
    if (autoresizesSubviews_) resizeSubviews(oldSize);
}

void View::resizeSubviews(Size oldSize) {
    auto children = subviews_;
    for (auto& child : children) child->autoresize(oldSize, model_.bounds.size);
}

// Spreads the parent's change over the flexible parts of each axis in proportion to their sizes,
// the phone's rule; with no flexible part the view keeps its place from the leading edge.
void View::autoresize(Size oldParent, Size newParent) {
    unsigned m = autoresizingMask_;
    if (m == AutoresizingNone) return;
    Rect f = frame();
    auto axis = [](double parentOld, double parentNew, double& pos, double& len, bool flexLead, bool flexLen,
                   bool flexTrail) {
        double delta = parentNew - parentOld;
        // No change, or no flexible part, keeps the view's position and size.
        if (delta == 0 || !(flexLead || flexLen || flexTrail)) return;
        double lead = pos, trail = parentOld - pos - len;
        double total = (flexLead ? lead : 0) + (flexLen ? len : 0) + (flexTrail ? trail : 0);
        int parts = int(flexLead) + int(flexLen) + int(flexTrail);
        auto share = [&](bool flex, double size) {
            if (!flex) return 0.0;
            // Example: the parent grows from 300 to 400 wide, and a view at x 50, width 100, has
            // flexible width and right margin. Its trailing margin is 150 and the total 250, so
            // the width grows by 40 and the right margin takes the remaining 60. When all flexible
            // parts are zero-sized, the change is split evenly.
            return total > 0 ? delta * size / total : delta / parts;
        };
        double dLead = share(flexLead, lead), dLen = share(flexLen, len);
        pos += dLead;
        len += dLen;
    };
    axis(oldParent.width, newParent.width, f.origin.x, f.size.width, m & AutoresizingFlexibleLeftMargin,
         m & AutoresizingFlexibleWidth, m & AutoresizingFlexibleRightMargin);
    axis(oldParent.height, newParent.height, f.origin.y, f.size.height, m & AutoresizingFlexibleTopMargin,
         m & AutoresizingFlexibleHeight, m & AutoresizingFlexibleBottomMargin);
    // Works on frame(), so under a transform it is the bounding box that moves and resizes.
    setFrame(f);
}

// --- coordinates ------------------------------------------------------------------------------

namespace {

// Local point -> parent point.
Point toParent(const View& v, Point p) {
    const Rect& b = v.bounds();
    // Points are measured from the bounds centre, because the transform acts about the view's
    // center. Example: identity transform, bounds (0, 100, 200, 300) and center (100, 150) map
    // local (0, 100) to parent (0, 0).
    Point q{p.x - b.origin.x - b.size.width / 2, p.y - b.origin.y - b.size.height / 2};
    q = v.transform().apply(q);
    return {q.x + v.center().x, q.y + v.center().y};
}

Point fromParent(const View& v, Point p) {
    const Rect& b = v.bounds();
    Point q{p.x - v.center().x, p.y - v.center().y};
    // The exact inverse of toParent.
    q = v.transform().inverted().apply(q);
    return {q.x + b.origin.x + b.size.width / 2, q.y + b.origin.y + b.size.height / 2};
}

Point toRoot(const View* v, Point p) {
    for (; v->superview(); v = v->superview()) p = toParent(*v, p);
    return p;
}

Point fromRoot(const View* v, Point p) {
    // The chain is collected upward and then applied from the root down, the reverse of toRoot.
    std::vector<const View*> chain;
    for (; v->superview(); v = v->superview()) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = fromParent(**it, p);
    return p;
}

}  // namespace

// Null `view` means the window (the root of this view's tree).
Point View::convertPointToView(Point p, const View* view) const {
    // Both views' points go through the root of their trees.
    Point root = toRoot(this, p);
    return view ? fromRoot(view, root) : root;
}

Point View::convertPointFromView(Point p, const View* view) const {
    Point root = view ? toRoot(view, p) : p;
    return fromRoot(this, root);
}

Rect View::convertRectToView(const Rect& r, const View* view) const {
    Point a = convertPointToView(r.origin, view);
    Point b = convertPointToView({r.maxX(), r.maxY()}, view);
    // Converts two opposite corners of the rect and rebuilds it from them; fabs keeps the size
    // positive when a flip reverses the corners.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

// --- input ------------------------------------------------------------------------------------

bool View::pointInside(Point p) const { return model_.bounds.contains(p); }

std::shared_ptr<View> View::hitTest(Point p) {
    // A hidden view, a non-interactive one, or one with alpha under 0.01 hides its whole subtree
    // from touches.
    if (hidden_ || !userInteractionEnabled_ || model_.alpha < 0.01) return nullptr;
    // A point outside the bounds misses the children too, even children drawn outside this view.
    if (!pointInside(p)) return nullptr;
    // The last subviews are topmost, so they are tested first; p is in this view's bounds
    // coordinates and is converted for each child.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto child = *it;
        if (auto hit = child->hitTest(fromParent(*child, p))) return hit;
    }
    return shared_from_this();
}

void View::touchesBegan(Touch& t) {
    // Unhandled touches pass up the superview chain until a view overrides them or the root is
    // reached.
    if (superview_) superview_->touchesBegan(t);
}
void View::touchesMoved(Touch& t) {
    if (superview_) superview_->touchesMoved(t);
}
void View::touchesEnded(Touch& t) {
    if (superview_) superview_->touchesEnded(t);
}
void View::touchesCancelled(Touch& t) {
    if (superview_) superview_->touchesCancelled(t);
}
void View::scrollWheel(double dx, double dy) {
    if (superview_) superview_->scrollWheel(dx, dy);
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (!recognizer) return;
    // A recognizer belongs to one view at a time: it is taken from its old view first, and adding
    // it again to the same view does nothing.
    if (View* old = recognizer->view()) {
        if (old == this) return;
        old->removeGestureRecognizer(recognizer);
    }
    gestures_.push_back(recognizer);
    recognizer->setView(this);
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    auto it = std::find(gestures_.begin(), gestures_.end(), recognizer);
    if (it == gestures_.end()) return;
    (*it)->setView(nullptr);
    gestures_.erase(it);
}

bool View::gestureRecognizerShouldBegin(const GestureRecognizer&) const { return true; }

std::string View::dumpQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Quotes and backslashes get a backslash in front, newlines become \n, and other
        // characters pass through unchanged. Example: the text a"b comes out as "a\"b", quotes
        // included.
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace ui
