#pragma once
// The community tab ("精彩视频"): the banner that leads to the sibling viewer app, the search
// field in the title view, up to three topics of two videos each, the sibling app's promotion
// over the fourth section, and below them the daily videos, a page at each pull at the end of
// the list. Videos show two to a row; a tap plays one.
//
// The list is flat: the topics' videos in reply order, then the daily pages. Section s shows
// videos 2s and 2s + 1 and, for s below 3, takes its header from topic s when there is one.

#include "common/BaseVideoModel.h"
#include "common/ListPaging.h"
#include "community/GVSectionHeaderModel.h"
#include "community/GreatVideosSection.h"
#include "net/HttpClientDelegate.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

#include <memory>
#include <vector>

class GreatVideosViewControllerNew : public ui::ViewController,
                                     public HttpClientDelegate,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
public:
    static inline const std::string kHotVideosTitle = "热门视频";
    // Tag of the "more" button that leads to the sibling app instead of a topic.
    static constexpr int kSiblingAppSection = 3;

    GreatVideosViewControllerNew();
    std::string className() const override { return "GreatVideosViewControllerNew"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Kind 0 first load, 1 pull-down refresh, 2 load-more.
    void queryGreatVideoList(int32_t kind);
    void setupRefresh();
    void showActivityIndicator();
    void loadBannerImg();

    void bannerAction(ui::Control& sender);
    void searchAction(ui::Control& sender);
    void moreAction(ui::Button& sender);
    void playVideoAction(ui::Button& sender);

    void requestFinished(const std::shared_ptr<net::HttpRequest>& request, int code, const base::Json& data) override;
    void requestFailed(const std::shared_ptr<net::HttpRequest>& request) override;

    int numberOfSectionsInTableView(ui::TableView&) override;
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override;
    double tableViewHeightForHeaderInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int section) override;

    int32_t rfType() const { return videos_.rfType(); }
    int32_t page() const { return videos_.page(); }
    const base::Json& bannerDic() const { return bannerDic_; }
    const std::vector<GVSectionHeaderModel>& titlesArray() const { return titlesArray_; }
    const std::vector<BaseVideoModel>& dataArray() const { return dataArray_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::ImageView>& banner() const { return banner_; }
    const std::shared_ptr<ui::View>& blankView() const { return blankView_; }
    const std::shared_ptr<ui::TextField>& searchField() const { return searchField_; }
    // The topic whose header and "more" section `section` shows (none past the topics that came).
    const GVSectionHeaderModel* topicForSection(int section) const;

private:
    void playVideoActionTouchCancel(const std::weak_ptr<ui::Button>& button, const std::weak_ptr<ui::Label>& title);
    std::shared_ptr<net::HttpRequest> askPage(const ListPaging::Request& asked);
    void showVideos(const PagedList::Arrival& arrival);
    void addTopics(const base::Json& topics);

    // Page 1 is the topics, each later page one of the daily videos.
    PagedList videos_;
    base::Json bannerDic_ = base::Json::object();
    std::vector<GVSectionHeaderModel> titlesArray_;
    std::vector<BaseVideoModel> dataArray_;
    std::shared_ptr<ui::ImageView> banner_;
    std::shared_ptr<ui::View> blankView_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::TextField> searchField_;
    std::shared_ptr<ui::Image> highLightedImg_;
};
