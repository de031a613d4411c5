#pragma once
// The bar of tabs at the bottom of a tab bar controller: one button per item, the selected one
// showing its selected image and tinted title.

#include "ui/BarItems.h"
#include "ui/Control.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <functional>

namespace ui {

class TabBarButton : public Control {
public:
    TabBarButton();
    std::string className() const override { return "TabBarButton"; }
    void setItem(const TabBarItem& item, bool selected, const Color& tint, const Color& unselectedTint);
    void layoutSubviews() override;
    std::string displayedText() const override { return label_->text(); }

private:
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<Label> label_;
};

class TabBar : public View {
public:
    static constexpr double kHeight = 49;

    TabBar();
    std::string className() const override { return "TabBar"; }

    void setItems(const std::vector<TabBarItem>& items, size_t selected);
    std::function<void(size_t)> onSelect;
    const Color& tintColor() const { return tint_; }
    void setTintColor(const Color& c);
    const Color& barTintColor() const { return barTint_; }
    void setBarTintColor(const Color& c);
    const std::vector<std::shared_ptr<TabBarButton>>& buttons() const { return buttons_; }

    void layoutSubviews() override;

private:
    std::vector<std::shared_ptr<TabBarButton>> buttons_;
    std::shared_ptr<View> hairline_;
    Color tint_ = Color::rgb(0, 122, 255);
    Color unselected_ = Color::white(0.57);
    Color barTint_ = Color::white(0.97, 0.95);
};

}  // namespace ui
