#include "ui/RefreshHeader.h"

namespace ui {

std::shared_ptr<RefreshHeader> RefreshHeader::attach(ScrollView& scrollView, Action action) {
    if (auto old = of(scrollView)) {
        old->endRefreshing();
        old->removeFromSuperview();
    }
    auto header = std::make_shared<RefreshHeader>(std::move(action));
    header->attachTo(scrollView);
    return header;
}

std::shared_ptr<RefreshHeader> RefreshHeader::of(const ScrollView& scrollView) {
    for (const auto& child : scrollView.subviews())
        if (auto header = std::dynamic_pointer_cast<RefreshHeader>(child)) return header;
    return nullptr;
}

RefreshHeader::RefreshHeader(Action action)
    : RefreshView(kHeight, {kIdleText, kPullingText, kRefreshingText, kIdleText}, std::move(action), true) {}

double RefreshHeader::pulledDistance(const ScrollView& sv) const {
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
