#pragma once
// The terms of use and privacy page, opened from the about page and from the phone sign-in page's
// terms link. It hides the navigation bar while it shows and draws its own header; the bar comes
// back as the page below had it.

#include "ui/Color.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

class AgreementController : public ui::ViewController {
public:
    static constexpr const char* kTermsResource = "Agreement.txt";

    AgreementController();
    std::string className() const override { return "AgreementController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void turnBack();

    // The terms text.
    std::shared_ptr<ui::Label> protecolLabel;

private:
    std::shared_ptr<ui::ScrollView> scroll_;
    // How the navigation bar looked before this page hid it.
    std::optional<bool> barWasHidden_;
    std::optional<ui::Color> barTint_;
};
