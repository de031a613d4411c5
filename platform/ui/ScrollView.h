#pragma once
// A view whose bounds' origin is the content offset: a pan (or the wheel) moves the content,
// within the content size, page by page when paging, stretching past the edges when bouncing.

#include "ui/GestureRecognizer.h"
#include "ui/View.h"

#include <functional>

namespace ui {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

// A part of a scroll view that follows its scrolling, whoever its delegate is.
class ScrollViewObserver {
public:
    virtual ~ScrollViewObserver() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    // Before the content settles: a change of the content inset here decides where it settles.
    virtual void scrollViewDidEndDragging(ScrollView&) {}
    virtual void scrollViewDidChangeContentSize(ScrollView&) {}
};

class ScrollView : public View {
public:
    // How long the settling after a drag (to a page, or back inside the edges) takes.
    static constexpr double kSettleDuration = 0.3;

    ScrollView();
    explicit ScrollView(const Rect& frame);
    std::string className() const override { return "ScrollView"; }

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset);
    void setContentOffset(Point offset, bool animated);
    const EdgeInsets& contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& inset) { contentInset_ = inset; }

    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool paging) { paging_ = paging; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    // Whether a vertical drag stretches the content even when it fits the view (a list that can
    // be pulled to refresh however short it is).
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool bounce) { alwaysBounceVertical_ = bounce; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontal_ = shows; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool shows) { showsVertical_ = shows; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool s) { scrollsToTop_ = s; }

    // Not owned: a delegate that is gone is simply not told.
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    // Parts that follow the scrolling beside the delegate (a refresh header or footer), held
    // weakly; they hear of each change before the delegate does.
    void addScrollObserver(std::weak_ptr<ScrollViewObserver> observer);

    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }

    // The largest offset the content allows on each axis (never negative).
    Point maxContentOffset() const;
    // The content the view shows now or passes over while an animated scroll runs: the bounds,
    // joined with where the animation started. Lists make their rows for all of it.
    Rect visibleContentRect() const;
    void scrollWheel(double dx, double dy) override;

private:
    void handlePan(PanGestureRecognizer& pan);
    Point clamp(Point offset) const;
    Point rubberBand(Point offset) const;
    void settle(Point target);
    // Animates the offset to `target`; `done` runs at the end unless another scroll took over.
    void animateOffset(Point target, std::function<void(ScrollView&)> done);
    template <class F>
    void notifyObservers(F&& f);
    template <class F>
    void notify(F&& f);
    bool canScrollX() const;
    bool canScrollY() const;

    Size contentSize_;
    EdgeInsets contentInset_;
    bool paging_ = false;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool scrollEnabled_ = true;
    bool showsHorizontal_ = true;
    bool showsVertical_ = true;
    bool scrollsToTop_ = true;
    bool dragging_ = false;
    bool decelerating_ = false;
    Point dragStartOffset_;
    std::weak_ptr<ScrollViewDelegate> delegate_;
    std::vector<std::weak_ptr<ScrollViewObserver>> observers_;
    bool animatingOffset_ = false;
    Point animationFrom_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    uint64_t settleSerial_ = 0;
};

}  // namespace ui
