/*
 * Runs the community tab's list through a PagedList. queryGreatVideoList passes a load kind to
 * videos_, which calls askPage to start a request. requestFinished and requestFailed hand the
 * reply back, and videos_ then calls showVideos with the arrival. A replacing arrival rebuilds the
 * topics, their videos and the banner. Other arrivals append daily videos. The table maps section
 * s to the flat entries 2s and 2s + 1. Cover buttons carry the flat index as their tag, and "more"
 * buttons carry their section.
 */
#include "community/GreatVideosViewControllerNew.h"

#include "community/CommunityColors.h"
#include "community/CommunityGrid.h"
#include "community/CommunityVideoPlayer.h"
#include "community/CommunityVideoTile.h"
#include "community/MoreListViewControllerNew.h"
#include "community/SecondCell.h"
#include "community/search/SearchPageViewController.h"

#include "base/RunLoop.h"
#include "base/WeakBind.h"
#include "common/InstallHelper.h"
#include "common/NetActivityIndicator.h"
#include "kits/Analytics.h"
#include "net/HttpClient.h"
#include "net/ImageLoader.h"
#include "net/RequestCodes.h"
#include "ui/Font.h"
#include "ui/NavigationController.h"
#include "ui/RefreshFooter.h"
#include "ui/RefreshHeader.h"
#include "ui/Screen.h"
#include "ui/TabBar.h"

#include <string>

namespace {

constexpr const char* kPageName = "GreatVideos";
constexpr const char* kBannerPlaceholder = "kz_play_bg";
constexpr const char* kTopicIconPlaceholder = "school.png";
constexpr double kBannerHeight = 40;
// Sections 0 to 2 are topics, 3 the sibling app's promotion; later ones have no header.
constexpr int kHeaderedSections = 4;
constexpr int kTopicSections = 3;

ui::Size screenSize() {
    return ui::Screen::bounds().size;
}

}  // namespace

// The lambdas hold this. The scroll view they return is tableView_, which is null until loadView
// runs, so a load must not be asked before then.
GreatVideosViewControllerNew::GreatVideosViewControllerNew()
    : videos_({.failedTip = "获取精彩视频失败", .timedOutTip = "请求超时,请稍后重试", .nullDataTip = "后台数据异常"},
              {.ask = [this](const ListPaging::Request& asked) { return askPage(asked); },
               .show = [this](const PagedList::Arrival& arrival) { showVideos(arrival); },
               .scrollView = [this]() -> ui::ScrollView* { return tableView_.get(); }}) {}

void GreatVideosViewControllerNew::loadView() {
    ui::ViewController::loadView();
    const double w = screenSize().width, h = screenSize().height;
    view()->setBackgroundColor(ui::Color::whiteColor());

    auto titleView = std::make_shared<ui::View>(ui::Rect{0, 0, w - 40, 44});
    titleView->setBackgroundColor(ui::Color::clear());
    searchField_ = std::make_shared<ui::TextField>(ui::Rect{0, 7, w - 40, 30});
    // The field only shows a placeholder. The clear button laid over the whole title view takes
    // the taps and opens search, and it is added last so it stays on top.
    searchField_->setUserInteractionEnabled(false);
    searchField_->setBackgroundColor(ui::Color::whiteColor());
    searchField_->setTextColor(ui::Color::gray());
    searchField_->setPlaceholder("请输入游戏名、视频名");
    searchField_->setFont(ui::Font::systemFont(12));
    searchField_->layer().setCornerRadius(15);
    searchField_->setLeftView(std::make_shared<ui::View>(ui::Rect{0, 0, 10, 30}));
    searchField_->setLeftViewMode(ui::TextFieldViewMode::Always);
    titleView->addSubview(searchField_);
    auto searchIcon = std::make_shared<ui::ImageView>(ui::Image::named("search_blue.png"));
    searchIcon->setFrame({0, 0, 20, 20});
    // The icon's centre sits 10 pt plus half its 20 pt width in from the field's right edge, which
    // is 20 pt from that edge.
    searchIcon->setCenter({searchField_->right() - (10 + 20 / 2.0), searchField_->center().y});
    titleView->addSubview(searchIcon);
    auto searchBtn = std::make_shared<ui::Button>(titleView->bounds());
    searchBtn->setAccessibilityIdentifier("searchBtn");
    searchBtn->addTarget(base::weakBind(this, &GreatVideosViewControllerNew::searchAction),
                         ui::ControlEventTouchUpInside);
    titleView->addSubview(searchBtn);
    navigationItem().setTitleView(titleView);

    // Kept to the page's own area above the tab bar: under the see-through bar the resting
    // load-more strip, which waits just past the last row, would show through the tab titles.
    tableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, w, h - ui::TabBar::kHeight});
    tableView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    auto self = base::sharedSelf(this);
    tableView_->setDataSource(self);
    tableView_->setDelegate(self);
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setTableFooterView(std::make_shared<ui::View>());

    // A 40 pt table header with the banner image and a same-sized button over it.
    auto header = std::make_shared<ui::View>(ui::Rect{0, 0, w, kBannerHeight});
    banner_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, w, kBannerHeight});
    banner_->setContentMode(ui::ContentMode::ScaleAspectFill);
    banner_->setClipsToBounds(true);
    header->addSubview(banner_);
    auto bannerBtn = std::make_shared<ui::Button>(banner_->frame());
    bannerBtn->setAccessibilityIdentifier("bannerBtn");
    bannerBtn->addTarget(base::weakBind(this, &GreatVideosViewControllerNew::bannerAction),
                         ui::ControlEventTouchUpInside);
    header->addSubview(bannerBtn);
    tableView_->setTableHeaderView(header);
    view()->addSubview(tableView_);

    // A zero-height view returned for every section that has no header.
    blankView_ = std::make_shared<ui::View>(ui::Rect{0, 0, w, 0});
    // Made once and shared by every tile this page shows.
    highLightedImg_ = CommunityVideoTile::makeHighLightedImage();

    // Added after the table so the indicator draws above it.
    view()->addSubview(NetActivityIndicator::instance().activityIndicatorView());
}

