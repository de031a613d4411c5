#pragma once
// What a controller shows in the bars around it: its navigation item (title, title view, bar
// buttons) and its tab item (title and images).

#include "ui/Image.h"
#include "ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class BarButtonItem {
public:
    using Action = std::function<void()>;
    // A bar item showing the given view (a custom button), which handles its own touches.
    explicit BarButtonItem(std::shared_ptr<View> customView) : customView_(std::move(customView)) {}
    // A plain text item that runs `action` when tapped.
    BarButtonItem(std::string title, Action action) : title_(std::move(title)), action_(std::move(action)) {}

    const std::shared_ptr<View>& customView() const { return customView_; }
    const std::string& title() const { return title_; }
    const Action& action() const { return action_; }

private:
    std::shared_ptr<View> customView_;
    std::string title_;
    Action action_;
};

class NavigationItem {
public:
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); changed(); }
    const std::shared_ptr<View>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> view) { titleView_ = std::move(view); changed(); }
    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) { left_ = std::move(item); changed(); }
    const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) { right_ = std::move(item); changed(); }
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides) { hidesBackButton_ = hides; changed(); }

    // The bar showing this item listens here, to update at once.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    void changed() {
        if (onChange_) onChange_();
    }
    std::string title_;
    std::shared_ptr<View> titleView_;
    std::shared_ptr<BarButtonItem> left_;
    std::shared_ptr<BarButtonItem> right_;
    bool hidesBackButton_ = false;
    std::function<void()> onChange_;
};

class TabBarItem {
public:
    std::string title;
    std::shared_ptr<Image> image;
    std::shared_ptr<Image> selectedImage;
};

}  // namespace ui
