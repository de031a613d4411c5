#pragma once
// Shows an image in its bounds according to the content mode.

#include "ui/Image.h"
#include "ui/View.h"

namespace ui {

class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const Rect& frame);
    explicit ImageView(std::shared_ptr<Image> image);
    std::string className() const override { return "ImageView"; }

    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);
    // Drawn darker, the way a button shows its image while pressed.
    bool isDimmed() const { return dimmed_; }
    void setDimmed(bool dimmed);

    Size sizeThatFits(Size size) const override;
    // Where the image is drawn inside the bounds for the content mode (may exceed the bounds).
    Rect imageRectForBounds(const Rect& bounds) const;

private:
    std::shared_ptr<Image> image_;
    bool dimmed_ = false;
};

}  // namespace ui
