#include "publish/SharePageViewController.h"

#include "account/PhoneLoginViewController.h"
#include "account/SignInViews.h"
#include "account/SignedInUser.h"
#include "common/TipService.h"
#include "av/Asset.h"
#include "av/AssetImageGenerator.h"
#include "base/FileManager.h"
#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"
#include "base/Settings.h"
#include "base/URL.h"
#include "base/WeakBind.h"
#include "common/DiskSpaceTool.h"
#include "common/LenientNumber.h"
#include "common/MovieFileName.h"
#include "common/NVAlterview.h"
#include "common/RegexTool.h"
#include "db/DBManager.h"
#include "kits/Analytics.h"
#include "net/RequestCodes.h"
#include "net/ServerReply.h"
#include "publish/VideoUploadToQiniu.h"
#include "share/SharvoUtil.h"
#include "ui/Image.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kPageName = "SharePage";
const std::string kStoredState = std::to_string(kStoredUploadState);
constexpr const char* kShareText = "刚才我用iOS版Vistrel录制了一段精彩视频，大家快来欣赏吧";

struct Target {
    SharePageView::TargetFace face;
    int platform;  // of the sharing kit; 0: the community only
    const char* event;
};
const Target kTargets[SharePageViewController::kTargetCount] = {
    {{"share_trva_icon", "Trovara"}, 0, "bt_share_trva"},
    {{"share_weixin_icon", "微信好友"}, 22, "bt_share_weixin"},
    {{"share_weixinTimeline_icon", "微信朋友圈"}, 23, "bt_share_weixinTimeline"},
    {{"share_qqfriends_icon", "QQ好友"}, 998, "bt_share_qqfriends"},
    {{"share_qqzone_icon", "QQ空间"}, 6, "bt_share_qqzone"},
    {{"share_sinaweibo_icon", "新浪微博"}, 1, "bt_share_sinaweibo"},
};

std::string readableSize(double bytes) {
    return DiskSpaceTool::humanReadableStringFromBytes(bytes > 0 ? uint64_t(bytes) : 0);
}

// A fraction read back from a row or a report: whatever it holds, a value from 0 to 1.
float clampedFraction(float value) {
    if (!(value >= 0)) return 0;  // NaN too
    return std::min(value, 1.0f);
}

std::string numberText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

std::string formatNumber(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string textOf(const std::map<std::string, std::string>& row, const std::string& column) {
    auto it = row.find(column);
    return it == row.end() ? std::string() : it->second;
}

std::string dropLastCharacters(const std::string& text, size_t count) {
    // The names are UTF-8; ".mov" is plain ASCII, so bytes count as characters here.
    return text.size() >= count ? text.substr(0, text.size() - count) : std::string();
}

// A key or token of the registration reply: only a text with something in it names one. A
// number, a yes or blanks in its place are a broken reply, not a name to upload under and share.
std::string registeredText(const ServerReply& reply, const char* member) {
    const base::Json& value = base::json::member(reply.dataObject(), member);
    if (!value.is_string()) return {};
    const auto& text = value.get_ref<const std::string&>();
    return text.find_first_not_of(" \t\r\n") == std::string::npos ? std::string() : text;
}

}  // namespace

// ---- Rules ------------------------------------------------------------------------------------

std::string SharePageViewController::initialTitle(const std::string& videoName) {
    const std::string base = dropLastCharacters(videoName, 4);
    return RegexTool::isDateFormat(base) ? "视频秀" : base;
}

std::string SharePageViewController::titleWithGame(const std::string& game, const std::string& titleWithoutGame) {
    return "《" + game + "》" + titleWithoutGame;
}

bool SharePageViewController::isTokenYoung(const std::string& createDate, base::TimeInterval now) {
    const auto made = base::DateFormatter(kDateFormat).parse(createDate);
    if (!made) return false;
    const double age = now - *made;
    return age >= 0 && age < kTokenLifetimeSeconds;
}

// ---- Screen -----------------------------------------------------------------------------------

