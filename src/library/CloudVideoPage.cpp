/*
 * Runs the cloud page. cloudList_ pages the author's list by calling askCloudPage to send each
 * request and showCloudVideos to take each reply, while this page keeps cloudVideoArray_ and
 * copies it into the table on each change. Replies come back to requestFinished and requestFailed,
 * which route them by request code to the list, the delete handling or the social sign-in. A user
 * who is not signed in is sent to the login chooser. Sharing stores the row's key, cover and name
 * first, and simplyShare uses them once a sheet button is tapped.
 */
#include "library/CloudVideoPage.h"

#include "account/PhoneLoginViewController.h"
#include "account/SignedInUser.h"
#include "base/Settings.h"
#include "base/WeakBind.h"
#include "common/NVAlterview.h"
#include "common/NetActivityIndicator.h"
#include "common/TipService.h"
#include "common/VideoAddress.h"
#include "kits/Analytics.h"
#include "kits/Sharing.h"
#include "library/player/VideoPlayerViewController.h"
#include "net/HttpClient.h"
#include "net/RequestCodes.h"
#include "net/ServerReply.h"
#include "share/SharvoUtil.h"
#include "ui/MoviePlayerViewController.h"
#include "ui/NavigationController.h"
#include "ui/RefreshFooter.h"
#include "ui/RefreshHeader.h"
#include "ui/Screen.h"

#include <iterator>

namespace {

constexpr const char* kCloudFailedTip = "获取云端视频失败";

void showTip(const std::string& text) { TipService::instance().show(text); }

}  // namespace

// cloudVideoArray_ is declared before selection_, so it is already built when passed in. The
// list's callbacks run back into this page, and scrollView gives null until the table view has
// been made.
CloudVideoPage::CloudVideoPage(std::shared_ptr<SelectArray> selection)
    : selection_(std::move(selection), cloudVideoArray_),
      cloudList_({.failedTip = kCloudFailedTip},
                 {.ask = [this](const ListPaging::Request& asked) { return askCloudPage(asked); },
                  .show = [this](const PagedList::Arrival& arrival) { showCloudVideos(arrival); },
                  .scrollView = [this]() -> ui::ScrollView* {
                      // The table is built lazily by cloudTableView(), so the list can ask for its
                      // scroll view before the table exists.
                      return cloudTableView_ ? cloudTableView_->tableView().get() : nullptr;
                  }}) {}

void CloudVideoPage::setManager(std::weak_ptr<ui::ViewController> manager,
                                std::weak_ptr<CloudTableViewDelegate> editMode) {
    manager_ = std::move(manager);
    editMode_ = std::move(editMode);
}

const std::shared_ptr<CloudTableView>& CloudVideoPage::cloudTableView() {
    if (!cloudTableView_) {
        const auto screen = ui::Screen::bounds().size;
        // The table is the screen height less 157 points; for example, a 568-high screen gives
        // 411.
        cloudTableView_ = CloudTableView::initWithFrame({0, 0, screen.width, screen.height - 44 - 49 - 64});
        // The table's row taps and button taps come back to this page, which handles play and
        // share itself and passes edit-mode events on to editMode_.
        cloudTableView_->setDelegate(base::sharedSelf(this));
    }
    return cloudTableView_;
}

// ---- Coming into view --------------------------------------------------------------------------

void CloudVideoPage::load() {
    // The table has to exist before the refresh strips can be attached to it.
    cloudTableView();
    setupRefresh();
    if (SignedInUser::isLogin()) queryCloudVideoList(ListPaging::kFirstLoad);
}

void CloudVideoPage::managerWillAppear(bool shown) {
    if (!SignedInUser::isLogin()) {
        // A signed-out user has their rows, selection and pending replies dropped whenever the
        // manager reappears.
        clearCloudTableView();
    } else if (shown && cloudVideoArray_.empty()) {
        // Back from a sign-in that this page sent the user to: show their videos without a pull.
        queryCloudVideoList(ListPaging::kFirstLoad);
    }
}

