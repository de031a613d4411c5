/*
 * The app's root tab bar controller. viewDidLoad runs the start-up steps in a fixed order: the
 * first-launch flags, the daily version check, the notification observers, the four tabs, the
 * database, the path rebase, the listing of unlisted movies and the poster request. Both network
 * replies come back through requestFinished, which sends them by request code to
 * handleVersionReply or to handlePosterReply. handleVersionReply may show an update dialog, whose
 * press is handled by alertViewClickedButtonAtIndex. handlePosterReply clears the stored posters
 * and fetches each one again with downloadImg. posterArrived counts only the arrivals tagged with
 * the current posterSync_, and it stores the server's change time once every image of that sync is
 * in.
 */
#include "app/MainViewController.h"

#include "app/AppDelegate.h"
#include "app/BaseNavigationController.h"
#include "app/LaunchPosterFiles.h"
#include "av/Asset.h"
#include "base/FileManager.h"
#include "base/Date.h"
#include "base/Json.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"
#include "base/Settings.h"
#include "base/URL.h"
#include "base/UserDefaults.h"
#include "base/WeakBind.h"
#include "common/ToolKit.h"
#include "community/GreatVideosViewControllerNew.h"
#include "db/DBManager.h"
#include "library/VideoListViewController.h"
#include "net/HttpClient.h"
#include "net/HttpRequest.h"
#include "net/RequestCodes.h"
#include "recording/home/HomeViewController.h"
#include "settings/SettingViewController.h"
#include "ui/Application.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/TextLayout.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

namespace {
// The client's origin code that every request names itself with.
std::string clientTarget() { return base::Settings::shared().get("ClientOriginCode"); }
}  // namespace

void MainViewController::viewDidLoad() {
    ui::TabBarController::viewDidLoad();
    auto& defaults = base::UserDefaults::standard();
    // A load error reported by the user defaults means the settings were unreadable, and the user
    // is told once the start is over.
    if (!defaults.lastLoadError().empty()) TipService::instance().showAfterStart(kSettingsResetTip);
    if (base::Sandbox::readOnly()) TipService::instance().showAfterStart(HomeViewController::kReadOnlyTip);

    // An absent or false "firstLaunch" marks a first start. The flag is set at once, so later
    // starts skip this block and are not treated as first launches.
    if (!defaults.boolForKey("firstLaunch")) {
        firstLaunch_ = true;
        defaults.setBool("kShowGuideUser", true);
        defaults.setBool("firstLaunch", true);
        defaults.synchronize();
        updateVideoOriginPath();
    }

    // The day is compared as text, so the version check runs at most once per calendar day and
    // never on a first launch. The next start finds no "kLaunchDate" and checks then.
    const std::string today = base::DateFormatter("yyyy-MM-dd").format(base::now());
    if (!firstLaunch_) {
        auto last = defaults.stringForKey("kLaunchDate");
        if (!last || *last != today) {
            queryCheckVersion();
            // The day is stored as soon as the request starts, so a check that fails is not
            // retried until the next day.
            defaults.setString("kLaunchDate", today);
            defaults.synchronize();
        }
    }

    auto& center = base::NotificationCenter::defaultCenter();
    // The observer holds only a weak reference, so the notification center never keeps the
    // controller alive.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Posted from the merge's own thread: the controller is only ever locked on the main thread,
    // so the last reference can never be dropped off it.
    recordFinished_ = center.addObserver("kRecordFinshedNotification", nullptr,
                                         [weak](const base::Notification&) { refreshOnMain(weak); });
    openGreatVideos_ = center.addObserver(
        "kOpenGreateVideosNotification", nullptr,
        base::weakCall(this, [](MainViewController& self, const base::Notification&) { self.openGreateVideos(); }));

    setUpAllChildViewController();

    // dbManager_ points at the singleton manager; it is used later for the poster table.
    dbManager_ = &DBManager::instance().initWithDBName("myDATABASE");
    updateVideoOriginPath();
    listUnlistedRecordings();
    queryPosters();
}

