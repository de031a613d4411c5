/*
 * Lists the user's uploaded videos in a table and reports taps, shares, selections and long
 * presses to a weakly held delegate. isEditorFlag_ switches the rows between playing and sharing
 * on one side and selection on the other, and selectArray_ decides which rows show as selected.
 * Buttons find their video through a tag equal to their row. Targets and the long-press recognizer
 * are added once per new cell, while each reuse runs configure. Views must come from initWithFrame
 * for the table to get its data source and delegate.
 */
#include "library/CloudTableView.h"

#include "base/RunLoop.h"
#include "base/WeakBind.h"
#include "common/ToolKit.h"
#include "common/UIImageUtil.h"
#include "net/ImageLoader.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <limits>

using ui::Color;

namespace {

const Color kShareBlue = Color::rgb(81, 147, 255);
const Color kPressedBlue = Color::rgb(75, 136, 248);

long wholeSeconds(float seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    // Non-finite, zero and negative lengths show as 0, lengths beyond the int32 range are capped,
    // and the rest are truncated, so 2.9 becomes 2.
    if (seconds >= float(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return long(seconds);
}

}  // namespace

std::shared_ptr<CloudTableView> CloudTableView::initWithFrame(const ui::Rect& frame) {
    auto view = std::make_shared<CloudTableView>(frame);
    // Done outside the constructor, because a weak_ptr to the view exists only once make_shared
    // has returned.
    view->tableView_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(view));
    view->tableView_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(view));
    return view;
}

CloudTableView::CloudTableView(const ui::Rect& frame) : View(frame) {
    setBackgroundColor(Color::whiteColor());
    setAccessibilityIdentifier("cloudTableView");
    tableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, frame.size.width, frame.size.height},
                                                 ui::TableViewStyle::Plain);
    tableView_->setAccessibilityIdentifier("cloudVideoTable");
    tableView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    tableView_->setTableFooterView(std::make_shared<ui::View>());
    tableView_->setSeparatorInset({0, 0, 0, 0});
    addSubview(tableView_);
}

void CloudTableView::layoutSubviews() {
    View::layoutSubviews();
    // Keeps the table filling the view after any resize.
    tableView_->setFrame(bounds());
}

// 136 up to a 568-tall screen; above that it scales, so 667 tall gives 667 * 126 / 568 ≈ 148.
double CloudTableView::rowHeightForScreenHeight(double h) { return h / 568 > 1 ? h * 126 / 568 : 136; }

std::shared_ptr<CloudVideoCellModel> CloudTableView::videoAt(int row) const {
    // Returns null for any row outside the list, including negative tags.
    if (row < 0 || size_t(row) >= videoArray_.size()) return nullptr;
    return videoArray_[size_t(row)];
}

bool CloudTableView::isSelected(const std::shared_ptr<CloudVideoCellModel>& video) const {
    // Matches by pointer, so only the same model objects count as selected.
    return video && std::find(selectArray_.begin(), selectArray_.end(), video) != selectArray_.end();
}

void CloudTableView::setSelectArray(const Videos& selected) {
    selectArray_ = selected;
    // Rows off screen get the new state from configure when they next appear.
    applyEditStateToVisibleRows();
}

void CloudTableView::applyEditStateToVisibleRows() {
    for (const auto& visible : tableView_->visibleCells()) {
        auto cell = std::dynamic_pointer_cast<CloudVideoListCell>(visible);
        if (!cell) continue;
        if (auto path = tableView_->indexPathForCell(*cell)) applyEditState(*cell, videoAt(path->row));
    }
}

void CloudTableView::applyEditState(CloudVideoListCell& cell, const std::shared_ptr<CloudVideoCellModel>& video) {
    // The selected mark shows only in edit mode, so leaving edit mode clears every mark without
    // touching selectArray_.
    cell.selectBtn->setHidden(!isEditorFlag_);
    cell.selectBtn->setSelected(isEditorFlag_ && isSelected(video));
    // In edit mode a tap anywhere on the row reaches the table's row selection.
    cell.videoBtn->setUserInteractionEnabled(!isEditorFlag_);
    cell.shareBtn->setUserInteractionEnabled(!isEditorFlag_);
}

int CloudTableView::tableViewNumberOfRowsInSection(ui::TableView&, int) { return int(videoArray_.size()); }

double CloudTableView::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return rowHeightForScreenHeight(ui::Screen::bounds().size.height);
}

// This runs only for new cells; dequeued cells keep the targets and recognizer added here.
void CloudTableView::prepareCell(CloudVideoListCell& cell) {
    cell.setAccessoryType(ui::TableViewCellAccessoryType::None);
    cell.setSelectionStyle(ui::TableViewCellSelectionStyle::Default);
    cell.setSeparatorInset({0, 0, 0, 0});
    cell.videoBtn->layer().setBorderWidth(0.5);
    cell.videoBtn->layer().setBorderColor(Color::rgb(245, 245, 245));
    cell.videoBtn->setBackgroundImage(highLightedImg_, ui::ControlStateSelected);
    cell.videoBtn->setBackgroundImage(highLightedImg_, ui::ControlStateHighlighted);
    cell.shareBtn->layer().setCornerRadius(12);
    cell.videoImgView->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    cell.videoImgView->setContentMode(ui::ContentMode::ScaleAspectFill);
    cell.videoImgView->setClipsToBounds(true);

    cell.videoBtn->addTarget(base::weakBind(this, &CloudTableView::playVideo), ui::ControlEventTouchUpInside);
    cell.shareBtn->addTarget(base::weakBind(this, &CloudTableView::shareActionTouchDown), ui::ControlEventTouchDown);
    cell.shareBtn->addTarget(base::weakBind(this, &CloudTableView::shareVideo), ui::ControlEventTouchUpInside);
    // On the row rather than the video button, which takes no touches in edit mode, where a long
    // press must still reach the page to leave it; the page counts only a press on the video.
    auto press = std::make_shared<ui::LongPressGestureRecognizer>(base::weakBind(this, &CloudTableView::longPress));
    press->minimumPressDuration = 1.0;
    cell.contentView()->addGestureRecognizer(press);
}

