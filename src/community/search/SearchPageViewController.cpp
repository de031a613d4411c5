/*
 * Runs the search page. Typing asks the server for name suggestions, which show in a table.
 * Picking a suggestion, a history word or a hot word calls search. search stores the word in
 * videoName_ and starts page 1 of two result lists, one sorted by time and one by flowers, shown
 * as two pages of a pager. Each list has its own paging object, video data and grid. Under these
 * lies a default display of two word panels: history from the local database and hot words from
 * the server. Replies arrive in requestFinished and are routed by request code. A searched word
 * enters history only once a result page arrives.
 */
#include "community/search/SearchPageViewController.h"

#include "community/CommunityVideoPlayer.h"
#include "community/search/SearchCell.h"

#include "common/TipService.h"
#include "base/WeakBind.h"
#include "common/NetActivityIndicator.h"
#include "common/ToolKit.h"
#include "common/TouchEndedRootView.h"
#include "db/DBManager.h"
#include "kits/Analytics.h"
#include "net/HttpClient.h"
#include "net/RequestCodes.h"
#include "net/ServerReply.h"
#include "ui/Application.h"
#include "ui/Font.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/RefreshFooter.h"
#include "ui/RefreshHeader.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cctype>

namespace {

// Used for both the begin and end logging calls, so each visit is closed.
constexpr const char* kPageName = "SearchPage";
// The table of searched words in the database opened as myDATABASE.
constexpr const char* kHistoryTable = "searchHistory";
constexpr const char* kFailedTip = "获取异常";
constexpr const char* kTimedOutTip = "请求超时,请稍后重试";
constexpr double kTop = 64;             // status strip and search bar
constexpr double kPagerBarHeight = 44;  // the pager's titles
// The top of both the suggestions table and the default display, 10 points under the bar.
constexpr double kPanelsTop = 74;
const ui::Color kPageGrey = ui::Color::rgb(245, 245, 245);
const ui::Color kBlue = ui::Color::rgb(76, 165, 251);

}  // namespace

// ---- Building ------------------------------------------------------------------------------------

SearchPageViewController::SearchPageViewController() : lists_{sortedList(kByTime), sortedList(kByFlower)} {}

// The lambdas capture this and sort, so both lists share askPage and showVideos and are told apart
// by sort. Unlike the topic list, these set the items kind, a timeout tip and tipsEmptyFirstPage.
// The data and the grid start empty; grid makes the grid on first use.
SearchPageViewController::SortedList SearchPageViewController::sortedList(int32_t sort) {
    return {PagedList({.items = PagedList::Items::DataList,
                       .failedTip = kFailedTip,
                       .timedOutTip = kTimedOutTip,
                       .tipsEmptyFirstPage = true},
                      {.ask = [this, sort](const ListPaging::Request& asked) { return askPage(asked, sort); },
                       .show = [this, sort](const PagedList::Arrival& arrival) { showVideos(arrival, sort); },
                       .scrollView = [this, sort]() -> ui::ScrollView* { return grid(sort)->collectionView().get(); }}),
            {},
            {}};
}

void SearchPageViewController::loadView() {
    const ui::Rect screen = ui::Screen::bounds();
    const double w = screen.size.width;
    // The root view ends editing when a touch ends on it, closing the keyboard on a tap outside
    // the field.
    auto root = std::make_shared<TouchEndedRootView>(screen);
    root->onTouchEnded = base::weakCall(this, [](SearchPageViewController& self) { self.endEditing(); });
    setView(root);

    auto statusStrip = std::make_shared<ui::View>(ui::Rect{0, 0, w, 20});
    statusStrip->setBackgroundColor(ui::Color::whiteColor());
    root->addSubview(statusStrip);
    buildSearchBar(*root, w);

    backBtn_ = std::make_shared<ui::Button>(ui::Rect{10, 20, 60, 44});
    backBtn_->setAccessibilityIdentifier("turnBack");
    backBtn_->addTarget(base::weakBind(this, &SearchPageViewController::turnBack), ui::ControlEventTouchUpInside);
    root->addSubview(backBtn_);
    // The arrow is a sibling lying over the button. With interaction off, taps on it reach the
    // button.
    auto arrow = std::make_shared<ui::ImageView>(ui::Image::named("turn_back.png"));
    arrow->setFrame({10, 33, 18, 18});
    arrow->setUserInteractionEnabled(false);
    root->addSubview(arrow);

    // Sits at y 63, the last half point of the bar.
    auto divider = std::make_shared<ui::ImageView>(ui::Rect{0, 63, w, 0.5});
    divider->setBackgroundColor(ui::Color::rgb(200, 200, 200));
    root->addSubview(divider);

    root->addSubview(NetActivityIndicator::instance().activityIndicatorView());
}

