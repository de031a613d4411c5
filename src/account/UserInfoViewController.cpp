/*
 * Drives the profile page: loadView builds a header and a three-section table, and rowIndex turns
 * each table position into one flat index 0–7 that labels, details and taps all share. Taps open
 * an action sheet, a text dialog or the area page, and each accepted value goes into its pending
 * optional. updateUserInfo then sends every non-empty pending edit together. A successful save
 * folds the pending values into userInfo_ and empties them, so detailFor falls back to the saved
 * profile. A picked avatar is scaled, written to the documents folder and uploaded once the picker
 * has closed.
 */
#include "account/UserInfoViewController.h"

#include "account/SignInViews.h"
#include "account/SignedInUser.h"
#include "common/TipService.h"
#include "base/FileManager.h"
#include "base/NotificationCenter.h"
#include "base/Sandbox.h"
#include "base/WeakBind.h"
#include "common/NetActivityIndicator.h"
#include "common/RegexTool.h"
#include "common/ToolKit.h"
#include "kits/Analytics.h"
#include "kits/Sharing.h"
#include "net/HttpClient.h"
#include "net/ImageLoader.h"
#include "net/RequestCodes.h"
#include "net/ServerReply.h"
#include "ui/Font.h"
#include "ui/NavigationController.h"
#include "ui/PhotoLibrary.h"
#include "ui/Screen.h"
#include "ui/TableViewCell.h"

namespace {

// The name under which viewWillAppear opens, and viewWillDisappear closes, the analytics page
// view; both must use the same one.
constexpr const char* kPageName = "UserInfo";
constexpr const char* kCellId = "Cell";
const ui::Color kBackground = ui::Color::rgb(245, 245, 245);
// The social platforms whose authorisations a log-out cancels, in this order.
constexpr int kSocialPlatforms[] = {998, 997, 1};

// Flattens a section and row into an index into labelArray_: sections start at 0, 4 and 7. For
// example, section 1, row 2 gives 4 + 2 = 6, the e-mail row. A section outside 0–2 gives -1, which
// every switch sends to its default. The row is not checked against its section's count.
int rowIndex(ui::IndexPath indexPath) {
    static const int kFirstRow[] = {0, 4, 7};
    return indexPath.section >= 0 && indexPath.section < 3 ? kFirstRow[indexPath.section] + indexPath.row : -1;
}

}  // namespace

// The one shared indicator: loadView adds its view to this page's root, and showActivityIndicator
// brings it to the front before each request.
NetActivityIndicator& UserInfoViewController::activityIndicator() const {
    return NetActivityIndicator::instance();
}

void UserInfoViewController::loadView() {
    const double W = ui::Screen::bounds().size.width;
    const double H = ui::Screen::bounds().size.height;
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, W, H});
    root->setBackgroundColor(kBackground);
    setView(root);

    SignInViews::addStatusStrip(*root, W);
    SignInViews::addTitle(*root, W, "个人中心", ui::Color::rgb(81, 147, 255), ui::Color::whiteColor());
    // Bound weakly, so the button does not keep the page alive.
    SignInViews::addBackButton(*root, {0, 20, 40, 44}, "turn_back_white.png")
        ->addTarget(base::weakBind(this, &UserInfoViewController::turnBack), ui::ControlEventTouchUpInside);

    // The table starts below the 64-point top area used by the title and the back button (y 20,
    // height 44), and takes the rest of the screen.
    tableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 64, W, H - 64}, ui::TableViewStyle::Plain);
    tableView_->setBackgroundColor(kBackground);
    auto footer = std::make_shared<ui::View>(ui::Rect{0, 0, W, 0});
    footer->setBackgroundColor(kBackground);
    tableView_->setTableFooterView(footer);
    // The table refers to the page only weakly, as both its data source and its delegate.
    tableView_->setDataSource(base::weakSelf(this));
    tableView_->setDelegate(base::weakSelf(this));
    tableView_->setSeparatorInset({0, 0, 0, 0});
    root->addSubview(tableView_);

    // Added after the table, so the spinner lies over it.
    root->addSubview(activityIndicator().activityIndicatorView());
}

void UserInfoViewController::viewDidLoad() {
    // Without a signed-in user there is no id to ask for, so only a tip shows and the table keeps
    // the empty profile.
    if (SignedInUser::isLogin())
        queryUserDetail();
    else
        showTip("请先登录");
}

void UserInfoViewController::viewWillAppear(bool) {
    // The page draws its own header, so the navigation bar is hidden without animation.
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    kits::Analytics::shared().beginLogPageView(kPageName);
}

