#pragma once
// The load-more strip below a scroll view's content (or below its bottom edge while the content is
// shorter): pulled up past its height and let go, it loads more. Once the list has no more, it
// says so and pulls do nothing until reset.

#include "ui/RefreshView.h"

namespace ui {

class RefreshFooter : public RefreshView {
public:
    static constexpr double kHeight = 44;
    static inline const std::string kIdleText = "上拉加载更多";
    static inline const std::string kPullingText = "松开立即加载";
    static inline const std::string kRefreshingText = "正在加载…";
    static inline const std::string kNoMoreDataText = "没有更多了";

    static std::shared_ptr<RefreshFooter> attach(ScrollView& scrollView, Action action);
    static std::shared_ptr<RefreshFooter> of(const ScrollView& scrollView);

    explicit RefreshFooter(Action action);
    std::string className() const override { return "RefreshFooter"; }

    // Ends a refresh (or stands idle) in the "no more" state, which stays in view at the end.
    void endRefreshingWithNoMoreData();
    // Loading more is possible again (a fresh first page came).
    void resetNoMoreData();

protected:
    double pulledDistance(const ScrollView& scrollView) const override;
    double stripTop(const ScrollView& scrollView) const override;
    void reserve(ScrollView& scrollView, bool reserve) override;
    Point restingOffsetWhileRefreshing(const ScrollView& scrollView) const override;
};

}  // namespace ui