void SearchPageViewController::buildSearchBar(ui::View& root, double w) {
    auto bar = std::make_shared<ui::View>(ui::Rect{0, 20, w, 44});
    bar->setBackgroundColor(ui::Color::whiteColor());
    root.addSubview(bar);

    // Starting 40 points from the left leaves room for the back arrow. The 15-point radius on a
    // 30-point height gives round ends.
    searchTextField_ = std::make_shared<ui::TextField>(ui::Rect{40, 7, w - 60, 30});
    searchTextField_->setAccessibilityIdentifier("searchTextField");
    searchTextField_->setBackgroundColor(kPageGrey);
    searchTextField_->setTextColor(ui::Color::gray());
    searchTextField_->setPlaceholder("请输入游戏名、视频名");
    searchTextField_->setFont(ui::Font::systemFont(12));
    searchTextField_->layer().setCornerRadius(15);
    searchTextField_->layer().setBorderWidth(0.5);
    searchTextField_->layer().setBorderColor(ui::Color::whiteColor());
    // A 10-point left view pads the text away from the rounded edge.
    searchTextField_->setLeftView(std::make_shared<ui::View>(ui::Rect{0, 0, 10, 30}));
    searchTextField_->setLeftViewMode(ui::TextFieldViewMode::Always);
    // The search icon lies over the field's right end: a long word stops short of it.
    searchTextField_->setRightView(std::make_shared<ui::View>(ui::Rect{0, 0, 10 + 20 + 6, 30}));
    searchTextField_->setRightViewMode(ui::TextFieldViewMode::Always);
    searchTextField_->setDelegate(base::sharedSelf(this));
    searchTextField_->addTarget(base::weakBind(this, &SearchPageViewController::textFieldValueChanged),
                                ui::ControlEventEditingChanged);
    bar->addSubview(searchTextField_);

    const ui::Rect field = searchTextField_->frame();
    auto icon = std::make_shared<ui::ImageView>(ui::Image::named("search_blue.png"));
    icon->setFrame({0, 0, 20, 20});
    // Placed 10 points plus half the icon in from the field's right end, and centred vertically.
    // On a 320-wide screen the field ends at 300, so the icon centre is at (280, 22).
    icon->setCenter({field.maxX() - (10 + 20 / 2.0), field.midY()});
    icon->setUserInteractionEnabled(false);
    bar->addSubview(icon);

    // A 50×32 hit area centred on the 20-point icon, added after the field so it lies above it.
    searchBtn_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 50, 32});
    searchBtn_->setCenter(icon->center());
    searchBtn_->setAccessibilityIdentifier("searchBtn");
    searchBtn_->addTarget(base::weakBind(this, &SearchPageViewController::searchAction), ui::ControlEventTouchUpInside);
    bar->addSubview(searchBtn_);
}

const std::shared_ptr<ui::TableView>& SearchPageViewController::searchTabelView() {
    // Made hidden on first call. The controller is both its data source and its delegate.
    if (!searchTabelView_) {
        const auto screen = ui::Screen::bounds().size;
        searchTabelView_ =
            std::make_shared<ui::TableView>(ui::Rect{0, kPanelsTop, screen.width, screen.height - kPanelsTop});
        searchTabelView_->setAccessibilityIdentifier("searchTable");
        searchTabelView_->setBackgroundColor(kPageGrey);
        searchTabelView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        searchTabelView_->setTableFooterView(std::make_shared<ui::View>());
        auto self = base::sharedSelf(this);
        searchTabelView_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
        searchTabelView_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
        searchTabelView_->setHidden(true);
    }
    return searchTabelView_;
}