void UserInfoViewController::viewWillDisappear(bool) {
    kits::Analytics::shared().endLogPageView(kPageName);
}

void UserInfoViewController::viewDidLayoutSubviews() {
    // Applied again after each layout, with the same zero inset as in loadView.
    if (tableView_) tableView_->setSeparatorInset({0, 0, 0, 0});
}

void UserInfoViewController::showTip(const std::string& text) const {
    TipService::instance().show(text);
}

void UserInfoViewController::turnBack(ui::Button&) {
    if (auto* nav = navigationController()) nav->popViewController(true);
}

// --- table ---

int UserInfoViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    // Rows per section are 4 (avatar, nickname, sex, area), 3 (mobile, QQ, e-mail) and 1
    // (log-out); these must stay in step with rowIndex's first rows 0, 4 and 7.
    static const int kRows[] = {4, 3, 1};
    return section >= 0 && section < 3 ? kRows[section] : 0;
}

std::string UserInfoViewController::detailFor(ui::IndexPath indexPath) const {
    // A pending edit wins only when it is present and non-empty. After a save it is emptied, so
    // the saved value shows again.
    auto shown = [](const std::optional<std::string>& pending, const std::string& saved) {
        return pending && !pending->empty() ? *pending : saved;
    };
    switch (rowIndex(indexPath)) {
        case 1:
            return shown(_nickName, userInfo_.nickname);
        case 2:
            return shown(_sex, userInfo_.sex);
        // The area shows once the server has it.
        case 3:
            return userInfo_.address;
        case 4:
            return shown(_mobile, userInfo_.mobile);
        case 5:
            return shown(_qq, userInfo_.qq);
        case 6:
            return shown(_email, userInfo_.email);
        default:
            return {};
    }
}

std::shared_ptr<ui::TableViewCell> UserInfoViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                          ui::IndexPath indexPath) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellId);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellId);
    const int index = rowIndex(indexPath);
    // The label is looked up by flat index; an index outside labelArray_ gets an empty label.
    cell->textLabel()->setText(index >= 0 && size_t(index) < labelArray_.size() ? labelArray_[size_t(index)] : "");
    cell->detailTextLabel()->setText(detailFor(indexPath));
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    // For example, "row:昵称" for the nickname row.
    cell->setAccessibilityIdentifier("row:" + cell->textLabel()->text());
    // Cells are reused, so an avatar view left by an earlier use of this cell is removed first;
    // only row 0 builds a new one.
    if (auto old = cell->viewWithTag(kAvatarImageTag)) old->removeFromSuperview();
    if (index == 0) {
        const double W = ui::Screen::bounds().size.width;
        auto avatar = std::make_shared<ui::ImageView>();
        avatar->setFrame({W - 80, 15, 50, 50});
        avatar->setTag(kAvatarImageTag);
        avatar->layer().setCornerRadius(25);
        avatar->setClipsToBounds(true);
        // Cancels the loader's pending download for the previously built avatar view before a new
        // view takes its place.
        if (avatarView_) net::ImageLoader::shared().cancel(*avatarView_);
        // A picked picture is shown instead of the server's URL, so the row keeps what was
        // uploaded until logOut resets it.
        if (pickedAvatar_)
            avatar->setImage(pickedAvatar_);
        else
            net::setImageWithURL(avatar, userInfo_.avatar, ui::Image::named("icon_48.png"));
        cell->addSubview(avatar);
        // Remembered so that a later pick or rebuild can cancel this view's load and set the
        // picked picture on it directly.
        avatarView_ = avatar;
    }
    return cell;
}

double UserInfoViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    // 80 points for the avatar row, whose 50-point picture sits at y 15; 44 for every other row.
    return rowIndex(indexPath) == 0 ? 80 : 44;
}

std::shared_ptr<ui::View> UserInfoViewController::tableViewViewForHeaderInSection(ui::TableView&, int) {
    auto header = std::make_shared<ui::View>(ui::Rect{0, 0, ui::Screen::bounds().size.width, 16});
    header->setBackgroundColor(kBackground);
    return header;
}

void UserInfoViewController::tableViewWillDisplayCellForRowAtIndexPath(ui::TableView&, ui::TableViewCell& cell,
                                                                       ui::IndexPath) {
    cell.setSeparatorInset({0, 0, 0, 0});
}

void UserInfoViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    // A shared pointer to the page, which serves as the delegate of the sheets and of the area
    // page.
    auto self = base::sharedSelf(this);
    switch (rowIndex(indexPath)) {
        case 0: {
            auto sheet = std::make_shared<ui::ActionSheet>("头像修改", self, "取消", "",
                                                           std::vector<std::string>{"图库读取", "现场拍摄"});
            sheet->setTag(kAvatarSheetTag);
            sheet->showInView(*view());
            break;
        }
        case 1:
            // The nickname dialog starts from the saved nickname. The mobile, QQ and e-mail
            // dialogs start from detailFor, which prefers a pending edit.
            askText(kNicknameAlertTag, "设置昵称", "请输入昵称", userInfo_.nickname);
            break;
        case 2: {
            auto sheet =
                std::make_shared<ui::ActionSheet>("性别修改", self, "取消", "", std::vector<std::string>{"女", "男"});
            sheet->setTag(kSexSheetTag);
            sheet->showInView(*view());
            break;
        }
        case 3: {
            auto page = std::make_shared<SetAreaViewController>();
            page->delegate = self;
            // The area page starts from the saved address, and its choice comes back through
            // finshSetArea.
            page->area = userInfo_.address;
            if (auto* nav = navigationController()) nav->pushViewController(page, true);
            break;
        }
        case 4:
            askText(kMobileAlertTag, "设置手机号", "请输入手机号", detailFor(indexPath));
            break;
        case 5:
            askText(kQQAlertTag, "设置QQ", "请输入QQ号", detailFor(indexPath));
            break;
        case 6:
            askText(kEmailAlertTag, "设置邮箱", "请输入邮箱", detailFor(indexPath));
            break;
        case 7:
            logOut();
            break;
        default:
            break;
    }
}

// --- edits ---

void UserInfoViewController::askText(int tag, const std::string& title, const std::string& message,
                                     const std::string& current) {
    // Each dialog has Cancel at index 0 and OK at index 1; its tag tells
    // alertViewClickedButtonAtIndex which field is being edited.
    auto alert = std::make_shared<ui::AlertView>(title, message, base::weakSelf(this), "取消",
                                                 std::vector<std::string>{"确定"});
    alert->setTag(tag);
    alert->setAlertViewStyle(ui::AlertViewStyle::PlainTextInput);
    alert->textFieldAtIndex(0)->setText(current);
    alert->show();
}

void UserInfoViewController::acceptEdit(std::optional<std::string>& pending, const std::string& value,
                                        ui::IndexPath row) {
    // The value is stored as pending before the save, so updateUserInfo sends it together with
    // every other pending edit. When no cell comes back for the row, the value shows through
    // detailFor the next time the row is built.
    pending = value;
    if (auto cell = tableView_->cellForRowAtIndexPath(row)) cell->detailTextLabel()->setText(value);
    updateUserInfo();
}

void UserInfoViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) {
    // Only OK (index 1) acts; Cancel leaves the pending edits as they were.
    if (buttonIndex != 1) return;
    auto field = alert.textFieldAtIndex(0);
    // A dialog without a field reads as empty text.
    const std::string text = field ? field->text() : "";
    switch (alert.tag()) {
        case kNicknameAlertTag:
            // An empty nickname would be shown but never sent (the save skips empty edits), and
            // one of blanks only is no name either: no change.
            if (ToolKit::isBlank(text)) return;
            // {0, 1} is section 0, row 1, flat index 1, the nickname row; the other index paths
            // below match rowIndex in the same way.
            acceptEdit(_nickName, text, {0, 1});
            break;
        case kMobileAlertTag:
            // An invalid value only shows a tip: nothing is stored and nothing is sent.
            if (!RegexTool::isValidateMobile(text)) return showTip("请输入正确的手机号码");
            acceptEdit(_mobile, text, {1, 0});
            break;
        case kQQAlertTag:
            if (!RegexTool::isValidateQQ(text)) return showTip("请输入正确的QQ号");
            acceptEdit(_qq, text, {1, 1});
            break;
        case kEmailAlertTag:
            if (!RegexTool::isValidateEmail(text)) return showTip("请输入正确的邮箱账号");
            acceptEdit(_email, text, {1, 2});
            break;
        default:
            break;
    }
}

void UserInfoViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) {
    if (sheet.tag() == kSexSheetTag) {
        // Buttons 0 and 1 are 女 and 男, in the order the sheet was built with; any other index does
        // nothing.
        if (buttonIndex == 0 || buttonIndex == 1) acceptEdit(_sex, buttonIndex == 0 ? "女" : "男", {0, 2});
    } else if (sheet.tag() == kAvatarSheetTag) {
        if (buttonIndex == 0) openPicker(ui::ImagePickerSourceType::PhotoLibrary);
        if (buttonIndex == 1) openPicker(ui::ImagePickerSourceType::Camera);
    }
}

