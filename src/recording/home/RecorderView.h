#pragma once
// The caption under a record button, which becomes the recording's clock, with the blinking dot
// just right of its top right corner.

#include "ui/Label.h"
#include "ui/View.h"

class RecorderView : public ui::View {
public:
    static constexpr double kWidth = 80, kHeight = 21;

    RecorderView();
    explicit RecorderView(const ui::Rect& frame);
    std::string className() const override { return "RecorderView"; }

    const std::shared_ptr<ui::Label>& label() const { return label_; }
    const std::shared_ptr<ui::View>& redPoint() const { return redPoint_; }

    // One tick of a running recording: shows the dot, blinks it green then red, and shows the
    // clock text.
    void setUpAnimationsWithRedPoint(const std::string& clockText);

private:
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::View> redPoint_;
};
