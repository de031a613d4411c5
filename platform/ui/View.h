#pragma once
// The base of every visible element: geometry (centre, bounds, transform), look, the subview tree,
// layout, hit testing and touch delivery. Parents own their subviews; a subview points back at its
// parent without owning it. Views never draw: the renderer reads what is here.

#include "ui/Animation.h"
#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/Layer.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class GestureRecognizer;
class GraphicsContext;
class ViewController;
class Window;
struct Touch;

enum Autoresizing : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class EditingKey { Left, Right, Up, Down, Home, End, DeleteForward };

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top, Bottom, Left, Right };

// The values the renderer draws: the model's, or mid-animation the presentation's.
struct ViewGeometry {
    Point center;
    Rect bounds;
    Transform transform;
    double alpha = 1;
    Color backgroundColor = Color::clear();
};

class View : public std::enable_shared_from_this<View> {
public:
    View();
    explicit View(const Rect& frame);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The class name shown in dumps and matched by "find by type".
    virtual std::string className() const { return "View"; }

    // Geometry (model values). The frame is the bounds' box around the centre, through the transform.
    Rect frame() const;
    void setFrame(const Rect& frame);
    const Rect& bounds() const { return model_.bounds; }
    void setBounds(const Rect& bounds);
    const Point& center() const { return model_.center; }
    void setCenter(const Point& center);
    const Transform& transform() const { return model_.transform; }
    void setTransform(const Transform& transform);

    // Frame shorthands.
    double left() const { return frame().origin.x; }
    double top() const { return frame().origin.y; }
    double right() const { return frame().maxX(); }
    double bottom() const { return frame().maxY(); }
    double width() const { return frame().size.width; }
    double height() const { return frame().size.height; }
    Point origin() const { return frame().origin; }
    Size size() const { return frame().size; }
    void setLeft(double x);
    void setTop(double y);
    void setRight(double right);
    void setBottom(double bottom);
    void setWidth(double w);
    void setHeight(double h);
    void setOrigin(Point p);
    void setSize(Size s);

    // Look.
    double alpha() const { return model_.alpha; }
    void setAlpha(double alpha);
    const Color& backgroundColor() const { return model_.backgroundColor; }
    void setBackgroundColor(const Color& color);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    bool clipsToBounds() const { return layer_.masksToBounds(); }
    void setClipsToBounds(bool clips) { layer_.setMasksToBounds(clips); }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);
    Layer& layer() { return layer_; }
    const Layer& layer() const { return layer_; }

    // Identity and input.
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string id) { accessibilityIdentifier_ = std::move(id); }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }

    // Autoresizing: how this view follows a change of its parent's size.
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool a) { autoresizesSubviews_ = a; }

    // The tree. Adding a view that has another parent moves it; adding an existing subview brings
    // it to the front.
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, size_t index);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    void removeFromSuperview();
    bool isDescendantOf(const View* view) const;
    // This view or the first descendant (depth first) with the tag.
    std::shared_ptr<View> viewWithTag(int tag);
    Window* window() const;
    // The controller whose root view this is (null for other views).
    ViewController* viewController() const { return controller_; }

    // Layout.
    virtual void layoutSubviews() {}
    void setNeedsLayout();
    void layoutIfNeeded();
    bool needsLayout() const { return needsLayout_; }
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();

    // Coordinates.
    Point convertPointToView(Point p, const View* view) const;
    Point convertPointFromView(Point p, const View* view) const;
    Rect convertRectToView(const Rect& r, const View* view) const;

    // Hit testing: the deepest visible, interactive view under `point` (this view's coordinates).
    // Hidden views, views with alpha below 0.01 and non-interactive views are skipped with their
    // subtrees; subviews outside this view's bounds are not found.
    virtual std::shared_ptr<View> hitTest(Point point);
    virtual bool pointInside(Point point) const;

    // Touches. Unhandled touches go on to the parent, as the phone's responder chain does.
    virtual void touchesBegan(Touch& touch);
    virtual void touchesMoved(Touch& touch);
    virtual void touchesEnded(Touch& touch);
    virtual void touchesCancelled(Touch& touch);
    // The mouse wheel (points to scroll by); goes to the parent unless handled.
    virtual void scrollWheel(double dx, double dy);

    // Gestures attached here also receive touches that land on descendants.
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestures_; }
    // Whether a gesture of an ancestor may begin on a touch that landed on this view.
    virtual bool gestureRecognizerShouldBegin(const GestureRecognizer& recognizer) const;

    // Text input. At most one view in the app takes key input at a time: the first responder.
    // Becoming it first asks the current one to resign; either may refuse.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    static std::shared_ptr<View> currentFirstResponder();
    // Resigns the first responder when it is this view or lies inside it; `force` overrides its
    // refusal. True when no first responder is left inside.
    bool endEditing(bool force);
    // Key input, sent to the first responder: committed text ("\n" is the return key), the text
    // an input method is still composing (replaced by each call, dropped by an empty one or by
    // the commit), and the editing keys.
    virtual void insertText(const std::string&) {}
    virtual void setMarkedText(const std::string&) {}
    virtual void deleteBackward() {}
    virtual void editingKey(EditingKey) {}
    // Where the text being typed sits, in this view's coordinates (an input method shows its
    // candidates beside it).
    virtual Rect textInputRect() const { return bounds(); }

    // A view's own drawing, recorded for the renderer after the background and before the
    // subviews. `rect` is the bounds.
    virtual void drawRect(GraphicsContext&, const Rect& /*rect*/) const {}

    // What automation reads and matches as this view's text (a label's text, a button's title).
    virtual std::string displayedText() const { return {}; }
    // The text dump: words added to this view's line (" key=value"), and the subviews listed
    // under it. A control leaves out its own parts, which its line already describes.
    virtual std::string dumpAttributes() const { return {}; }
    virtual std::vector<std::shared_ptr<View>> dumpedSubviews() const { return subviews_; }
    // A text in double quotes for the dump, with quotes, backslashes and line breaks escaped.
    static std::string dumpQuoted(const std::string& text);

    // Animation state for the renderer.
    ViewGeometry presentation(double now) const;
    const ViewGeometry& model() const { return model_; }
    // Whether the presentation still moves at `now` (an animation to the value it starts from
    // does not).
    bool isAnimating(double now) const;
    void removeAllAnimations();

    // The view's look changed in a way that needs a redraw.
    void setNeedsDisplay();

protected:
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View*) {}
    // While true, a resigning first responder must give up even if it would refuse.
    static bool isForcedResign();
    // While true, the resign makes way for another responder (the keyboard stays).
    static bool isHandingOver();

private:
    friend class ViewController;
    void setGeometry(AnimatedProperty property, const std::array<double, 6>& value);
    std::array<double, 6> presentationValue(AnimatedProperty property, double now) const;
    void applySize(Size oldSize);
    void resizeSubviews(Size oldSize);
    void autoresize(Size oldParentSize, Size newParentSize);
    void detach();
    void notifyMovedToWindow();

    ViewGeometry model_;
    Layer layer_{*this};
    bool hidden_ = false;
    bool needsLayout_ = true;
    bool userInteractionEnabled_ = true;
    bool exclusiveTouch_ = false;
    bool autoresizesSubviews_ = true;
    unsigned autoresizingMask_ = AutoresizingNone;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    int tag_ = 0;
    std::string accessibilityIdentifier_;
    View* superview_ = nullptr;
    ViewController* controller_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
    mutable std::vector<PropertyAnimation> animations_;
};

}  // namespace ui
