/*
 * Builds the About page: a blue header with a back button, over a grey table. The table's header
 * shows the logo with a version badge, and its eight rows come from two parallel arrays filled in
 * viewDidLoad. Selecting a row pushes a page, opens a link, shows a confirming alert, opens a mail
 * composer or presents the feedback screen. Alert answers come back through
 * alertViewClickedButtonAtIndex, told apart by tag, and composer results through the mail delegate
 * method.
 */
#include "settings/AboutAppViewController.h"

#include "base/Settings.h"
#include "base/URL.h"
#include "base/WeakBind.h"
#include "kits/Feedback.h"
#include "kits/Sharing.h"
#include "settings/AgreementController.h"
#include "settings/IntroduceViewController.h"
#include "settings/PageHeader.h"
#include "ui/Application.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/Pasteboard.h"
#include "ui/Screen.h"

namespace {

const ui::Color kHeaderBlue = ui::Color::rgb(64, 167, 255);
const ui::Color kListGrey = ui::Color::rgb(245, 245, 245);

// The order must match labelArray and detailArray. RowCount is the table's row count, so a new row
// needs an entry in both arrays and must come before RowCount.
enum Row { NewFeatures, OfficialSite, WeChat, QQGroup, BusinessMail, RecruitMail, Terms, Feedback, RowCount };

// An alert with no delegate and a single button, used only to inform.
void showAlert(const std::string& title, const std::string& message, const std::string& button) {
    std::make_shared<ui::AlertView>(title, message, std::weak_ptr<ui::AlertViewDelegate>(), button)->show();
}

}  // namespace

void AboutAppViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::bounds());
    setView(root);
    settings::addPageHeader(*root, {kHeaderBlue, 21, "关于Vistrel", ui::Color::whiteColor(), "turn_back_white.png"},
                            base::weakBind(this, &AboutAppViewController::turnBack));
}

void AboutAppViewController::viewDidLoad() {
    const auto& config = base::Settings::shared();
    labelArray = {"新功能介绍", "官方网站", "微信公众号", "玩家QQ群", "合作邮箱", "人才招聘", "隐私及免责声明", "意见及反馈"};
    // Each entry is the grey text on the right of its row; empty entries show nothing there. The
    // WeChat entry is also the name the alert quotes and the text copied to the pasteboard.
    detailArray = {"",
                   config.get("OfficialSiteURL"),
                   kWeChatAccount,
                   config.get("PlayerGroupNumber"),
                   config.get("BusinessMailAddress"),
                   config.get("RecruitMailAddress"),
                   "",
                   ""};

    auto root = view();
    root->setBackgroundColor(ui::Color::whiteColor());
    _tableView = settings::makePageList(kListGrey);
    _tableView->setSeparatorInset({});
    _tableView->setTableHeaderView(makeTableHeader(ui::Screen::bounds().size.width));
    // The controller serves as the table's data source and delegate through a shared pointer to
    // itself.
    auto self = base::sharedSelf(this);
    _tableView->setDataSource(self);
    _tableView->setDelegate(self);
    root->addSubview(_tableView);
}

