/*
 * Builds the header that stands in for the navigation bar, and the list that sits below it.
 * addPageHeader adds strip, title, button and icon to the root in that order, so the icon lies on
 * top of the button, and returns all four for callers to restyle. makePageList makes a list that
 * starts where the header ends.
 */
#include "settings/PageHeader.h"

#include "ui/Image.h"
#include "ui/Screen.h"

namespace settings {

PageHeader addPageHeader(ui::View& root, const PageHeaderLook& look, std::function<void()> onBack) {
    const double width = root.bounds().size.width;
    PageHeader header;

    header.statusStrip = std::make_shared<ui::ImageView>(ui::Rect{0, 0, width, look.statusStripHeight});
    header.statusStrip->setBackgroundColor(look.background);
    root.addSubview(header.statusStrip);

    // y is 42 − 22 = 20, so the 44-point title row sits under a 20-point strip with its centre at
    // 42.
    header.titleLabel = std::make_shared<ui::Label>(ui::Rect{0, 42 - 22, width, 44});
    header.titleLabel->setBackgroundColor(look.background);
    header.titleLabel->setFont(ui::Font::boldSystemFont(20));
    header.titleLabel->setTextAlignment(ui::TextAlignment::Center);
    header.titleLabel->setTextColor(look.titleColor);
    header.titleLabel->setText(look.title);
    root.addSubview(header.titleLabel);

    header.backButton = std::make_shared<ui::Button>(ui::Rect{10, 20, 40, 44});
    header.backButton->setAccessibilityIdentifier("back");
    // The back callback is moved into the button's action and runs on touch up inside.
    header.backButton->addTarget([onBack = std::move(onBack)](ui::Control&) { onBack(); },
                                 ui::ControlEventTouchUpInside);
    root.addSubview(header.backButton);

    // An 18 × 18 image centred at (19, 42), inside the button's frame that spans x 10–50 and y
    // 20–64.
    header.backIcon = std::make_shared<ui::ImageView>(ui::Rect{19 - 9, 42 - 9, 18, 18});
    header.backIcon->setImage(ui::Image::named(look.backIcon));
    header.backIcon->setUserInteractionEnabled(false);  // the tap goes to the button under it
    root.addSubview(header.backIcon);
    return header;
}

std::shared_ptr<ui::TableView> makePageList(const ui::Color& background) {
    const ui::Rect screen = ui::Screen::bounds();
    const double width = screen.size.width;
    // 64 is the header's bottom edge: a 20-point strip plus the 44-point title row.
    auto list = std::make_shared<ui::TableView>(ui::Rect{0, 64, width, screen.size.height - 64},
                                                ui::TableViewStyle::Plain);
    list->setBackgroundColor(background);
    auto footer = std::make_shared<ui::View>(ui::Rect{0, 0, width, 0});
    footer->setBackgroundColor(background);
    list->setTableFooterView(footer);
    return list;
}

}  // namespace settings
