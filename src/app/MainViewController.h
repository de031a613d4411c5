#pragma once
// The app's tab bar controller and the main window's root. Its first load does the once-per-start
// work: the first-launch flags, the daily version check, the tab-switching listeners, the four
// tabs, the database, the rebase of stored paths onto the current home, and the poster request.

#include "base/NotificationCenter.h"
#include "net/HttpClientDelegate.h"
#include "ui/TabBarController.h"

#include <memory>
#include <string>

class DBManager;
class VideoListViewController;

class MainViewController : public ui::TabBarController, public HttpClientDelegate {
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

    void requestFinished(const std::shared_ptr<net::HttpRequest>& request, int code, const base::Json& data) override;
    void requestFailed(const std::shared_ptr<net::HttpRequest>& request) override;

    // The app stays in portrait.
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override { return false; }

    bool firstLaunch() const { return firstLaunch_; }
    const std::shared_ptr<VideoListViewController>& savedVC() const { return savedVC_; }
    const std::string& changeTime() const { return changeTime_; }

private:
    std::weak_ptr<HttpClientDelegate> asDelegate();
    static void refreshOnMain(std::weak_ptr<ui::ViewController> controller);
    void showRefreshedVideos();

    bool firstLaunch_ = false;
    std::shared_ptr<VideoListViewController> savedVC_;
    DBManager* dbManager_ = nullptr;
    std::string update_url_;
    std::string changeTime_;
    base::NotificationCenter::Token recordFinished_;
    base::NotificationCenter::Token openGreatVideos_;
};