// Clears both lists before the first load. setupRefresh needs the tableView_ that loadView
// created.
void GreatVideosViewControllerNew::viewDidLoad() {
    titlesArray_.clear();
    dataArray_.clear();
    setupRefresh();
    queryGreatVideoList(ListPaging::kFirstLoad);
}

void GreatVideosViewControllerNew::viewWillAppear(bool) {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, false);
    kits::Analytics::shared().beginLogPageView(kPageName);
}

void GreatVideosViewControllerNew::viewWillDisappear(bool) {
    kits::Analytics::shared().endLogPageView(kPageName);
}

void GreatVideosViewControllerNew::setupRefresh() {
    // A pull past the end asks for more, and a pull down at the top refreshes.
    ui::RefreshFooter::attach(*tableView_, base::weakCall(this, [](GreatVideosViewControllerNew& self) {
        self.queryGreatVideoList(ListPaging::kLoadMore);
    }));
    ui::RefreshHeader::attach(*tableView_, base::weakCall(this, [](GreatVideosViewControllerNew& self) {
        self.queryGreatVideoList(ListPaging::kRefresh);
    }));
}

void GreatVideosViewControllerNew::showActivityIndicator() { NetActivityIndicator::instance().showOver(*view()); }

void GreatVideosViewControllerNew::queryGreatVideoList(int32_t kind) { videos_.ask(kind); }

// Shows the indicator and returns the request so videos_ can match its reply. Page 1 asks for the
// topics, and each later page asks for the daily list one page lower. For example, list page 3
// asks for daily page 2.
std::shared_ptr<net::HttpRequest> GreatVideosViewControllerNew::askPage(const ListPaging::Request& asked) {
    showActivityIndicator();
    RequestAction action;
    if (asked.page > 1) {
        // The daily list counts its own pages from 1 at the first load-more.
        action.code = kRequestHomeDaily;
        action.url = requestURL(kRequestHomeDaily, {{"page", std::to_string(asked.page - 1)}});
    } else {
        action.code = kRequestTopics;
        action.url = requestURL(kRequestTopics, {{"page", std::to_string(asked.page)}});
    }
    action.delegate = base::sharedSelf(this);
    return HttpClient::instance().startWithRequestAction(action);
}

void GreatVideosViewControllerNew::requestFinished(const std::shared_ptr<net::HttpRequest>& request, int code,
                                                   const base::Json& data) {
    // The indicator is dismissed for every reply. Only the two codes this page asks with reach
    // videos_.
    NetActivityIndicator::instance().dismiss();
    if (code == kRequestTopics || code == kRequestHomeDaily) videos_.replied(request, data);
}

