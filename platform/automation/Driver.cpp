/*
 * Drives the UI the way a user would, for scripts. It finds views among those actually visible on
 * screen, and delivers synthetic touches, drags, scroll events and text to windows and the first
 * responder. Searches walk the visible windows in reverse of Window::windows() order, each subtree
 * depth-first with parents before children, keeping views with a non-empty visible part. Every
 * action ends with settle(), which drains the main run loop and then lays out the screen, so the
 * next query sees the result. Time-based steps use the run's virtual clock when there is one, and
 * real time otherwise.
 */
#include "automation/Driver.h"

#include "automation/ViewDump.h"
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

#include <chrono>

namespace automation {

namespace {

// The part of `view` left visible by its clipping ancestors and its window, in screen points;
// empty when hidden or transparent anywhere up the chain.
ui::Rect visiblePart(const ui::View& view) {
    // Starts from the bounds converted with no target view. It then intersects with every clipping
    // ancestor and with the root (the ancestor with no superview), and finally offsets by the
    // window's origin to get screen points. An alpha below 0.01 counts as hidden.
    ui::Rect r = view.convertRectToView(view.bounds(), nullptr);
    for (const ui::View* v = &view; v; v = v->superview()) {
        if (v->isHidden() || v->alpha() < 0.01) return {};
        if (v != &view && (v->clipsToBounds() || !v->superview())) {
            r = r.intersection(v->convertRectToView(v->bounds(), nullptr));
            if (r.isEmpty()) return {};
        }
    }
    ui::Window* w = view.window();
    if (!w || !w->isVisible()) return {};
    return r.offsetBy(w->frame().origin.x, w->frame().origin.y);
}

void collect(const std::shared_ptr<ui::View>& view, std::vector<std::shared_ptr<ui::View>>& out) {
    // A hidden or transparent view prunes its whole subtree. A view whose own visible part is
    // empty is left out, but its children are still visited.
    if (view->isHidden() || view->alpha() < 0.01) return;
    if (!visiblePart(*view).isEmpty()) out.push_back(view);
    for (auto& child : view->subviews()) collect(child, out);
}

}  // namespace

void Driver::settle() {
    // Drains the loop before laying out, so work queued by the last action has run before the
    // layout pass.
    base::RunLoop::main().runUntilIdle();
    ui::Screen::layoutIfNeeded();
}

std::vector<std::shared_ptr<ui::View>> Driver::visibleViews() const {
    ui::Screen::layoutIfNeeded();
    std::vector<std::shared_ptr<ui::View>> out;
    auto windows = ui::Window::windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if ((*it)->isVisible()) collect(*it, out);
    return out;
}

std::vector<std::shared_ptr<ui::View>> Driver::findAll(const std::function<bool(const ui::View&)>& match) const {
    std::vector<std::shared_ptr<ui::View>> out;
    for (auto& v : visibleViews())
        if (match(*v)) out.push_back(v);
    return out;
}

std::shared_ptr<ui::View> Driver::find(const std::function<bool(const ui::View&)>& match) const {
    for (auto& v : visibleViews())
        if (match(*v)) return v;
    return nullptr;
}

std::shared_ptr<ui::View> Driver::findByText(const std::string& text) const {
    return find([&](const ui::View& v) { return v.displayedText() == text; });
}

std::shared_ptr<ui::View> Driver::findByAccessibilityId(const std::string& id) const {
    return find([&](const ui::View& v) { return v.accessibilityIdentifier() == id; });
}

std::shared_ptr<ui::View> Driver::findByTag(int tag) const {
    return find([&](const ui::View& v) { return v.tag() == tag; });
}

std::shared_ptr<ui::View> Driver::findByType(const std::string& className) const {
    return find([&](const ui::View& v) { return v.className() == className; });
}

ui::Rect Driver::screenRect(const ui::View& view) {
    return visiblePart(view);
}

// Hit-tests the centre of the visible part in the window under it. The touch reaches the view when
// the hit is the view itself, an ancestor that contains it (such as a cell holding the target
// label), or one of its subviews.
bool Driver::touchReaches(const ui::View& view) {
    const ui::Rect r = visiblePart(view);
    if (r.isEmpty()) return false;
    const ui::Point p = r.center();
    auto window = ui::Window::windowAt(p);
    if (!window) return false;
    auto hit = window->hitTest({p.x - window->frame().origin.x, p.y - window->frame().origin.y});
    return hit && (hit.get() == &view || view.isDescendantOf(hit.get()) || hit->isDescendantOf(&view));
}

bool Driver::screenMoving() {
    // Every view is judged at the same instant. The std::function lets the lambda call itself
    // recursively.
    const double now = base::Clock::monotonicNow();
    std::function<bool(const ui::View&)> moving = [&](const ui::View& view) {
        if (view.isAnimating(now)) return true;
        for (const auto& child : view.subviews())
            if (moving(*child)) return true;
        return false;
    };
    for (const auto& window : ui::Window::windows())
        if (window->isVisible() && moving(*window)) return true;
    return false;
}

// Tappable means some visible part lies on the screen, neither the view nor any ancestor is
// animating, and a touch at its centre reaches it.
bool Driver::userCanTap(const ui::View& view) {
    const ui::Rect shown = visiblePart(view);
    if (shown.isEmpty() || shown.intersection(ui::Screen::bounds()).isEmpty()) return false;
    const double now = base::Clock::monotonicNow();
    for (const ui::View* v = &view; v; v = v->superview())
        if (v->isAnimating(now)) return false;
    return touchReaches(view);
}

std::shared_ptr<ui::View> Driver::findTappable(const std::function<bool(const ui::View&)>& match) const {
    for (const auto& view : findAll(match))
        if (userCanTap(*view)) return view;
    return nullptr;
}

bool Driver::tapAt(ui::Point p) {
    ui::Screen::layoutIfNeeded();
    auto window = ui::Window::windowAt(p);
    if (!window) return false;
    ui::Point local{p.x - window->frame().origin.x, p.y - window->frame().origin.y};
    // Both phases are sent at once; the 0.05 s gap exists only in the timestamps.
    double t = base::Clock::monotonicNow();
    window->sendTouch(ui::TouchPhase::Began, local, t);
    window->sendTouch(ui::TouchPhase::Ended, local, t + 0.05);
    settle();
    return true;
}

bool Driver::tap(const ui::View& view) {
    ui::Rect r = screenRect(view);
    if (r.isEmpty()) return false;
    return tapAt(r.center());
}

bool Driver::drag(ui::Point from, ui::Point to, int steps, double duration) {
    ui::Screen::layoutIfNeeded();
    auto window = ui::Window::windowAt(from);
    if (!window) return false;
    // The Moved events are evenly spaced in place and time. Example: steps = 4 from y 0 to y 100
    // gives 25, 50, 75, 100 at t + duration·0.25 … t + duration. All points are relative to the
    // window under `from`.
    steps = std::max(1, steps);
    ui::Point origin = window->frame().origin;
    auto local = [&](ui::Point p) { return ui::Point{p.x - origin.x, p.y - origin.y}; };
    double t = base::Clock::monotonicNow();
    window->sendTouch(ui::TouchPhase::Began, local(from), t);
    for (int i = 1; i <= steps; ++i) {
        double k = double(i) / steps;
        ui::Point p{from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k};
        window->sendTouch(ui::TouchPhase::Moved, local(p), t + duration * k);
    }
    window->sendTouch(ui::TouchPhase::Ended, local(to), t + duration + 0.01);
    settle();
    return true;
}

bool Driver::drag(const ui::View& view, double dx, double dy) {
    ui::Rect r = screenRect(view);
    if (r.isEmpty()) return false;
    ui::Point c = r.center();
    return drag(c, {c.x + dx, c.y + dy});
}

bool Driver::longPress(const ui::View& view, double seconds) {
    ui::Rect r = screenRect(view);
    if (r.isEmpty()) return false;
    ui::Point p = r.center();
    auto window = ui::Window::windowAt(p);
    if (!window) return false;
    ui::Point local{p.x - window->frame().origin.x, p.y - window->frame().origin.y};
    window->sendTouch(ui::TouchPhase::Began, local, base::Clock::monotonicNow());
    // Advancing real or virtual time between Began and Ended lets timers run while the finger is
    // held down.
    advance(seconds);
    window->sendTouch(ui::TouchPhase::Ended, local, base::Clock::monotonicNow());
    settle();
    return true;
}

std::shared_ptr<ui::ScrollView> Driver::scrollViewOf(const ui::View& view) {
    for (const ui::View* v = &view; v; v = v->superview())
        if (auto* scroll = dynamic_cast<const ui::ScrollView*>(v))
            return std::static_pointer_cast<ui::ScrollView>(const_cast<ui::ScrollView*>(scroll)->shared_from_this());
    return nullptr;
}

std::shared_ptr<ui::ScrollView> Driver::firstScrollView() const {
    for (auto& v : visibleViews())
        if (auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(v); scroll && scroll->isScrollEnabled())
            return scroll;
    return nullptr;
}

bool Driver::scroll(ui::ScrollView& scrollView, double dx, double dy) {
    ui::Rect r = screenRect(scrollView);
    if (r.isEmpty()) return false;
    ui::Point p = r.center();
    auto window = ui::Window::windowAt(p);
    if (!window) return false;
    ui::Point before = scrollView.contentOffset();
    window->sendScroll({p.x - window->frame().origin.x, p.y - window->frame().origin.y}, dx, dy);
    settle();
    // Reports false when the content did not move, for example at an edge.
    return scrollView.contentOffset() != before;
}

std::shared_ptr<ui::View> Driver::scrollToText(const std::string& text) {
    return scrollToMatch([&](const ui::View& v) { return v.displayedText() == text; });
}

std::shared_ptr<ui::View> Driver::scrollToMatch(const std::function<bool(const ui::View&)>& match) {
    // Tries first without scrolling. Otherwise it collects the enabled scroll views up front,
    // since scrolling changes what visibleViews returns. Each list is jumped to its top (offset
    // −inset.top), stepped down until a match or the bottom, then put back at its original offset.
    if (auto found = find(match)) return found;
    std::vector<std::shared_ptr<ui::ScrollView>> lists;
    for (auto& v : visibleViews())
        if (auto s = std::dynamic_pointer_cast<ui::ScrollView>(v); s && s->isScrollEnabled()) lists.push_back(s);
    for (auto& list : lists) {
        ui::Point start = list->contentOffset();
        ui::Point top{start.x, -list->contentInset().top};
        list->setContentOffset(top);
        settle();
        // A page at a time, with some overlap, so that a row cut at an edge shows whole once.
        double step = std::max(1.0, list->bounds().height() - 20);
        for (;;) {
            if (auto found = find(match)) return found;
            ui::Point o = list->contentOffset();
            if (o.y >= list->maxContentOffset().y) break;
            list->setContentOffset({o.x, std::min(o.y + step, list->maxContentOffset().y)});
            settle();
        }
        list->setContentOffset(start);
        settle();
    }
    return nullptr;
}

bool Driver::tapItem(const std::string& text) {
    // As a user would, it waits for a page sliding in to come to rest before reaching for it.
    rest(kRestSeconds);
    // Putting userCanTap in the match makes the search pass over a covered or moving copy and keep
    // scrolling.
    auto view = scrollToMatch([&](const ui::View& v) { return v.displayedText() == text && userCanTap(v); });
    return view && tap(*view);
}

namespace {

// Whether a touch at this screen point reaches `scrollView` (a bar laid over the list takes it
// instead).
bool reaches(const ui::ScrollView& scrollView, ui::Point p) {
    auto window = ui::Window::windowAt(p);
    if (!window) return false;
    auto hit = window->hitTest({p.x - window->frame().origin.x, p.y - window->frame().origin.y});
    for (const ui::View* v = hit.get(); v; v = v->superview())
        if (v == &scrollView) return true;
    return false;
}

// A pull long enough to reveal a strip of `height` at the half speed content follows past an edge,
// started where the finger touches the list itself: near its edge, past whatever bar covers it.
bool pull(Driver& driver, ui::ScrollView& scrollView, ui::RefreshView* strip, bool down) {
    if (!strip) return false;
    // Rests the list at the edge being pulled: the top for a pull down, the bottom for a pull up.
    ui::Point rest = down ? ui::Point{scrollView.contentOffset().x, -scrollView.contentInset().top}
                          : ui::Point{scrollView.contentOffset().x, scrollView.maxContentOffset().y};
    scrollView.setContentOffset(rest);
    driver.settle();
    ui::Rect r = Driver::screenRect(scrollView);
    if (r.isEmpty()) return false;
    double x = r.center().x;
    double start = down ? r.minY() + 5 : r.maxY() - 5;
    const double inward = down ? 1 : -1;
    // Starts 5 points inside the edge and moves inward a point at a time until a touch there lands
    // in the list, giving up at the far edge.
    while (!reaches(scrollView, {x, start})) {
        start += inward;
        if (start <= r.minY() || start >= r.maxY()) return false;
    }
    const double room = down ? r.maxY() - start : start - r.minY();
    // Example: a 60-point strip gives 2.5·60 + 20 = 170 points of drag, about 85 of them shown at
    // half speed, more than the strip needs. The drag is capped by the room left to the far edge.
    double distance = std::min(2.5 * strip->height() + 20, room - 5);
    int before = strip->refreshCount();
    driver.drag({x, start}, {x, down ? start + distance : start - distance});
    // Success means the strip's refresh count went up during the drag.
    return strip->refreshCount() > before;
}

}  // namespace

bool Driver::pullToRefresh(ui::ScrollView& scrollView) {
    return pull(*this, scrollView, ui::RefreshHeader::of(scrollView).get(), true);
}

bool Driver::loadMore(ui::ScrollView& scrollView) {
    return pull(*this, scrollView, ui::RefreshFooter::of(scrollView).get(), false);
}

bool Driver::type(const std::string& text) {
    auto responder = ui::View::currentFirstResponder();
    if (!responder) return false;
    responder->insertText(text);
    settle();
    return true;
}

bool Driver::compose(const std::string& composition, const std::string& committed) {
    auto responder = ui::View::currentFirstResponder();
    if (!responder) return false;
    // Feeds the composition as growing prefixes, one per boundary, each set as marked text and
    // settled; the whole string comes last. The loop stops when the end reaches the size or
    // nextBoundary returns 0. Example: "abc" with one boundary per character gives "a", "ab",
    // "abc", and then `committed` is inserted.
    for (size_t end = ui::EditableText::nextBoundary(composition, 0); end > 0;
         end = end < composition.size() ? ui::EditableText::nextBoundary(composition, end) : 0) {
        responder->setMarkedText(composition.substr(0, end));
        settle();
    }
    responder->insertText(committed);
    settle();
    return true;
}

bool Driver::chooseButton(const std::string& title) {
    auto modals = ui::ModalView::visibleModals();
    if (modals.empty()) return false;
    // Only the last modal in visibleModals() is searched for the button.
    auto button = modals.back()->buttonWithTitle(title);
    return button && tap(*button);
}

bool Driver::pressReturn() {
    return type("\n");
}

std::string Driver::textOf(const ui::View& view) {
    // Text fields and text views report their own text; every other view reports its displayed
    // text.
    if (auto* field = dynamic_cast<const ui::TextField*>(&view)) return field->text();
    if (auto* textView = dynamic_cast<const ui::TextView*>(&view)) return textView->text();
    return view.displayedText();
}

bool Driver::rest(double seconds) {
    if (base::Clock::isVirtual()) {
        // The run's own clock moves the pictures: step it on until they rest.
        for (double passed = 0; screenMoving() && passed < seconds; passed += 0.05) advance(0.05);
        if (screenMoving()) return false;
    } else if (!base::RunLoop::main().runUntil([] { return !screenMoving(); }, seconds)) {
        return false;
    }
    settle();
    return true;
}

void Driver::advance(double seconds) {
    auto& loop = base::RunLoop::main();
    if (base::Clock::isVirtual()) {
        loop.advance(seconds);
    } else {
        // On real time, runs the loop one pass at a time with the time left, until the deadline or
        // until the loop is quitting. On a virtual clock, the loop's clock is advanced instead.
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end && !loop.isQuitting()) {
            double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
            loop.runOnce(std::max(0.0, left));
        }
    }
    settle();
}

bool Driver::snapshot(const std::string& path) const {
    return render::Renderer::snapshot(path);
}

std::string Driver::dump() const {
    // Lays out first, so the dump reflects the current frames.
    ui::Screen::layoutIfNeeded();
    return dumpScreen();
}

}  // namespace automation