void SharePageViewController::loadView() {
    std::vector<SharePageView::TargetFace> faces;
    for (const Target& target : kTargets) faces.push_back(target.face);
    shareView_ = std::make_shared<SharePageView>(ui::Screen::bounds(), dropLastCharacters(shareVideo_.videoName, 4),
                                                 shareVideo_.videoSize, faces);
    setView(shareView_);

    const auto tap = ui::ControlEventTouchUpInside;
    shareView_->backButton()->addTarget(base::weakBindDroppingSender(this, &SharePageViewController::turnBack), tap);
    shareView_->resumeBtn()->addTarget(base::weakBindDroppingSender(this, &SharePageViewController::resumeUpload), tap);
    shareView_->videoTitle()->addTarget(base::weakBindDroppingSender(this, &SharePageViewController::titleChanged),
                                        ui::ControlEventEditingChanged);
    shareView_->searchBtn()->addTarget(base::weakBindDroppingSender(this, &SharePageViewController::searchGameAction),
                                       tap);
    for (const auto& button : shareView_->shareBtns())
        button->addTarget([share = base::weakBind(this, &SharePageViewController::shareAction),
                           index = button->tag()](ui::Control&) { share(index); },
                          tap);
    shareView_->pauseBtn()->addTarget(base::weakBindDroppingSender(this, &SharePageViewController::cancelUpload), tap);
    shareView_->greatVideosBtn()->addTarget(
        base::weakBindDroppingSender(this, &SharePageViewController::openGreateVideosAction), tap);
}

void SharePageViewController::viewDidLoad() {
    auto self = base::sharedSelf(this);
    VideoUploadToQiniu::instance().setMydelegate(std::weak_ptr<VideoUploadToQiniuDelegate>(self));
    gameName_ = {};
    coverPath_ = base::files::join(base::Sandbox::documents(), "Cover/cover.jpg");
    shareView_->videoTitle()->setDelegate(std::weak_ptr<ui::TextFieldDelegate>(self));

    const std::string base = dropLastCharacters(shareVideo_.videoName, 4);
    shareView_->videoTitle()->setText(initialTitle(shareVideo_.videoName));
    shareVideo_.videoNameTemp = RegexTool::isDateFormat(base) ? "视频秀" : RegexTool::filterBookName(base);
    checkUploadStatus();

    shareView_->dropTabelView()->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    shareView_->dropTabelView()->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
}

void SharePageViewController::viewWillAppear(bool) {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    getCover(shareVideo_.fileURL, shareVideo_.coverTime, false);
    kits::Analytics::shared().beginLogPageView(kPageName);
}

void SharePageViewController::viewWillDisappear(bool) { kits::Analytics::shared().endLogPageView(kPageName); }

std::shared_ptr<ui::TableViewCell> SharePageViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                           ui::IndexPath path) {
    return SharePageView::gameKindCell(table, path.row == 0 ? "手机游戏" : "精彩生活");
}

void SharePageViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    table.deselectRowAtIndexPath(path, false);
    presentGamePicker(path.row);
}

// ---- Title and game ---------------------------------------------------------------------------

void SharePageViewController::titleChanged() {
    shareVideo_.videoNameTemp = RegexTool::filterBookName(shareView_->videoTitle()->text());
}

bool SharePageViewController::textFieldShouldReturn(ui::TextField& field) {
    field.endEditing(true);
    return false;
}

void SharePageViewController::searchGameAction() {
    shareView_->videoTitle()->endEditing(true);
    shareView_->dropTabelView()->setHidden(!shareView_->dropTabelView()->isHidden());
}

void SharePageViewController::selectGameNameNew(const std::string& name, const std::string& url) {
    selectGameName(name, url);
}

void SharePageViewController::selectGameName(const std::string& name, const std::string& url) {
    shareView_->videoType()->setText(name);
    gameName_ = {name, url};
    shareView_->videoTitle()->setText(titleWithGame(name, shareVideo_.videoNameTemp));
}

// ---- Target taps and signing in ---------------------------------------------------------------

void SharePageViewController::showTip(const std::string& text) const {
    TipService::instance().show(text);
}

void SharePageViewController::shareAction(int tag) {
    sharvoPlatform_ = tag;
    if (!SignedInUser::isLogin()) return showSignInChooser();
    if (shareView_->videoType()->text().empty()) return showTip(kNoGameTip);
    if (isUploading_) return showTip(kUploadingTip);
    // The uploader takes one recording at a time; another one's upload must end first.
    for (const auto& file : VideoUploadToQiniu::instance().filesInFlight())
        if (file != shareVideo_.uploadFilePath && file != shareVideo_.originFilePath) return showTip(kUploadingTip);
    publish();
}

