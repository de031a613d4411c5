/*
 * Runs the settings tab, a plain table whose rows come from settingItems_, built once in
 * viewDidLoad. Choosing a row runs its operation if it has one, otherwise makes its page and
 * presents or pushes it. The quality and viewer rows open alerts whose answers come back through
 * alertViewClickedButtonAtIndex, told apart by tag. The invite row opens a share sheet, held in
 * shareMenu_ until it reports its dismissal; the tag of the button tapped picks the target from
 * kShareTargets.
 */
#include "settings/SettingViewController.h"

#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "base/WeakBind.h"
#include "common/InstallHelper.h"
#include "help/FAQViewControllerNew.h"
#include "kits/Analytics.h"
#include "settings/AboutAppViewController.h"
#include "share/SharvoUtil.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace {
const char* const kCellIdentifier = "settingCell";
// Holds 1 for the first quality choice and 2 for the second, as alertViewClickedButtonAtIndex
// stores them.
const char* const kQualityKey = "videoquality";
// The index of the quality row, which must match its place in setUpSettingItems or the quality
// text shows on another row.
constexpr int kQualityRow = 1;

// Pairs a share type with the analytics event logged when its button is tapped.
struct ShareTarget {
    uint32_t shareType;
    const char* event;
};
// By the share sheet's button tag.
constexpr ShareTarget kShareTargets[] = {
    {kits::kSharingWeChatSession, "bt_share_weixin"},
    {kits::kSharingWeChatTimeline, "bt_share_weixinTimeline"},
    {kits::kSharingQQ, "bt_share_qqfriends"},
    {kits::kSharingQZone, "bt_share_qqzone"},
    {kits::kSharingSinaWeibo, "bt_share_sinaweibo"},
};
const char* const kInvitationText = "我刚刚发现了一个有趣的录屏软件,可以很方便地录制手机视频，推荐你也来试试";

// Read from the settings each time the viewer alert is built.
std::string viewerAppScheme() { return base::Settings::shared().get("ViewerAppURLScheme"); }
}  // namespace

void SettingViewController::loadView() {
    tableView_ = std::make_shared<ui::TableView>(ui::Screen::bounds(), ui::TableViewStyle::Plain);
    setView(tableView_);
}

void SettingViewController::viewDidLoad() {
    auto self = base::sharedSelf(this);
    tableView_->setDataSource(self);
    tableView_->setDelegate(self);
    setUpNavigaetionBar();
    setUpSettingItems();
    // An empty footer: no separators drawn below the last row.
    tableView_->setTableFooterView(std::make_shared<ui::View>());
}

void SettingViewController::setUpNavigaetionBar() {
    auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, 200, 44});
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(ui::Font::boldSystemFont(20));
    label->setTextColor(ui::Color::whiteColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText("设置");
    navigationItem().setTitleView(label);
}

void SettingViewController::setUpSettingItems() {
    // Rows appear in push order: FAQ 0, quality 1, viewer 2, invite 3, about 4. Rows given a class
    // make a fresh page each time; the others carry an operation instead.
    settingItems_.push_back(SettingItem::itemWithTitle<FAQViewControllerNew>("常见问题"));
    auto quality = SettingItem::itemWithTitle("录屏设置");
    quality->operation = base::weakBind(this, &SettingViewController::showQualityAlert);
    settingItems_.push_back(quality);
    auto viewer = SettingItem::itemWithTitle("观看端");
    viewer->operation = base::weakBind(this, &SettingViewController::showViewerAppAlert);
    settingItems_.push_back(viewer);
    auto invite = SettingItem::itemWithTitle("邀请好友");
    invite->operation = base::weakBind(this, &SettingViewController::showShareMenu);
    settingItems_.push_back(invite);
    settingItems_.push_back(SettingItem::itemWithTitle<AboutAppViewController>("关于我们"));
}

// Paired with endLogPageView below, so each appearance of the tab is logged as one page view.
void SettingViewController::viewWillAppear(bool) { kits::Analytics::shared().beginLogPageView("Setting"); }

void SettingViewController::viewWillDisappear(bool) { kits::Analytics::shared().endLogPageView("Setting"); }

// Zero insets here and on each cell in tableViewWillDisplayCellForRowAtIndexPath let the
// separators run the full width.
void SettingViewController::viewDidLayoutSubviews() { tableView_->setSeparatorInset({0, 0, 0, 0}); }

int SettingViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(settingItems_.size());
}