const std::shared_ptr<ui::SegmentedPager>& SearchPageViewController::segmentedPager() {
    // Made on first call, which also adds it to the view. It starts hidden until queryVideos shows
    // it.
    if (!segmentedPager_) {
        const auto screen = ui::Screen::bounds().size;
        segmentedPager_ = std::make_shared<ui::SegmentedPager>(ui::Rect{0, kTop, screen.width, screen.height});
        segmentedPager_->setAccessibilityIdentifier("resultPager");
        segmentedPager_->setHidden(true);
        segmentedPager_->setBottomMargin(kTop);
        auto& control = *segmentedPager_->segmentedControl();
        control.setBackgroundColor(ui::Color::whiteColor());
        control.setFont(ui::Font::systemFont(16));
        control.setTextColor(ui::Color::gray());
        control.setSelectedTextColor(kBlue);
        control.setSelectionIndicatorColor(kBlue);
        control.setSelectionIndicatorHeight(2);
        control.setBottomBorder(ui::Color::rgb(230, 230, 230), 0.5);
        segmentedPager_->pager()->setBounces(false);
        auto self = base::sharedSelf(this);
        segmentedPager_->setDataSource(std::weak_ptr<ui::SegmentedPagerDataSource>(self));
        segmentedPager_->setDelegate(std::weak_ptr<ui::SegmentedPagerDelegate>(self));
        view()->addSubview(segmentedPager_);
    }
    return segmentedPager_;
}

const std::shared_ptr<HotVideosCollectionView>& SearchPageViewController::grid(int32_t sort) {
    // Each sort keeps its grid in its own entry. The height leaves out the 64-point bar and the
    // 44-point page titles.
    auto& list = lists_[sortIndex(sort)];
    if (!list.view) {
        const auto screen = ui::Screen::bounds().size;
        list.view =
            HotVideosCollectionView::initWithFrame({0, 0, screen.width, screen.height - kTop - kPagerBarHeight});
        // Any sort other than kByFlower is named as the time list.
        list.view->setAccessibilityIdentifier(sort == kByFlower ? "hotVideos" : "newVideos");
        // Taps on either grid come to hotVideosCollectionView, which tells the grids apart.
        list.view->setDelegate(base::sharedSelf(this));
    }
    return list.view;
}

void SearchPageViewController::viewDidLayoutSubviews() {
    // Layout never creates the pager; before it exists there is nothing to place.
    if (segmentedPager_)
        segmentedPager_->setFrame({0, kTop, view()->bounds().size.width, view()->bounds().size.height});
}

void SearchPageViewController::viewDidLoad() {
    view()->setBackgroundColor(kPageGrey);
    // The history read starts before the hot-word request. Whichever finishes second finds the
    // other's words ready when the display is built.
    initData();
    queryHotKeyWord();
    // The table goes just under the spinner, so the spinner stays above it.
    view()->insertSubviewBelow(searchTabelView(), NetActivityIndicator::instance().activityIndicatorView());
    // setupRefresh creates both grids, so they exist before any search.
    setupRefresh();
}

void SearchPageViewController::setupRefresh() {
    // A pull acts on the list pulled, which is the page that shows.
    for (const int32_t sort : {kByTime, kByFlower}) {
        auto& list = *grid(sort)->collectionView();
        ui::RefreshFooter::attach(list, base::weakCall(this, [sort](SearchPageViewController& self) {
                                      self.queryVideos(ListPaging::kLoadMore, sort);
                                  }));
        ui::RefreshHeader::attach(list, base::weakCall(this, [sort](SearchPageViewController& self) {
                                      self.queryVideos(ListPaging::kRefresh, sort);
                                  }));
    }
}

void SearchPageViewController::viewWillAppear(bool) {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    // Dark status text over the white strip while on this page. Leaving puts back the light style
    // and the navigation bar.
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::Default);
    kits::Analytics::shared().beginLogPageView(kPageName);
}

