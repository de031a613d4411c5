#pragma once
// A question group's row in the help page's list: its standard title only.

#include "ui/TableViewCell.h"

class GroupCell : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;
    std::string className() const override { return "GroupCell"; }
};
