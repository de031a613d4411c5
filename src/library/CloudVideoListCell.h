#pragma once
// A row of the cloud list: the cover with its play button, the video's name, when it was
// published and its length, the play, comment, like and share counts, the share button, and the
// select mark of edit mode.

#include "library/VideoRowCell.h"

class CloudVideoListCell : public VideoRowCell {
public:
    static constexpr const char* kReuseIdentifier = "CloudVideoListCell";

    CloudVideoListCell();
    std::string className() const override { return "CloudVideoListCell"; }

    std::shared_ptr<ui::Label> title;
    std::shared_ptr<ui::Label> dateLable;
    std::shared_ptr<ui::Label> timeLable;
    std::shared_ptr<ui::Label> playCountLable;
    std::shared_ptr<ui::Label> commentCountLable;
    std::shared_ptr<ui::Label> praiseCountLable;
    std::shared_ptr<ui::Label> shareCountLable;

    void layoutSubviews() override;
    std::string displayedText() const override { return dateLable->text(); }
};
