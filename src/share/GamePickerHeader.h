#pragma once
// What the two game-name pickers share on screen: the header drawn in place of a navigation bar
// (a dark status strip, the grey title on white, the back arrow, a rule below) and the grey lists
// of game rows.

#include "ui/Button.h"
#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/View.h"

#include <functional>
#include <memory>
#include <string>

struct GamePickerHeader {
    static constexpr double kHeight = 64;
    static constexpr const char* kBackIcon = "turn_back.png";

    std::shared_ptr<ui::View> statusStrip;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::Button> backButton;
    std::shared_ptr<ui::ImageView> backIcon;
    std::shared_ptr<ui::View> rule;

    // Adds the header to `root`, whose width it spans; the back button sends `onBack`.
    static GamePickerHeader add(ui::View& root, const std::string& title, std::function<void()> onBack);

    // The lists' background.
    static ui::Color listBackground() { return ui::Color::rgb(245, 245, 245); }
    // A list of game rows: the lists' background, an empty footer, separators across the width.
    static std::shared_ptr<ui::TableView> makeList(const ui::Rect& frame);
};