void MainViewController::setUpAllChildViewController() {
    // The tab order matters. homeTab reads index 0 as the home tab, showRefreshedVideos selects
    // index 1, and openGreateVideos selects index 2.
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
    // Each tab is wrapped in a navigation controller, which homeTab unwraps again.
    addTab(std::make_shared<BaseNavigationController>(controller));
}

void MainViewController::refreshTableView() { refreshOnMain(weak_from_this()); }

void MainViewController::refreshOnMain(std::weak_ptr<ui::ViewController> weak) {
    // Bound weakly: if the controller is gone by the time the main thread runs the call, nothing
    // happens.
    base::dispatchMain(base::weakBind(weak, &MainViewController::showRefreshedVideos));
}

void MainViewController::showRefreshedVideos() {
    if (savedVC_) savedVC_->refreshTableView();
    // A recording the user has started keeps them where they can stop it.
    if (auto home = homeTab(); home && home->isRecording()) return;
    setSelectedIndex(1);
}

std::shared_ptr<HomeViewController> MainViewController::homeTab() const {
    if (viewControllers().empty()) return nullptr;
    // This is null when the first tab's top screen is not a HomeViewController, e.g. after
    // something was pushed over it. In that case a finished recording still switches tabs.
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(viewControllers().front());
    return nav ? std::dynamic_pointer_cast<HomeViewController>(nav->topViewController()) : nullptr;
}

void MainViewController::openGreateVideos() { setSelectedIndex(2); }

// Example: with home "/new/h", the stored path "/old/h/Documents/video/a.mov" is cut at
// "/Documents/video/a.mov" and becomes "/new/h/Documents/video/a.mov". With
// "/x/Documents/h/Documents/v.mov", the last "/Documents/" is the one used.
std::string MainViewController::rebasedPath(const std::string& stored, const std::string& home) {
    // A home may itself lie under a folder named "Documents": a path already in this home's own
    // Documents stays, and any other is cut at its last "/Documents/", which is the old home's.
    if (base::files::isInside(stored, home + "/Documents")) return stored;
    const auto at = stored.rfind("/Documents/");
    // A path with no "/Documents/" part is returned unchanged, so its row is left alone unless it
    // needs the state reset.
    return at == std::string::npos ? stored : home + stored.substr(at);
}

void MainViewController::updateVideoOriginPath() {
    // This opens the database on its own, because on a first launch it runs before dbManager_ is
    // set.
    DBManager& db = DBManager::instance().initWithDBName("myDATABASE");
    const std::string home = base::Sandbox::home();
    // The home is read once here and captured, so every row of one pass is rebased onto the same
    // folder.
    db.doQueryAllWithTable("localVideos", [home](const DBRows& rows) {
        DBManager& db = DBManager::instance();
        for (const DBRow& row : rows) {
            auto path = row.find("originPath");
            if (path == row.end()) continue;
            const std::string& oldPath = path->second;
            const std::string newPath = rebasedPath(oldPath, home);

            auto state = row.find("uploadSeccuss");
            // A row whose "uploadSeccuss" reads 3 has it reset to "0" in the same update, even
            // when its path does not change.
            const bool wasUploading = state != row.end() && base::Value(state->second).toInt() == 3;
            if (wasUploading)
                db.updateWithTable("localVideos", {{"originPath", newPath}, {"uploadSeccuss", "0"}},
                                   {{"originPath", oldPath}}, {});
            else if (newPath != oldPath)
                db.updateWithTable("localVideos", {{"originPath", newPath}}, {{"originPath", oldPath}}, {});
        }
    });
}

