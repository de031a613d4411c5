/*
 * Builds and fills one cell of the conversation. The constructor creates the voice button, the
 * duration label, the separator and the author stripe once. configCell runs for each row the cell
 * shows: it picks voice, photo or text content, hides what the row does not use, and sets the
 * colour and the relative time. layoutSubviews then fits the stripe and the separator to the
 * cell's height. Rows are dictionaries, and a missing or null key falls back to a default. Photo
 * and voice rows put only blank lines in the multi-line text label, so the label takes up vertical
 * space below the button or thumbnail. On systems from 8.0 on, these rows get one blank line
 * fewer.
 */
#include "feedback/ZLPostTableViewCell.h"

#include "base/Date.h"
#include "base/DeviceProfile.h"
#include "common/LenientNumber.h"
#include "feedback/ZLFeedbackStrings.h"
#include "kits/Feedback.h"
#include "ui/Image.h"
#include "ui/Screen.h"

#include <cmath>

namespace {

bool isSystemAtLeast8() { return base::compareVersions(base::DeviceProfile::current().systemVersion, "8.0") >= 0; }

using kits::rowText;

// A key whose value is null counts as absent, the same as a missing key.
bool rowHas(const base::Dictionary& row, const std::string& key) {
    auto it = row.find(key);
    return it != row.end() && !it->second.isNull();
}

}  // namespace

ZLPostTableViewCell::ZLPostTableViewCell(ui::TableViewCellStyle, const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Subtitle, reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    textLabel()->setNumberOfLines(0);
    textLabel()->setFont(ui::Font::systemFont(14));
    textLabel()->setLineBreakMode(ui::LineBreakMode::WordWrap);
    detailTextLabel()->setFont(ui::Font::systemFont(11));

    playRecordButton_ = std::make_shared<ui::Button>(ui::Rect{10, 5, 100, 30});
    // The caps of 18 and 10 keep the bubble's ends unstretched. If the image is missing, the
    // button has no background.
    if (auto bubble = ui::Image::named("bubble_min.png")) playRecordButton_->setBackgroundImage(bubble->stretchable(18, 10), ui::ControlStateNormal);
    playRecordButton_->setImage(ui::Image::named("zelna_fb_audio_play_default"), ui::ControlStateNormal);
    // The 70-point right inset keeps the play icon in the left part of the 100-wide button.
    playRecordButton_->setContentEdgeInsets({0, 15, 0, 70});
    playRecordButton_->setAccessibilityIdentifier("feedback.voice");
    contentView()->addSubview(playRecordButton_);

    durationLabel_ = std::make_shared<ui::Label>(ui::Rect{115, 5, 30, 30});
    durationLabel_->setFont(ui::Font::systemFont(12));
    durationLabel_->setTextColor(ui::Color::rgb(100, 100, 100));
    contentView()->addSubview(durationLabel_);

    lineView_ = std::make_shared<ui::View>();
    lineView_->setBackgroundColor(ui::Color::rgb(216, 216, 216));
    lineView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    addSubview(lineView_);

    iconImageView_ = std::make_shared<ui::ImageView>();
    addSubview(iconImageView_);
}

double ZLPostTableViewCell::rowDate(const base::Dictionary& row) {
    auto it = row.find("created_at");
    // Milliseconds, read leniently: text, NaN or a number past any date all give a number.
    return it == row.end() ? 0 : double(lenient::int64(it->second)) / 1000.0;
}

std::string ZLPostTableViewCell::humanableInfoFromDate(double date) { return humanableInfoFromDate(date, base::now()); }