void SearchPageViewController::viewWillDisappear(bool) {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, false);
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent);
    kits::Analytics::shared().endLogPageView(kPageName);
}

// ---- History and the default display -----------------------------------------------------------

void SearchPageViewController::initData() {
    // All in-memory lists start empty; the database callback then fills the history.
    hotArray_.clear();
    historyArray_.clear();
    searchArray_.clear();
    for (auto& list : lists_) list.data.clear();
    DBManager::instance().initWithDBName("myDATABASE").doQueryWithSql(
        DBManager::kSearchHistoryNewestFirst, base::weakCall(this, [](SearchPageViewController& self, const DBRows& rows) {
            self.historyArray_.clear();
            // At most kHistoryShown rows, newest first. Each entry's id is its position, and a row
            // without a name column gives an empty name.
            for (size_t i = 0; i < rows.size() && i < kHistoryShown; ++i) {
                const auto name = rows[i].find("name");
                self.historyArray_.push_back(
                    {{"id", i}, {"name", name == rows[i].end() ? std::string() : name->second}});
            }
            // Words that come once the panels show (the file was held) are shown then.
            if (self.defaultDiplayView_ && self.defaultDiplayView_->superview()) self.refreshDefaultDisplay();
        }));
}

void SearchPageViewController::insertSearchHistory(const std::string& word) {
    auto& db = DBManager::instance().initWithDBName("myDATABASE");
    // Inserts only when no row already holds the word, so each word is stored once. The callback
    // captures the word, not the controller.
    db.doQueryAllWithTableColumnListConditionMap(kHistoryTable, {}, {{"name", word}}, [word](const DBRows& rows) {
        if (rows.empty()) DBManager::instance().insertWithTable(kHistoryTable, {{"name", word}}, {});
    });
}

double SearchPageViewController::historyLineHeight(size_t count) {
    // Fewer words get taller lines: 1–2 words 36, 3–4 words 34, more than that 32.
    if (count <= 2) return 36;
    if (count <= 4) return 34;
    return 32;
}

void SearchPageViewController::defaultDisplay() {
    const auto screen = ui::Screen::bounds().size;
    const double w = screen.width - 20;
    // A new container each call, 10 points in from each side; refreshDefaultDisplay removes the
    // old one first.
    defaultDiplayView_ = std::make_shared<ui::View>(ui::Rect{10, kPanelsTop, w, screen.height});
    defaultDiplayView_->setAccessibilityIdentifier("defaultDisplay");
    defaultDiplayView_->setBackgroundColor(ui::Color::clear());
    auto self = base::sharedSelf(this);

    double y = 0;
    historyView_.reset();
    if (const size_t n = historyArray_.size(); n > 0) {
        historyView_ =
            SPHistoryView::initWithFrame(ui::Rect{0, 0, w, SPHistoryView::heightFor(n, historyLineHeight(n))});
        historyView_->setAccessibilityIdentifier("historyView");
        historyView_->setDelegate(self);
        historyView_->setUpView(historyArray_, "搜索记录", "清空记录");
        defaultDiplayView_->addSubview(historyView_);
        y = historyView_->frame().maxY() + 10;
    }
    hotSearchView_ = SPHistoryView::initWithFrame(ui::Rect{0, y, w, SPHistoryView::heightFor(hotArray_.size(), 32)});
    hotSearchView_->setAccessibilityIdentifier("hotSearchView");
    hotSearchView_->setDelegate(self);
    // The display does not scroll: a word below the screen's edge can never be seen or tapped,
    // and a button for each of a reply's thousands of words would hold the page for seconds.
    const size_t shown = std::min(hotArray_.size(), SPHistoryView::wordsShownWithin(screen.height - kPanelsTop - y));
    hotSearchView_->setUpView({hotArray_.begin(), hotArray_.begin() + std::ptrdiff_t(shown)}, "热门搜索", "");
    defaultDiplayView_->addSubview(hotSearchView_);

    // Under the suggestions and the results, whichever came first.
    view()->insertSubviewBelow(defaultDiplayView_, searchTabelView());
}

