#pragma once
// A row of the local list: the thumbnail with its play button, the title with its rename button,
// the date, length and size, the edit and share buttons, and the select mark of edit mode.

#include "library/VideoRowCell.h"

class LocalVideoListCell : public VideoRowCell {
public:
    explicit LocalVideoListCell(const std::string& reuseIdentifier);
    std::string className() const override { return "LocalVideoListCell"; }

    std::shared_ptr<ui::Label> title;
    std::shared_ptr<ui::View> titleBg;
    std::shared_ptr<ui::Label> dateLable;
    std::shared_ptr<ui::Button> updateName;
    std::shared_ptr<ui::Label> timeLable;
    std::shared_ptr<ui::Label> sizeLable;
    std::shared_ptr<ui::Button> editorBtn;

    void prepareForReuse() override;
    void layoutSubviews() override;
    std::string displayedText() const override { return title->text(); }
};
