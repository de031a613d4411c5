#pragma once
// Drives the live view tree the way a user would: finds what shows on screen, taps, drags and
// types through the same touch path as the mouse, moves the clock, takes snapshots and dumps the
// tree as text. Used by tests and by the script runner.

#include "ui/ScrollView.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace automation {

class Driver {
public:
    // Views showing on screen (not hidden, not transparent, not clipped away), the topmost window
    // first, each tree depth first.
    std::vector<std::shared_ptr<ui::View>> visibleViews() const;
    std::shared_ptr<ui::View> find(const std::function<bool(const ui::View&)>& match) const;
    std::vector<std::shared_ptr<ui::View>> findAll(const std::function<bool(const ui::View&)>& match) const;
    std::shared_ptr<ui::View> findByText(const std::string& text) const;
    std::shared_ptr<ui::View> findByAccessibilityId(const std::string& id) const;
    std::shared_ptr<ui::View> findByTag(int tag) const;
    std::shared_ptr<ui::View> findByType(const std::string& className) const;
    template <class T>
    std::shared_ptr<T> findType() const {
        return std::dynamic_pointer_cast<T>(
            find([](const ui::View& v) { return dynamic_cast<const T*>(&v) != nullptr; }));
    }

    // Where a view shows, in screen points (its visible part).
    static ui::Rect screenRect(const ui::View& view);
    // Whether a touch at the centre of the view's visible part reaches it (or the control or row
    // that holds it), not a view laid over it.
    static bool touchReaches(const ui::View& view);
    // Whether a user could tap the view: it shows on screen (not hidden, not clipped away), a
    // touch at the centre of its visible part reaches it rather than a view laid over it, and
    // neither it nor anything that holds it is moving.
    static bool userCanTap(const ui::View& view);
    // Of the views that `match`, the first a user could tap; null when there is none.
    std::shared_ptr<ui::View> findTappable(const std::function<bool(const ui::View&)>& match) const;
    // Whether something on screen is moving (a page sliding in, a list scrolling to a page).
    static bool screenMoving();
    // Runs until nothing on screen moves and what finishes a move ran: a page's move in or out
    // ends with the work that finishes it (appearance, removal), and a tap before then may land on
    // a screen that changes under it. False when the screen still moves after `seconds`.
    bool rest(double seconds);
    static constexpr double kRestSeconds = 5;

    // Touches at the centre of the view's visible part; false when nothing took the touch.
    bool tap(const ui::View& view);
    bool tapAt(ui::Point screenPoint);
    // Presses, moves in steps and lifts; the moves are spread over `duration` of touch time.
    bool drag(ui::Point from, ui::Point to, int steps = 10, double duration = 0.3);
    bool drag(const ui::View& view, double dx, double dy);
    bool longPress(const ui::View& view, double seconds);
    // Lists. The scroll view that shows `view` (the view itself when it is one), if any.
    static std::shared_ptr<ui::ScrollView> scrollViewOf(const ui::View& view);
    // The first scroll view on screen that can scroll (topmost window, outermost first).
    std::shared_ptr<ui::ScrollView> firstScrollView() const;
    // Scrolls by the wheel over the scroll view, as far as its content allows.
    bool scroll(ui::ScrollView& scrollView, double dx, double dy);
    // Scrolls the lists on screen, from their top, until a view showing `text` is in view, and
    // returns it; null (the lists back where they were) when no list holds it.
    std::shared_ptr<ui::View> scrollToText(const std::string& text);
    // Taps a row or grid item by its text that a user could tap, scrolling it into view first
    // (not the same text in a list off screen or under another one); false when there is none.
    bool tapItem(const std::string& text);
    // Pulls the list down from its top past its refresh header, or up from its end past its
    // load-more footer, with the finger; true when that started a refresh (false without the
    // header or footer, or with a footer that has no more to load).
    bool pullToRefresh(ui::ScrollView& scrollView);
    bool loadMore(ui::ScrollView& scrollView);

    // Types into the focused field (the first responder); false when no field has focus.
    bool type(const std::string& text);
    // Composes through the input method as a desktop one does: the composition grows a character
    // at a time from `composition` (pinyin, say), then `committed` replaces it.
    bool compose(const std::string& composition, const std::string& committed);
    // The return key; false when no field has focus.
    bool pressReturn();
    // Taps the button with this title on the topmost alert or action sheet; false when none shows
    // or it has no such button.
    bool chooseButton(const std::string& title);
    // The text a field or text view holds (not its placeholder); any other view's shown text.
    static std::string textOf(const ui::View& view);

    // Virtual clock: moves it, firing what falls due. Real clock: runs the loop that long.
    void advance(double seconds);
    // Runs posted work and the pending layout pass.
    void settle();

    bool snapshot(const std::string& path) const;
    std::string dump() const;

private:
    // Scrolls the lists on screen, from their top, until a view that `match` is in view.
    std::shared_ptr<ui::View> scrollToMatch(const std::function<bool(const ui::View&)>& match);
};

}  // namespace automation