void MainViewController::listUnlistedRecordings() {
    // A movie whose row could not be written (the database was held, or unreadable and started
    // anew, or the app ended between the two) is listed now rather than left in the folder where
    // the library would never show it. Asked after the rebase, so the paths compared are rebased.
    DBManager& db = DBManager::instance().initWithDBName("myDATABASE");
    db.doQueryAllWithTable("localVideos", [](const DBRows& rows) {
        DBManager& db = DBManager::instance();
        // A library that could not be read was kept aside and starts anew from the movies alone:
        // the user learns why their upload states and covers are gone.
        const bool rebuilt = !db.takeKeptAside().empty();
        // A home reached through a link and through its own path names one movie two ways: the
        // files are compared, not the spellings.
        std::set<std::string> listed;
        for (const DBRow& row : rows)
            if (auto path = row.find("originPath"); path != row.end()) listed.insert(base::files::resolvedPath(path->second));
        const std::string folder = base::files::join(base::Sandbox::documents(), "video");
        const base::DateFormatter stamp("yyyy-MM-dd_HH_mm_ss");
        for (const std::string& name : base::files::list(folder)) {
            const std::string path = base::files::join(folder, name);
            // Only ".mov" files that are neither listed nor folders go on; the extension compare
            // is exact text.
            if (base::files::pathExtension(name) != "mov" || listed.count(base::files::resolvedPath(path)) ||
                base::files::isDirectory(path))
                continue;
            // A movie cut off before its index was written never opens: it is not a recording.
            auto asset = av::Asset::open(path);
            if (!asset) continue;
            // The length is whole seconds rounded down, e.g. 12.9 s gives 12.
            const int length = int(std::floor(asset->duration().seconds()));
            std::string createDate = base::files::deletingPathExtension(name);
            // A file named in the stamp pattern keeps its stem as the creation text. Any other
            // name takes the file's modification time, formatted the same way. If stat fails, st
            // stays zeroed and time 0 is formatted.
            if (!stamp.parse(createDate)) {
                struct stat st{};
                ::stat(path.c_str(), &st);
                createDate = stamp.format(base::TimeInterval(st.st_mtime));
            }
            // The new row has no cover and a state of "0", as rows reset at 337 do.
            db.insertWithTable("localVideos",
                               {{"name", name},
                                {"originPath", path},
                                {"lengthString", HomeViewController::lengthString(length)},
                                {"length", std::to_string(length)},
                                {"size", std::to_string(base::files::fileSize(path).value_or(0))},
                                {"coverPath", ""},
                                {"coverTime", "0"},
                                {"createDate", createDate},
                                {"uploadSeccuss", "0"}},
                               {});
        }
        if (rebuilt)
            TipService::instance().showAfterStart(kLibraryRebuiltTip);
    });
}

void MainViewController::queryCheckVersion() {
    RequestAction action;
    // The request names the client by its origin code and its build, for the server to compare.
    action.url = requestURL(kRequestUpdateVersion,
                            {{"target", clientTarget()}, {"build", base::Settings::shared().buildVersion()}});
    action.code = kRequestUpdateVersion;
    action.delegate = base::sharedSelf(this);
    HttpClient::instance().startWithRequestAction(action);
}

void MainViewController::queryPosters() {
    // This is the change time of the last sync that fully completed, or empty if none has; the
    // server is asked relative to it.
    changeTime_ = base::UserDefaults::standard().stringForKey("kLaunchImageChangeTime").value_or("");
    RequestAction action;
    action.url = requestURL(kRequestLaunchImage, {{"target", clientTarget()}, {"time", changeTime_}});
    action.code = kRequestLaunchImage;
    action.delegate = base::sharedSelf(this);
    HttpClient::instance().startWithRequestAction(action);
}

void MainViewController::requestFinished(const std::shared_ptr<net::HttpRequest>&, int code, const base::Json& data) {
    // Replies are told apart only by the code given when each request started.
    if (code == kRequestUpdateVersion)
        handleVersionReply(data);
    else if (code == kRequestLaunchImage)
        handlePosterReply(data);
}

