#pragma once
// The video manager's second page, "云端视频": the signed-in member's published videos, a page at
// a time from the server, with the pull-down and load-more strips of its table. A row plays its
// video or shares its web page; a user who is not signed in is offered the sign-in chooser, and a
// social sign-in started here ends here. Signing out empties the list.
// The manager owns the page and shows its view. Edit mode is the manager's, over both its pages:
// the rows' edit-mode taps and long presses go on to it, it picks the rows through `selection()`
// and has the selected videos deleted on the server ("清除记录") through `deleteSelected()`.
// Main thread only.

#include "common/ListPaging.h"
#include "library/CloudTableView.h"
#include "library/CloudTableViewDelegate.h"
#include "library/ListSelection.h"
#include "net/HttpClientDelegate.h"
#include "share/ShareMenu.h"
#include "share/ShareMenuDelegate.h"
#include "share/SharvoUtilDelegate.h"
#include "ui/ViewController.h"

#include <memory>
#include <string>

class CloudVideoPage : public std::enable_shared_from_this<CloudVideoPage>,
                       public CloudTableViewDelegate,
                       public HttpClientDelegate,
                       public SharvoUtilDelegate,
                       public ShareMenuDelegate {
public:
    static constexpr const char* kShareText = "刚才我用iOS版Vistrel录制了一段精彩视频，大家快来欣赏吧";
    static constexpr const char* kShareTitle = "精彩视频分享";

    // `selection` is the manager's edit-mode selection, shared with its other page.
    explicit CloudVideoPage(std::shared_ptr<SelectArray> selection);

    // `manager` presents the players, pushes the phone sign-in and holds the spinner; `editMode`
    // hears the rows' taps in edit mode and the long presses that enter and leave it.
    void setManager(std::weak_ptr<ui::ViewController> manager, std::weak_ptr<CloudTableViewDelegate> editMode);

    const std::shared_ptr<CloudTableView>& cloudTableView();

    // The manager's view has loaded: the strips, and the first page for a signed-in user.
    void load();
    // The manager comes into view; `shown`: this page is the one its pager shows.
    void managerWillAppear(bool shown);
    // The pager has turned to this page.
    void opened();
    // Edit mode on or off: the rows' marks, and no strips while rows are being picked.
    void setEditing(bool on);
    ListSelection<CloudVideoCellModel>& selection() { return selection_; }
    // Puts the selection's videos on the rows' marks.
    void showSelection();
    // Asks the server to delete each selected video, in the order they were selected.
    void deleteSelected();

    // A list request of kind 0 (first load), 1 (pull-down) or 2 (load-more).
    void queryCloudVideoList(int32_t kind);
    // The pull-down header and load-more footer of the list.
    void setupRefresh();
    void headerRefreshing();
    void footerRefreshing();
    // Appends the video objects of a reply's list to the list.
    void addCloudData(const base::Json& videos);
    // Asks the server to delete a video: by its key when it has one, else by its address.
    void queryDisplayCloudVideo(const std::string& videoId, const std::string& qnKey, const std::string& url);
    void clearCloudTableView();
    void showActivityIndicator();
    // A social sign-in on platform `tag` (998 QQ, 997 WeChat, 1 Sina Weibo).
    void openLogin(int tag);
    void sharvoUtil(unsigned long state) override;
    void shareMenuSender(ShareMenu& menu, ui::Button& sender) override;
    void simplyShare();
    void requestFinished(const std::shared_ptr<net::HttpRequest>& request, int code, const base::Json& data) override;
    void requestFailed(const std::shared_ptr<net::HttpRequest>& request) override;

    void playVideo(const std::string& url, const std::string& qnKey, const std::string& name) override;
    void shareVideo(const std::string& qnKey, const std::shared_ptr<ui::Image>& coverImg,
                    const std::string& name) override;
    void didSelectRowAtIndex(int row) override;
    void longPressCloudTableViewCell(ui::GestureRecognizer& recognizer) override;

    const CloudTableView::Videos& cloudVideoArray() const { return cloudVideoArray_; }
    int32_t page() const { return cloudList_.page(); }
    int32_t rfType() const { return cloudList_.rfType(); }
    bool isLoading() const { return cloudList_.isLoading(); }
    uint32_t shareType() const { return shareType_; }
    const std::shared_ptr<ShareMenu>& shareMenu() const { return shareMenu_; }

private:
    void showLoginChooser();
    void endCloudRefreshing();
    void setCloudRefreshEnabled(bool enabled);
    void hideActivityIndicator();
    std::shared_ptr<net::HttpRequest> askCloudPage(const ListPaging::Request& asked);
    void showCloudVideos(const PagedList::Arrival& arrival);
    void showCloudList();
    void shareMenuDismissed();

    std::weak_ptr<ui::ViewController> manager_;
    std::weak_ptr<CloudTableViewDelegate> editMode_;
    std::shared_ptr<CloudTableView> cloudTableView_;
    CloudTableView::Videos cloudVideoArray_;
    ListSelection<CloudVideoCellModel> selection_;
    PagedList cloudList_;
    uint32_t shareType_ = 0;
    std::string videoKey_;
    std::shared_ptr<ui::Image> shareImg_;
    std::string shareName_;
    std::shared_ptr<ShareMenu> shareMenu_;
};
