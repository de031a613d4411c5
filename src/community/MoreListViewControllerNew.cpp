/*
 * Shows one topic's videos page by page in a two-column grid under a title bar with a back button.
 * Page requests go out through the paging object videos_. It calls askPage with the page to send.
 * Once requestFinished hands it a reply, it calls showVideos with the items and whether they
 * replace or extend the list. The controller keeps its own video list, copies it into the grid
 * after each change and reloads the grid. A tapped cover comes back as an index into that list and
 * is played. The activity spinner shows for each page request and hides on any reply or failure.
 */
#include "community/MoreListViewControllerNew.h"

#include "community/CommunityVideoPlayer.h"

#include "base/WeakBind.h"
#include "common/NetActivityIndicator.h"
#include "kits/Analytics.h"
#include "net/HttpClient.h"
#include "net/RequestCodes.h"
#include "ui/Font.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/RefreshFooter.h"
#include "ui/RefreshHeader.h"
#include "ui/Screen.h"

namespace {
// The name under which visits are logged. viewWillAppear and viewWillDisappear both use it, so
// each begin has its matching end.
constexpr const char* kPageName = "MoreList";
constexpr double kStatusHeight = 20;
constexpr double kBarHeight = 44;
// 64 points: the grid starts below the status strip and the title bar.
constexpr double kTop = kStatusHeight + kBarHeight;
}  // namespace

// The paging object sends pages through askPage and hands each reply's items to showVideos. It
// reaches the grid's scroll view through the third callback. The lambdas capture this, which holds
// only because videos_ is a member of the controller.
MoreListViewControllerNew::MoreListViewControllerNew()
    : videos_({.failedTip = "获取视频失败"},
              {.ask = [this](const ListPaging::Request& asked) { return askPage(asked); },
               .show = [this](const PagedList::Arrival& arrival) { showVideos(arrival); },
               .scrollView = [this]() -> ui::ScrollView* { return hotVideosView()->collectionView().get(); }}) {}

void MoreListViewControllerNew::loadView() {
    ui::ViewController::loadView();
    // Sizes come from the screen, not the view, so the bars span the full screen width.
    const double w = ui::Screen::bounds().size.width;
    view()->setBackgroundColor(ui::Color::whiteColor());

    titleLabel_ = std::make_shared<ui::Label>();
    titleLabel_->setFrame({0, kStatusHeight, w, kBarHeight});
    titleLabel_->setBackgroundColor(ui::Color::rgb(81, 147, 255));
    titleLabel_->setFont(ui::Font::boldSystemFont(20));
    titleLabel_->setTextColor(ui::Color::whiteColor());
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    // The title is read only here. A title set after the view has loaded never reaches the label.
    titleLabel_->setText(myTitle_);
    view()->addSubview(titleLabel_);

    auto statusStrip = std::make_shared<ui::View>(ui::Rect{0, 0, w, kStatusHeight});
    statusStrip->setBackgroundColor(ui::Color::rgb(37, 37, 37));
    view()->addSubview(statusStrip);

    // The button covers the bar's left 60 points, much wider than its arrow, and reports to
    // turnBack.
    backBtn_ = std::make_shared<ui::Button>(ui::Rect{0, kStatusHeight, 60, kBarHeight});
    backBtn_->setAccessibilityIdentifier("turnBack");
    backBtn_->addTarget(base::weakBind(this, &MoreListViewControllerNew::turnBack), ui::ControlEventTouchUpInside);
    auto backImg = std::make_shared<ui::ImageView>(ui::Image::named("turn_back_white.png"));
    backImg->setFrame({0, 0, 18, 18});
    // Centred 19 points in from the left and halfway down the button's 44-point height.
    backImg->setCenter({19, 22});
    // The arrow lets touches through, so they reach the button under it.
    backImg->setUserInteractionEnabled(false);
    backBtn_->addSubview(backImg);
    view()->addSubview(backBtn_);

    // Creates the grid if nothing has asked for it yet. The spinner is added last so it lies above
    // the grid.
    view()->addSubview(hotVideosView());
    view()->addSubview(NetActivityIndicator::instance().activityIndicatorView());
}

// The grid is made by whichever method calls this first, with the height left below the bars; its
// later frame comes from viewDidLayoutSubviews. The controller becomes its delegate, so tapped
// covers arrive in hotVideosCollectionView.
const std::shared_ptr<HotVideosCollectionView>& MoreListViewControllerNew::hotVideosView() {
    if (!hotVideosView_) {
        const auto screen = ui::Screen::bounds().size;
        hotVideosView_ = HotVideosCollectionView::initWithFrame({0, 0, screen.width, screen.height - kTop});
        hotVideosView_->setDelegate(base::sharedSelf(this));
    }
    return hotVideosView_;
}

