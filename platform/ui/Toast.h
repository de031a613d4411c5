#pragma once
// A transient text message over a view: a dark rounded box that fades in, stays for its
// duration on the run loop's clock, fades out and removes itself. It takes no touches.

#include "ui/Label.h"
#include "ui/View.h"

#include <memory>
#include <string>

namespace ui {

enum class ToastPosition { Top, Center, Bottom };

class Toast : public View {
public:
    static constexpr double kDefaultDuration = 3.0;
    static constexpr double kFadeDuration = 0.2;

    // Shows `text` over `view` for `duration` seconds (after its fade-in) at `position`.
    static std::shared_ptr<Toast> makeToast(View& view, const std::string& text, double duration = kDefaultDuration,
                                            ToastPosition position = ToastPosition::Bottom);

    explicit Toast(const std::string& text);
    std::string className() const override { return "Toast"; }
    std::string displayedText() const override { return label_->text(); }
    // Its line holds its text; the label inside is its own.
    std::vector<std::shared_ptr<View>> dumpedSubviews() const override { return {}; }

private:
    std::shared_ptr<Label> label_;
};

}  // namespace ui
