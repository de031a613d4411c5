#pragma once
// One row of the feedback conversation: a text, a photo thumbnail or a voice clip button, a
// stripe in the colour of who wrote it, the relative time, and red when sending it failed.

#include "base/Value.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

#include <memory>
#include <string>

class ZLPostTableViewCell : public ui::TableViewCell {
public:
    // Any style asked for is the subtitle style.
    ZLPostTableViewCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    std::string className() const override { return "ZLPostTableViewCell"; }

    void configCell(const base::Dictionary& row);

    // "Just now", "%d minutes ago", "%d hours ago", "Yesterday", "The day before yesterday" or
    // the day as "MM-dd", for a date (seconds since 1970) seen at `now`.
    static std::string humanableInfoFromDate(double date, double now);
    static std::string humanableInfoFromDate(double date);
    // The row's time in seconds since 1970, whatever "created_at" holds.
    static double rowDate(const base::Dictionary& row);

    const std::shared_ptr<ui::ImageView>& iconImageView() const { return iconImageView_; }
    const std::shared_ptr<ui::Button>& playRecordButton() const { return playRecordButton_; }
    const std::shared_ptr<ui::Label>& durationLabel() const { return durationLabel_; }
    // Null until a photo row first shows a thumbnail.
    const std::shared_ptr<ui::Button>& thumbImageButton() const { return thumbImageButton_; }
    const std::shared_ptr<ui::View>& lineView() const { return lineView_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> iconImageView_;
    std::shared_ptr<ui::Button> playRecordButton_;
    std::shared_ptr<ui::Label> durationLabel_;
    std::shared_ptr<ui::Button> thumbImageButton_;
    std::shared_ptr<ui::View> lineView_;
};