void MoreListViewControllerNew::viewDidLayoutSubviews() {
    // The grid takes the page below the title bar; its list keeps the size it was made with.
    const auto size = view()->bounds().size;
    hotVideosView()->setFrame({0, kTop, size.width, size.height});
}

// The list is emptied before the first load so a reloaded view starts from nothing. setupRefresh
// attaches the pull controls to the grid before any page arrives.
void MoreListViewControllerNew::viewDidLoad() {
    videosArray_.clear();
    setupRefresh();
    queryMoreVideoList(ListPaging::kFirstLoad);
}

void MoreListViewControllerNew::viewWillAppear(bool) {
    // The page draws its own title bar, so the navigation bar is hidden without animation.
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    kits::Analytics::shared().beginLogPageView(kPageName);
}

void MoreListViewControllerNew::viewWillDisappear(bool) {
    kits::Analytics::shared().endLogPageView(kPageName);
}

void MoreListViewControllerNew::setupRefresh() {
    auto& list = *hotVideosView()->collectionView();
    // Pulling up past the bottom asks for the next page. Pulling down from the top asks for the
    // list again as a refresh.
    ui::RefreshFooter::attach(list, base::weakCall(this, [](MoreListViewControllerNew& self) {
                                  self.queryMoreVideoList(ListPaging::kLoadMore);
                              }));
    ui::RefreshHeader::attach(list, base::weakCall(this, [](MoreListViewControllerNew& self) {
                                  self.queryMoreVideoList(ListPaging::kRefresh);
                              }));
}

// The paging object turns the kind into a page request and calls askPage.
void MoreListViewControllerNew::queryMoreVideoList(int32_t kind) { videos_.ask(kind); }

std::shared_ptr<net::HttpRequest> MoreListViewControllerNew::askPage(const ListPaging::Request& asked) {
    // Shown for every page request; requestFinished and requestFailed hide it.
    NetActivityIndicator::instance().show();
    RequestAction action;
    action.code = kRequestTopicVideoList;
    // page is the number the paging object chose. mark_ is sent unchanged with every page.
    action.url = requestURL(kRequestTopicVideoList, {{"page", std::to_string(asked.page)}, {"mark", mark_}});
    action.delegate = base::sharedSelf(this);
    // The request is returned so the paging object can match the reply or failure to it.
    return HttpClient::instance().startWithRequestAction(action);
}

void MoreListViewControllerNew::requestFinished(const std::shared_ptr<net::HttpRequest>& request, int code,
                                                const base::Json& data) {
    NetActivityIndicator::instance().dismiss();
    // Replies with any other code only hide the spinner. The paging object gets the request so it
    // can tell which page the reply answers.
    if (code == kRequestTopicVideoList) videos_.replied(request, data);
}

void MoreListViewControllerNew::showVideos(const PagedList::Arrival& arrival) {
    // A Replace arrival starts the list again. Any other arrival is appended after what is already
    // shown.
    if (arrival.how == ListPaging::Reply::Replace) videosArray_.clear();
    addData(arrival.items);
    // setDataArray takes its vector by value, so the grid gets a copy. It must be given the list
    // again after each change, followed by a reload.
    hotVideosView()->setDataArray(videosArray_);
    hotVideosView()->collectionView()->reloadData();
}

void MoreListViewControllerNew::addData(const base::Json& videos) {
    // Parses the JSON items and appends them in order. Nothing already in the list is removed or
    // checked for repeats.
    auto models = BaseVideoModel::listFromJson(videos);
    videosArray_.insert(videosArray_.end(), models.begin(), models.end());
}

void MoreListViewControllerNew::requestFailed(const std::shared_ptr<net::HttpRequest>& request) {
    NetActivityIndicator::instance().dismiss();
    // The paging object takes the failure; its tip was set in the constructor.
    videos_.failed(request);
}

void MoreListViewControllerNew::playVideo(int32_t index) {
    // The index is a place in the list last copied into the grid, which is this list. A negative
    // or too-large index is ignored.
    if (index < 0 || size_t(index) >= videosArray_.size()) return;
    CommunityVideoPlayer::play(*this, videosArray_[size_t(index)]);
}

void MoreListViewControllerNew::hotVideosCollectionView(HotVideosCollectionView&, int32_t index) {
    playVideo(index);
}

void MoreListViewControllerNew::turnBack(ui::Control&) {
    // Does nothing when the controller is not inside a navigation controller.
    if (auto* nav = navigationController()) nav->popViewController(true);
}
