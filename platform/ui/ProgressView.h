#pragma once
// A flat bar that fills from the left with the progress, its percentage written over it.

#include "ui/Label.h"
#include "ui/View.h"

namespace ui {

class ProgressView : public View {
public:
    ProgressView() : ProgressView(Rect{}) {}
    explicit ProgressView(const Rect& frame);
    std::string className() const override { return "ProgressView"; }

    double progress() const { return progress_; }
    // Clamped to 0..1; animated, the fill grows (or shrinks) over a moment.
    void setProgress(double progress, bool animated = false);

    // The fill's colour; the track is the view's background colour.
    void setProgressTintColor(const Color& color) { fill_->setBackgroundColor(color); }
    const Color& progressTintColor() const { return fill_->backgroundColor(); }
    void setBorderRadius(double radius);
    // An outline around the bar (width 0: none).
    void setStroke(const Color& color, double width);
    bool showsText() const { return !label_->isHidden(); }
    void setShowsText(bool shows) { label_->setHidden(!shows); }
    void setTextColor(const Color& color) { label_->setTextColor(color); }
    void setFont(const Font& font) { label_->setFont(font); }

    // The percentage shown: whole percents, never rounded up, so 100% means done.
    static std::string percentText(double progress);

    void layoutSubviews() override;
    std::string displayedText() const override { return showsText() ? label_->text() : ""; }
    std::string dumpAttributes() const override;
    std::vector<std::shared_ptr<View>> dumpedSubviews() const override { return {}; }

private:
    Rect fillFrame() const;

    double progress_ = 0;
    std::shared_ptr<View> fill_;
    std::shared_ptr<Label> label_;
};

}  // namespace ui