void SharePageViewController::showSignInChooser() {
    auto chooser = std::make_shared<NVAlterview>("手机登录", "", "QQ登录", "微信登录", "微博登录", "share_qqfriends_icon",
                                                 "share_weixin_icon", "share_sinaweibo_icon");
    chooser->setTopBlock(base::weakCall(weak_from_this(), [](ui::ViewController& page) {
        auto phone = std::make_shared<PhoneLoginViewController>();
        phone->setIsFromSharePage(true);
        if (auto* nav = page.navigationController()) nav->pushViewController(phone, true);
    }));
    chooser->setLeftBlock([done = base::weakBind(this, &SharePageViewController::openLogin)] { done(0); });
    chooser->setMiddleBlock([done = base::weakBind(this, &SharePageViewController::openLogin)] { done(1); });
    chooser->setRightBlock([done = base::weakBind(this, &SharePageViewController::openLogin)] { done(2); });
    chooser->setDismissBlock([] {});
    chooser->show();
}

void SharePageViewController::openLogin(int tag) {
    SignInViews::openSocialLogin(tag, base::sharedSelf(this));
}

void SharePageViewController::signInReplied(const base::Json& data) {
    if (SignedInUser::storeSignInReply(ServerReply(data))) showTip("登录成功");
}

// ---- Leaving ----------------------------------------------------------------------------------

void SharePageViewController::turnBack() { leave(true, false); }

void SharePageViewController::openGreateVideosAction() { leave(false, true); }

void SharePageViewController::leave(bool animated, bool toGreatVideos) {
    if (isUploading_) updatePlist();
    // The page may go with the pop: everything it still needs is taken first.
    auto keep = shared_from_this();
    DismissBlock dismiss = dismissBlock_;
    if (auto* nav = navigationController()) nav->popViewController(animated);
    if (toGreatVideos) base::NotificationCenter::defaultCenter().post("kOpenGreateVideosNotification");
    if (dismiss) dismiss();
}

// ---- Upload state -----------------------------------------------------------------------------

DBManager& SharePageViewController::database() { return DBManager::instance().initWithDBName("myDATABASE"); }

std::optional<std::map<std::string, std::string>> SharePageViewController::recordingRow(const std::string& state) {
    DBValueMap condition{{"originPath", shareVideo_.originFilePath}};
    if (!state.empty()) condition["uploadSeccuss"] = state;
    const DBRows rows = database().doQueryAllWithTableColumnListConditionMap("localVideos", {}, condition);
    if (rows.empty()) return std::nullopt;
    // A paused upload is restored from the last row read, the others from the first.
    return state == "2" ? rows.back() : rows.front();
}

void SharePageViewController::checkUploadStatus() {
    auto restoreFields = [this](const DBRow& row) {
        videoKey_ = textOf(row, "videokey");
        shareVideo_.uploadFilePath = textOf(row, "uploadPath");
        shareView_->videoTitle()->setText(textOf(row, "uploadName"));
        shareView_->videoType()->setText(textOf(row, "uploadGameName"));
    };
    auto restoreProgress = [this](const DBRow& row) {
        uploadprogress_ = clampedFraction(lenient::float32(textOf(row, "uploadProgress")));
        shareView_->progressView()->setProgress(uploadprogress_);
        showUploadedSize(uploadprogress_);
        shareView_->isUploadSizeBg()->setHidden(false);
    };
    if (auto paused = recordingRow("2")) {
        restoreFields(*paused);
        restoreProgress(*paused);
        shareView_->resumeBtn()->setHidden(false);
    } else if (auto running = recordingRow("3")) {
        // The shared uploader reports to this page from now on: it made itself the receiver.
        restoreFields(*running);
        restoreProgress(*running);
        shareView_->tipsBg()->setHidden(false);
    } else if (auto uploaded = recordingRow("1")) {
        restoreFields(*uploaded);
    } else if (auto stored = recordingRow(kStoredState)) {
        restoreFields(*stored);
    }
}

void SharePageViewController::showUploadedSize(float fraction) {
    shareView_->isUploadSize()->setText(readableSize(double(fraction) * double(shareVideo_.videoSize)));
}

void SharePageViewController::setEditable(bool editable) {
    shareView_->videoTitle()->setUserInteractionEnabled(editable);
    shareView_->searchBtn()->setUserInteractionEnabled(editable);
}

