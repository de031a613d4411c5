#pragma once
// The help page's tutorial: a warning about the floating touch button, then six illustrated
// steps under two headings.

#include "ui/ScrollView.h"
#include "ui/ViewController.h"

class FAQFirstViewController : public ui::ViewController, public ui::ScrollViewDelegate {
public:
    std::string className() const override { return "FAQFirstViewController"; }
    void viewDidLoad() override;

    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }

private:
    void initScrollView();
    void initSubview();
    // A heading (icon and title) at `y`; answers where the next element starts.
    double addHeading(double y, const std::string& icon, const std::string& title);

    std::shared_ptr<ui::ScrollView> scrollView_;
};
