#pragma once
// The app's tab bar controller and the main window's root. Its first load does the once-per-start
// work: the first-launch flags, the daily version check, the tab-switching listeners, the four
// tabs, the database, the rebase of stored paths onto the current home, and the poster request.

#include "base/NotificationCenter.h"
#include "net/HttpClientDelegate.h"
#include "ui/AlertView.h"
#include "ui/TabBarController.h"

#include <functional>

#include <memory>
#include <string>

class DBManager;
class HomeViewController;
class VideoListViewController;

class MainViewController : public ui::TabBarController, public HttpClientDelegate, public ui::AlertViewDelegate {
public:
    std::string className() const override { return "MainViewController"; }

    void viewDidLoad() override;
    void setUpAllChildViewController();
    void setUpOneChildViewController(const std::shared_ptr<ui::ViewController>& controller, const std::string& image,
                                     const std::string& selectedImage, const std::string& title);
    // "kRecordFinshedNotification", from any thread.
    void refreshTableView();
    // "kOpenGreateVideosNotification".
    void openGreateVideos();
    void updateVideoOriginPath();
    // The stored path moved onto `home` (the current home folder), or as stored when it has no
    // "/Documents/" part.
    static std::string rebasedPath(const std::string& stored, const std::string& home);
    // Enters every movie of "Documents/video/" that has no row.
    void listUnlistedRecordings();
    void queryCheckVersion();
    void queryPosters();

    // The update dialog: the change log under "版本更新提示"; tag 11 offers "确定" only (a forced
    // update), tag 22 "取消" and "确定".
    static constexpr int kForcedUpdateTag = 11;
    static constexpr int kOptionalUpdateTag = 22;
    // Told once after a start that had to list the library anew from the movies.
    static constexpr const char* kLibraryRebuiltTip = "视频库无法读取,已重建视频列表";
    // Told once after a start that found the settings unreadable and kept them aside: the
    // sign-in was among them.
    static constexpr const char* kSettingsResetTip = "设置无法读取,已恢复默认,请重新登录";
    void showUpdateAlert(const std::string& changeLog, int tag);
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    // Fetches one poster image into "Documents/posters/<fileName>"; `success` runs on the main
    // thread only once the whole image is stored there. An address that is not http(s), a reply
    // other than 2xx, an empty image and a name that is not "<plain id>.png" all fail, silently.
    void downloadImg(const std::string& url, const std::string& fileName, std::function<void()> success);

    void requestFinished(const std::shared_ptr<net::HttpRequest>& request, int code, const base::Json& data) override;
    void requestFailed(const std::shared_ptr<net::HttpRequest>& request) override;

    // The app stays in portrait.
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override { return false; }

    bool firstLaunch() const { return firstLaunch_; }
    const std::shared_ptr<VideoListViewController>& savedVC() const { return savedVC_; }
    const std::string& changeTime() const { return changeTime_; }

private:
    static void refreshOnMain(std::weak_ptr<ui::ViewController> controller);
    std::shared_ptr<HomeViewController> homeTab() const;
    void showRefreshedVideos();
    void handleVersionReply(const base::Json& reply);
    void handlePosterReply(const base::Json& reply);
    void posterArrived(const std::string& launchId, const std::string& startTime, const std::string& endTime);

    bool firstLaunch_ = false;
    std::shared_ptr<VideoListViewController> savedVC_;
    DBManager* dbManager_ = nullptr;
    std::string update_url_;
    std::string changeTime_;
    // The poster sync under way: how many images arrived of how many, and the change time it
    // stores once all are in. A newer sync's count starts afresh; an older one's arrivals are
    // not counted with it.
    int postersArrived_ = 0;
    size_t postersExpected_ = 0;
    unsigned posterSync_ = 0;
    std::string replyChangeTime_;
    base::NotificationCenter::Token recordFinished_;
    base::NotificationCenter::Token openGreatVideos_;
};