void GreatVideosViewControllerNew::showVideos(const PagedList::Arrival& arrival) {
    // A replacing arrival, such as a first load or a refresh, takes the banner from the reply and
    // rebuilds both lists from the topics.
    if (arrival.how == ListPaging::Reply::Replace) {
        bannerDic_ = arrival.reply.data1();
        titlesArray_.clear();
        dataArray_.clear();
        addTopics(arrival.items);
        loadBannerImg();
    } else {
        auto videos = BaseVideoModel::listFromJson(arrival.items);
        dataArray_.insert(dataArray_.end(), videos.begin(), videos.end());
        // Page 2 is the first daily page, and only with it does the hot-videos title get appended.
        if (arrival.asked.page == 2) {
            GVSectionHeaderModel hot;
            hot.tag = 4;
            hot.name = kHotVideosTitle;
            titlesArray_.push_back(hot);
        }
    }
    tableView_->reloadData();
}

// A non-array reply adds nothing, and non-object entries are skipped. Each topic's videos follow
// the previous topic's videos with no padding, so a video's section is always its flat index
// divided by 2.
void GreatVideosViewControllerNew::addTopics(const base::Json& topics) {
    if (!topics.is_array()) return;
    for (const auto& topic : topics) {
        if (!topic.is_object()) continue;
        titlesArray_.push_back(GVSectionHeaderModel::fromJson(topic));
        auto videos = BaseVideoModel::listFromJson(base::json::member(topic, "topicList"));
        dataArray_.insert(dataArray_.end(), videos.begin(), videos.end());
    }
}

void GreatVideosViewControllerNew::requestFailed(const std::shared_ptr<net::HttpRequest>& request) {
    NetActivityIndicator::instance().dismiss();
    videos_.failed(request);
}

void GreatVideosViewControllerNew::loadBannerImg() {
    // The placeholder shows while the banner loads, and also when "bannerFlag" is missing.
    net::setImageWithURL(banner_, base::json::text(bannerDic_, "bannerFlag"), ui::Image::named(kBannerPlaceholder));
}

const GVSectionHeaderModel* GreatVideosViewControllerNew::topicForSection(int section) const {
    // Null for a negative section, for section 3 and above, and for any section past the topics
    // that arrived. For example, with two topics section 2 gets null.
    if (section < 0 || section >= kTopicSections || size_t(section) >= titlesArray_.size()) return nullptr;
    return &titlesArray_[size_t(section)];
}

// ---- sections and rows ----------------------------------------------------------------------

int GreatVideosViewControllerNew::numberOfSectionsInTableView(ui::TableView&) {
    // Integer division: with 7 videos there are 3 sections, and video 6 shows only once an eighth
    // arrives.
    return int(dataArray_.size() / 2);
}

int GreatVideosViewControllerNew::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return 1;
}

std::shared_ptr<ui::TableViewCell> GreatVideosViewControllerNew::tableViewCellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath indexPath) {
    // A fresh cell is made when none can be reused or the reused one is not a SecondCell.
    auto cell = std::dynamic_pointer_cast<SecondCell>(table.dequeueReusableCellWithIdentifier(SecondCell::kIdentifier));
    if (!cell) cell = std::make_shared<SecondCell>();
    for (int index : {2 * indexPath.section, 2 * indexPath.section + 1}) {
        // The bounds check skips indexes that are out of range.
        if (index < 0 || size_t(index) >= dataArray_.size()) continue;
        auto& tile = cell->tileFor(index);
        tile.show(dataArray_[size_t(index)], index, highLightedImg_);
        // Clears the targets first, because a reused cell still holds its old targets and a tap
        // would otherwise fire the play action more than once.
        tile.coverBtn->removeAllTargets();
        tile.coverBtn->addTarget(base::weakBind(this, &GreatVideosViewControllerNew::playVideoAction),
                                 ui::ControlEventTouchUpInside);
    }
    return cell;
}

double GreatVideosViewControllerNew::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return CommunityGrid::rowHeight(screenSize().height);
}

double GreatVideosViewControllerNew::tableViewHeightForHeaderInSection(ui::TableView&, int section) {
    // Sections 0 to 2 are 48 pt only when their topic arrived, section 3 (the promotion) is always
    // 48 pt, and later sections get 0.
    if (section < kTopicSections) return topicForSection(section) ? GreatVideosSection::kHeight : 0;
    return section < kHeaderedSections ? GreatVideosSection::kHeight : 0;
}

