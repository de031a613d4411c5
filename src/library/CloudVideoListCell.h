#pragma once
// A row of the cloud list: the cover with its play button, when it was published, its name and
// length, the play, comment, like and share counts, the share button, and the select mark of edit
// mode.

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

class CloudVideoListCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "CloudVideoListCell";

    CloudVideoListCell();
    std::string className() const override { return "CloudVideoListCell"; }

    std::shared_ptr<ui::ImageView> videoImgView;
    std::shared_ptr<ui::Button> videoBtn;
    std::shared_ptr<ui::Label> title;
    std::shared_ptr<ui::Label> dateLable;
    std::shared_ptr<ui::Label> timeLable;
    std::shared_ptr<ui::Button> shareBtn;
    std::shared_ptr<ui::Label> playCountLable;
    std::shared_ptr<ui::Label> commentCountLable;
    std::shared_ptr<ui::Label> praiseCountLable;
    std::shared_ptr<ui::Label> shareCountLable;
    std::shared_ptr<ui::Button> selectBtn;

    void prepareForReuse() override;
    void layoutSubviews() override;
    std::string displayedText() const override { return dateLable->text(); }
};