void SharePageViewController::publish() {
    const auto row = recordingRow();
    const std::string state = row ? textOf(*row, "uploadSeccuss") : std::string();
    if (state == "1") {
        share(textOf(*row, "videokey"));
        if (sharvoPlatform_ == 0) showTip(kAlreadyUploadedTip);
        return;
    }
    // In the store but not confirmed: the confirmation goes again for the same key, nothing is uploaded.
    const std::string storedKey = state == kStoredState ? textOf(*row, "videokey") : std::string();
    std::string token;
    bool reuse = false;
    if (!storedKey.empty()) {
        videoKey_ = storedKey;
    } else if (row) {
        // A key and token kept from a registration less than a day old: the upload goes on under
        // that key (its link may have been shared already), also after the app was ended while
        // it ran, which leaves the row in state 0.
        const std::string key = textOf(*row, "videokey");
        token = textOf(*row, "token");
        reuse = !key.empty() && !token.empty() && isTokenYoung(textOf(*row, "tokenCreateDate"), base::now());
        videoKey_ = reuse ? key : std::string();
    } else {
        videoKey_.clear();
    }
    isUploading_ = true;
    paused_ = false;
    confirmingOnly_ = !storedKey.empty();
    confirmed_ = false;
    coverAnswered_ = false;

    if (!gameName_.name.empty() && !gameName_.iconUrl.empty() &&
        database().doQueryAllWithTableColumnListConditionMap("localGameName", {"name"}, {{"name", gameName_.name}})
            .empty())
        database().insertWithTable("localGameName", {{"name", gameName_.name}, {"flag", gameName_.iconUrl}});

    if (!base::files::exists(shareVideo_.uploadFilePath)) shareVideo_.uploadFilePath = shareVideo_.originFilePath;
    // A cover an earlier page left must not be sent for this recording when no frame comes.
    base::files::remove(coverPath_);
    getCover(shareVideo_.fileURL, shareVideo_.coverTime, true);

    shareView_->tipsBg()->setHidden(false);
    shareView_->isUploadSizeBg()->setHidden(false);
    auto self = base::sharedSelf(this);
    VideoUploadToQiniu::instance().setMydelegate(std::weak_ptr<VideoUploadToQiniuDelegate>(self));
    if (confirmingOnly_) {
        VideoUploadToQiniu::instance().postVideoUploadResult(SignedInUser::userId(), videoKey_, "1");
        VideoUploadToQiniu::instance().postVideoCover(coverPath_, videoKey_);
        return;
    }
    if (reuse) return startUpload(token);
    awaitingKey_ = true;
    VideoUploadToQiniu::instance().postVideoEntityBackToken(
        SignedInUser::userId(), shareView_->videoTitle()->text(), shareView_->videoType()->text(), std::to_string(width_),
        std::to_string(height_), formatNumber("%f", double(durationSeconds_) * 1000), "1");
}

void SharePageViewController::startUpload(const std::string& token) {
    // Recorded before the first part leaves: an app ended meanwhile finds the key and token kept
    // and goes on under them, rather than registering the recording and sending it all again.
    updatePlist();
    VideoUploadToQiniu::instance().uploadToQiniu(SignedInUser::userId(), videoKey_, token, shareVideo_.uploadFilePath,
                                                 coverPath_, shareView_->videoTitle()->text());
}

void SharePageViewController::requestFinished(const std::shared_ptr<net::HttpRequest>& request, int code,
                                              const base::Json& data) {
    switch (code) {
        case kRequestVideoMark: return videoMarkReplied(data);
        case kRequestUploadResult: return uploadResultReplied(request, data);
        case kRequestUploadCover: return coverReplied(request);
        case kRequestSocialLogin: return signInReplied(data);
        default: return;
    }
}

void SharePageViewController::requestFailed(const std::shared_ptr<net::HttpRequest>& request) {
    // The overlay stays: its close button pauses. A code-1 request that failed gives no key to wait for.
    if (request && request->tag() == kRequestVideoMark) awaitingKey_ = false;
}

