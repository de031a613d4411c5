/*
 * Draws the picker header straight into a root view and builds the pickers' game lists. add puts
 * every view into the root as a subview and also returns them in a GamePickerHeader, so the caller
 * can keep hold of them.
 */
#include "share/GamePickerHeader.h"

#include "ui/Font.h"
#include "ui/Image.h"

GamePickerHeader GamePickerHeader::add(ui::View& root, const std::string& title, std::function<void()> onBack) {
    const double width = root.bounds().size.width;
    GamePickerHeader header;

    // The title's y is 42 - 22 = 20, so its 44 points run from 20 to 64 and centre on 42, just
    // below the 20-point status strip.
    header.titleLabel = std::make_shared<ui::Label>(ui::Rect{0, 42 - 22, width, 44});
    header.titleLabel->setBackgroundColor(ui::Color::whiteColor());
    header.titleLabel->setFont(ui::Font::boldSystemFont(20));
    header.titleLabel->setTextColor(ui::Color::gray());
    header.titleLabel->setTextAlignment(ui::TextAlignment::Center);
    header.titleLabel->setText(title);
    root.addSubview(header.titleLabel);

    header.backButton = std::make_shared<ui::Button>(ui::Rect{10, 20, 60, 44});
    header.backButton->setAccessibilityIdentifier("back");
    // The closure takes ownership of onBack, and the button keeps the closure for as long as the
    // target stays.
    header.backButton->addTarget([onBack = std::move(onBack)](ui::Control&) { onBack(); },
                                 ui::ControlEventTouchUpInside);
    root.addSubview(header.backButton);

    // The 18-point icon is centred on (19, 42), inside the button's area of 10 to 70 across and 20
    // to 64 down.
    header.backIcon = std::make_shared<ui::ImageView>(ui::Rect{19 - 9, 42 - 9, 18, 18});
    header.backIcon->setImage(ui::Image::named(kBackIcon));
    header.backIcon->setUserInteractionEnabled(false);  // the tap goes to the button under it
    root.addSubview(header.backIcon);

    header.statusStrip = std::make_shared<ui::View>(ui::Rect{0, 0, width, 20});
    header.statusStrip->setBackgroundColor(ui::Color::rgb(37, 37, 37));
    root.addSubview(header.statusStrip);

    // The rule sits at y = kHeight = 64, the header's lower edge, where the pickers' lists begin.
    header.rule = std::make_shared<ui::View>(ui::Rect{0, kHeight, width, 0.5});
    header.rule->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    header.rule->setUserInteractionEnabled(false);
    root.addSubview(header.rule);
    return header;
}

std::shared_ptr<ui::TableView> GamePickerHeader::makeList(const ui::Rect& frame) {
    auto list = std::make_shared<ui::TableView>(frame, ui::TableViewStyle::Plain);
    list->setBackgroundColor(listBackground());
    list->setTableFooterView(std::make_shared<ui::View>());
    list->setSeparatorInset({0, 0, 0, 0});
    return list;
}
