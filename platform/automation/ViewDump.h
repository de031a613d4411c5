#pragma once
// The view tree as text, one view a line, indented by depth: class, frame, flags and text.
// Stable enough for golden files: numbers are printed with at most two decimals.

#include "ui/View.h"

#include <string>

namespace automation {

std::string dumpView(const ui::View& view, int depth = 0);
// Every visible window, bottom to top, with its level.
std::string dumpScreen();

}  // namespace automation