void CloudVideoPage::opened() {
    // When the user is signed in and rows are already shown, turning to the page sends nothing.
    // Otherwise a first load is asked for, and for a signed-out user that shows the tip and the
    // login chooser instead.
    if (SignedInUser::isLogin() && !cloudVideoArray_.empty()) return;
    queryCloudVideoList(ListPaging::kFirstLoad);
}

// ---- Edit mode ---------------------------------------------------------------------------------

void CloudVideoPage::setEditing(bool on) {
    // cloudTableView() makes sure the table exists, so the lines after it can use cloudTableView_
    // directly. Turning edit mode off clears the marks by setting an empty selection.
    cloudTableView()->setIsEditorFlag(on);
    if (on) cloudTableView_->applyEditStateToVisibleRows();
    else cloudTableView_->setSelectArray({});
    // A refresh would replace the rows being selected for deletion.
    setCloudRefreshEnabled(!on);
}

void CloudVideoPage::showSelection() {
    if (cloudTableView_) cloudTableView_->setSelectArray(selection_.selected());
}

void CloudVideoPage::deleteSelected() {
    // One delete request goes out per video, and each success triggers its own pull-down refresh
    // in requestFinished.
    for (const auto& video : selection_.selected())
        queryDisplayCloudVideo(std::to_string(video->tag), video->qn_key, video->url);
}

void CloudVideoPage::didSelectRowAtIndex(int row) {
    // Edit-mode taps and long presses are forwarded only while the edit-mode listener is still
    // alive; otherwise they are dropped.
    if (auto editMode = editMode_.lock()) editMode->didSelectRowAtIndex(row);
}

void CloudVideoPage::longPressCloudTableViewCell(ui::GestureRecognizer& recognizer) {
    if (auto editMode = editMode_.lock()) editMode->longPressCloudTableViewCell(recognizer);
}

// ---- The list ----------------------------------------------------------------------------------

void CloudVideoPage::setupRefresh() {
    auto& table = *cloudTableView()->tableView();
    ui::RefreshFooter::attach(table, base::weakBind(this, &CloudVideoPage::footerRefreshing));
    ui::RefreshHeader::attach(table, base::weakBind(this, &CloudVideoPage::headerRefreshing));
}

void CloudVideoPage::setCloudRefreshEnabled(bool enabled) {
    auto& table = *cloudTableView()->tableView();
    if (enabled) {
        // The header is checked before attaching so that turning refresh back on does not stack a
        // second pair of strips.
        if (!ui::RefreshHeader::of(table)) setupRefresh();
        return;
    }
    for (std::shared_ptr<ui::RefreshView> strip :
         {std::shared_ptr<ui::RefreshView>(ui::RefreshHeader::of(table)),
          std::shared_ptr<ui::RefreshView>(ui::RefreshFooter::of(table))}) {
        if (!strip) continue;
        // A strip that is still spinning is stopped before it is taken off the table, which leaves
        // no refresh half-finished.
        strip->endRefreshing();
        strip->removeFromSuperview();
    }
}

void CloudVideoPage::headerRefreshing() { queryCloudVideoList(ListPaging::kRefresh); }

void CloudVideoPage::footerRefreshing() { queryCloudVideoList(ListPaging::kLoadMore); }

void CloudVideoPage::endCloudRefreshing() { cloudList_.endRefreshing(); }

void CloudVideoPage::showActivityIndicator() {
    // The spinner covers the manager's view while the manager is alive; otherwise the indicator's
    // default display is used.
    if (auto manager = manager_.lock()) NetActivityIndicator::instance().showOver(*manager->view());
    else NetActivityIndicator::instance().show();
}

void CloudVideoPage::hideActivityIndicator() { NetActivityIndicator::instance().dismiss(); }