void MainViewController::handleVersionReply(const base::Json& reply) {
    // The reply's "result" is not looked at: the flag alone decides.
    if (!reply.is_object()) return;
    auto list = reply.find("data");
    // Only the first entry of "data" is read; a missing, non-list or empty "data" shows nothing.
    if (list == reply.end() || !list->is_array() || list->empty()) return;
    const base::Json& entry = list->front();
    const std::string flag = LaunchPosterFiles::replyText(entry, "update_flag");
    int tag = 0;
    // "A" makes a forced update and "U" an optional one; any other flag, including an empty one,
    // shows no dialog.
    if (flag == "A")
        tag = kForcedUpdateTag;
    else if (flag == "U")
        tag = kOptionalUpdateTag;
    else
        return;
    // The address is kept for the button press, which arrives later in
    // alertViewClickedButtonAtIndex.
    update_url_ = LaunchPosterFiles::replyText(entry, "update_url");
    showUpdateAlert(LaunchPosterFiles::replyText(entry, "change_log"), tag);
}

void MainViewController::showUpdateAlert(const std::string& changeLog, int tag) {
    constexpr double kWidth = 240;
    ui::TextStyle measure;
    measure.font = ui::Font::systemFont(14);
    measure.numberOfLines = 0;
    measure.lineBreakMode = ui::LineBreakMode::TruncateTail;
    // The change log is measured at width 240 and capped at a height of 400.
    const double h = ui::measureText(changeLog, measure, {kWidth, 400}).height;

    // The title takes 0–30 and the log starts at 40, so a content height of h + 50 leaves 10
    // points below the log.
    auto content = std::make_shared<ui::View>(ui::Rect{0, 0, kWidth, h + 20 + 30});
    auto title = std::make_shared<ui::Label>(ui::Rect{0, 0, kWidth, 30});
    title->setText("版本更新提示");
    title->setTextAlignment(ui::TextAlignment::Center);
    content->addSubview(title);
    auto log = std::make_shared<ui::Label>(ui::Rect{15, 40, kWidth, h});
    log->setFont(ui::Font::systemFont(14));
    log->setTextColor(ui::Color::black());
    log->setBackgroundColor(ui::Color::clear());
    log->setLineBreakMode(ui::LineBreakMode::WordWrap);
    log->setNumberOfLines(0);
    log->setTextAlignment(ui::TextAlignment::Left);
    log->setText(changeLog);
    content->addSubview(log);

    std::weak_ptr<ui::AlertViewDelegate> delegate = base::sharedSelf(this);
    auto alert = tag == kForcedUpdateTag
                     ? std::make_shared<ui::AlertView>("", "", delegate, "", std::vector<std::string>{"确定"})
                     : std::make_shared<ui::AlertView>("", "", delegate, "取消", std::vector<std::string>{"确定"});
    // The tag is what the click handler uses to tell the two dialogs apart.
    alert->setTag(tag);
    alert->setContentView(content);
    alert->show();
}

void MainViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) {
    // "确定" is the only button of a forced update and the second of an optional one. The press
    // itself closes the dialog.
    const bool confirmed = (alertView.tag() == kForcedUpdateTag && buttonIndex == 0) ||
                           (alertView.tag() == kOptionalUpdateTag && buttonIndex == 1);
    // With an empty update address, a confirming press only closes the dialog.
    if (confirmed && !update_url_.empty()) ui::Application::shared().openURL(update_url_);
}

