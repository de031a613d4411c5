#pragma once
// The common part of a scroll view's pull-to-refresh header and load-more footer: a strip past one
// edge of the content that says what a pull will do, turns into "refreshing" when the finger lets
// go past its height (or when told to begin), keeps itself in view by widening the content inset
// while refreshing, and runs its action once per refresh. The page ends the refreshing when its
// data has come (or failed); the strip then gives the room back.

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"

#include <functional>

namespace ui {

class RefreshView : public View, public ScrollViewObserver {
public:
    enum class State { Idle, Pulling, Refreshing, NoMoreData };
    using Action = std::function<void()>;

    State state() const { return state_; }
    bool isRefreshing() const { return state_ == State::Refreshing; }
    // How many refreshes have begun (by a pull or from code).
    int refreshCount() const { return refreshCount_; }
    // As if pulled: shows the refreshing look, scrolls itself into view and runs the action.
    void beginRefreshing();
    // The data has come or failed: back to the pull look, the room given back.
    void endRefreshing();

    std::string displayedText() const override { return label_->text(); }
    std::vector<std::shared_ptr<View>> dumpedSubviews() const override { return {}; }

    void scrollViewDidScroll(ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ScrollView& scrollView) override;
    void scrollViewDidChangeContentSize(ScrollView& scrollView) override;

protected:
    struct Texts {
        std::string idle, pulling, refreshing, noMoreData;
    };
    RefreshView(double height, Texts texts, Action action, bool showsArrow);
    // A strip of type T added to the scroll view in place of the one it had.
    template <class T>
    static std::shared_ptr<T> attachNew(ScrollView& scrollView, Action action) {
        if (auto old = find<T>(scrollView)) {
            old->endRefreshing();
            old->removeFromSuperview();
        }
        auto strip = std::make_shared<T>(std::move(action));
        strip->attachTo(scrollView);
        return strip;
    }
    template <class T>
    static std::shared_ptr<T> find(const ScrollView& scrollView) {
        for (const auto& child : scrollView.subviews())
            if (auto strip = std::dynamic_pointer_cast<T>(child)) return strip;
        return nullptr;
    }
    ScrollView* scrollView() const;
    double stripHeight() const { return height_; }
    // The room the strip takes on its edge of the inset while refreshing (0 otherwise).
    double reserved() const { return reserved_ ? height_ : 0; }
    void setState(State state);
    // Ends a refresh in `next`; with `keepRoom` the strip keeps its room and stays in view at its
    // edge (a footer saying there is no more).
    void finish(State next, bool keepRoom);
    // Gives back the room a finished strip kept.
    void releaseRoom();

    // How far past its edge the content has been pulled.
    virtual double pulledDistance(const ScrollView& scrollView) const = 0;
    // Where the strip sits in the scroll view's content.
    virtual double stripTop(const ScrollView& scrollView) const = 0;
    // Widens (or narrows back) the inset on its edge by the strip's height.
    virtual void reserve(ScrollView& scrollView, bool reserve) = 0;
    // Where the content should rest to show the strip while refreshing (when begun from code).
    virtual Point restingOffsetWhileRefreshing(const ScrollView& scrollView) const = 0;

private:
    // Puts the view in the scroll view and starts following it.
    void attachTo(ScrollView& scrollView);
    void begin(bool fromDrag);
    void place();
    void updateLook();

    double height_;
    Texts texts_;
    Action action_;
    State state_ = State::Idle;
    bool reserved_ = false;
    int refreshCount_ = 0;
    std::shared_ptr<Label> label_;
    std::shared_ptr<ImageView> arrow_;
    std::shared_ptr<ImageView> spinner_;
};

}  // namespace ui