std::shared_ptr<ui::TableViewCell> SettingViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                         ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellIdentifier);
    cell->textLabel()->setFont(ui::Font::systemFont(16));
    cell->detailTextLabel()->setFont(ui::Font::systemFont(14));
    cell->textLabel()->setText(settingItems_[indexPath.row]->title);
    std::string detail;
    if (indexPath.row == kQualityRow)
        detail = base::UserDefaults::standard().integerForKey(kQualityKey) == 1 ? "标清" : "超清";
    cell->detailTextLabel()->setText(detail);
    return cell;
}

void SettingViewController::tableViewWillDisplayCellForRowAtIndexPath(ui::TableView&, ui::TableViewCell& cell,
                                                                       ui::IndexPath) {
    cell.setSeparatorInset({0, 0, 0, 0});
}

void SettingViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto item = settingItems_[indexPath.row];
    // An operation takes priority, so a row that has one never opens a page.
    if (item->operation) {
        item->operation();
        return;
    }
    if (!item->vcClass) return;
    auto page = item->vcClass();
    // The FAQ page is presented rather than pushed, so it gets neither the row's title nor the
    // hidden bottom bar.
    if (std::dynamic_pointer_cast<FAQViewControllerNew>(page)) {
        presentViewController(page, true);
        return;
    }
    page->setTitle(item->title);
    page->setHidesBottomBarWhenPushed(true);
    // With no navigation controller, the page is made and then dropped.
    if (auto* navigation = navigationController()) navigation->pushViewController(page, true);
}

void SettingViewController::showQualityAlert() {
    auto alert = std::make_shared<ui::AlertView>("画质选择", "", base::sharedSelf(this), "取消",
                                                 std::vector<std::string>{"标清", "超清"});
    // The tag tells this alert's answer apart from the viewer alert's in the shared callback.
    alert->setTag(kQualityAlertTag);
    alert->show();
}

void SettingViewController::showViewerAppAlert() {
    // The message offers to open the app if its scheme can be opened, and otherwise to get it from
    // the store; either way button 1 confirms.
    bool installed = InstallHelper::checkAppInstalled(viewerAppScheme());
    auto alert = std::make_shared<ui::AlertView>(
        "", installed ? "前往Trovara吗？" : "前往app store下载Trovara吗？",
        base::sharedSelf(this), "取消", std::vector<std::string>{"确定"});
    alert->setTag(kViewerAppAlertTag);
    alert->show();
}

void SettingViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) {
    if (alertView.tag() == kQualityAlertTag) {
        // Index 0 is cancel; 1 and 2 are the two choices in order and are stored as they are, so
        // the cell's check against 1 shows the same name again.
        if (buttonIndex != 1 && buttonIndex != 2) return;
        auto& defaults = base::UserDefaults::standard();
        defaults.setInteger(kQualityKey, buttonIndex);
        defaults.synchronize();
        // Reloads the table so the quality row shows the new choice.
        tableView_->reloadData();
    } else if (alertView.tag() == kViewerAppAlertTag) {
        if (buttonIndex == 1) openTRVA();
    }
}

void SettingViewController::openTRVA() { InstallHelper::openViewerApp(); }

void SettingViewController::showShareMenu() {
    // The returned menu is held in shareMenu_ until its dismissal callback clears it.
    shareMenu_ = ShareMenu::showOverScreen(base::sharedSelf(this),
                                           base::weakBind(this, &SettingViewController::shareMenuDismissed));
}

void SettingViewController::shareMenuDismissed() { shareMenu_.reset(); }

void SettingViewController::shareMenuSender(ShareMenu& menu, ui::Button& sender) {
    auto& analytics = kits::Analytics::shared();
    analytics.event("bt_share");
    const int tag = sender.tag();
    // A button the sheet does not define shares nothing, rather than repeating the last target.
    if (tag >= 0 && tag < static_cast<int>(std::size(kShareTargets))) {
        // Tags 0 to 4 index the table, so tag 2 shares to the third entry and logs its event.
        shareType_ = kShareTargets[tag].shareType;
        analytics.event(kShareTargets[tag].event);
        simplyShare();
    }
    // The sheet is dismissed whether or not the tag matched a target.
    menu.dismiss();
}

void SettingViewController::simplyShare() {
    // The link is read from the settings on each share.
    const std::string link = base::Settings::shared().get("MakerHomePageURL");
    // Sina Weibo shows the text alone, so the link goes into it as well.
    std::string content = kInvitationText;
    // Only this target gets the link appended to the text; the others receive the link as a
    // separate argument.
    if (shareType_ == kits::kSharingSinaWeibo) content += link;
    SharvoUtil::simplyShare(static_cast<int>(shareType_), "Vistrel", content, link, ui::Image::named("icon203"));
}
