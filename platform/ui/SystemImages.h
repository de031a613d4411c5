#pragma once
// The small pictures the system's own controls show (a row's disclosure chevron and checkmark, the
// selection circle of a list in edit mode, the arrow and spinner of a refresh control), drawn from
// vector outlines at the screen's scale and kept once made.

#include "ui/Color.h"
#include "ui/Image.h"

#include <memory>

namespace ui {

class SystemImages {
public:
    static std::shared_ptr<Image> disclosureIndicator();
    static std::shared_ptr<Image> checkmark(const Color& color);
    // The round mark of a row in edit mode: an empty ring, or a filled disc with a check.
    static std::shared_ptr<Image> selectionMark(bool selected, const Color& color);
    static std::shared_ptr<Image> refreshArrow();
    // An open ring that reads as busy while it turns.
    static std::shared_ptr<Image> spinner();
};

}  // namespace ui
