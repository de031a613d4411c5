#pragma once
// What the two panel arrows share: a 60 × 40 button whose image fills a 40 × 8 strip and which
// never shows a pressed look. The strip's height in the button is the subclass's.

#include "ui/Button.h"

class ArrowButton : public ui::Button {
public:
    static constexpr double kWidth = 60, kHeight = 40;

    ui::Rect imageRectForContentRect(const ui::Rect& /*contentRect*/) const override {
        return {10, imageTop(), 40, 8};
    }
    ui::Rect titleRectForContentRect(const ui::Rect& contentRect) const override { return contentRect; }
    void setHighlighted(bool) override {}

protected:
    ArrowButton() : ui::Button(ui::Rect{0, 0, kWidth, kHeight}) { imageView()->setContentMode(ui::ContentMode::ScaleToFill); }
    virtual double imageTop() const = 0;
};
