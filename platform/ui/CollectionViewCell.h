#pragma once
// One item of a collection view: a content view for the page's views over an optional background,
// and a selected background shown while the item is selected or pressed.

#include "ui/CollectionReusableView.h"

namespace ui {

class CollectionViewCell : public CollectionReusableView {
public:
    CollectionViewCell() : CollectionViewCell(Rect{}) {}
    explicit CollectionViewCell(const Rect& frame);
    std::string className() const override { return "CollectionViewCell"; }

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);

    // Clears the selected and pressed states; subclasses clear their content and call this.
    void prepareForReuse() override;
    void layoutSubviews() override;
    std::string dumpAttributes() const override;
    // The page's views in the content view are listed under the cell directly.
    std::vector<std::shared_ptr<View>> dumpedSubviews() const override;

private:
    void updateSelectedLook();

    std::shared_ptr<View> contentView_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    bool selected_ = false;
    bool highlighted_ = false;
};

}  // namespace ui
