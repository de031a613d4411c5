#pragma once
// One record panel of the home tab: the record button, its caption (the clock while recording),
// an arrow at each edge, and the hold view that dims the panel while the other one records.

#include "recording/home/ArrowDownView.h"
#include "recording/home/ArrowView.h"
#include "recording/home/RecorderView.h"
#include "ui/Button.h"

class HomeView : public ui::View {
public:
    HomeView(const ui::Rect& frame, const ui::Color& recorderViewLabelTextColor,
             const std::string& recorderViewLabelText);
    std::string className() const override { return "HomeView"; }

    const std::shared_ptr<ui::Button>& recorderBtn() const { return recorderBtn_; }
    const std::shared_ptr<RecorderView>& recorderView() const { return recorderView_; }
    const std::shared_ptr<ArrowDownView>& headerBtn() const { return headerBtn_; }
    const std::shared_ptr<ArrowView>& footerBtn() const { return footerBtn_; }
    const std::shared_ptr<ui::View>& holdView() const { return holdView_; }

    // Set when a drag ends: the next layout springs. Set when an arrow is tapped: the next layout
    // animates linearly. Each clears itself when its animation ends.
    bool drag = false;
    bool clickButtonAction = false;

    void layoutSubviews() override;
    // Covers the whole panel with the hold view (bounds and centre).
    void fitHoldView();

private:
    void placeButtonAndCaption();
    std::shared_ptr<ui::Button> recorderBtn_;
    std::shared_ptr<RecorderView> recorderView_;
    std::shared_ptr<ArrowDownView> headerBtn_;
    std::shared_ptr<ArrowView> footerBtn_;
    std::shared_ptr<ui::View> holdView_;
};