void UserInfoViewController::finshSetArea(const std::string& area) {
    // Choosing the same area again while it is still pending sends nothing. After a save _area is
    // emptied, so choosing that saved area again does send.
    if (_area && *_area == area) return;
    _area = area;
    updateUserInfo();
}

// --- avatar ---

void UserInfoViewController::openPicker(ui::ImagePickerSourceType source) {
    const bool camera = source == ui::ImagePickerSourceType::Camera;
    // When the source is not available, an alert with only a close button says so and no picker
    // opens.
    if (!ui::PhotoLibrary::isSourceTypeAvailable(source)) {
        auto alert = std::make_shared<ui::AlertView>("", camera ? "相机访问失败" : "相册访问失败",
                                                     std::weak_ptr<ui::AlertViewDelegate>(), "关闭");
        alert->show();
        return;
    }
    auto picker = std::make_shared<ui::ImagePickerController>();
    picker->sourceType = source;
    // Allows editing, so the media info can carry a crop that is preferred over the whole picture.
    picker->allowsEditing = true;
    picker->setDelegate(base::weakSelf(this));
    if (auto* nav = navigationController()) nav->presentViewController(picker, true);
}

std::shared_ptr<ui::Image> UserInfoViewController::imageWithImage(const ui::Image& image, ui::Size size) {
    return image.scaledTo(size, 1);
}

void UserInfoViewController::imagePickerController(ui::ImagePickerController& picker,
                                                   const ui::ImagePickerMediaInfo& info) {
    auto taken = info.originalImage;
    auto edited = info.editedImage ? info.editedImage : taken;
    // With neither a crop nor an original, the picker just closes and nothing changes.
    if (!edited) return picker.dismissViewController(true);
    // A camera shot is also saved whole to the album; the outcome goes to imageDidFinishSaving,
    // which does nothing with it.
    if (picker.sourceType == ui::ImagePickerSourceType::Camera && taken) {
        ui::PhotoLibrary::saveImageToSavedPhotosAlbum(
            taken, base::weakCall(this, [](UserInfoViewController& self, const std::shared_ptr<ui::Image>& image,
                                           const std::optional<av::Error>& error) {
                self.imageDidFinishSaving(image, error.has_value());
            }));
    }
    // Scaled to kAvatarSide on each side (60 x 60); both the row and the upload use this small
    // picture.
    pickedAvatar_ = imageWithImage(*edited, {kAvatarSide, kAvatarSide});
    if (avatarView_) {
        // The server's older picture may still be on its way to this view.
        net::ImageLoader::shared().cancel(*avatarView_);
        avatarView_->setImage(pickedAvatar_);
    }
    // Each pick writes to the same path in the documents folder.
    const std::string path = base::files::join(base::Sandbox::documents(), kAvatarFileName);
    const auto bytes = pickedAvatar_ ? pickedAvatar_->jpegData(1.0) : std::vector<uint8_t>{};
    // The file keeps its name though it holds JPEG data: the server reads the picture by its bytes.
    base::files::createDirectory(base::Sandbox::documents());
    // written is false when the JPEG encoding gave no bytes or the write failed.
    const bool written = !bytes.empty() && base::files::writeAtomically(path, std::string(bytes.begin(), bytes.end()));
    // The upload starts only after the picker has been dismissed; a failed write shows a tip
    // instead and nothing is sent. If the page is gone by then, neither happens.
    picker.dismissViewController(true, base::weakCall(this, [path, written](UserInfoViewController& self) {
                                     if (written)
                                         self.uploadAvatar(path);
                                     else
                                         self.showTip("头像修改失败");
                                 }));
}

void UserInfoViewController::imageDidFinishSaving(const std::shared_ptr<ui::Image>&, bool) {
    // The row keeps the 60 x 60 picture that was sent; the whole photo only went to the album.
}

// --- requests ---

void UserInfoViewController::showActivityIndicator() {
    // Brought to the front of this page's view before it shows, so the table does not cover it.
    auto spinner = activityIndicator().activityIndicatorView();
    if (view()) view()->bringSubviewToFront(spinner);
    activityIndicator().show();
}

void UserInfoViewController::send(int code, const std::string& url, std::map<std::string, std::string> param,
                                  const std::string& uploadFile) {
    // Every request names this page as its receiver, so requestFinished and requestFailed can tell
    // requests apart by code; an upload file goes under the form key "files".
    RequestAction action;
    action.code = code;
    action.url = url;
    action.param = std::move(param);
    action.delegate = base::sharedSelf(this);
    if (!uploadFile.empty()) {
        action.uploadFile = uploadFile;
        action.uploadKey = "files";
    }
    HttpClient::instance().startWithRequestAction(action);
}

