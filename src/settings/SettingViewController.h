#pragma once
// The settings tab: help, recording quality, the sibling viewer app, inviting friends and the
// about page, one row each. The only writer of "videoquality", which the recording engine reads
// when it sets up each recording.

#include "settings/SettingItem.h"
#include "share/ShareMenu.h"
#include "share/ShareMenuDelegate.h"
#include "ui/AlertView.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <vector>

class SettingViewController : public ui::ViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public ui::AlertViewDelegate,
                              public ShareMenuDelegate {
public:
    static constexpr int kQualityAlertTag = 222;
    static constexpr int kViewerAppAlertTag = 333;

    std::string className() const override { return "SettingViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;
    void tableViewWillDisplayCellForRowAtIndexPath(ui::TableView&, ui::TableViewCell& cell, ui::IndexPath) override;

    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    void shareMenuSender(ShareMenu& menu, ui::Button& sender) override;

    // Opens the sibling viewer app, or its store page when it is not installed.
    void openTRVA();
    // The invitation to the target in shareType.
    void simplyShare();

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::vector<std::shared_ptr<SettingItem>>& settingItems() const { return settingItems_; }
    uint32_t shareType() const { return shareType_; }
    // The share sheet while it is up.
    const std::shared_ptr<ShareMenu>& shareMenu() const { return shareMenu_; }

private:
    void setUpNavigaetionBar();
    void setUpSettingItems();
    void showQualityAlert();
    void showViewerAppAlert();
    void showShareMenu();
    void shareMenuDismissed();

    std::shared_ptr<ui::TableView> tableView_;
    std::vector<std::shared_ptr<SettingItem>> settingItems_;
    uint32_t shareType_ = 0;
    std::shared_ptr<ShareMenu> shareMenu_;
};
