#pragma once
// One game of a picker's list: its icon at the left and its name.

#include "share/GameEntries.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"

#include <memory>
#include <string>

class GameNamesCell : public ui::TableViewCell {
public:
    static constexpr const char* kIdentifier = "GameNamesCell";
    static constexpr double kRowHeight = 50;

    GameNamesCell();
    // A cell the table can reuse, else a new one.
    static std::shared_ptr<GameNamesCell> dequeue(ui::TableView& table);
    std::string className() const override { return "GameNamesCell"; }

    std::shared_ptr<ui::ImageView> icon() const { return icon_.lock(); }
    std::shared_ptr<ui::Label> name() const { return name_.lock(); }

    // Shows a game entry: the name, and the icon from its address (http(s) only) over `placeholder`.
    void show(const std::string& name, const std::string& iconUrl, const std::string& placeholder);
    void show(const GameEntry& entry, const std::string& placeholder);
    void layoutSubviews() override;

private:
    // Weak outlets: the content view holds them.
    std::weak_ptr<ui::ImageView> icon_;
    std::weak_ptr<ui::Label> name_;
};