void CloudVideoPage::queryCloudVideoList(int32_t kind) {
    // A signed-out user gets a tip, has any running strip stopped and is offered the sign-in
    // chooser, and no request is sent.
    if (!SignedInUser::isLogin()) {
        showTip("请先登录");
        endCloudRefreshing();
        showLoginChooser();
        return;
    }
    // kind is 0, 1 or 2 (first load, pull-down or load-more); cloudList_ works out the page and
    // calls askCloudPage.
    cloudList_.ask(kind);
}

std::shared_ptr<net::HttpRequest> CloudVideoPage::askCloudPage(const ListPaging::Request& asked) {
    showActivityIndicator();
    RequestAction action;
    action.code = kRequestAuthorVideoList;
    // The page number comes from cloudList_. The request carries code kRequestAuthorVideoList,
    // which is how requestFinished and requestFailed hand its reply back to cloudList_.
    action.url = requestURL(kRequestAuthorVideoList,
                            {{"member_id", SignedInUser::userId()}, {"page", std::to_string(asked.page)}});
    action.delegate = base::sharedSelf(this);
    // The request is returned to cloudList_, and its replied() and failed() later receive that
    // same request.
    return HttpClient::instance().startWithRequestAction(action);
}

void CloudVideoPage::addCloudData(const base::Json& videos) {
    // Appending keeps earlier pages in place, so a load-more reply lands after the rows already
    // shown.
    for (auto& video : CloudVideoCellModel::listFromJson(videos)) cloudVideoArray_.push_back(std::move(video));
}

void CloudVideoPage::showCloudList() {
    // The table keeps its own copy of the rows, so it is given the list again after every change,
    // along with the current selection, before reloading.
    cloudTableView()->setVideoArray(cloudVideoArray_);
    cloudTableView_->setSelectArray(selection_.selected());
    cloudTableView_->tableView()->reloadData();
}

void CloudVideoPage::showCloudVideos(const PagedList::Arrival& arrival) {
    // A replacing reply, such as a first load or a pull-down, drops both the old rows and the
    // selection that pointed at them; any other reply is appended.
    if (arrival.how == ListPaging::Reply::Replace) {
        selection_.forgetList();
        cloudVideoArray_.clear();
    }
    addCloudData(arrival.items);
    showCloudList();
}

void CloudVideoPage::clearCloudTableView() {
    // Replies still on their way belong to the list being emptied (or to a user who signed out);
    // they will be dropped, so the spinner they would have hidden goes now.
    if (cloudList_.isLoading()) hideActivityIndicator();
    // Cancelling means replies that are still on their way will not refill the list that has just
    // been emptied.
    cloudList_.cancel();
    selection_.forgetList();
    cloudVideoArray_.clear();
    // The empty list is pushed to the table so that rows from a signed-out user disappear at once.
    showCloudList();
    endCloudRefreshing();
}

void CloudVideoPage::queryDisplayCloudVideo(const std::string&, const std::string& qnKey, const std::string& url) {
    // The id is not what the server deletes by.
    RequestAction action;
    action.code = kRequestDisplayVideo;
    // Whether there is a key is checked by VideoAddress, and a video without one is deleted by its
    // url parameter instead.
    action.url = VideoAddress::hasKey(qnKey) ? requestURL(kRequestDisplayVideo, {{"qn_key", qnKey}})
                                              : requestURL(kRequestDisplayVideo, {{"url", url}});
    action.delegate = base::sharedSelf(this);
    HttpClient::instance().startWithRequestAction(action);
}

