/*
 * Declares the topic video list page. It owns the paging object, the video list built up from its
 * replies, and the grid, title label and back button made in loadView. It answers the HTTP client
 * for page replies and failures, and the grid for tapped covers. Set the title and mark before the
 * view loads: loadView reads the title, and every page request sends the mark.
 */
#pragma once
// All videos of one topic, page by page, in the two-column grid under a blue title bar with a
// back button. Pushed by the community tab's "more"; each push starts again from page 1.

#include "common/BaseVideoModel.h"
#include "common/ListPaging.h"
#include "community/HotVideosCollectionView.h"
#include "net/HttpClientDelegate.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

class MoreListViewControllerNew : public ui::ViewController,
                                  public HttpClientDelegate,
                                  public HotVideosCollectionViewDelegate {
public:
    // Wires the paging object to this controller's request and display methods; nothing is
    // requested until viewDidLoad.
    MoreListViewControllerNew();
    std::string className() const override { return "MoreListViewControllerNew"; }

    const std::string& myTitle() const { return myTitle_; }
    void setMyTitle(std::string title) { myTitle_ = std::move(title); }
    const std::string& mark() const { return mark_; }
    // Put on every page request exactly as set.
    void setMark(std::string mark) { mark_ = std::move(mark); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Kind 0 first load, 1 pull-down refresh, 2 load-more.
    void queryMoreVideoList(int32_t kind);
    // Attaches the refresh header and footer to the grid's list.
    void setupRefresh();
    // Appends parsed videos to videosArray without touching the grid.
    void addData(const base::Json& videos);
    // Plays the video at that place in videosArray; an index out of range does nothing.
    void playVideo(int32_t index);
    void turnBack(ui::Control& sender);

    void requestFinished(const std::shared_ptr<net::HttpRequest>& request, int code, const base::Json& data) override;
    void requestFailed(const std::shared_ptr<net::HttpRequest>& request) override;
    void hotVideosCollectionView(HotVideosCollectionView& view, int32_t index) override;

    // Both are read straight from the paging object.
    int32_t rfType() const { return videos_.rfType(); }
    int32_t page() const { return videos_.page(); }
    const std::vector<BaseVideoModel>& videosArray() const { return videosArray_; }
    // Made on first use.
    const std::shared_ptr<HotVideosCollectionView>& hotVideosView();
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Button>& backBtn() const { return backBtn_; }

private:
    // Called only by the paging object: sends the page request and returns it.
    std::shared_ptr<net::HttpRequest> askPage(const ListPaging::Request& asked);
    // Called only by the paging object, with the items of a reply and how they join the list.
    void showVideos(const PagedList::Arrival& arrival);

    std::string myTitle_;
    std::string mark_;
    // Holds callbacks into this controller, set up in the constructor.
    PagedList videos_;
    // Every video received since the last Replace arrival, in arrival order; the grid holds a
    // copy.
    std::vector<BaseVideoModel> videosArray_;
    // Empty until hotVideosView first runs.
    std::shared_ptr<HotVideosCollectionView> hotVideosView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> backBtn_;
};
