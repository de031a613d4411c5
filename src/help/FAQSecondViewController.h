#pragma once
// The help page's questions: four groups that open in place to show their questions and answers,
// one group at a time.

#include "help/FAQData.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

class FAQSecondViewController : public ui::ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
public:
    std::string className() const override { return "FAQSecondViewController"; }
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // Reads "FAQData.plist" from the resources.
    void initData();
    // The rows of the questions that the group at `indexPath` opens.
    std::vector<ui::IndexPath> indexPathsForExpandRow(ui::IndexPath indexPath) const;

    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;
    void tableViewWillDisplayCellForRowAtIndexPath(ui::TableView&, ui::TableViewCell& cell, ui::IndexPath) override;

    const std::array<std::string, 4>& arrayType() const { return arrayType_; }
    const std::vector<FAQEntry>& arrayData() const { return arrayData_; }
    void setArrayData(std::vector<FAQEntry> data) { arrayData_ = std::move(data); }
    bool isExpand() const { return isExpand_; }
    const std::optional<ui::IndexPath>& selectedIndexPath() const { return selectedIndexPath_; }
    int expandCount() const { return expandCount_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }

private:
    // The entry shown by a question row of the open group; empty texts for one the data lacks.
    FAQEntry entryForRow(int row) const;
    bool isQuestionRow(int row) const;

    std::array<std::string, 4> arrayType_{"使用说明", "画面与声音", "分享与查看视频", "性能"};
    std::vector<FAQEntry> arrayData_;
    bool isExpand_ = false;
    std::optional<ui::IndexPath> selectedIndexPath_;
    int expandCount_ = 0;
    std::shared_ptr<ui::TableView> tableView_;
};