void CloudVideoPage::requestFinished(const std::shared_ptr<net::HttpRequest>& request, int code,
                                     const base::Json& data) {
    switch (code) {
        case kRequestAuthorVideoList:
            // The spinner is hidden only when cloudList_ accepts the reply as the one it was
            // waiting for.
            if (cloudList_.replied(request, data)) hideActivityIndicator();
            return;
        case kRequestDisplayVideo:
            if (ServerReply(data).result()) {
                showTip("删除成功");
                // After a successful delete the list is refreshed from the server rather than
                // having the row removed locally.
                queryCloudVideoList(ListPaging::kRefresh);
            } else {
                showTip("删除失败");
            }
            return;
        case kRequestSocialLogin:
            // This hides the spinner that sharvoUtil showed when the social sign-in reached state
            // 1.
            hideActivityIndicator();
            // A refusal names no member: nothing is stored and nobody is signed in by it.
            if (!SignedInUser::storeSignInReply(ServerReply(data))) {
                showTip(kCloudFailedTip);
                return;
            }
            showTip("登录成功");
            // Once signed in, the user's first page is loaded straight away.
            queryCloudVideoList(ListPaging::kFirstLoad);
            return;
        default: return;
    }
}

void CloudVideoPage::requestFailed(const std::shared_ptr<net::HttpRequest>& request) {
    // On failure the request's tag is the code used to tell the request kinds apart.
    const int code = request->tag();
    if (code == kRequestAuthorVideoList) {
        if (cloudList_.failed(request)) hideActivityIndicator();
        return;
    }
    // Failures of any other request kind are ignored here.
    if (code != kRequestDisplayVideo && code != kRequestSocialLogin) return;
    hideActivityIndicator();
    showTip(kCloudFailedTip);
    endCloudRefreshing();
}

// ---- Signing in from the page ------------------------------------------------------------------

void CloudVideoPage::showLoginChooser() {
    auto chooser = std::make_shared<NVAlterview>("手机登录", "", "QQ登录", "微信登录", "微博登录", "share_qqfriends_icon",
                                                 "share_weixin_icon", "share_sinaweibo_icon");
    // The top button leads to phone sign-in, which needs the manager's navigation controller; if
    // the manager or its navigation controller is gone, the tap does nothing.
    chooser->setTopBlock(base::weakCall(this, [](CloudVideoPage& self) {
        auto manager = self.manager_.lock();
        auto* nav = manager ? manager->navigationController() : nullptr;
        if (!nav) return;
        auto phone = std::make_shared<PhoneLoginViewController>();
        // Back to the manager after signing in; the list comes with the next pull or page selection.
        phone->setIsFromSharePage(true);
        nav->pushViewController(phone, true);
    }));
    // The left, middle and right buttons start the QQ, WeChat and Sina Weibo sign-ins.
    chooser->setLeftBlock(base::weakBind(this, &CloudVideoPage::openLogin, int(kits::kSharingQQ)));
    chooser->setMiddleBlock(base::weakBind(this, &CloudVideoPage::openLogin, int(kits::kSharingWeChat)));
    chooser->setRightBlock(base::weakBind(this, &CloudVideoPage::openLogin, int(kits::kSharingSinaWeibo)));
    chooser->setDismissBlock([] {});
    chooser->show();
}

void CloudVideoPage::openLogin(int tag) {
    // Only the three known tags log an analytics event and pass their own value as the platform;
    // any other tag passes 0.
    int platform = 0;
    auto& analytics = kits::Analytics::shared();
    switch (tag) {
        case kits::kSharingSinaWeibo: analytics.event("login_by_sinaweibo"); platform = tag; break;
        case kits::kSharingWeChat: analytics.event("login_by_weixin"); platform = tag; break;
        case kits::kSharingQQ: analytics.event("login_by_QQ"); platform = tag; break;
        default: break;
    }
    auto util = SharvoUtil::create();
    // This page is the helper's delegate, so its progress comes back through sharvoUtil.
    util->setDelegate(base::sharedSelf(this));
    util->openLogin(platform);
}

void CloudVideoPage::sharvoUtil(unsigned long state) {
    // Only state 1 shows the spinner; every other state is ignored.
    if (state == 1) showActivityIndicator();
}

// ---- Playing and sharing -----------------------------------------------------------------------