// Worked example with a width of 375 (header centre 187.5, 44). The logo spans x 89.5 to 239.5 and
// y 23 to 65, sitting 23 points left of centre. The badge centre is (256.5, 28), so the badge
// begins at the logo's right edge. The label's centre x is 239.5 + 33 = 272.5, so its frame starts
// at 247.5, 8 points into the badge.
std::shared_ptr<ui::View> AboutAppViewController::makeTableHeader(double width) {
    auto header = std::make_shared<ui::View>(ui::Rect{0, 0, width, 88});
    const ui::Point centre{width / 2, 44};

    auto logo = std::make_shared<ui::ImageView>(ui::Rect{centre.x - 23 - 75, centre.y - 21, 150, 42});
    logo->setImage(ui::Image::named("logo"));
    logo->setAccessibilityIdentifier("logo");
    header->addSubview(logo);
    const ui::Rect logoFrame = logo->frame();

    const ui::Point badgeCentre{logoFrame.maxX() + 17, logoFrame.origin.y + 5};
    auto badge = std::make_shared<ui::ImageView>(ui::Rect{badgeCentre.x - 17, badgeCentre.y - 8, 34, 16});
    badge->setImage(ui::Image::named("version_bg"));
    header->addSubview(badge);

    const ui::Point labelCentre{badge->frame().origin.x + 33, logoFrame.origin.y + 5};
    versionLabel_ = std::make_shared<ui::Label>(ui::Rect{labelCentre.x - 25, labelCentre.y - 10.5, 50, 21});
    versionLabel_->setText("v" + base::Settings::shared().shortVersion());
    versionLabel_->setTextColor(ui::Color::whiteColor());
    versionLabel_->setTextAlignment(ui::TextAlignment::Left);
    versionLabel_->setFont(ui::Font::systemFont(8));
    header->addSubview(versionLabel_);
    return header;
}

void AboutAppViewController::viewWillAppear(bool) {
    // The page draws its own header, so the bar is hidden on entry and shown again at 378 for the
    // pages around it.
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

void AboutAppViewController::viewWillDisappear(bool) {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

int AboutAppViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return RowCount; }

std::shared_ptr<ui::TableViewCell> AboutAppViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                          ui::IndexPath path) {
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, "Cell");
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    // Rows 0 to 7 index the eight entries of each array, because RowCount is 8.
    cell->textLabel()->setText(labelArray[size_t(path.row)]);
    cell->textLabel()->setTextColor(ui::Color::rgb(100, 100, 100));
    cell->textLabel()->setFont(ui::Font::systemFont(14));
    cell->detailTextLabel()->setText(detailArray[size_t(path.row)]);
    cell->detailTextLabel()->setFont(ui::Font::systemFont(13));
    return cell;
}

void AboutAppViewController::tableViewWillDisplayCellForRowAtIndexPath(ui::TableView&, ui::TableViewCell& cell,
                                                                       ui::IndexPath) {
    // Together with the table's zero inset, the zero cell inset makes the separators run edge to
    // edge.
    cell.setSeparatorInset({});
}

void AboutAppViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    // The row is deselected at once, so no highlight remains once the action starts.
    table.deselectRowAtIndexPath(path, false);
    switch (path.row) {
        case NewFeatures:
            if (auto* nav = navigationController()) {
                auto page = std::make_shared<IntroduceViewController>();
                page->setHidesBottomBarWhenPushed(true);
                nav->pushViewController(page, true);
            }
            break;
        case OfficialSite:
            ui::Application::shared().openURL(base::Settings::shared().get("OfficialSiteURL"));
            break;
        case WeChat: {
            std::string message = std::string("公众号\"") + detailArray[WeChat] + "\"已经复制。你可以直接在微信中粘贴搜索。";
            auto alert = std::make_shared<ui::AlertView>(
                "", message, base::sharedSelf(this), "取消",
                std::vector<std::string>{"前往微信"});
            // The tag is what lets alertViewClickedButtonAtIndex tell the two confirmation alerts
            // apart.
            alert->setTag(kWeChatAlertTag);
            alert->show();
            break;
        }
        case QQGroup: {
            auto alert = std::make_shared<ui::AlertView>(
                "", "确定前往QQ添加玩家QQ群吗？", base::sharedSelf(this),
                "取消", std::vector<std::string>{"前往QQ"});
            alert->setTag(kQQGroupAlertTag);
            alert->show();
            break;
        }
        case BusinessMail:
        case RecruitMail:
            showMailPicker(path.row);
            break;
        case Terms:
            if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<AgreementController>(), true);
            break;
        case Feedback:
            if (auto feedback = kits::Feedback::shared().feedbackViewController()) {
                // The kit keeps one screen for the whole run: it may still be up from elsewhere.
                if (!feedback->presentingViewController() && !feedback->parentViewController())
                    presentViewController(feedback, true);
            }
            break;
        default:
            break;
    }
}

