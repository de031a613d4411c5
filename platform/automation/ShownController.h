#pragma once
// Where a verb finds the page it acts on: the controller of a kind shown topmost, for a system
// screen (a picker, a player) presented anywhere, or one anywhere below the main window's root.

#include "ui/Application.h"
#include "ui/ViewController.h"

#include <memory>

namespace automation {

// The last of that kind in the presentation chain of the key window's root.
template <class T>
std::shared_ptr<T> shownController() {
    auto window = ui::Application::shared().keyWindow();
    std::shared_ptr<ui::ViewController> top = window ? window->rootViewController() : nullptr;
    std::shared_ptr<T> shown;
    while (top) {
        if (auto found = std::dynamic_pointer_cast<T>(top)) shown = found;
        top = top->presentedViewController();
    }
    return shown;
}

// The first of that kind below `controller`: its children before what it presents.
template <class T>
std::shared_ptr<T> findController(const std::shared_ptr<ui::ViewController>& controller) {
    if (!controller) return nullptr;
    if (auto found = std::dynamic_pointer_cast<T>(controller)) return found;
    for (const auto& child : controller->childViewControllers())
        if (auto found = findController<T>(child)) return found;
    return findController<T>(controller->presentedViewController());
}

// The root of the application's main window: an alert over it is a key window of its own.
inline std::shared_ptr<ui::ViewController> mainRootController() {
    auto delegate = ui::Application::shared().delegate();
    auto window = delegate ? delegate->window() : nullptr;
    return window ? window->rootViewController() : nullptr;
}

}  // namespace automation
