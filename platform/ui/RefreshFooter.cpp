#include "ui/RefreshFooter.h"

#include <algorithm>

namespace ui {

std::shared_ptr<RefreshFooter> RefreshFooter::attach(ScrollView& scrollView, Action action) {
    return attachNew<RefreshFooter>(scrollView, std::move(action));
}

std::shared_ptr<RefreshFooter> RefreshFooter::of(const ScrollView& scrollView) {
    return find<RefreshFooter>(scrollView);
}

RefreshFooter::RefreshFooter(Action action)
    : RefreshView(kHeight, {kIdleText, kPullingText, kRefreshingText, kNoMoreDataText}, std::move(action), false) {}

// The footer keeps its room, so that the end of the list says there is no more.
void RefreshFooter::endRefreshingWithNoMoreData() {
    finish(State::NoMoreData, true);
}

void RefreshFooter::resetNoMoreData() {
    if (state() != State::NoMoreData) return;
    setState(State::Idle);
    releaseRoom();
}

// Right after the content, or after the bottom edge while the content is shorter than the view.
double RefreshFooter::stripTop(const ScrollView& sv) const {
    EdgeInsets inset = sv.contentInset();
    return std::max(sv.contentSize().height, sv.bounds().height() - inset.top - (inset.bottom - reserved()));
}

double RefreshFooter::pulledDistance(const ScrollView& sv) const {
    double bottomInset = sv.contentInset().bottom - reserved();
    return sv.contentOffset().y + sv.bounds().height() - bottomInset - stripTop(sv);
}

void RefreshFooter::reserve(ScrollView& sv, bool reserve) {
    EdgeInsets inset = sv.contentInset();
    inset.bottom += reserve ? kHeight : -kHeight;
    sv.setContentInset(inset);
}

Point RefreshFooter::restingOffsetWhileRefreshing(const ScrollView& sv) const {
    return {sv.contentOffset().x, sv.maxContentOffset().y};
}

}  // namespace ui