void CloudVideoPage::playVideo(const std::string& url, const std::string& qnKey, const std::string& name) {
    auto manager = manager_.lock();
    // With no manager there is nothing to present from, so the tap does nothing.
    if (!manager) return;
    const auto opening = VideoAddress::openingForVideo(url, qnKey);
    // VideoAddress chooses the player. A web-page player gets the key, the address and the name;
    // otherwise the resolved URL goes to a movie player, and an empty URL plays nothing.
    if (opening.player == VideoAddress::Player::WebPage) {
        auto page = std::make_shared<VideoPlayerViewController>();
        page->setQnKey(qnKey);
        page->setVideoUrl(url);
        page->setMytitle(name);
        manager->presentViewController(page, true, [] {});
        return;
    }
    if (opening.url.empty()) return;
    auto player = std::make_shared<ui::MoviePlayerViewController>(opening.url);
    // The movie is prepared before the player is presented.
    player->moviePlayer()->prepareToPlay();
    ui::presentMoviePlayerViewControllerAnimated(*manager, player);
}

void CloudVideoPage::shareVideo(const std::string& qnKey, const std::shared_ptr<ui::Image>& coverImg,
                                const std::string& name) {
    // These values wait for a sheet button to be tapped, at which point simplyShare reads them.
    videoKey_ = qnKey;
    shareImg_ = coverImg;
    shareName_ = name;
    // The sheet is kept in shareMenu_ until its dismiss callback clears it.
    shareMenu_ =
        ShareMenu::showOverScreen(base::sharedSelf(this), base::weakBind(this, &CloudVideoPage::shareMenuDismissed));
}

void CloudVideoPage::shareMenuDismissed() { shareMenu_.reset(); }

void CloudVideoPage::shareMenuSender(ShareMenu& menu, ui::Button& sender) {
    struct Target {
        uint32_t shareType;
        const char* event;
    };
    // The button tag indexes this table: 0 is a WeChat chat, 1 the WeChat timeline, 2 QQ, 3 QZone
    // and 4 Sina Weibo.
    static const Target kTargets[] = {
        {kits::kSharingWeChatSession, "bt_share_weixin"},
        {kits::kSharingWeChatTimeline, "bt_share_weixinTimeline"},
        {kits::kSharingQQ, "bt_share_qqfriends"},
        {kits::kSharingQZone, "bt_share_qqzone"},
        {kits::kSharingSinaWeibo, "bt_share_sinaweibo"},
    };
    auto& analytics = kits::Analytics::shared();
    analytics.event("bt_share");
    const int tag = sender.tag();
    // A button the sheet does not define shares nothing, rather than repeating the last target.
    if (tag >= 0 && tag < int(std::size(kTargets))) {
        shareType_ = kTargets[tag].shareType;
        analytics.event(kTargets[tag].event);
        simplyShare();
    }
    menu.dismiss();
}

void CloudVideoPage::simplyShare() {
    // A video with a key links to its own web page; otherwise the link is the VideoPageBaseURL
    // setting.
    const std::string link = VideoAddress::hasKey(videoKey_) ? VideoAddress::webPageURL(videoKey_)
                                                             : base::Settings::shared().get("VideoPageBaseURL");
    // Sina Weibo shows the text alone, so the link goes into it.
    std::string text = kShareText;
    if (shareType_ == kits::kSharingSinaWeibo) text += link;
    // The WeChat timeline uses the video's name as the title, and every other target uses
    // kShareTitle.
    const std::string title = shareType_ == kits::kSharingWeChatTimeline ? shareName_ : kShareTitle;
    std::shared_ptr<ui::Image> image;
    // The cover is re-encoded as JPEG at quality 0.8 while keeping its scale; with no cover, no
    // image is shared.
    if (shareImg_) image = ui::Image::withData(shareImg_->jpegData(0.8), shareImg_->scale());
    SharvoUtil::simplyShare(int(shareType_), title, text, link, image);
}
