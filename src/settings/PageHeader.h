#pragma once
// The header the about, new-features and terms pages draw in place of the navigation bar: a
// status strip, the centred title on the bar's colour, and the back arrow at the left.

#include "ui/Button.h"
#include "ui/Color.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace settings {

struct PageHeaderLook {
    ui::Color background;
    double statusStripHeight = 20;
    std::string title;
    ui::Color titleColor;
    std::string backIcon;  // image name, 18 × 18
};

struct PageHeader {
    std::shared_ptr<ui::ImageView> statusStrip;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::Button> backButton;
    std::shared_ptr<ui::ImageView> backIcon;
};

// Adds the header to `root` (width W): strip (0, 0, W, strip height), title W × 44 centred at
// (W / 2, 42), back button 40 × 44 at (10, 20) sending `onBack`, icon centred at (19, 42).
PageHeader addPageHeader(ui::View& root, const PageHeaderLook& look, std::function<void()> onBack);

// The plain list under the header: from y 64 to the bottom of the screen, in `background`, with an
// empty footer of the same colour so that no empty rows show below the last one.
std::shared_ptr<ui::TableView> makePageList(const ui::Color& background);

}  // namespace settings
