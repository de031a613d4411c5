/*
 * Finds the views a user could see and acts on them as a finger, a wheel or a keyboard would, for
 * tests. Every lookup starts from visibleViews, which lays out the screen and walks the visible
 * windows from top to bottom, keeping each view that has some unclipped part on screen. find,
 * findAll and the find-by helpers filter that list in the same order, so a match in the topmost
 * window comes first. Gestures turn a screen point into the window under it, send touch phases
 * through Window::sendTouch and then call settle, so a check made right after an action sees its
 * result.
 */
#include "ui/testing/Driver.h"

#include "base/Clock.h"
#include "base/RunLoop.h"
#include "render/Renderer.h"
#include "ui/EditableText.h"
#include "ui/ModalView.h"
#include "ui/RefreshFooter.h"
#include "ui/RefreshHeader.h"
#include "ui/Screen.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/testing/ViewDump.h"

#include <chrono>

namespace ui::testing {

namespace {

// The part of `view` left visible by its clipping ancestors and its window, in screen points;
// empty when hidden or transparent anywhere up the chain.
Rect visiblePart(const View& view) {
    // Starts from the view's own bounds in window coordinates; the window's origin is added at the
    // end to reach screen points.
    Rect r = view.convertRectToView(view.bounds(), nullptr);
    // Walks the view and every ancestor. Any of them hidden or below 0.01 alpha hides the view.
    // Each clipping ancestor, and the root of the chain (the window), cuts the rect to its own
    // bounds. The view's own clipsToBounds changes nothing, since the rect already is its bounds.
    for (const View* v = &view; v; v = v->superview()) {
        if (v->isHidden() || v->alpha() < 0.01) return {};
        if (v != &view && (v->clipsToBounds() || !v->superview())) {
            r = r.intersection(v->convertRectToView(v->bounds(), nullptr));
            if (r.isEmpty()) return {};
        }
    }
    // A view outside any window, or in a window that is not visible, has no visible part.
    Window* w = view.window();
    if (!w || !w->isVisible()) return {};
    return r.offsetBy(w->frame().origin.x, w->frame().origin.y);
}

// A hidden or transparent view prunes its whole subtree. A view whose own visible part is empty is
// still descended, because a child can lie outside an unclipped parent. Parents come before their
// children.
void collect(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<View>>& out) {
    if (view->isHidden() || view->alpha() < 0.01) return;
    if (!visiblePart(*view).isEmpty()) out.push_back(view);
    for (auto& child : view->subviews()) collect(child, out);
}

}  // namespace

// Drains pending main-loop work before laying out, so the layout includes whatever that work
// changed.
void Driver::settle() {
    base::RunLoop::main().runUntilIdle();
    Screen::layoutIfNeeded();
}

std::vector<std::shared_ptr<View>> Driver::visibleViews() const {
    Screen::layoutIfNeeded();
    std::vector<std::shared_ptr<View>> out;
    auto windows = Window::windows();
    // Reverse order puts the topmost window first.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if ((*it)->isVisible()) collect(*it, out);
    return out;
}

std::vector<std::shared_ptr<View>> Driver::findAll(const std::function<bool(const View&)>& match) const {
    std::vector<std::shared_ptr<View>> out;
    for (auto& v : visibleViews())
        if (match(*v)) out.push_back(v);
    return out;
}

// Returns the first match in visibleViews order, or nullptr.
std::shared_ptr<View> Driver::find(const std::function<bool(const View&)>& match) const {
    for (auto& v : visibleViews())
        if (match(*v)) return v;
    return nullptr;
}

std::shared_ptr<View> Driver::findByText(const std::string& text) const {
    return find([&](const View& v) { return v.displayedText() == text; });
}

std::shared_ptr<View> Driver::findByAccessibilityId(const std::string& id) const {
    return find([&](const View& v) { return v.accessibilityIdentifier() == id; });
}

std::shared_ptr<View> Driver::findByTag(int tag) const {
    return find([&](const View& v) { return v.tag() == tag; });
}

std::shared_ptr<View> Driver::findByType(const std::string& className) const {
    return find([&](const View& v) { return v.className() == className; });
}

Rect Driver::screenRect(const View& view) { return visiblePart(view); }

// Probes only the centre of the visible part. The touch counts when the hit view is the view
// itself, an ancestor of it or a descendant of it. A view whose centre is covered by an overlay
// fails even when other parts of it are exposed.
bool Driver::touchReaches(const View& view) {
    const Rect r = visiblePart(view);
    if (r.isEmpty()) return false;
    const Point p = r.center();
    auto window = Window::windowAt(p);
    if (!window) return false;
    auto hit = window->hitTest({p.x - window->frame().origin.x, p.y - window->frame().origin.y});
    return hit && (hit.get() == &view || view.isDescendantOf(hit.get()) || hit->isDescendantOf(&view));
}

// Prefers the first match a touch at its centre reaches. Otherwise it falls back to the first
// shown match, or returns nullptr when nothing matches.
std::shared_ptr<View> Driver::findTappable(const std::function<bool(const View&)>& match) const {
    const auto shown = findAll(match);
    for (const auto& view : shown)
        if (touchReaches(*view)) return view;
    return shown.empty() ? nullptr : shown.front();
}

// Answers false only when no window takes touches at the point. True says nothing about whether
// anything reacted. Began and Ended go to the same local point 0.05 s apart.
bool Driver::tapAt(Point p) {
    Screen::layoutIfNeeded();
    auto window = Window::windowAt(p);
    if (!window) return false;
    Point local{p.x - window->frame().origin.x, p.y - window->frame().origin.y};
    double t = base::Clock::monotonicNow();
    window->sendTouch(TouchPhase::Began, local, t);
    window->sendTouch(TouchPhase::Ended, local, t + 0.05);
    settle();
    return true;
}

bool Driver::tap(const View& view) {
    Rect r = screenRect(view);
    if (r.isEmpty()) return false;
    return tapAt(r.center());
}

// The window is chosen from `from` and keeps the whole gesture. For example, from (0,0) to (100,0)
// with 4 steps sends Moved at x = 25, 50, 75 and 100, at t + duration·k for k = 0.25 to 1, then
// Ended 0.01 s after the last move.
bool Driver::drag(Point from, Point to, int steps, double duration) {
    Screen::layoutIfNeeded();
    auto window = Window::windowAt(from);
    if (!window) return false;
    steps = std::max(1, steps);
    Point origin = window->frame().origin;
    auto local = [&](Point p) { return Point{p.x - origin.x, p.y - origin.y}; };
    double t = base::Clock::monotonicNow();
    window->sendTouch(TouchPhase::Began, local(from), t);
    for (int i = 1; i <= steps; ++i) {
        double k = double(i) / steps;
        Point p{from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k};
        window->sendTouch(TouchPhase::Moved, local(p), t + duration * k);
    }
    window->sendTouch(TouchPhase::Ended, local(to), t + duration + 0.01);
    settle();
    return true;
}

bool Driver::drag(const View& view, double dx, double dy) {
    Rect r = screenRect(view);
    if (r.isEmpty()) return false;
    Point c = r.center();
    return drag(c, {c.x + dx, c.y + dy});
}

// advance runs the loop for the whole hold, so timers due within it fire before Ended. Ended's
// timestamp is read afterwards and so reflects the time that passed.
bool Driver::longPress(const View& view, double seconds) {
    Rect r = screenRect(view);
    if (r.isEmpty()) return false;
    Point p = r.center();
    auto window = Window::windowAt(p);
    if (!window) return false;
    Point local{p.x - window->frame().origin.x, p.y - window->frame().origin.y};
    window->sendTouch(TouchPhase::Began, local, base::Clock::monotonicNow());
    advance(seconds);
    window->sendTouch(TouchPhase::Ended, local, base::Clock::monotonicNow());
    settle();
    return true;
}

// Returns the nearest ScrollView among the view and its ancestors, or nullptr.
std::shared_ptr<ScrollView> Driver::scrollViewOf(const View& view) {
    for (const View* v = &view; v; v = v->superview())
        if (auto* scroll = dynamic_cast<const ScrollView*>(v))
            return std::static_pointer_cast<ScrollView>(const_cast<ScrollView*>(scroll)->shared_from_this());
    return nullptr;
}

std::shared_ptr<ScrollView> Driver::firstScrollView() const {
    for (auto& v : visibleViews())
        if (auto scroll = std::dynamic_pointer_cast<ScrollView>(v); scroll && scroll->isScrollEnabled()) return scroll;
    return nullptr;
}

// Answers whether the content offset moved. It is false at an edge, when nothing scrolled, or when
// the view is not visible under any window.
bool Driver::scroll(ScrollView& scrollView, double dx, double dy) {
    Rect r = screenRect(scrollView);
    if (r.isEmpty()) return false;
    Point p = r.center();
    auto window = Window::windowAt(p);
    if (!window) return false;
    Point before = scrollView.contentOffset();
    window->sendScroll({p.x - window->frame().origin.x, p.y - window->frame().origin.y}, dx, dy);
    settle();
    return scrollView.contentOffset() != before;
}

// Text already visible is returned without moving anything. The lists are gathered once, before
// any scrolling, so lists that appear later are not searched.
std::shared_ptr<View> Driver::scrollToText(const std::string& text) {
    if (auto found = findByText(text)) return found;
    std::vector<std::shared_ptr<ScrollView>> lists;
    for (auto& v : visibleViews())
        if (auto s = std::dynamic_pointer_cast<ScrollView>(v); s && s->isScrollEnabled()) lists.push_back(s);
    for (auto& list : lists) {
        Point start = list->contentOffset();
        // The top rest position sits at minus the top inset.
        Point top{start.x, -list->contentInset().top};
        list->setContentOffset(top);
        settle();
        // A page at a time, with some overlap, so that a row cut at an edge shows whole once.
        double step = std::max(1.0, list->bounds().height() - 20);
        // A list of height 300 steps 280 points at a time. The min clamp makes the last step land
        // exactly on the maximum offset, which ends the loop.
        for (;;) {
            if (auto found = findByText(text)) return found;
            Point o = list->contentOffset();
            if (o.y >= list->maxContentOffset().y) break;
            list->setContentOffset({o.x, std::min(o.y + step, list->maxContentOffset().y)});
            settle();
        }
        // Only a list that did not show the text is restored; a find leaves its list scrolled
        // there.
        list->setContentOffset(start);
        settle();
    }
    return nullptr;
}

// When the same text shows more than once, the view tapped is the one findTappable picks, which a
// touch reaches.
bool Driver::tapItem(const std::string& text) {
    if (!scrollToText(text)) return false;
    auto view = findTappable([&](const View& v) { return v.displayedText() == text; });
    return view && tap(*view);
}

namespace {

// Whether a touch at this screen point reaches `scrollView` (a bar laid over the list takes it
// instead).
bool reaches(const ScrollView& scrollView, Point p) {
    // True only when the scroll view is the hit view or one of its ancestors.
    auto window = Window::windowAt(p);
    if (!window) return false;
    auto hit = window->hitTest({p.x - window->frame().origin.x, p.y - window->frame().origin.y});
    for (const View* v = hit.get(); v; v = v->superview())
        if (v == &scrollView) return true;
    return false;
}

// A pull long enough to reveal a strip of `height` at the half speed content follows past an edge,
// started where the finger touches the list itself: near its edge, past whatever bar covers it.
bool pull(Driver& driver, ScrollView& scrollView, RefreshView* strip, bool down) {
    // A scroll view without the strip fails at once. The list is first put at the edge the pull
    // starts from: the top rest position for a header, the maximum offset for a footer.
    if (!strip) return false;
    Point rest = down ? Point{scrollView.contentOffset().x, -scrollView.contentInset().top}
                      : Point{scrollView.contentOffset().x, scrollView.maxContentOffset().y};
    scrollView.setContentOffset(rest);
    driver.settle();
    Rect r = Driver::screenRect(scrollView);
    if (r.isEmpty()) return false;
    double x = r.center().x;
    double start = down ? r.minY() + 5 : r.maxY() - 5;
    const double inward = down ? 1 : -1;
    // Moves inward one point at a time from 5 points inside the edge, until a touch lands on the
    // list itself. It gives up on reaching the opposite edge.
    while (!reaches(scrollView, {x, start})) {
        start += inward;
        if (start <= r.minY() || start >= r.maxY()) return false;
    }
    const double room = down ? r.maxY() - start : start - r.minY();
    // A 60-point strip asks for 170 points. With only 150 points of room, the pull is 145.
    double distance = std::min(2.5 * strip->height() + 20, room - 5);
    int before = strip->refreshCount();
    driver.drag({x, start}, {x, down ? start + distance : start - distance});
    // Success means the strip's refresh count rose during the drag and the settle after it.
    return strip->refreshCount() > before;
}

}  // namespace

bool Driver::pullToRefresh(ScrollView& scrollView) {
    return pull(*this, scrollView, RefreshHeader::of(scrollView).get(), true);
}

bool Driver::loadMore(ScrollView& scrollView) {
    return pull(*this, scrollView, RefreshFooter::of(scrollView).get(), false);
}

// Goes to the current first responder in any window. It answers false when there is none.
bool Driver::type(const std::string& text) {
    auto responder = View::currentFirstResponder();
    if (!responder) return false;
    responder->insertText(text);
    settle();
    return true;
}

bool Driver::compose(const std::string& composition, const std::string& committed) {
    auto responder = View::currentFirstResponder();
    if (!responder) return false;
    // Marks ever longer prefixes of the composition, each ending at a boundary from nextBoundary,
    // as an input method would show them. The loop stops after the prefix reaching the whole
    // composition, or when nextBoundary answers 0. The committed text is inserted after that.
    for (size_t end = EditableText::nextBoundary(composition, 0); end > 0;
         end = end < composition.size() ? EditableText::nextBoundary(composition, end) : 0) {
        responder->setMarkedText(composition.substr(0, end));
        settle();
    }
    responder->insertText(committed);
    settle();
    return true;
}

// Searches only the last modal visibleModals lists. It answers false when there is no modal or no
// button with that title.
bool Driver::chooseButton(const std::string& title) {
    auto modals = ModalView::visibleModals();
    if (modals.empty()) return false;
    auto button = modals.back()->buttonWithTitle(title);
    return button && tap(*button);
}

bool Driver::pressReturn() { return type("\n"); }

// A TextField or TextView answers with its text; any other view with displayedText.
std::string Driver::textOf(const View& view) {
    if (auto* field = dynamic_cast<const TextField*>(&view)) return field->text();
    if (auto* textView = dynamic_cast<const TextView*>(&view)) return textView->text();
    return view.displayedText();
}

// With a virtual clock the loop jumps ahead without waiting. Otherwise it runs in real time until
// the deadline or until the loop quits, and each runOnce waits at most the time left.
void Driver::advance(double seconds) {
    auto& loop = base::RunLoop::main();
    if (base::Clock::isVirtual()) {
        loop.advance(seconds);
    } else {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end && !loop.isQuitting()) {
            double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
            loop.runOnce(std::max(0.0, left));
        }
    }
    settle();
}

bool Driver::snapshot(const std::string& path) const { return render::Renderer::snapshot(path); }

// Lays out first, so the dump shows current frames.
std::string Driver::dump() const {
    Screen::layoutIfNeeded();
    return dumpScreen();
}

}  // namespace ui::testing
