/*
 * Supplies the header's geometry to RefreshView. The strip sits just above the content at y -54,
 * and refreshing widens the top inset by its height.
 */
#include "ui/RefreshHeader.h"

namespace ui {

std::shared_ptr<RefreshHeader> RefreshHeader::attach(ScrollView& scrollView, Action action) {
    return attachNew<RefreshHeader>(scrollView, std::move(action));
}

std::shared_ptr<RefreshHeader> RefreshHeader::of(const ScrollView& scrollView) {
    return find<RefreshHeader>(scrollView);
}

RefreshHeader::RefreshHeader(Action action)
    : RefreshView(kHeight, {kIdleText, kPullingText, kRefreshingText, kIdleText}, std::move(action), true) {}

double RefreshHeader::pulledDistance(const ScrollView& sv) const {
    // Leaves out the header's own reserved room. With a top inset of 0 and an offset of -60 the
    // pull is 60, past 54, so the state turns to Pulling.
    return -(sv.contentOffset().y + sv.contentInset().top - reserved());
}

double RefreshHeader::stripTop(const ScrollView&) const {
    return -kHeight;
}

void RefreshHeader::reserve(ScrollView& sv, bool reserve) {
    EdgeInsets inset = sv.contentInset();
    inset.top += reserve ? kHeight : -kHeight;
    sv.setContentInset(inset);
}

Point RefreshHeader::restingOffsetWhileRefreshing(const ScrollView& sv) const {
    return {sv.contentOffset().x, -sv.contentInset().top};
}

}  // namespace ui
