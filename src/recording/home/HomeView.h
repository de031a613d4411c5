#pragma once
// One record panel of the home tab: the record button, its caption (the clock while recording),
// an arrow at each edge, and the hold view that dims the panel while the other one records.

#include "recording/home/ArrowDownView.h"
#include "recording/home/ArrowView.h"
#include "recording/home/RecorderView.h"
#include "ui/Button.h"

class HomeView : public ui::View {
public:
    // How the two panels share the space between the bars.
    enum class Arrangement { Halves, TopFull, BottomFull };
    struct PanelFrames {
        ui::Rect top, bottom;
    };
    // The panels' frames for an arrangement of a space `width` × `available` points.
    static PanelFrames framesFor(Arrangement arrangement, double width, double available);
    // The panels' frames while a drag has moved their border `translation` points down from where
    // it started (the heights at the start); neither panel grows past the space.
    static PanelFrames framesDuringDrag(double topStart, double bottomStart, double translation, double width,
                                        double available);
    // Where a drag ends: a panel taller than seven tenths of the space takes all of it, else halves.
    static Arrangement arrangementAfterDrag(double topHeight, double bottomHeight, double available);
    // Where an arrow sends the panels: the top one's (up) arrow fills the top panel while both
    // show, the bottom one's (down) arrow fills it when it is shut; anything else fills the bottom.
    static Arrangement arrangementAfterArrow(bool topPanelsArrow, double topHeight, double bottomHeight);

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
    // The footer (up) arrow's centre `inset` points above the panel's bottom edge.
    void placeFooterArrow(double inset);

private:
    void placeButtonAndCaption();
    std::shared_ptr<ui::Button> recorderBtn_;
    std::shared_ptr<RecorderView> recorderView_;
    std::shared_ptr<ArrowDownView> headerBtn_;
    std::shared_ptr<ArrowView> footerBtn_;
    std::shared_ptr<ui::View> holdView_;
};
