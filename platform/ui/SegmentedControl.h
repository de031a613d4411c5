#pragma once
// A row of titled segments of equal width, one of them selected: its title takes the selected
// colour and a stripe runs under it. A tap on another segment selects it and sends a
// value-changed event. The stripe can also stand between two segments, so that a pager's title
// bar follows its pages while they move.

#include "ui/Control.h"
#include "ui/Label.h"

#include <string>
#include <vector>

namespace ui {

class SegmentedControl : public Control {
public:
    static constexpr int kNoSegment = -1;

    SegmentedControl() : SegmentedControl(Rect{}) {}
    explicit SegmentedControl(const Rect& frame, std::vector<std::string> titles = {});
    std::string className() const override { return "SegmentedControl"; }

    const std::vector<std::string>& titles() const { return titles_; }
    void setTitles(std::vector<std::string> titles);
    int numberOfSegments() const { return int(titles_.size()); }

    int selectedSegmentIndex() const { return selected_; }
    // Moves the stripe under the segment (animated or not); sends no event.
    void setSelectedSegmentIndex(int index, bool animated = false);
    // Puts the stripe at a fractional segment position (1.5: half way from segment 1 to 2).
    void setIndicatorPosition(double position);

    void setFont(const Font& font);
    void setTextColor(const Color& color);
    void setSelectedTextColor(const Color& color);
    void setSelectionIndicatorColor(const Color& color);
    void setSelectionIndicatorHeight(double height);
    // A line along the bottom edge (width 0: none).
    void setBottomBorder(const Color& color, double width);

    void layoutSubviews() override;
    void touchesEnded(Touch& touch) override;
    std::string dumpAttributes() const override;
    std::vector<std::shared_ptr<View>> dumpedSubviews() const override { return {}; }

private:
    void rebuild();
    void updateColors();
    Rect indicatorFrame(double position) const;

    std::vector<std::string> titles_;
    std::vector<std::shared_ptr<Label>> labels_;
    std::shared_ptr<View> indicator_;
    std::shared_ptr<View> border_;
    int selected_ = kNoSegment;
    double indicatorPosition_ = 0;
    Font font_ = Font::systemFont(16);
    Color textColor_ = Color::gray();
    Color selectedTextColor_ = Color::rgb(76, 165, 251);
    double indicatorHeight_ = 3;
    double borderWidth_ = 0;
};

}  // namespace ui
