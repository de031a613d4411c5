#pragma once
// The cloud page of the video manager: a table of the signed-in user's published videos. The page
// that owns the list gives it the rows and, in edit mode, the selection; the view shows them and
// reports taps back. Main thread only.

#include "library/CloudTableViewDelegate.h"
#include "library/CloudVideoCellModel.h"
#include "library/CloudVideoListCell.h"
#include "ui/TableView.h"
#include "ui/View.h"

#include <memory>
#include <vector>

class CloudTableView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    using Videos = std::vector<std::shared_ptr<CloudVideoCellModel>>;

    static constexpr double kPressedSeconds = 0.1;
    static constexpr double kShareColorSeconds = 0.5;

    // initWithFrame:
    static std::shared_ptr<CloudTableView> initWithFrame(const ui::Rect& frame);
    explicit CloudTableView(const ui::Rect& frame);
    std::string className() const override { return "CloudTableView"; }

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }

    // The rows; the list is copied, so later changes of the owner's list show only when it is set
    // again. Reload the table to show them.
    void setVideoArray(const Videos& videos) { videoArray_ = videos; }
    const Videos& videoArray() const { return videoArray_; }
    void setIsEditorFlag(bool on) { isEditorFlag_ = on; }
    bool isEditorFlag() const { return isEditorFlag_; }
    // The selected videos (not their row numbers: the rows move when the list changes). Shown on
    // the visible rows at once.
    void setSelectArray(const Videos& selected);
    const Videos& selectArray() const { return selectArray_; }
    void setDelegate(std::weak_ptr<CloudTableViewDelegate> delegate) { delegate_ = std::move(delegate); }
    // Edit mode on the rows on screen: marks shown and set, buttons not taking touches.
    void applyEditStateToVisibleRows();

    // H × 126 / 568 on screens taller than 568 points, else 136.
    static double rowHeightForScreenHeight(double screenHeight);

    // Row buttons (their tag is the row).
    void playVideo(ui::Button& sender);
    void shareActionTouchDown(ui::Button& sender);
    void shareVideo(ui::Button& sender);
    void longPress(ui::GestureRecognizer& recognizer);

    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                      ui::IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override;

    void layoutSubviews() override;

private:
    std::shared_ptr<CloudVideoCellModel> videoAt(int row) const;
    bool isSelected(const std::shared_ptr<CloudVideoCellModel>& video) const;
    void prepareCell(CloudVideoListCell& cell);
    void configure(CloudVideoListCell& cell, int row);
    void applyEditState(CloudVideoListCell& cell, const std::shared_ptr<CloudVideoCellModel>& video);

    std::shared_ptr<ui::TableView> tableView_;
    Videos videoArray_;
    bool isEditorFlag_ = false;
    Videos selectArray_;
    std::weak_ptr<CloudTableViewDelegate> delegate_;
    std::shared_ptr<ui::Image> highLightedImg_;
};