void AboutAppViewController::alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) {
    // Only index 1, the single extra button of each alert, acts; cancel does nothing.
    if (buttonIndex != 1) return;
    if (alertView.tag() == kWeChatAlertTag) {
        // The alert already said the name was copied; the copy happens only now, on the user's way
        // to WeChat, so "取消" leaves the pasteboard as it was.
        ui::Pasteboard::general().setString(detailArray[WeChat]);
        // The name is copied even when the app is not installed; only the jump to it is skipped.
        if (kits::Sharing::shared().isWXAppInstalled()) ui::Application::shared().openURL("weixin://");
    } else if (alertView.tag() == kQQGroupAlertTag) {
        joinQQGroup(base::Settings::shared().get("JoinGroupNumber"), base::Settings::shared().get("JoinGroupKey"));
    }
}

// The link is built from the JoinGroupNumber and JoinGroupKey settings, each percent-escaped. The
// method returns false when no installed app handles the link, and otherwise returns the result of
// opening it.
bool AboutAppViewController::joinQQGroup(const std::string&, const std::string&) {
    const auto& settings = base::Settings::shared();
    std::string url = "mqqapi://card/show_pslcard?src_type=internal&version=1&uin=" +
                      base::percentEscape(settings.get("JoinGroupNumber")) +
                      "&key=" + base::percentEscape(settings.get("JoinGroupKey")) +
                      "&card_type=group&source=external";
    auto& app = ui::Application::shared();
    if (!app.canOpenURL(url)) return false;
    return app.openURL(url);
}

void AboutAppViewController::showMailPicker(int row) {
    // When no mail account is set up, the user is told how to add one and no composer is created.
    if (!ui::MailComposeViewController::canSendMail()) {
        showAlert("请配置邮件", "请先设置邮件账户:'设置'－>'邮件'－>'添加帐号'", "好");
        return;
    }
    displayMailComposerSheet(row);
}

void AboutAppViewController::displayMailComposerSheet(int row) {
    auto composer = std::make_shared<ui::MailComposeViewController>();
    composer->setMailComposeDelegate(base::sharedSelf(this));
    const auto& settings = base::Settings::shared();
    // Only BusinessMail and RecruitMail reach here, so every other row value gets the recruitment
    // subject, body and address.
    if (row == BusinessMail) {
        composer->setSubject("商务合作");
        composer->setMessageBody("内容： \n联系方式：", false);
        composer->setToRecipients({settings.get("BusinessMailAddress")});
    } else {
        composer->setSubject("应聘（XXX职位）");
        composer->setMessageBody(
            "内容：你好，我想加入Tamsel的大家庭，成为Tamsel公司的（XXX职位）\n个人简介：\n工作经验：", false);
        composer->setToRecipients({settings.get("RecruitMailAddress")});
    }
    presentViewController(composer, true);
}

void AboutAppViewController::mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller,
                                                                       ui::MailComposeResult result,
                                                                       const std::string&) {
    // The composer is dismissed first. Each of the four results then shows its own alert; the
    // message stays empty only for a result outside these cases.
    controller.dismissViewController(true);
    std::string message;
    switch (result) {
        case ui::MailComposeResult::Cancelled: message = "用户取消编辑邮件"; break;
        case ui::MailComposeResult::Saved: message = "用户成功保存邮件"; break;
        case ui::MailComposeResult::Sent: message = "用户点击发送，将邮件放到队列中，还没发送"; break;
        case ui::MailComposeResult::Failed: message = "用户试图保存或者发送邮件失败"; break;
    }
    if (!message.empty()) showAlert("邮件提示", message, "我知道了");
}

void AboutAppViewController::turnBack() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}
