#pragma once
// The publish page: one local recording's cover, size, title and game, and six targets (the
// community alone, WeChat friends and moments, QQ, Qzone, Sina Weibo). A target registers the
// recording with the server (code 1), shares its page's link at once, uploads the file through
// the shared uploader and, once the server confirms, names the file after its title. The upload
// state lives in the recording's "localVideos" row, so a paused upload resumes, one that runs on
// after the page was left shows again, and a key and token less than a day old are used again.
//
// The uploader is shared and outlives the page: every report and reply is checked against this
// page's own key before it changes anything here.

#include "base/Date.h"
#include "common/ShareVideo.h"
#include "net/HttpClientDelegate.h"
#include "publish/SharePageView.h"
#include "publish/VideoUploadToQiniuDelegate.h"
#include "share/GameName.h"
#include "share/SearchGameViewController.h"
#include "share/SearchGameViewControllerNew.h"
#include "share/SharvoUtilDelegate.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DBManager;

class SharePageViewController : public ui::ViewController,
                                public HttpClientDelegate,
                                public VideoUploadToQiniuDelegate,
                                public SharvoUtilDelegate,
                                public SearchGameNewDelegate,
                                public SearchGameDelegate,
                                public ui::TextFieldDelegate,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
public:
    using DismissBlock = std::function<void()>;

    static constexpr int kTargetCount = 6;
    static constexpr double kTokenLifetimeSeconds = 86400;
    static constexpr const char* kDateFormat = "yyyy-MM-dd HH:mm:ss";
    static constexpr const char* kNoGameTip = "请先选择游戏名字";
    static constexpr const char* kUploadingTip = "正在上传视频中...";
    static constexpr const char* kAlreadyUploadedTip = "已经成功上传过该视频";
    static constexpr const char* kRefusedTip = "视频发布失败，请稍后再试";
    // The server does not take the key of an upload it was asked to confirm.
    static constexpr const char* kUnconfirmedTip = "服务器未确认这次上传，请重新上传";

    std::string className() const override { return "SharePageViewController"; }

    void setShareVideo(const ShareVideo& video) { shareVideo_ = video; }
    const ShareVideo& shareVideo() const { return shareVideo_; }
    void setDismissBlock(DismissBlock block) { dismissBlock_ = std::move(block); }
    const DismissBlock& dismissBlock() const { return dismissBlock_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The rules of the page, apart so that they can be checked alone.
    // The title a recording opens with: "视频秀" for a time-stamp name, else the name itself.
    static std::string initialTitle(const std::string& videoName);
    // The title after a game was picked: the game in 《》 before the title without its old game.
    static std::string titleWithGame(const std::string& game, const std::string& titleWithoutGame);
    // Whether a key and token made at `createDate` (kDateFormat, local time) may still be used at
    // `now`: only from the moment they were made until a day later. An unreadable date proves nothing.
    static bool isTokenYoung(const std::string& createDate, base::TimeInterval now);

    // Button actions.
    void turnBack();
    void searchGameAction();
    void shareAction(int tag);
    void resumeUpload();
    void cancelUpload();
    void openGreateVideosAction();

    // Replies and reports.
    void requestFinished(const std::shared_ptr<net::HttpRequest>& request, int code, const base::Json& data) override;
    void requestFailed(const std::shared_ptr<net::HttpRequest>& request) override;
    void updateProgress(float percent, const std::string& videoKey) override;
    void selectGameNameNew(const std::string& name, const std::string& url) override;
    void selectGameName(const std::string& name, const std::string& url) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

    // The game-kind list.
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return 2; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                      ui::IndexPath path) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return 40; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

    // What the page shows and holds, for the driver and the tests.
    const std::shared_ptr<ui::ImageView>& preImgView() const { return shareView_->preImgView(); }
    const std::shared_ptr<ui::Button>& resumeBtn() const { return shareView_->resumeBtn(); }
    const std::shared_ptr<ui::View>& isUploadSizeBg() const { return shareView_->isUploadSizeBg(); }
    const std::shared_ptr<ui::Label>& isUploadSize() const { return shareView_->isUploadSize(); }
    const std::shared_ptr<ui::Label>& isUploadSize2() const { return shareView_->isUploadSize2(); }
    const std::shared_ptr<ui::TextField>& videoTitle() const { return shareView_->videoTitle(); }
    const std::shared_ptr<ui::TextField>& videoType() const { return shareView_->videoType(); }
    const std::shared_ptr<ui::Button>& searchBtn() const { return shareView_->searchBtn(); }
    const std::shared_ptr<ui::TableView>& dropTabelView() const { return shareView_->dropTabelView(); }
    const std::vector<std::shared_ptr<ui::Button>>& ShareBtns() const { return shareView_->shareBtns(); }
    const std::shared_ptr<ui::View>& tipsBg() const { return shareView_->tipsBg(); }
    const std::shared_ptr<ui::ProgressView>& progressView() const { return shareView_->progressView(); }
    const std::shared_ptr<ui::Button>& pauseBtn() const { return shareView_->pauseBtn(); }
    const std::string& videoKey() const { return videoKey_; }
    bool isUploading() const { return isUploading_; }
    float uploadprogress() const { return uploadprogress_; }
    const std::string& coverPath() const { return coverPath_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const GameName& gameName() const { return gameName_; }

private:
    // Step A: a paused, running or finished upload of this recording, from its row.
    void checkUploadStatus();
    // Step B, after the guards.
    void publish();
    void startUpload(const std::string& token);
    void videoMarkReplied(const base::Json& data);
    void uploadResultReplied(const std::shared_ptr<net::HttpRequest>& request, const base::Json& data);
    void confirmationRefused(const std::string& message);
    void coverReplied(const std::shared_ptr<net::HttpRequest>& request);
    void signInReplied(const base::Json& data);
    void progressReported(float percent, const std::string& videoKey);
    void closeAfterCover();
    void titleChanged();
    // Step G: the file takes its title's first free name in Documents/video/.
    void updateLocalVideoName();
    // Step L.
    void updatePlist();
    // Step M.
    void share(const std::string& key);
    void simplyShare();
    // Step N: the cover frame, cropped; with `writeFile` also stored at coverPath. Null when the
    // movie gives no frame.
    std::shared_ptr<ui::Image> getCover(const std::string& fileURL, float coverTime, bool writeFile);
    std::shared_ptr<ui::Image> originImage(const std::shared_ptr<ui::Image>& image) const;

    void showSignInChooser();
    // Tags of the shared sign-in buttons: 0 QQ, 1 WeChat, 2 Sina Weibo.
    void openLogin(int tag);
    void leave(bool animated, bool toGreatVideos);
    void showUploadedSize(float fraction);
    void setEditable(bool editable);
    void showTip(const std::string& text) const;
    void presentGamePicker(int row);
    // The recording's row, found by its path alone.
    std::optional<std::map<std::string, std::string>> recordingRow(const std::string& state = {});
    DBManager& database();

    ShareVideo shareVideo_;
    DismissBlock dismissBlock_;

    // Built by loadView; the page's controls and what they show.
    std::shared_ptr<SharePageView> shareView_;

    std::string videoKey_;
    bool isUploading_ = false;
    // Set by a pause: reports of the block still in flight must not make the page uploading again.
    bool paused_ = false;
    // A code-1 request of this page waits for its reply.
    bool awaitingKey_ = false;
    // The store holds the recording: this publish only asks the server to confirm it.
    bool confirmingOnly_ = false;
    // The server confirmed the upload / answered its cover: the page closes once both came.
    bool confirmed_ = false;
    bool coverAnswered_ = false;
    float uploadprogress_ = 0;
    int sharvoPlatform_ = 0;
    int shareType_ = 0;
    std::string coverPath_;
    int width_ = 0, height_ = 0;
    float durationSeconds_ = 0;
    GameName gameName_;
    base::DateFormatter dateFormatter_{kDateFormat};
};