void SharePageViewController::videoMarkReplied(const base::Json& data) {
    if (!awaitingKey_) return;
    awaitingKey_ = false;
    const ServerReply reply(data);
    const std::string key = registeredText(reply, "videokey");
    const std::string token = registeredText(reply, "videouploadtoken");
    if (!reply.result() || key.empty() || token.empty()) {
        // A refused registration publishes nothing: no key stored, no link shared, no upload.
        isUploading_ = false;
        shareView_->tipsBg()->setHidden(true);
        shareView_->isUploadSizeBg()->setHidden(true);
        const std::string message = reply.msg();
        showTip(message.empty() ? kRefusedTip : message);
        return;
    }
    videoKey_ = key;
    database().updateWithTable("localVideos",
                               {{"videokey", key}, {"token", token}, {"tokenCreateDate", dateFormatter_.format(base::now())}},
                               {{"originPath", shareVideo_.originFilePath}});
    share(key);
    // A pause while the key was on its way keeps the key and token for the resume, and starts nothing.
    if (paused_) return;
    auto self = base::sharedSelf(this);
    VideoUploadToQiniu::instance().setMydelegate(std::weak_ptr<VideoUploadToQiniuDelegate>(self));
    startUpload(token);
}

void SharePageViewController::updateProgress(float percent, const std::string& videoKey) {
    // The upload client's thread: the page is read and changed only on the main queue.
    base::dispatchMain([done = base::weakBind(this, &SharePageViewController::progressReported), percent,
                        videoKey] { done(percent, videoKey); });
}

void SharePageViewController::progressReported(float percent, const std::string& videoKey) {
    // Another recording's upload, or the block still in flight when the user paused.
    if (videoKey.empty() || videoKey != videoKey_ || paused_) return;
    isUploading_ = true;
    uploadprogress_ = clampedFraction(percent);
    setEditable(false);
    shareView_->progressView()->setProgress(uploadprogress_);
    showUploadedSize(uploadprogress_);
}

void SharePageViewController::uploadResultReplied(const std::shared_ptr<net::HttpRequest>& request,
                                                  const base::Json& data) {
    if (videoKey_.empty() || VideoUploadToQiniu::videoKeyOf(request) != videoKey_) return;
    setEditable(true);
    isUploading_ = false;
    const ServerReply reply(data);
    if (!VideoUploadToQiniu::isConfirmation(reply.msg())) {
        // Only the server's plain no is a refusal. A reply that is no answer at all (cut short,
        // not JSON, without a result) may have lost a confirmation: the upload stays stored and
        // the next try asks again.
        if (ServerReply::isRefusal(data)) confirmationRefused(reply.msg());
        return;
    }
    confirmed_ = true;
    confirmingOnly_ = false;
    shareView_->tipsBg()->setHidden(true);
    shareView_->resumeBtn()->setHidden(true);
    showTip("视频上传成功");
    updateLocalVideoName();
    if (coverAnswered_) closeAfterCover();
}

void SharePageViewController::confirmationRefused(const std::string& message) {
    // The server answered and does not take the key (a registration it forgot or let expire, an
    // object it cannot find): asking again gets the same answer. The recording goes back to a
    // paused upload without a key or token, its title and game kept, so that resuming registers
    // it and uploads it anew.
    videoKey_.clear();
    confirmingOnly_ = false;
    paused_ = true;
    coverAnswered_ = false;
    uploadprogress_ = 0;
    updatePlist();
    database().updateWithTable("localVideos", {{"token", ""}, {"tokenCreateDate", ""}},
                               {{"originPath", shareVideo_.originFilePath}});
    shareView_->progressView()->setProgress(0);
    showUploadedSize(0);
    shareView_->tipsBg()->setHidden(true);
    shareView_->resumeBtn()->setHidden(false);
    showTip((message.empty() ? std::string() : message + "：") + kUnconfirmedTip);
}

void SharePageViewController::coverReplied(const std::shared_ptr<net::HttpRequest>& request) {
    if (videoKey_.empty() || VideoUploadToQiniu::videoKeyOf(request) != videoKey_) return;
    base::files::remove(coverPath_);
    coverAnswered_ = true;
    // The cover is sent at once and the confirmation through the queue: its reply may come first,
    // and the page must stay to take the confirmation.
    if (confirmed_) closeAfterCover();
}