std::shared_ptr<ui::TableViewCell> CloudTableView::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                 ui::IndexPath indexPath) {
    auto cell =
        std::dynamic_pointer_cast<CloudVideoListCell>(table.dequeueReusableCellWithIdentifier(CloudVideoListCell::kReuseIdentifier));
    if (!cell) {
        if (!highLightedImg_) {
            // Pressed look of the video buttons: black at 0.6 over the button, made once per view.
            const double h = rowHeightForScreenHeight(ui::Screen::bounds().size.height);
            // The image is sized to the row; with h = 136 it is 136 * 16 / 11 ≈ 198 by 136.
            highLightedImg_ = UIImageUtil::imageWithColor(Color::rgb(0, 0, 0, 0.6), {h * 16 / 11, h});
        }
        cell = std::make_shared<CloudVideoListCell>();
        prepareCell(*cell);
    }
    configure(*cell, indexPath.row);
    return cell;
}

void CloudTableView::configure(CloudVideoListCell& cell, int row) {
    auto video = videoAt(row);
    // A row without a video keeps whatever the reused cell last showed.
    if (!video) return;
    applyEditState(cell, video);
    cell.title->setText("上传于:" + video->upload_time);
    cell.dateLable->setText(video->name);
    cell.timeLable->setText(ToolKit::convertTimeWithSeconds(wholeSeconds(video->time_length)));
    cell.playCountLable->setText("播放:" + video->view_count);
    cell.commentCountLable->setText("评论:" + video->comment_count);
    cell.praiseCountLable->setText("点赞:" + video->flower_count);
    cell.shareCountLable->setText("分享:0");
    net::setImageWithURL(cell.videoImgView, video->flagPath, ui::Image::named("kz_play_bg.png"));
    // The tags tie the buttons to this row for playVideo and shareVideo; they are rewritten on
    // every reuse.
    cell.videoBtn->setTag(row);
    cell.shareBtn->setTag(row);
    // Resets any pressed colour a reused cell still carries.
    cell.shareBtn->setBackgroundColor(kShareBlue);
}

void CloudTableView::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) {
    // Rows never stay highlighted; outside edit mode a row tap does nothing else.
    table.deselectRowAtIndexPath(indexPath, true);
    if (!isEditorFlag_) return;
    if (auto delegate = delegate_.lock()) delegate->didSelectRowAtIndex(indexPath.row);
}

void CloudTableView::playVideo(ui::Button& sender) {
    // A short pressed look, as the button's own highlight lasts no longer than the touch.
    sender.setSelected(!sender.isSelected());
    // Toggles the button back after kPressedSeconds; if the button is gone by then, nothing runs.
    base::dispatchAfter(kPressedSeconds, base::weakCall(sender.weak_from_this(), [](ui::View& v) {
                            auto& button = static_cast<ui::Button&>(v);
                            button.setSelected(!button.isSelected());
                        }));
    auto delegate = delegate_.lock();
    if (!delegate) return;
    if (isEditorFlag_) {
        // In edit mode a tap on the video counts as selecting its row.
        delegate->didSelectRowAtIndex(sender.tag());
        return;
    }
    if (auto video = videoAt(sender.tag())) delegate->playVideo(video->url, video->qn_key, video->name);
}

void CloudTableView::shareActionTouchDown(ui::Button& sender) { sender.setBackgroundColor(kPressedBlue); }

void CloudTableView::shareVideo(ui::Button& sender) {
    auto delegate = delegate_.lock();
    // In edit mode the share button also selects its row and keeps its colour.
    if (isEditorFlag_) {
        if (delegate) delegate->didSelectRowAtIndex(sender.tag());
        return;
    }
    sender.setBackgroundColor(kPressedBlue);
    auto video = videoAt(sender.tag());
    if (delegate && video) {
        std::shared_ptr<ui::Image> cover;
        // The cover comes from the row's cell only when the table returns one for it; otherwise it
        // is shared as null.
        if (auto cell = std::dynamic_pointer_cast<CloudVideoListCell>(
                tableView_->cellForRowAtIndexPath(ui::IndexPath::forRow(sender.tag(), 0))))
            cover = cell->videoImgView->image();
        delegate->shareVideo(video->qn_key, cover, video->name);
    }
    // Takes back the colour set on touch down, or the one set just above.
    base::dispatchAfter(kShareColorSeconds, base::weakCall(sender.weak_from_this(), [](ui::View& button) {
                            button.setBackgroundColor(kShareBlue);
                        }));
}

void CloudTableView::longPress(ui::GestureRecognizer& recognizer) {
    // Only the start of a press is reported, so the delegate hears once per press.
    if (recognizer.state() != ui::GestureState::Began) return;
    if (auto delegate = delegate_.lock()) delegate->longPressCloudTableViewCell(recognizer);
}
