#pragma once
// The search page of the community videos, pushed from the community tab's search field. Before a
// search it shows the newest words searched on this device and the server's hot words; while the
// user types, the server's suggestions; a chosen word brings its results, newest first and most
// flowers first, on two pages of a pager. The page is the only reader and writer of the search
// history ("searchHistory").
//
// Each sort is a paged list of its own, with its own request kind and page counter: a new search
// starts both at page 1, a load-more asks for the next page of the sort pulled only, and the
// reply of a request another one has replaced (an earlier word's, say) changes nothing.

#include "common/BaseVideoModel.h"
#include "common/ListPaging.h"
#include "community/HotVideosCollectionView.h"
#include "community/search/SPHistoryView.h"
#include "net/HttpClientDelegate.h"
#include "ui/Button.h"
#include "ui/SegmentedPager.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class SearchPageViewController : public ui::ViewController,
                                 public HttpClientDelegate,
                                 public SPHistoryViewDelegate,
                                 public HotVideosCollectionViewDelegate,
                                 public ui::SegmentedPagerDataSource,
                                 public ui::SegmentedPagerDelegate,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public ui::TextFieldDelegate {
public:
    enum Sort : int32_t { kByTime = 0, kByFlower = 1 };
    static constexpr size_t kHistoryShown = 6;

    SearchPageViewController();
    std::string className() const override { return "SearchPageViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // The history panel's line height for `count` words: the fewer the words, the roomier.
    static double historyLineHeight(size_t count);

    void initData();
    void insertSearchHistory(const std::string& word);
    void defaultDisplay();
    void refreshDefaultDisplay();
    void querySearchVideoNames();
    void queryHotKeyWord();
    // Kind 0 new search, 1 pull-down refresh, 2 load-more, of the list of `sort`.
    void queryVideos(int32_t kind, int32_t sort);
    // Both sorts of `videoName` from page 1.
    void queryVideos();
    void addData(const base::Json& videos, int32_t sort);

    void turnBack(ui::Control& sender);
    void searchAction(ui::Control& sender);
    void textFieldValueChanged(ui::Control& sender);

    void requestFinished(const std::shared_ptr<net::HttpRequest>& request, int code, const base::Json& data) override;
    void requestFailed(const std::shared_ptr<net::HttpRequest>& request) override;

    void SPHistoryViewClickWithTag(SPHistoryView& view, int32_t tag) override;
    void SPHistoryViewClearAll(SPHistoryView& view, int32_t tag) override;
    void hotVideosCollectionView(HotVideosCollectionView& view, int32_t index) override;

    int numberOfPagesInSegmentedPager(ui::SegmentedPager&) override { return 2; }
    std::string segmentedPagerTitleForSectionAtIndex(ui::SegmentedPager&, int index) override;
    std::shared_ptr<ui::View> segmentedPagerViewForPageAtIndex(ui::SegmentedPager&, int index) override;
    double heightForSegmentedControlInSegmentedPager(ui::SegmentedPager&) override { return 44; }
    void segmentedPagerDidSelectViewWithIndex(ui::SegmentedPager&, int index) override;

    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                      ui::IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override;
    void scrollViewDidScroll(ui::ScrollView&) override;

    bool textFieldShouldReturn(ui::TextField& field) override;

    const std::vector<base::Json>& hotArray() const { return hotArray_; }
    const std::vector<base::Json>& historyArray() const { return historyArray_; }
    const std::vector<base::Json>& searchArray() const { return searchArray_; }
    const std::vector<BaseVideoModel>& newData() const { return lists_[kByTime].data; }
    const std::vector<BaseVideoModel>& hotData() const { return lists_[kByFlower].data; }
    const ListPaging& paging(int32_t sort) const { return lists_[sortIndex(sort)].videos.paging(); }
    int32_t segmentedPagerIndex() const { return segmentedPagerIndex_; }
    const std::string& videoName() const { return videoName_; }

    const std::shared_ptr<ui::TextField>& searchTextField() const { return searchTextField_; }
    const std::shared_ptr<ui::Button>& backBtn() const { return backBtn_; }
    const std::shared_ptr<ui::Button>& searchBtn() const { return searchBtn_; }
    const std::shared_ptr<ui::View>& defaultDiplayView() const { return defaultDiplayView_; }
    const std::shared_ptr<SPHistoryView>& historyView() const { return historyView_; }
    const std::shared_ptr<SPHistoryView>& hotSearchView() const { return hotSearchView_; }
    // Made on first use.
    const std::shared_ptr<ui::TableView>& searchTabelView();
    const std::shared_ptr<ui::SegmentedPager>& segmentedPager();
    const std::shared_ptr<HotVideosCollectionView>& newVideosView() { return grid(kByTime); }
    const std::shared_ptr<HotVideosCollectionView>& hotVideosView() { return grid(kByFlower); }

private:
    struct SortedList {
        PagedList videos;
        std::vector<BaseVideoModel> data;
        std::shared_ptr<HotVideosCollectionView> view;
    };

    static size_t sortIndex(int32_t sort) { return sort == kByFlower ? 1 : 0; }
    const std::shared_ptr<HotVideosCollectionView>& grid(int32_t sort);
    void setupRefresh();
    void buildSearchBar(ui::View& root, double width);
    // Starts the results of `word`; a word with nothing but blanks searches nothing.
    void search(const std::string& word, bool remember);
    SortedList sortedList(int32_t sort);
    std::shared_ptr<net::HttpRequest> askPage(const ListPaging::Request& asked, int32_t sort);
    void showVideos(const PagedList::Arrival& arrival, int32_t sort);
    void endEditing();
    void showTip(const std::string& text);

    std::vector<base::Json> hotArray_;
    std::vector<base::Json> historyArray_;
    std::vector<base::Json> searchArray_;
    std::array<SortedList, 2> lists_;
    int32_t segmentedPagerIndex_ = 0;
    std::string videoName_;
    // The word of the search on its way, to be kept in the history once the server answers it.
    std::string historyCandidate_;
    // The suggestion request whose reply may still show, and the text it asked about: an earlier
    // one, one sent before the results showed, or one for a text the field no longer holds
    // would show suggestions for something else.
    std::weak_ptr<net::HttpRequest> suggestRequest_;
    std::string suggestText_;

    std::shared_ptr<ui::TableView> searchTabelView_;
    std::shared_ptr<ui::SegmentedPager> segmentedPager_;
    std::shared_ptr<ui::TextField> searchTextField_;
    std::shared_ptr<ui::Button> searchBtn_;
    std::shared_ptr<ui::Button> backBtn_;
    std::shared_ptr<ui::View> defaultDiplayView_;
    std::shared_ptr<SPHistoryView> historyView_;
    std::shared_ptr<SPHistoryView> hotSearchView_;
};