void MainViewController::handlePosterReply(const base::Json& reply) {
    if (!reply.is_object()) return;
    auto result = reply.find("result");
    // Only a JSON boolean true counts. A "true" text or a 1 leaves the stored posters as they are.
    if (result == reply.end() || !result->is_boolean() || !result->get<bool>()) return;

    // The old posters, files and rows alike, go before any new one is fetched, so a reply with an
    // empty list leaves no posters at all.
    ToolKit::clearFolderAtPath(LaunchPosterFiles::folder());
    if (dbManager_) dbManager_->deleteWithTable("posters", {}, {});

    // A static empty array gives the reference at 489 something that outlives this call.
    static const base::Json kNone = base::Json::array();
    auto found = reply.find("data");
    const base::Json& list = found != reply.end() && found->is_array() ? *found : kNone;
    // Each reply starts a new sync number, which its callbacks capture.
    const unsigned sync = ++posterSync_;
    postersArrived_ = 0;
    // With an empty list no image arrives and posterArrived never runs, so the stored change time
    // stays as it was.
    postersExpected_ = list.size();
    replyChangeTime_ = LaunchPosterFiles::replyText(reply, "changetime");
    for (const base::Json& poster : list) {
        const std::string launchId = LaunchPosterFiles::replyText(poster, "launch_id");
        const std::string start = LaunchPosterFiles::replyText(poster, "starttime");
        const std::string end = LaunchPosterFiles::replyText(poster, "endtime");
        // The image address comes from "flag". downloadImg refuses a launch id that is not plain,
        // and an empty id gives ".png", which is too short to pass.
        downloadImg(LaunchPosterFiles::replyText(poster, "flag"), launchId + ".png",
                    base::weakCall(this, [sync, launchId, start, end](MainViewController& self) {
                        // Example: sync 1 expects 3 images and sync 2 then starts. A late arrival
                        // carrying 1 no longer matches posterSync_ 2 and is dropped.
                        if (sync == self.posterSync_) self.posterArrived(launchId, start, end);
                    }));
    }
}

void MainViewController::posterArrived(const std::string& launchId, const std::string& startTime,
                                       const std::string& endTime) {
    ++postersArrived_;
    if (dbManager_)
        dbManager_->insertWithTable("posters",
                                    {{"launch_id", launchId}, {"startTime", startTime}, {"endTime", endTime}}, {});
    // A single failed download keeps the count short, so the change time is not stored and the
    // next start asks again with the older time.
    if (size_t(postersArrived_) == postersExpected_) {
        auto& defaults = base::UserDefaults::standard();
        defaults.setString("kLaunchImageChangeTime", replyChangeTime_);
        defaults.synchronize();
    }
}

void MainViewController::downloadImg(const std::string& url, const std::string& fileName,
                                     std::function<void()> success) {
    const std::string suffix = ".png";
    // "abc-1.png" passes this check, while ".png", "a/b.png" and "abc.jpg" do not.
    const bool named = fileName.size() > suffix.size() &&
                       fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                       LaunchPosterFiles::isPlainId(fileName.substr(0, fileName.size() - suffix.size()));
    auto parsed = base::URL::parse(url);
    std::string scheme = parsed ? parsed->scheme : "";
    // The scheme is lower-cased first, so "HTTPS" is accepted like "https".
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!named || !parsed || parsed->host.empty() || (scheme != "http" && scheme != "https")) return;

    const std::string folder = LaunchPosterFiles::folder();
    // The folder is created if it does not exist yet, before the first image is written into it.
    if (!base::files::isDirectory(folder)) base::files::createDirectory(folder);
    const std::string path = base::files::join(folder, fileName);
    // The transport writes beside the file and replaces it only with a whole 2xx reply.
    auto request = net::HttpRequest::download(url, path);
    request->setRequestMethod(net::Method::Get);
    request->setCompletionHandler([path, success = std::move(success)](const std::shared_ptr<net::HttpRequest>&) {
        // A missing or zero-length file means no image arrived. Anything left is removed and
        // success is not called, so the poster is never counted.
        if (base::files::fileSize(path).value_or(0) == 0) {
            base::files::remove(path);
            return;
        }
        if (success) success();
    });
    request->startAsynchronous();
}

void MainViewController::requestFailed(const std::shared_ptr<net::HttpRequest>&) {
    // A failed version check or poster sync is silent.
}

unsigned MainViewController::supportedInterfaceOrientations() const { return ui::InterfaceOrientationMaskPortrait; }
