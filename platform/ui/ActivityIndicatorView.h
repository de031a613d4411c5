#pragma once
// The system's small spinner: twelve spokes fading round, turning a step at a time while it
// animates; hidden when stopped unless told otherwise.

#include "base/RunLoop.h"
#include "ui/View.h"

#include <memory>

namespace ui {

enum class ActivityIndicatorViewStyle { WhiteLarge, White, Gray };

class ActivityIndicatorView : public View {
public:
    static constexpr double kStepInterval = 1.0 / 12;

    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);
    ~ActivityIndicatorView() override;
    std::string className() const override { return "ActivityIndicatorView"; }

    ActivityIndicatorViewStyle style() const { return style_; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) const override;
    std::string dumpAttributes() const override;

private:
    ActivityIndicatorViewStyle style_;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
    int step_ = 0;
    std::shared_ptr<base::Timer> timer_;
};

}  // namespace ui