void SearchPageViewController::refreshDefaultDisplay() {
    // The panels and their container are removed before defaultDisplay builds new ones from the
    // current arrays.
    if (historyView_) historyView_->removeFromSuperview();
    if (hotSearchView_) hotSearchView_->removeFromSuperview();
    if (defaultDiplayView_) defaultDiplayView_->removeFromSuperview();
    defaultDisplay();
}

void SearchPageViewController::SPHistoryViewClickWithTag(SPHistoryView& panel, int32_t tag) {
    // The tapped panel picks the word list: the history panel, otherwise the hot panel.
    const bool history = &panel == historyView_.get();
    const auto& words = history ? historyArray_ : hotArray_;
    // A tag outside that list does nothing.
    if (tag < 0 || size_t(tag) >= words.size()) return;
    // A history word is already stored; a hot word is stored once searched.
    search(base::json::text(words[size_t(tag)], "name"), !history);
}

void SearchPageViewController::SPHistoryViewClearAll(SPHistoryView&, int32_t) {
    // Deletes every history row, then rebuilds the display with no history panel and the hot panel
    // at the top.
    DBManager::instance().initWithDBName("myDATABASE").deleteWithTable(kHistoryTable, {}, {});
    historyArray_.clear();
    refreshDefaultDisplay();
}

// ---- Typing and suggestions --------------------------------------------------------------------

void SearchPageViewController::textFieldValueChanged(ui::Control&) {
    // An empty field hides the suggestions and sends nothing.
    if (searchTextField_->text().empty()) {
        searchTabelView()->setHidden(true);
        return;
    }
    searchTabelView()->setHidden(false);
    querySearchVideoNames();
}

void SearchPageViewController::searchAction(ui::Control&) {
    // Unlike typing, a tap on the search icon asks for suggestions even when the field is empty.
    searchTabelView()->setHidden(false);
    querySearchVideoNames();
}

bool SearchPageViewController::textFieldShouldReturn(ui::TextField&) {
    endEditing();
    // Return only closes the keyboard; it does not search.
    return false;
}

void SearchPageViewController::scrollViewDidScroll(ui::ScrollView&) {
    endEditing();
}

void SearchPageViewController::endEditing() {
    // Acts only once the view is loaded.
    if (isViewLoaded()) view()->endEditing(true);
}

void SearchPageViewController::querySearchVideoNames() {
    // The text asked for is kept so the reply can be checked against the field. The request is
    // kept weakly so that only the latest reply is used.
    suggestText_ = searchTextField_->text();
    RequestAction action;
    action.code = kRequestSearchAssociate;
    action.url = requestURL(kRequestSearchAssociate, {{"keyWord", suggestText_}});
    action.delegate = base::sharedSelf(this);
    suggestRequest_ = HttpClient::instance().startWithRequestAction(action);
}

void SearchPageViewController::queryHotKeyWord() {
    RequestAction action;
    action.code = kRequestHotKeywords;
    // Asks for six words; the reply is still cut to what the panel can show.
    action.url = requestURL(kRequestHotKeywords, {{"num", "6"}});
    action.delegate = base::sharedSelf(this);
    HttpClient::instance().startWithRequestAction(action);
}

int SearchPageViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    // One row per suggestion from the last accepted reply.
    return int(searchArray_.size());
}

std::shared_ptr<ui::TableViewCell> SearchPageViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                            ui::IndexPath indexPath) {
    auto cell = SearchCell::dequeue(table);
    const size_t row = size_t(indexPath.row);
    // A row past the end of the list shows an empty name; the last row has no separator line.
    const std::string name = row < searchArray_.size() ? base::json::text(searchArray_[row], "name") : std::string();
    // The typed text is read from the field at draw time, so the colouring follows what is typed
    // when the row is drawn.
    cell->show(name, searchTextField_->text(), row + 1 >= searchArray_.size());
    return cell;
}

double SearchPageViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return SearchCell::kRowHeight;
}

void SearchPageViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) {
    // Closes the keyboard and searches the chosen suggestion, which is stored in history once
    // results arrive.
    table.deselectRowAtIndexPath(indexPath, true);
    endEditing();
    const size_t row = size_t(indexPath.row);
    if (row < searchArray_.size()) search(base::json::text(searchArray_[row], "name"), true);
}