std::shared_ptr<ui::View> GreatVideosViewControllerNew::tableViewViewForHeaderInSection(ui::TableView&, int section) {
    if (section >= kHeaderedSections) return blankView_;
    const auto* topic = topicForSection(section);
    // A topic section whose topic never came (fewer topics than pairs): no header to show.
    if (section < kTopicSections && !topic) return blankView_;

    // A new header is built on every call rather than reused. The "more" button's tag is the
    // section, which moreAction reads back.
    auto header = GreatVideosSection::create(screenSize().width);
    header->moreBtn()->setTag(section);
    header->moreBtn()->addTarget(base::weakBind(this, &GreatVideosViewControllerNew::moreAction),
                                 ui::ControlEventTouchUpInside);
    // A topic shows contentView1. Section 3, which has no topic, shows the promotion in
    // contentView2.
    const bool isTopic = topic != nullptr;
    header->contentView1()->setHidden(!isTopic);
    header->contentView2()->setHidden(isTopic);
    if (isTopic) {
        header->title()->setText(topic->name);
        net::setImageWithURL(header->iconImg(), topic->flagPath, ui::Image::named(kTopicIconPlaceholder));
    }
    return header;
}

// ---- actions ----------------------------------------------------------------------------------

void GreatVideosViewControllerNew::bannerAction(ui::Control&) {
    // The banner leads to the sibling viewer app.
    InstallHelper::openViewerApp();
}

void GreatVideosViewControllerNew::searchAction(ui::Control&) {
    // Does nothing when the page is not inside a navigation controller.
    auto* nav = navigationController();
    if (!nav) return;
    auto search = std::make_shared<SearchPageViewController>();
    search->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(search, true);
}

void GreatVideosViewControllerNew::moreAction(ui::Button& sender) {
    // Gives brief tap feedback, and the delayed call clears the colour again only if the button
    // still exists.
    sender.setBackgroundColor(community::kTappedMoreColor);
    base::dispatchAfter(community::kTapFeedbackSeconds, base::weakCall(sender.weak_from_this(), [](ui::View& button) {
                            button.setBackgroundColor(ui::Color::clear());
                        }));
    // The tag is the header's section. Tag 3 leads to the sibling app, and any other valid tag
    // indexes titlesArray_.
    const int section = sender.tag();
    if (section == kSiblingAppSection) return InstallHelper::openViewerApp();
    // The header may stand from a list that has since been replaced: its topic must still exist.
    if (section < 0 || size_t(section) >= titlesArray_.size()) return;
    auto* nav = navigationController();
    if (!nav) return;
    const auto& topic = titlesArray_[size_t(section)];
    // The pushed list gets the topic's title and the mark that its own list is asked by.
    auto more = std::make_shared<MoreListViewControllerNew>();
    more->setMyTitle(topic.name);
    more->setMark(topic.mark);
    more->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(more, true);
}

void GreatVideosViewControllerNew::playVideoAction(ui::Button& sender) {
    const int index = sender.tag();
    // A stale tag past the current list does nothing.
    if (index < 0 || size_t(index) >= dataArray_.size()) return;
    sender.setSelected(!sender.isSelected());
    std::weak_ptr<ui::Label> title;
    // Section = index / 2, so index 5 lands in section 2. The title is tinted only when that row's
    // cell is on screen, because otherwise no cell comes back.
    if (auto cell = std::dynamic_pointer_cast<SecondCell>(
            tableView_->cellForRowAtIndexPath(ui::IndexPath::forRow(0, index / 2)))) {
        auto& label = cell->tileFor(index).title;
        label->setTextColor(community::kTappedTitleColor);
        title = label;
    }
    // The restore holds the very button and title it changed, weakly: after a reload their row
    // may be gone or show another video, and then there is nothing (or only that cell) to restore.
    std::weak_ptr<ui::Button> button = std::static_pointer_cast<ui::Button>(sender.shared_from_this());
    base::dispatchAfter(community::kTapFeedbackSeconds,
                        base::weakCall(this, [button, title](GreatVideosViewControllerNew& self) {
                            self.playVideoActionTouchCancel(button, title);
                        }));
    // Playback starts straight away. The selected look and the tint are undone only after
    // kTapFeedbackSeconds.
    CommunityVideoPlayer::play(*this, dataArray_[size_t(index)]);
}

void GreatVideosViewControllerNew::playVideoActionTouchCancel(const std::weak_ptr<ui::Button>& button,
                                                              const std::weak_ptr<ui::Label>& title) {
    // Either side is skipped when its view has been freed.
    if (auto b = button.lock()) b->setSelected(false);
    if (auto t = title.lock()) t->setTextColor(community::kTitleColor);
}
