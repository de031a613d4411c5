#pragma once
// The pull-to-refresh strip above a scroll view's content: pulled down past its height and let
// go, it refreshes.

#include "ui/RefreshView.h"

namespace ui {

class RefreshHeader : public RefreshView {
public:
    static constexpr double kHeight = 54;
    static inline const std::string kIdleText = "下拉刷新";
    static inline const std::string kPullingText = "松开立即刷新";
    static inline const std::string kRefreshingText = "正在刷新…";

    // Adds a header to the scroll view (replacing one it had) that runs `action` on each refresh.
    static std::shared_ptr<RefreshHeader> attach(ScrollView& scrollView, Action action);
    // The header of a scroll view, if it has one.
    static std::shared_ptr<RefreshHeader> of(const ScrollView& scrollView);

    explicit RefreshHeader(Action action);
    std::string className() const override { return "RefreshHeader"; }

protected:
    double pulledDistance(const ScrollView& scrollView) const override;
    double stripTop(const ScrollView& scrollView) const override;
    void reserve(ScrollView& scrollView, bool reserve) override;
    Point restingOffsetWhileRefreshing(const ScrollView& scrollView) const override;
};

}  // namespace ui
