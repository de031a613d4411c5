#pragma once
// One row of the settings tab: its text and either the page it opens or what it does instead.

#include "ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>

class SettingItem {
public:
    using PageFactory = std::function<std::shared_ptr<ui::ViewController>()>;

    static std::shared_ptr<SettingItem> itemWithTitle(const std::string& title);
    // `T` stands for the page's class: a row makes a fresh page of it each time it is chosen.
    template <class T>
    static std::shared_ptr<SettingItem> itemWithTitle(const std::string& title) {
        auto item = itemWithTitle(title);
        item->vcClass = [] { return std::make_shared<T>(); };
        return item;
    }

    explicit SettingItem(std::string title) : title(std::move(title)) {}

    std::string title;
    PageFactory vcClass;
    std::function<void()> operation;
};