// The one announcement of a confirmed upload: the cloud list is asked for once, with its cover.
void SharePageViewController::closeAfterCover() {
    // The copy made for the upload goes only once the server holds the video: a refused
    // confirmation uploads it again.
    const std::string uploadCopies = base::files::join(base::Sandbox::documents(), "uploadVideo");
    if (base::files::isInside(shareVideo_.uploadFilePath, uploadCopies)) base::files::remove(shareVideo_.uploadFilePath);
    showTip("自动跳转到云端视频");
    auto keep = shared_from_this();
    if (auto* nav = navigationController()) nav->popViewController(true);
    base::NotificationCenter::defaultCenter().post(kuploadFinishNotification, nullptr, 1);
}

void SharePageViewController::updateLocalVideoName() {
    const std::string title = shareView_->videoTitle()->text();
    const std::string folder = base::files::join(base::Sandbox::documents(), "video");
    const std::string oldPath = shareVideo_.originFilePath;
    const DBRows rows = database().doQueryAllWithTableColumnListConditionMap("localVideos", {"name", "originPath"}, {});
    auto namedInLibrary = [&](const std::string& fileName) {
        return std::any_of(rows.begin(), rows.end(), [&](const DBRow& row) {
            return textOf(row, "originPath") != oldPath && textOf(row, "name") == fileName;
        });
    };

    // The first of "t", "t(1)", "t(2)", ... that neither another row nor another file names.
    std::string newPath = oldPath;
    std::string newName = shareVideo_.videoName;
    if (MovieFileName::check(title) == MovieFileName::Verdict::Ok) {
        for (int n = 0; n < 10000; ++n) {
            const std::string candidate = n == 0 ? title : title + "(" + std::to_string(n) + ")";
            const std::string path = MovieFileName::pathIn(folder, candidate);
            if (path.empty()) break;  // the number made the name too long
            if (namedInLibrary(MovieFileName::fileName(candidate))) continue;
            if (path == oldPath) {
                newName = MovieFileName::fileName(candidate);
                break;
            }
            if (base::files::exists(path)) continue;
            std::string moved;
            const auto result = MovieFileName::moveInto(oldPath, folder, candidate, &moved);
            if (result == MovieFileName::MoveResult::Taken) continue;
            if (result == MovieFileName::MoveResult::Moved) {
                newPath = moved;
                newName = MovieFileName::fileName(candidate);
            }
            break;
        }
    }

    const bool moved = newPath != oldPath;
    const std::string uploadPath = shareVideo_.uploadFilePath == oldPath ? newPath : shareVideo_.uploadFilePath;
    // The token is a credential: once the upload is confirmed nothing reads it again.
    const bool stored = database().updateWithTable("localVideos",
                                                   {{"uploadPath", uploadPath},
                                                    {"videokey", videoKey_},
                                                    {"token", ""},
                                                    {"uploadName", title},
                                                    {"uploadGameName", shareView_->videoType()->text()},
                                                    {"uploadProgress", numberText(uploadprogress_)},
                                                    {"uploadSeccuss", "1"},
                                                    {"name", newName},
                                                    {"originPath", newPath}},
                                                   {{"originPath", oldPath}});
    if (moved && !stored) {
        // The row still names the old path: the movie goes back where the row says it is.
        base::files::move(newPath, oldPath);
    } else if (moved) {
        shareVideo_.originFilePath = newPath;
        shareVideo_.uploadFilePath = uploadPath;
        shareVideo_.videoName = newName;
        shareVideo_.fileURL = base::URL::fileURL(newPath).string();
    }
}

void SharePageViewController::cancelUpload() {
    isUploading_ = false;
    paused_ = true;
    updatePlist();
    shareView_->resumeBtn()->setHidden(false);
    // Only this recording's upload is stopped; the uploader may be running nothing yet.
    for (const auto& file : VideoUploadToQiniu::instance().filesInFlight()) {
        if (file == shareVideo_.uploadFilePath) {
            VideoUploadToQiniu::instance().CancleUpload();
            break;
        }
    }
}

void SharePageViewController::resumeUpload() {
    isUploading_ = false;
    shareView_->resumeBtn()->setHidden(true);
    shareAction(0);
}

