#pragma once
// The bar at the top of a navigation controller: the top item's title (or title view), its left
// and right bar items, and a back button when there is a page to go back to. Its background
// reaches up under the status bar.

#include "ui/BarItems.h"
#include "ui/Button.h"
#include "ui/Label.h"

#include <functional>

namespace ui {

class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;
    static constexpr double kStatusBarHeight = 20;

    NavigationBar();
    std::string className() const override { return "NavigationBar"; }

    const Color& barTintColor() const { return barTintColor_; }
    void setBarTintColor(const Color& color);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);
    const Color& titleColor() const { return titleColor_; }
    void setTitleColor(const Color& color);
    const Color& tintColor() const { return tintColor_; }
    void setTintColor(const Color& color);

    // Shows `item`; `backTitle` non-empty adds a back button that runs `onBack`.
    void showItem(NavigationItem* item, const std::string& backTitle, std::function<void()> onBack);
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<Button>& backButton() const { return backButton_; }

    void layoutSubviews() override;

    // Defaults every new bar starts with (the phone's appearance settings).
    struct Appearance {
        Color barTintColor = Color::white(0.97);
        bool translucent = true;
    };
    static Appearance& appearance();

private:
    void rebuild();
    std::shared_ptr<View> background_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Button> backButton_;
    std::shared_ptr<View> left_;
    std::shared_ptr<View> right_;
    std::shared_ptr<View> titleView_;
    NavigationItem* item_ = nullptr;
    std::string backTitle_;
    std::function<void()> onBack_;
    Color barTintColor_;
    bool translucent_ = true;
    Color titleColor_ = Color::black();
    Color tintColor_ = Color::rgb(0, 122, 255);
};

}  // namespace ui
