#pragma once
// The about page: the product logo with its version badge over the eight rows of contact
// channels and pages (new features, official site, WeChat account, players' QQ group, business and
// job mail, terms, feedback). It hides the navigation bar and draws its own blue header.

#include "ui/AlertView.h"
#include "ui/MailComposeViewController.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

class AboutAppViewController : public ui::ViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public ui::AlertViewDelegate,
                               public ui::MailComposeViewControllerDelegate {
public:
    static constexpr int kWeChatAlertTag = 222;
    static constexpr int kQQGroupAlertTag = 333;
    static constexpr const char* kWeChatAccount = "qolvad";

    std::string className() const override { return "AboutAppViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, ui::IndexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return 44; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath) override;
    void tableViewWillDisplayCellForRowAtIndexPath(ui::TableView&, ui::TableViewCell&, ui::IndexPath) override;

    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    // Row 4 or 5: the composer, or the "请配置邮件" alert where no mail account is set up.
    void showMailPicker(int row);
    void displayMailComposerSheet(int row);
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& controller,
                                                  ui::MailComposeResult result, const std::string& error) override;

    // Opens the join link of the group in the settings (the arguments are not used); false when
    // no app can open it.
    bool joinQQGroup(const std::string& groupUin, const std::string& key);
    void turnBack();

    const std::shared_ptr<ui::TableView>& tableView() const { return _tableView; }
    const std::vector<std::string>& labels() const { return labelArray; }
    const std::vector<std::string>& details() const { return detailArray; }
    // The version badge's text.
    const std::shared_ptr<ui::Label>& versionLabel() const { return versionLabel_; }

private:
    std::shared_ptr<ui::View> makeTableHeader(double width);

    std::shared_ptr<ui::TableView> _tableView;
    std::vector<std::string> labelArray;
    std::vector<std::string> detailArray;
    std::shared_ptr<ui::Label> versionLabel_;
};
