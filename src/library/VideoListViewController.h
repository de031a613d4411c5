#pragma once
// The video manager tab, "视频管理": a pager of the local recordings ("本地视频") and the user's
// cloud videos ("云端视频"). The local list shows the "localVideos" rows newest first; a row plays,
// renames, publishes and edits its recording; the navigation bar imports a movie from the photo
// album and enters edit mode, where rows are selected to delete them or save them to the album.
// The cloud page (CloudVideoPage, owned here) lists the signed-in user's published videos; edit
// mode selects on either page through one selection, each list through its ListSelection.
// Everything runs on the main thread but the thumbnails, which are made on the global queue and
// handed back.

#include "base/Date.h"
#include "base/NotificationCenter.h"
#include "db/DBManager.h"
#include "library/CloudTableView.h"
#include "library/CloudVideoPage.h"
#include "library/ListSelection.h"
#include "library/LocalVideoListCell.h"
#include "library/SelectArray.h"
#include "library/ThumbnailBudget.h"
#include "library/VideoItem.h"
#include "library/editor/VideoEditorViewControllerDelegate.h"
#include "net/HttpClientDelegate.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/ImagePickerController.h"
#include "ui/Label.h"
#include "ui/SegmentedPager.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class VideoListViewController : public ui::ViewController,
                                public ui::SegmentedPagerDataSource,
                                public ui::SegmentedPagerDelegate,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public ui::AlertViewDelegate,
                                public ui::ImagePickerControllerDelegate,
                                public VideoEditorViewControllerDelegate,
                                public CloudTableViewDelegate,
                                public HttpClientDelegate {
public:
    static constexpr const char* kLoginOutNotification = "kLoginOutNotification";
    static constexpr const char* kShareText = CloudVideoPage::kShareText;
    static constexpr const char* kShareTitle = CloudVideoPage::kShareTitle;

    static constexpr int kRenameAlertTag = 111;
    static constexpr uint64_t kMaxUploadBytes = 838860800;  // 800 MiB
    static constexpr int32_t kMinUploadSeconds = 10;        // a recording must be longer

    VideoListViewController();
    ~VideoListViewController() override;
    std::string className() const override { return "VideoListViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    unsigned supportedInterfaceOrientations() const override;

    // Rebuilds the local list and shows page 0; called when a recording has been stored.
    void refreshTableView();
    void loadLocalVideos();
    void showLocalVideos(const DBRows& rows);
    // Thumbnail and length of a row, made in the background; the second makes the thumbnail again.
    void getImage(const std::string& path, int row);
    void getCoverImage(const std::string& path, int row);

    // The header line's text and its coloured ranges (count, used space, free/total).
    struct HeaderLine {
        std::string text;
        std::vector<ui::ColoredRange> ranges;
    };
    static HeaderLine headerLine(int count, const std::string& used, const std::string& free,
                                 const std::string& total);
    static double rowHeightForScreenHeight(double screenHeight);
    // The share button's title and colour for an upload state.
    static std::pair<std::string, ui::Color> shareLook(int uploadState);

    // Row operations (the sender's tag is the row).
    void playVideo(ui::Button& sender);
    void updateName(ui::Button& sender);
    void shareActionTouchDown(ui::Button& sender);
    void shareAction(ui::Button& sender);
    void videoEditorTouchDown(ui::Button& sender);
    void videoEditor(ui::Button& sender);
    void updateSelectAction(ui::Button& sender);
    // The serial number proposed to the editor for a copy of the item at `row`.
    int fileSerialNum(int row) const;
    void changeShareVideoInfo(const ShareVideo& video) override;
    void shareVideoTurned(const std::string& path) override;
    // Sets `length` and `lengthString` from the movie; false when it has no duration.
    bool getVideoInfo(const std::string& path);

    // Import.
    void leftItemAction(ui::Control& sender);
    void imagePickerController(ui::ImagePickerController& picker, const ui::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;

    // Upload state.
    void uploading();
    void uploadFinish(const base::Notification& notification);
    // The row of the upload that ended has its state; its item and button show it.
    void uploadEnded(const std::string& originPath, int state);
    void refreshCloudVideos();

    // Edit mode.
    void rightItemAction(ui::Control* sender);
    void longPressAction(ui::GestureRecognizer& recognizer);
    void updateSelectArray(int row);
    void selectAllAction(ui::Control& sender);
    void deleteAction(ui::Control& sender);
    void saveVideoAction(ui::Control& sender);

    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

    // The cloud page's operations, for callers that hold the manager.
    void queryCloudVideoList(int32_t kind) { cloudPage_->queryCloudVideoList(kind); }
    void queryDisplayCloudVideo(const std::string& videoId, const std::string& qnKey, const std::string& url) {
        cloudPage_->queryDisplayCloudVideo(videoId, qnKey, url);
    }
    void openLogin(int tag) { cloudPage_->openLogin(tag); }
    // The cloud page's requests name the page as their delegate; a reply handed to the manager goes
    // on to it all the same.
    void requestFinished(const std::shared_ptr<net::HttpRequest>& request, int code, const base::Json& data) override {
        cloudPage_->requestFinished(request, code, data);
    }
    void requestFailed(const std::shared_ptr<net::HttpRequest>& request) override {
        cloudPage_->requestFailed(request);
    }
    // The cloud rows' taps in edit mode and their long presses, passed on by the cloud page.
    void didSelectRowAtIndex(int row) override;
    void longPressCloudTableViewCell(ui::GestureRecognizer& recognizer) override;

    // Pager.
    int numberOfPagesInSegmentedPager(ui::SegmentedPager&) override { return 2; }
    std::string segmentedPagerTitleForSectionAtIndex(ui::SegmentedPager&, int index) override;
    std::shared_ptr<ui::View> segmentedPagerViewForPageAtIndex(ui::SegmentedPager&, int index) override;
    double heightForSegmentedControlInSegmentedPager(ui::SegmentedPager&) override { return 44.0; }
    void segmentedPagerDidSelectViewWithIndex(ui::SegmentedPager&, int index) override;

    // Local table.
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                      ui::IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override;
    double tableViewHeightForHeaderInSection(ui::TableView&, int) override { return 18.0; }
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override;

    // State, for the tab bar and for tests.
    const std::vector<std::shared_ptr<VideoItem>>& videoItemArray() const { return videoItemArray_; }
    const SelectArray& selectArray() const { return *selectArray_; }
    bool isEditorFlag() const { return isEditorFlag_; }
    bool isUploading() const { return isUploading_; }
    int segmentedPagerIndex() const { return segmentedPagerIndex_; }
    const std::string& lengthString() const { return lengthString_; }
    int32_t length() const { return length_; }
    const std::string& fileURL() const { return fileURL_; }
    const std::string& importVideoPath() const { return importVideoPath_; }
    const std::shared_ptr<ui::TableView>& tableView();
    const std::shared_ptr<ui::SegmentedPager>& segmentedPager();
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Button>& leftBtn() const { return leftBtn_; }
    const std::shared_ptr<ui::Button>& rightBtn() const { return rightBtn_; }
    const std::shared_ptr<ui::View>& bottomTool() const { return bottomTool_; }
    const std::shared_ptr<ui::Button>& allBtn() const { return allBtn_; }
    const std::shared_ptr<ui::Button>& saveBtn() const { return saveBtn_; }
    const std::shared_ptr<ui::Button>& deleteBtn() const { return deleteBtn_; }
    const std::shared_ptr<CloudTableView>& cloudTableView() { return cloudPage_->cloudTableView(); }
    const CloudTableView::Videos& cloudVideoArray() const { return cloudPage_->cloudVideoArray(); }
    int32_t page() const { return cloudPage_->page(); }
    int32_t rfType() const { return cloudPage_->rfType(); }
    bool isCloudListLoading() const { return cloudPage_->isLoading(); }
    uint32_t shareType() const { return cloudPage_->shareType(); }
    const std::shared_ptr<ShareMenu>& shareMenu() const { return cloudPage_->shareMenu(); }
    // The recordings' folder, Documents/video/ of the current home.
    static std::string videoFolder();
    // The decoded thumbnails the list keeps, within their byte budget.
    ThumbnailBudget& thumbnailBudget() { return thumbnails_; }

private:
    std::shared_ptr<VideoItem> itemAt(int row) const;
    int rowOf(const std::shared_ptr<VideoItem>& item) const;
    std::shared_ptr<LocalVideoListCell> cellFor(const std::shared_ptr<VideoItem>& item);
    void configure(LocalVideoListCell& cell, int row);
    void applyEditState(LocalVideoListCell& cell, const std::shared_ptr<VideoItem>& item);
    void makeThumbnail(const std::shared_ptr<VideoItem>& item, bool again);
    // `counted`: one of the thumbnailsMaking_.
    void startThumbnail(const std::shared_ptr<VideoItem>& item, bool again, bool counted);
    void thumbnailMade(const std::shared_ptr<VideoItem>& item, std::shared_ptr<ui::Image> image, int32_t seconds,
                       bool measured, bool counted, uint32_t task);
    void showThumbnail(const std::shared_ptr<VideoItem>& item, std::shared_ptr<ui::Image> image, int32_t seconds,
                       bool measured);
    void makeNextThumbnails();
    bool isShowing(const std::shared_ptr<VideoItem>& item);
    // The item whose upload runs now: an upload is under way and the item left its publish page
    // while it ran.
    bool isUploadingItem(const VideoItem& item) const;
    void renameItem(const std::shared_ptr<VideoItem>& item, const std::string& title);
    void sharePageReturned(const std::weak_ptr<VideoItem>& weakItem);
    void sharePageRowRead(const std::weak_ptr<VideoItem>& weakItem, const DBRows& rows);
    void resetShareButton(const std::weak_ptr<VideoItem>& weakItem);
    void importPicked(const std::string& moviePath);
    void importDismissed(const std::string& path);
    std::string nextImportName() const;
    void enterEditMode();
    void leaveEditMode();
    void layoutToolbar();
    void selectionChanged();
    void showLocalMarks();
    using RowAction = std::function<void(LocalVideoListCell& cell, const std::shared_ptr<VideoItem>& item)>;
    // `action` on each row of the local table that shows.
    void forVisibleRows(const RowAction& action);
    void showTip(const std::string& text);
    void makeToolbar();
    std::shared_ptr<ui::Button> makeBarButton(const std::string& title, const std::string& selectedTitle);
    struct SaveBatch;
    void saveVideoToPhotosAlbum(const std::string& path, const std::shared_ptr<SaveBatch>& batch);
    void saveFinished(const std::shared_ptr<SaveBatch>& batch, bool ok);
    void showPermissionAlert();

    std::vector<std::shared_ptr<VideoItem>> videoItemArray_;
    ThumbnailBudget thumbnails_;
    // Rows waiting for their pictures, made only while they show, and how many are being made.
    std::deque<std::weak_ptr<VideoItem>> waitingThumbnails_;
    int thumbnailsMaking_ = 0;
    // One selection over both pages, shared with the cloud page.
    std::shared_ptr<SelectArray> selectArray_ = std::make_shared<SelectArray>();
    ListSelection<VideoItem> localSelection_{selectArray_, videoItemArray_};
    base::DateFormatter dateFormatter_{"yyyy-MM-dd HH:mm"};
    base::DateFormatter dateFormatter2_{"yyyy-MM-dd_HH_mm_ss"};
    std::shared_ptr<ui::SegmentedPager> segmentedPager_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<CloudVideoPage> cloudPage_ = std::make_shared<CloudVideoPage>(selectArray_);
    int segmentedPagerIndex_ = 0;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> leftBtn_;
    std::shared_ptr<ui::Button> rightBtn_;
    std::shared_ptr<ui::View> bottomTool_;
    std::shared_ptr<ui::Button> allBtn_;
    std::shared_ptr<ui::Button> saveBtn_;
    std::shared_ptr<ui::Button> deleteBtn_;
    std::shared_ptr<ui::View> linebg_;
    std::shared_ptr<ui::View> linebg1_;
    std::shared_ptr<ui::Image> highLightedImg_;
    bool isEditorFlag_ = false;
    bool selectAllFlag_ = false;
    bool isUploading_ = false;

    std::string fileURL_;
    std::weak_ptr<VideoItem> renamingItem_;
    std::string importVideoPath_;
    int32_t length_ = 0;
    std::string lengthString_;

    base::NotificationCenter::Token uploadingObserver_;
    base::NotificationCenter::Token uploadFinishObserver_;
    base::NotificationCenter::Token loginOutObserver_;
};
