#pragma once
// A row of dots, one per page, the current one highlighted. A tap on either side of the current
// dot steps the page and sends a value-changed event.

#include "ui/Control.h"

namespace ui {

class PageControl : public Control {
public:
    PageControl();
    explicit PageControl(const Rect& frame);
    std::string className() const override { return "PageControl"; }

    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int pages);
    int currentPage() const { return current_; }
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides);
    void setPageIndicatorTintColor(const Color& c);
    void setCurrentPageIndicatorTintColor(const Color& c);

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void touchesEnded(Touch& touch) override;

private:
    void rebuild();
    int pages_ = 0;
    int current_ = 0;
    bool hidesForSinglePage_ = false;
    Color tint_ = Color::white(1, 0.3);
    Color currentTint_ = Color::whiteColor();
    std::vector<std::shared_ptr<View>> dots_;
};

}  // namespace ui
