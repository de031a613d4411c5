#pragma once
// A custom-type button: per-state title, title colour, image and background image, laid out as
// image then title, centred. Subclasses may move the title and image by overriding the rectangle
// functions, or change the pressed look by overriding setHighlighted.

#include "ui/Control.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <map>

namespace ui {

class Button : public Control {
public:
    Button();
    explicit Button(const Rect& frame);
    std::string className() const override { return "Button"; }

    void setTitle(const std::string& title, unsigned state);
    void setTitleColor(const Color& color, unsigned state);
    void setImage(std::shared_ptr<Image> image, unsigned state);
    void setBackgroundImage(std::shared_ptr<Image> image, unsigned state);
    // The value for a state: that state's own, else the selected one for selected-and-pressed,
    // else the normal one.
    std::string titleForState(unsigned state) const;
    Color titleColorForState(unsigned state) const;
    std::shared_ptr<Image> imageForState(unsigned state) const;
    std::shared_ptr<Image> backgroundImageForState(unsigned state) const;
    std::string currentTitle() const { return titleForState(state()); }
    std::shared_ptr<Image> currentImage() const { return imageForState(state()); }
    std::shared_ptr<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

    bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool adjusts);
    const EdgeInsets& contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(const EdgeInsets& insets);

    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ImageView>& backgroundImageView() const { return backgroundView_; }
    // Whether `view` is one of the button's own parts (title, image, background).
    bool isOwnPart(const View* view) const {
        return view == titleLabel_.get() || view == imageView_.get() || view == backgroundView_.get();
    }

    virtual Rect backgroundRectForBounds(const Rect& bounds) const { return bounds; }
    virtual Rect contentRectForBounds(const Rect& bounds) const { return bounds.inset(contentInsets_); }
    virtual Rect titleRectForContentRect(const Rect& contentRect) const;
    virtual Rect imageRectForContentRect(const Rect& contentRect) const;

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    std::string displayedText() const override { return currentTitle(); }
    std::vector<std::shared_ptr<View>> dumpedSubviews() const override;

protected:
    void stateDidChange() override;

private:
    void refresh();
    template <class T>
    static T lookup(const std::map<unsigned, T>& values, unsigned state, T fallback);

    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, std::shared_ptr<Image>> images_;
    std::map<unsigned, std::shared_ptr<Image>> backgrounds_;
    bool adjustsImageWhenHighlighted_ = true;
    EdgeInsets contentInsets_;
    std::shared_ptr<ImageView> backgroundView_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<Label> titleLabel_;
};

}  // namespace ui
