#pragma once
// The controller of a kind shown topmost: the last of that kind in the presentation chain of the
// key window's root, for verbs that act on a system screen (a picker, a player) presented anywhere.

#include "ui/Application.h"
#include "ui/ViewController.h"

#include <memory>

namespace automation {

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

}  // namespace automation
