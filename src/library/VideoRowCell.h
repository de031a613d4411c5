#pragma once
// What the rows of both video lists share: the picture with its play button over it, the share
// button, and the select mark of edit mode in the picture's corner; the texts go to the right of
// the picture.

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

class VideoRowCell : public ui::TableViewCell {
public:
    std::shared_ptr<ui::ImageView> videoImgView;
    std::shared_ptr<ui::Button> videoBtn;
    std::shared_ptr<ui::Button> shareBtn;
    std::shared_ptr<ui::Button> selectBtn;

    void prepareForReuse() override;

protected:
    static constexpr double kMargin = 10;

    // Adds the picture and its play button; the share button and the mark wait for
    // addShareAndSelectMark, so that they lie over what the row adds in between.
    explicit VideoRowCell(const std::string& reuseIdentifier);
    void addShareAndSelectMark();
    // Places the picture, its button and the mark; answers where the texts begin.
    double layoutPicture();
    static std::shared_ptr<ui::Label> makeLabel(double size, const ui::Color& color);
};
