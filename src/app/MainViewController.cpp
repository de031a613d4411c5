#include "app/MainViewController.h"

#include "app/BaseNavigationController.h"
#include "av/Asset.h"
#include "base/FileManager.h"
#include "base/Date.h"
#include "base/Json.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "base/WeakBind.h"
#include "community/GreatVideosViewControllerNew.h"
#include "db/DBManager.h"
#include "library/VideoListViewController.h"
#include "net/HttpClient.h"
#include "net/RequestCodes.h"
#include "recording/home/HomeViewController.h"
#include "settings/SettingViewController.h"
#include "ui/Image.h"

#include <sys/stat.h>

#include <cmath>
#include <set>

namespace {
// The client's origin code that every request names itself with.
std::string clientTarget() { return base::Settings::shared().get("ClientOriginCode"); }
}  // namespace

std::weak_ptr<HttpClientDelegate> MainViewController::asDelegate() {
    return std::static_pointer_cast<MainViewController>(shared_from_this());
}

void MainViewController::viewDidLoad() {
    ui::TabBarController::viewDidLoad();
    auto& defaults = base::UserDefaults::standard();

    if (!defaults.boolForKey("firstLaunch")) {
        firstLaunch_ = true;
        defaults.setBool("kShowGuideUser", true);
        defaults.setBool("firstLaunch", true);
        defaults.synchronize();
        updateVideoOriginPath();
    }

    const std::string today = base::DateFormatter("yyyy-MM-dd").format(base::now());
    if (!firstLaunch_) {
        auto last = defaults.stringForKey("kLaunchDate");
        if (!last || *last != today) {
            queryCheckVersion();
            defaults.setString("kLaunchDate", today);
            defaults.synchronize();
        }
    }

    auto& center = base::NotificationCenter::defaultCenter();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Posted from the merge's own thread: the controller is only ever locked on the main thread,
    // so the last reference can never be dropped off it.
    recordFinished_ = center.addObserver("kRecordFinshedNotification", nullptr,
                                         [weak](const base::Notification&) { refreshOnMain(weak); });
    openGreatVideos_ = center.addObserver(
        "kOpenGreateVideosNotification", nullptr,
        base::weakCall(this, [](MainViewController& self, const base::Notification&) { self.openGreateVideos(); }));

    setUpAllChildViewController();

    dbManager_ = &DBManager::instance().initWithDBName("myDATABASE");
    updateVideoOriginPath();
    listUnlistedRecordings();
    queryPosters();
}

void MainViewController::setUpAllChildViewController() {
    setUpOneChildViewController(std::make_shared<HomeViewController>(), "home_normal.png", "home_selected.png", "首页");
    savedVC_ = std::make_shared<VideoListViewController>();
    setUpOneChildViewController(savedVC_, "manage_normal.png", "manage_selected.png", "视频管理");
    setUpOneChildViewController(std::make_shared<GreatVideosViewControllerNew>(), "greatVideos_normal.png",
                                "greatVideos_selected.png", "精彩视频");
    setUpOneChildViewController(std::make_shared<SettingViewController>(), "setting_normal.png",
                                "setting_selected.png", "设置");
}

void MainViewController::setUpOneChildViewController(const std::shared_ptr<ui::ViewController>& controller,
                                                     const std::string& image, const std::string& selectedImage,
                                                     const std::string& title) {
    controller->setTitle(title);
    controller->tabBarItem().title = title;
    controller->tabBarItem().image = ui::Image::named(image);
    controller->tabBarItem().selectedImage = ui::Image::named(selectedImage);
    addTab(std::make_shared<BaseNavigationController>(controller));
}

void MainViewController::refreshTableView() { refreshOnMain(weak_from_this()); }

void MainViewController::refreshOnMain(std::weak_ptr<ui::ViewController> weak) {
    base::dispatchMain(base::weakBind(weak, &MainViewController::showRefreshedVideos));
}

void MainViewController::showRefreshedVideos() {
    if (savedVC_) savedVC_->refreshTableView();
    setSelectedIndex(1);
}

void MainViewController::openGreateVideos() { setSelectedIndex(2); }