void SharePageViewController::updatePlist() {
    // Once the store holds the whole recording only the confirmation is missing, whatever the
    // page still shows: a pause or a leave must not turn it back into an upload to redo.
    // A stored row counts only for the key it was stored under: one whose confirmation was
    // refused is uploaded again under a new key, and a pause of that upload is a pause.
    const auto storedRow = recordingRow(kStoredState);
    const bool stored = confirmingOnly_ || (storedRow && !videoKey_.empty() && textOf(*storedRow, "videokey") == videoKey_);
    database().updateWithTable("localVideos",
                               {{"uploadPath", shareVideo_.uploadFilePath},
                                {"videokey", videoKey_},
                                {"uploadName", shareView_->videoTitle()->text()},
                                {"uploadGameName", shareView_->videoType()->text()},
                                {"uploadProgress", numberText(uploadprogress_)},
                                {"uploadSeccuss", stored ? kStoredState : isUploading_ ? "3" : "2"}},
                               {{"originPath", shareVideo_.originFilePath}});
}

// ---- Sharing and the cover --------------------------------------------------------------------

void SharePageViewController::share(const std::string& key) {
    videoKey_ = key;
    kits::Analytics::shared().event("bt_share");
    if (sharvoPlatform_ < 0 || sharvoPlatform_ >= kTargetCount) return;
    const Target& target = kTargets[sharvoPlatform_];
    kits::Analytics::shared().event(target.event);
    if (target.platform == 0) return;
    shareType_ = target.platform;
    simplyShare();
}

void SharePageViewController::simplyShare() {
    // The link's last segment is the key and an "a": escaped whole, the key can name no other folder.
    const std::string link = base::Settings::shared().get("VideoPageBaseURL") + base::percentEscape(videoKey_ + "a");
    const std::string text = shareType_ == 1 ? std::string(kShareText) + link : std::string(kShareText);
    auto image = ui::Image::withContentsOfFile(coverPath_);
    if (!image) image = shareView_->preImgView()->image();
    SharvoUtil::simplyShare(shareType_, shareView_->videoTitle()->text(), text, link, image);
}

std::shared_ptr<ui::Image> SharePageViewController::getCover(const std::string& fileURL, float coverTime,
                                                             bool writeFile) {
    auto url = base::URL::parse(fileURL);
    const std::string path = url && url->isFileURL() ? url->filePath() : shareVideo_.originFilePath;
    auto asset = av::Asset::open(path);
    if (!asset) return nullptr;
    const av::Time duration = asset->duration();
    durationSeconds_ = float(duration.seconds());
    const double time = coverTime > 0 ? coverTime : duration.seconds() / 2;
    auto generator = av::AssetImageGenerator::assetImageGeneratorWithAsset(asset);
    generator->appliesPreferredTrackTransform = true;
    auto frame = generator->copyImageAtTime(av::Time::seconds(time, duration.timescale > 0 ? duration.timescale : 600));
    if (!frame) return nullptr;
    width_ = frame->width();
    height_ = frame->height();
    auto crop = originImage(ui::Image::withPixelBuffer(*frame));
    if (!crop) return nullptr;
    shareView_->preImgView()->setImage(crop);
    if (writeFile) {
        const auto jpeg = crop->jpegData(0.7);
        if (!jpeg.empty()) base::files::writeAtomically(coverPath_, std::string(jpeg.begin(), jpeg.end()));
    }
    return crop;
}

std::shared_ptr<ui::Image> SharePageViewController::originImage(const std::shared_ptr<ui::Image>& image) const {
    if (!image) return nullptr;
    const double frameWidth = image->pixelWidth(), frameHeight = image->pixelHeight();
    const double k = frameWidth / ui::Screen::bounds().size.width;
    const double cropWidth = 320 * k, cropHeight = 180 * k;
    const double x = frameWidth > cropWidth ? frameWidth / 2 - 160 * k : 0;
    const double y = frameHeight / 2 - 90 * k;
    return image->cropped({x, std::max(0.0, y), cropWidth, cropHeight});
}

void SharePageViewController::presentGamePicker(int row) {
    auto self = base::sharedSelf(this);
    std::shared_ptr<ui::ViewController> picker;
    if (row == 0) {
        auto games = std::make_shared<SearchGameViewControllerNew>();
        games->setGameType("game");
        games->setDelegate(std::weak_ptr<SearchGameNewDelegate>(self));
        picker = games;
    } else {
        auto life = std::make_shared<SearchGameViewController>();
        life->setGameType("life");
        life->setDelegate(std::weak_ptr<SearchGameDelegate>(self));
        picker = life;
    }
    presentViewController(picker, true, base::weakCall(shareView_->dropTabelView()->weak_from_this(), [](ui::View& list) {
                              list.setHidden(true);
                          }));
}
