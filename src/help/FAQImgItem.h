#pragma once
// One tutorial step: its text, and below it the picture of the screen it talks about.

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

class FAQImgItem : public ui::View {
public:
    FAQImgItem(const ui::Rect& frame, const std::string& widthTitle, const std::string& widthImg);
    std::string className() const override { return "FAQImgItem"; }

    const std::shared_ptr<ui::Label>& title() const { return title_; }
    const std::shared_ptr<ui::ImageView>& image() const { return image_; }

private:
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::ImageView> image_;
};