void UserInfoViewController::queryUserDetail() {
    showActivityIndicator();
    // The id goes into the URL here, whereas the upload and the save send it as a form field.
    send(kRequestMemberDetail, requestURL(kRequestMemberDetail, {{"id", SignedInUser::userId()}}));
}

void UserInfoViewController::uploadAvatar(const std::string& path) {
    showActivityIndicator();
    send(kRequestUploadAvatar, requestURL(kRequestUploadAvatar), {{"id", SignedInUser::userId()}}, path);
}

void UserInfoViewController::updateUserInfo() {
    showActivityIndicator();
    // Sends the signed-in id with every non-empty pending edit, so an edit refused earlier goes
    // out again with the new one. For example, a pending nickname "Li" with mobile already saved
    // (pending empty) sends only id and nickname. The sex is sent as "1" for 男 and "0" otherwise.
    std::map<std::string, std::string> form{{"id", SignedInUser::userId()}};
    auto put = [&](const char* key, const std::optional<std::string>& pending) {
        if (pending && !pending->empty()) form[key] = *pending;
    };
    put("nickname", _nickName);
    if (_sex && !_sex->empty()) form["sex"] = *_sex == "男" ? "1" : "0";
    put("address", _area);
    put("mobile", _mobile);
    put("qq", _qq);
    put("email", _email);
    send(kRequestFinishMemberInfo, requestURL(kRequestFinishMemberInfo), std::move(form));
}

void UserInfoViewController::requestFinished(const std::shared_ptr<net::HttpRequest>&, int code,
                                             const base::Json& data) {
    // The spinner is dismissed for every reply, even one whose code this page does not handle.
    activityIndicator().dismiss();
    const ServerReply reply(data);
    switch (code) {
        case kRequestMemberDetail:
            // The details replace the whole profile; pending edits stay and still win in
            // detailFor.
            userInfo_ = UserInfoModel::fromDetail(reply.dataObject());
            tableView_->reloadData();
            break;
        case kRequestUploadAvatar:
            // Only a tip reports the upload's outcome: pickedAvatar_ keeps showing either way.
            showTip(reply.result() ? "头像修改成功" : "头像修改失败");
            break;
        case kRequestFinishMemberInfo: {
            // On a refusal the pending edits stay, so they still show and go out again with the
            // next accepted edit.
            if (!reply.result()) return showTip("个人信息修改失败");
            // Copies a non-empty pending edit into the profile and empties it, so the next save
            // does not send it again. An absent pending value stays absent.
            auto take = [](std::optional<std::string>& pending, std::string& field) {
                if (pending && !pending->empty()) field = *pending;
                if (pending) pending->clear();
            };
            take(_nickName, userInfo_.nickname);
            take(_sex, userInfo_.sex);
            take(_area, userInfo_.address);
            take(_mobile, userInfo_.mobile);
            take(_qq, userInfo_.qq);
            take(_email, userInfo_.email);
            tableView_->reloadData();
            showTip("个人信息修改成功");
            break;
        }
        default:
            break;
    }
}

void UserInfoViewController::requestFailed(const std::shared_ptr<net::HttpRequest>& request) {
    activityIndicator().dismiss();
    // A missing request reads as 0 and shows no tip; otherwise the request's tag is matched
    // against the request codes.
    switch (request ? request->tag() : 0) {
        case kRequestMemberDetail:
            showTip("个人信息请求异常");
            break;
        case kRequestUploadAvatar:
            showTip("头像修改请求异常");
            break;
        case kRequestFinishMemberInfo:
            showTip("个人信息修改请求异常");
            break;
        default:
            break;
    }
}

// --- log-out ---

void UserInfoViewController::logOut() {
    // The stored member is cleared first, then this page's profile and picked picture, so the
    // table is rebuilt with empty details.
    SignedInUser::signOut();
    showTip("成功注销");
    userInfo_ = UserInfoModel();
    pickedAvatar_.reset();
    tableView_->reloadData();
    base::NotificationCenter::defaultCenter().post("kLoginOutNotification");
    // After the notification, each platform in kSocialPlatforms has its authorisation cancelled in
    // order, and then the page returns to the root.
    for (int platform : kSocialPlatforms) kits::Sharing::shared().cancelAuthorize(platform);
    if (auto* nav = navigationController()) nav->popToRootViewController(true);
}