// ---- Searching ---------------------------------------------------------------------------------

void SearchPageViewController::search(const std::string& word, bool remember) {
    // A blank word starts no search and leaves the previous search's state as it was.
    if (ToolKit::isBlank(word)) return;
    // Every page request of both lists sends this word, including later refreshes and load-mores.
    videoName_ = word;
    // Kept once the server has answered the search: a word it could not take (an address past
    // its limit) was never searched.
    historyCandidate_ = remember ? word : std::string();
    queryVideos();
}

void SearchPageViewController::queryVideos() {
    // Hides the suggestions and brings the result pager to the front before both lists ask for
    // page 1.
    searchTabelView()->setHidden(true);
    // A suggestion still on its way must not take the place of the results.
    suggestRequest_.reset();
    auto& pager = segmentedPager();
    pager->setHidden(false);
    view()->bringSubviewToFront(pager);
    queryVideos(ListPaging::kFirstLoad, kByTime);
    queryVideos(ListPaging::kFirstLoad, kByFlower);
}

// That sort's paging object picks the page and calls askPage.
void SearchPageViewController::queryVideos(int32_t kind, int32_t sort) { lists_[sortIndex(sort)].videos.ask(kind); }

std::shared_ptr<net::HttpRequest> SearchPageViewController::askPage(const ListPaging::Request& asked, int32_t sort) {
    auto& spinner = NetActivityIndicator::instance();
    // Brought to the front each time, because the pager, once brought forward, would cover it.
    view()->bringSubviewToFront(spinner.activityIndicatorView());
    spinner.show();
    // Each sort has its own request code, which requestFinished and requestFailed use to find the
    // list.
    const int32_t code = sort == kByFlower ? kRequestSearchByFlower : kRequestSearchByTime;
    RequestAction action;
    action.code = code;
    action.url = requestURL(code, {{"name", videoName_},
                                   {"sort", sort == kByFlower ? "flower" : "time"},
                                   {"page", std::to_string(asked.page)}});
    action.delegate = base::sharedSelf(this);
    return HttpClient::instance().startWithRequestAction(action);
}

void SearchPageViewController::addData(const base::Json& videos, int32_t sort) {
    auto& data = lists_[sortIndex(sort)].data;
    auto models = BaseVideoModel::listFromJson(videos);
    data.insert(data.end(), models.begin(), models.end());
}

// ---- Replies -----------------------------------------------------------------------------------

void SearchPageViewController::requestFinished(const std::shared_ptr<net::HttpRequest>& request, int code,
                                               const base::Json& data) {
    // Dismissed for every reply, including suggestions and hot words, which never showed it.
    NetActivityIndicator::instance().dismiss();
    // Read where it lies: a reply of a hundred thousand words copied would hold the page.
    switch (code) {
        case kRequestSearchAssociate: {
            // Drops a suggestion reply that is not for the latest request, or whose text no longer
            // matches the field.
            if (request != suggestRequest_.lock() || suggestText_ != searchTextField_->text()) return;
            suggestRequest_.reset();
            const base::Json& list = base::json::member(data, "data");
            // A reply without an array under "data" leaves the previous suggestions in place.
            if (!list.is_array()) return;
            // The table is shown over the pager and reloaded, so new suggestions replace any
            // result page on screen.
            searchArray_.assign(list.begin(), list.end());
            auto& table = searchTabelView();
            table->setHidden(false);
            if (segmentedPager_) segmentedPager_->setHidden(true);
            table->reloadData();
            view()->bringSubviewToFront(table);
            break;
        }
        case kRequestHotKeywords: {
            // Only the words the panel could show on this screen, with no history above them.
            const base::Json& list = ServerReply::listOf(data);
            const auto screen = ui::Screen::bounds().size;
            const size_t kept = std::min(list.size(), SPHistoryView::wordsShownWithin(screen.height - kPanelsTop));
            hotArray_.assign(list.begin(), list.begin() + std::ptrdiff_t(kept));
            defaultDisplay();
            break;
        }
        case kRequestSearchByTime:
        case kRequestSearchByFlower:
            // Each sort's paging object gets the reply together with the request it answers.
            lists_[sortIndex(code == kRequestSearchByFlower ? kByFlower : kByTime)].videos.replied(request, data);
            break;
        default:
            break;
    }
}

