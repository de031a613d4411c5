#pragma once
// The general pasteboard: one text or one image at a time.

#include "ui/Image.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class Pasteboard {
public:
    static Pasteboard& general();

    std::string string() const;
    void setString(const std::string& text);
    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);

    // The desktop front end mirrors text to the system clipboard through these.
    void setSystemClipboard(std::function<std::string()> read, std::function<void(const std::string&)> write) {
        read_ = std::move(read);
        write_ = std::move(write);
    }

private:
    std::string text_;
    std::shared_ptr<Image> image_;
    std::function<std::string()> read_;
    std::function<void(const std::string&)> write_;
};

}  // namespace ui