std::string ZLPostTableViewCell::humanableInfoFromDate(double date, double now) {
    const double elapsed = now - date;
    // The negated comparison also catches NaN and negative elapsed times.
    if (!(elapsed >= 60)) return feedback::localized("Just now");  // also a date still to come
    const double minutes = std::floor(elapsed / 60);
    // For example, 3599 s gives floor 59, which shows as "59 minutes ago".
    if (minutes < 60) return feedback::formatNumber(feedback::localized("%d minutes ago"), (long long)minutes);
    const double hours = std::floor(elapsed / 3600);
    if (hours < 24) return feedback::formatNumber(feedback::localized("%d hours ago"), (long long)hours);
    // Days are counted as 24-hour spans, not calendar days: 90000 s gives 25 hours, then 1 day,
    // which is "Yesterday".
    const double days = std::floor(hours / 24);
    if (days == 1) return feedback::localized("Yesterday");
    if (days == 2) return feedback::localized("The day before yesterday");
    return base::DateFormatter("MM-dd").format(date);
}

void ZLPostTableViewCell::configCell(const base::Dictionary& row) {
    // The thumbnail is hidden first, so a reused cell that earlier showed a photo row shows no
    // stale thumbnail.
    if (thumbImageButton_) thumbImageButton_->setHidden(true);
    // "user_reply" rows get a grey stripe, and every other type gets teal.
    iconImageView_->setBackgroundColor(rowText(row, "type") == "user_reply" ? ui::Color::rgb(219, 219, 219)
                                                                          : ui::Color::rgb(15, 176, 170));
    const bool modern = isSystemAtLeast8();
    if (rowHas(row, "audio")) {
        playRecordButton_->setHidden(false);
        durationLabel_->setHidden(false);
        auto length = row.find("audio_length");
        // A negative value is clamped to 0, so a length of -3 shows 0" and a length of 7 shows 7".
        const int64_t seconds = length == row.end() ? 0 : std::max<int64_t>(0, lenient::int64(length->second));
        durationLabel_->setText(std::to_string(seconds) + "\"");
        textLabel()->setText(modern ? "\n" : "\n\n");
    } else {
        playRecordButton_->setHidden(true);
        durationLabel_->setHidden(true);
        if (rowHas(row, "pic_id")) {
            // If the kit has no thumbnail, the button stays hidden, but the blank lines are still
            // set.
            if (auto thumbnail = kits::Feedback::shared().thumbnailForPicId(rowText(row, "pic_id"))) {
                // The button is created lazily on the first photo and reused by later rows in this
                // cell.
                if (!thumbImageButton_) {
                    thumbImageButton_ = std::make_shared<ui::Button>();
                    thumbImageButton_->setAccessibilityIdentifier("feedback.thumbnail");
                    contentView()->addSubview(thumbImageButton_);
                }
                thumbImageButton_->setHidden(false);
                // The frame takes the thumbnail's own size, with no scaling.
                thumbImageButton_->setFrame({13, 5, thumbnail->size().width, thumbnail->size().height});
                thumbImageButton_->setImage(thumbnail, ui::ControlStateNormal);
            }
            textLabel()->setText(modern ? "\n\n" : "\n\n\n");
        } else {
            textLabel()->setText(rowText(row, "content"));
        }
    }
    auto failed = row.find("is_failed");
    // Only a true "is_failed" turns both labels red. Setting black otherwise undoes the red left
    // over from a reused cell.
    const ui::Color color = failed != row.end() && failed->second.toBool() ? ui::Color::red() : ui::Color::black();
    textLabel()->setTextColor(color);
    detailTextLabel()->setTextColor(color);
    detailTextLabel()->setText(humanableInfoFromDate(rowDate(row)));
    setNeedsLayout();
}

void ZLPostTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    iconImageView_->setFrame({0, 0, 3, height()});
    // The separator is one device pixel high: a scale of 2 gives 0.5 point, and a scale below 1 is
    // treated as 1.
    const double hairline = 1.0 / std::max(1.0, std::floor(ui::Screen::scale()));
    lineView_->setFrame({0, height() - hairline, width(), hairline});
    // These are raised after the superclass lays out, so the stripe and separator stay above the
    // content view.
    bringSubviewToFront(lineView_);
    bringSubviewToFront(iconImageView_);
}
