/*
 * Holds one text or image; setting either clears the other, and text goes through the clipboard
 * hooks when they are set.
 */
#include "ui/Pasteboard.h"

namespace ui {

Pasteboard& Pasteboard::general() {
    static Pasteboard p;
    return p;
}

std::string Pasteboard::string() const { return read_ ? read_() : text_; }

void Pasteboard::setString(const std::string& text) {
    text_ = text;
    image_.reset();
    if (write_) write_(text);
}

void Pasteboard::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    text_.clear();
}

}  // namespace ui
