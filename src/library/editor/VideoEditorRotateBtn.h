#pragma once
// The editor's rotate button: its title on the left, its picture stretched over the right 40
// points, and no pressed look (the preview turning is the answer to a press).

#include "ui/Button.h"

class VideoEditorRotateBtn : public ui::Button {
public:
    static constexpr double kImageWidth = 40;

    explicit VideoEditorRotateBtn(const ui::Rect& frame);
    std::string className() const override { return "VideoEditorRotateBtn"; }

    ui::Rect titleRectForContentRect(const ui::Rect& contentRect) const override;
    ui::Rect imageRectForContentRect(const ui::Rect& contentRect) const override;
    void setHighlighted(bool highlighted) override;
};