void SearchPageViewController::showVideos(const PagedList::Arrival& arrival, int32_t sort) {
    auto& list = lists_[sortIndex(sort)];
    // The server answered the search: only now is its word worth keeping.
    if (!historyCandidate_.empty()) {
        insertSearchHistory(historyCandidate_);
        historyCandidate_.clear();
    }
    // A Replace arrival empties that sort's data before the items are appended.
    if (arrival.how == ListPaging::Reply::Replace) list.data.clear();
    addData(arrival.items, sort);
    auto& view = grid(sort);
    // The grid gets a copy of the data, so it is given the data again after each change and
    // reloaded.
    view->setDataArray(list.data);
    view->collectionView()->reloadData();
}

void SearchPageViewController::requestFailed(const std::shared_ptr<net::HttpRequest>& request) {
    // A null request gives code 0 and falls through to the general tip.
    const int code = request ? request->tag() : 0;
    if (code == kRequestSearchByTime || code == kRequestSearchByFlower) {
        NetActivityIndicator::instance().dismiss();
        // The paging object takes the failure; its tips were set in sortedList.
        lists_[sortIndex(code == kRequestSearchByFlower ? kByFlower : kByTime)].videos.failed(request);
        return;
    }
    // A failed suggestion that is not the latest shows nothing.
    if (code == kRequestSearchAssociate && request != suggestRequest_.lock()) return;
    // A timeout is recognised by the error message alone.
    const bool timedOut = request && request->error().message == net::kTimedOutMessage;
    showTip(timedOut ? kTimedOutTip : kFailedTip);
}

void SearchPageViewController::showTip(const std::string& text) {
    TipService::instance().show(text);
}

// ---- Pages and results -------------------------------------------------------------------------

std::string SearchPageViewController::segmentedPagerTitleForSectionAtIndex(ui::SegmentedPager&, int index) {
    // Page kByFlower is the hottest videos; any other index is the newest.
    return index == kByFlower ? "最热视频" : "最新视频";
}

std::shared_ptr<ui::View> SearchPageViewController::segmentedPagerViewForPageAtIndex(ui::SegmentedPager&, int index) {
    // Any index other than kByFlower gets the time grid.
    return grid(index == kByFlower ? kByFlower : kByTime);
}

void SearchPageViewController::segmentedPagerDidSelectViewWithIndex(ui::SegmentedPager&, int index) {
    segmentedPagerIndex_ = index;
}

void SearchPageViewController::hotVideosCollectionView(HotVideosCollectionView& view, int32_t index) {
    // The tapped grid picks the list, and the index is a place in the data last given to that
    // grid.
    const auto& data = &view == lists_[kByFlower].view.get() ? hotData() : newData();
    if (index < 0 || size_t(index) >= data.size()) return;
    CommunityVideoPlayer::play(*this, data[size_t(index)]);
}

// ---- Back ----------------------------------------------------------------------------------------

void SearchPageViewController::turnBack(ui::Control&) {
    // Three states: suggestions showing, results showing, or neither.
    const bool suggesting = !searchTabelView()->isHidden();
    const bool results = segmentedPager_ && !segmentedPager_->isHidden();
    // With nothing over the default display, back leaves the page whatever the field holds:
    // otherwise a word left in the field after a search would keep the user here.
    if (!suggesting && !results) {
        if (auto* nav = navigationController()) nav->popViewController(true);
        return;
    }
    // With suggestions showing, back clears the field, hides the table and closes the keyboard,
    // staying on the page.
    if (suggesting) {
        searchTextField_->setText("");
        searchTabelView()->setHidden(true);
        endEditing();
        return;
    }
    // With results showing, back hides them and brings back the suggestions if any remain.
    segmentedPager_->setHidden(true);
    if (!searchArray_.empty()) searchTabelView()->setHidden(false);
}