std::string MainViewController::rebasedPath(const std::string& stored, const std::string& home) {
    // A home may itself lie under a folder named "Documents": a path already in this home's own
    // Documents stays, and any other is cut at its last "/Documents/", which is the old home's.
    const std::string documents = home + "/Documents/";
    if (stored.compare(0, documents.size(), documents) == 0) return stored;
    const auto at = stored.rfind("/Documents/");
    return at == std::string::npos ? stored : home + stored.substr(at);
}

void MainViewController::updateVideoOriginPath() {
    DBManager& db = DBManager::instance().initWithDBName("myDATABASE");
    const std::string home = base::Sandbox::home();
    for (const DBRow& row : db.doQueryAllWithTable("localVideos")) {
        auto path = row.find("originPath");
        if (path == row.end()) continue;
        const std::string& oldPath = path->second;
        const std::string newPath = rebasedPath(oldPath, home);

        auto state = row.find("uploadSeccuss");
        const bool wasUploading = state != row.end() && base::Value(state->second).toInt() == 3;
        if (wasUploading)
            db.updateWithTable("localVideos", {{"originPath", newPath}, {"uploadSeccuss", "0"}},
                               {{"originPath", oldPath}});
        else if (newPath != oldPath)
            db.updateWithTable("localVideos", {{"originPath", newPath}}, {{"originPath", oldPath}});
    }
}

void MainViewController::listUnlistedRecordings() {
    // A movie whose row could not be written (the database was busy past its wait, or unreadable
    // and started anew, or the app ended between the two) is listed now rather than left in the
    // folder where the library would never show it.
    DBManager& db = DBManager::instance().initWithDBName("myDATABASE");
    std::set<std::string> listed;
    for (const DBRow& row : db.doQueryAllWithTable("localVideos"))
        if (auto path = row.find("originPath"); path != row.end()) listed.insert(path->second);
    const std::string folder = base::files::join(base::Sandbox::documents(), "video");
    const base::DateFormatter stamp("yyyy-MM-dd_HH_mm_ss");
    for (const std::string& name : base::files::list(folder)) {
        const std::string path = base::files::join(folder, name);
        if (base::files::pathExtension(name) != "mov" || listed.count(path) || base::files::isDirectory(path)) continue;
        // A movie cut off before its index was written never opens: it is not a recording.
        auto asset = av::Asset::open(path);
        if (!asset) continue;
        const int length = int(std::floor(asset->duration().seconds()));
        std::string createDate = base::files::deletingPathExtension(name);
        if (!stamp.parse(createDate)) {
            struct stat st{};
            ::stat(path.c_str(), &st);
            createDate = stamp.format(base::TimeInterval(st.st_mtime));
        }
        db.insertWithTable("localVideos", {{"name", name},
                                           {"originPath", path},
                                           {"lengthString", HomeViewController::lengthString(length)},
                                           {"length", std::to_string(length)},
                                           {"size", std::to_string(base::files::fileSize(path).value_or(0))},
                                           {"coverPath", ""},
                                           {"coverTime", "0"},
                                           {"createDate", createDate},
                                           {"uploadSeccuss", "0"}});
    }
}

void MainViewController::queryCheckVersion() {
    RequestAction action;
    action.url = requestURL(kRequestUpdateVersion,
                            {{"target", clientTarget()}, {"build", base::Settings::shared().buildVersion()}});
    action.code = kRequestUpdateVersion;
    action.delegate = asDelegate();
    HttpClient::instance().startWithRequestAction(action);
}

void MainViewController::queryPosters() {
    changeTime_ = base::UserDefaults::standard().stringForKey("kLaunchImageChangeTime").value_or("");
    RequestAction action;
    action.url = requestURL(kRequestLaunchImage, {{"target", clientTarget()}, {"time", changeTime_}});
    action.code = kRequestLaunchImage;
    action.delegate = asDelegate();
    HttpClient::instance().startWithRequestAction(action);
}

void MainViewController::requestFinished(const std::shared_ptr<net::HttpRequest>&, int, const base::Json&) {
    // The update dialog and the poster sync read these replies once they exist; until then the
    // replies change nothing.
}

void MainViewController::requestFailed(const std::shared_ptr<net::HttpRequest>&) {
    // A failed version check or poster sync is silent.
}

unsigned MainViewController::supportedInterfaceOrientations() const { return ui::InterfaceOrientationMaskPortrait; }
