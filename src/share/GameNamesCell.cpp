/*
 * Builds and fills the row cell shared by the game pickers: a rounded 36-point icon and a 15-point
 * label in the content view, reached afterwards only through weak pointers.
 */
#include "share/GameNamesCell.h"

#include "net/ImageLoader.h"
#include "ui/Font.h"
#include "ui/Image.h"

GameNamesCell::GameNamesCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kIdentifier) {
    // These frames assume the 50-point row: a top of 7 centres the 36-point icon, since (50 - 36)
    // / 2 = 7. layoutSubviews recomputes both frames from the real bounds.
    auto icon = std::make_shared<ui::ImageView>(ui::Rect{15, 7, 36, 36});
    icon->layer().setCornerRadius(6);
    icon->setClipsToBounds(true);
    auto name = std::make_shared<ui::Label>(ui::Rect{63, 0, 240, kRowHeight});
    name->setFont(ui::Font::systemFont(15));
    name->setTextColor(ui::Color::rgb(51, 51, 51));
    contentView()->addSubview(icon);
    contentView()->addSubview(name);
    icon_ = icon;
    name_ = name;
}

std::shared_ptr<GameNamesCell> GameNamesCell::dequeue(ui::TableView& table) {
    // A reused cell of another type casts to null, and a fresh cell is made instead.
    auto cell = std::dynamic_pointer_cast<GameNamesCell>(table.dequeueReusableCellWithIdentifier(kIdentifier));
    return cell ? cell : std::make_shared<GameNamesCell>();
}

void GameNamesCell::show(const GameEntry& entry, const std::string& placeholder) {
    show(GameEntries::value(entry, "name"), GameEntries::value(entry, "flag"), placeholder);
}

void GameNamesCell::show(const std::string& name, const std::string& iconUrl, const std::string& placeholder) {
    // Each outlet is locked on every call, and one that is gone is skipped.
    if (auto label = name_.lock()) label->setText(name);
    if (auto icon = icon_.lock()) net::setImageWithURL(icon, iconUrl, ui::Image::named(placeholder));
}

void GameNamesCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    if (auto icon = icon_.lock()) icon->setFrame({15, (bounds.size.height - 36) / 2, 36, 36});
    // The label starts at 63 and leaves 10 points on the right. A width of 320 gives 247, and a
    // width under 73 clamps to 0.
    if (auto label = name_.lock()) label->setFrame({63, 0, std::max(0.0, bounds.size.width - 73), bounds.size.height});
}
