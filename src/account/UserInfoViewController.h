#pragma once
// The signed-in user's profile: avatar, nickname, sex and area, then mobile, QQ and e-mail, then
// log-out. Details come from the server (code 9); each accepted edit is saved at once with every
// edit not yet saved (code 11); a new avatar is picked from the album or taken with the camera,
// cropped to a square, shrunk to 60 x 60 and uploaded (code 10). All three requests go out at
// once with the page as their receiver. Main thread only.

#include "account/SetAreaViewController.h"
#include "account/UserInfoModel.h"
#include "net/HttpClientDelegate.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/ImagePickerController.h"
#include "ui/ImageView.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class NetActivityIndicator;

class UserInfoViewController : public ui::ViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public ui::AlertViewDelegate,
                               public ui::ActionSheetDelegate,
                               public ui::ImagePickerControllerDelegate,
                               public SetAreaViewControllerDelegate,
                               public HttpClientDelegate {
public:
    // Tags of the edit dialogs.
    static constexpr int kAvatarSheetTag = 100;
    static constexpr int kNicknameAlertTag = 111;
    static constexpr int kSexSheetTag = 222;
    static constexpr int kMobileAlertTag = 333;
    static constexpr int kQQAlertTag = 444;
    static constexpr int kEmailAlertTag = 555;
    static constexpr int kAvatarImageTag = 11;
    static constexpr double kAvatarSide = 60;
    static constexpr const char* kAvatarFileName = "temp.png";

    std::string className() const override { return "UserInfoViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    int numberOfSectionsInTableView(ui::TableView&) override { return 3; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;
    double tableViewHeightForHeaderInSection(ui::TableView&, int) override { return 16; }
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;
    void tableViewWillDisplayCellForRowAtIndexPath(ui::TableView&, ui::TableViewCell& cell, ui::IndexPath) override;

    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;
    void imagePickerController(ui::ImagePickerController& picker, const ui::ImagePickerMediaInfo& info) override;
    void imageDidFinishSaving(const std::shared_ptr<ui::Image>& image, bool failed);
    static std::shared_ptr<ui::Image> imageWithImage(const ui::Image& image, ui::Size size);

    void finshSetArea(const std::string& area) override;
    void showActivityIndicator();
    void queryUserDetail();
    void uploadAvatar(const std::string& path);
    void updateUserInfo();
    void logOut();
    void turnBack(ui::Button& sender);

    void requestFinished(const std::shared_ptr<net::HttpRequest>& request, int code, const base::Json& data) override;
    void requestFailed(const std::shared_ptr<net::HttpRequest>& request) override;

    const UserInfoModel& userInfo() const { return userInfo_; }
    const std::vector<std::string>& labelArray() const { return labelArray_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    // The image view of the avatar row as last built.
    std::shared_ptr<ui::ImageView> avatarImageView() const { return avatarView_; }
    NetActivityIndicator& activityIndicator() const;

    // Edits not saved yet: absent until the user changes the field, empty once saved.
    std::optional<std::string> _nickName, _sex, _area, _mobile, _qq, _email;

private:
    void send(int code, const std::string& url, std::map<std::string, std::string> param = {},
              const std::string& uploadFile = {});
    void showTip(const std::string& text) const;
    void askText(int tag, const std::string& title, const std::string& message, const std::string& current);
    void acceptEdit(std::optional<std::string>& pending, const std::string& value, ui::IndexPath row);
    void openPicker(ui::ImagePickerSourceType source);
    // What a row shows: the edit not saved yet, else the profile's value.
    std::string detailFor(ui::IndexPath indexPath) const;

    UserInfoModel userInfo_;
    std::vector<std::string> labelArray_{"头像", "昵称", "性别", "地区", "手机号", "QQ", "邮箱", "注销"};
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::ImageView> avatarView_;
    // The 60 x 60 picture last picked: the row shows what was sent, not the server's older one.
    std::shared_ptr<ui::Image> pickedAvatar_;
};
