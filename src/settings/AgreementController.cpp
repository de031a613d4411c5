/*
 * Builds the terms page: a white root with the shared blue header, and under it a scroll view that
 * holds one multi-line label. viewDidLoad fills the label from the bundled terms text and sizes
 * the label and the scroll content to fit it. viewWillAppear records the navigation bar's hidden
 * state and tint before hiding the bar, and viewWillDisappear puts back only what was recorded.
 */
#include "settings/AgreementController.h"

#include "base/FileManager.h"
#include "base/Settings.h"
#include "base/WeakBind.h"
#include "settings/PageHeader.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace {

const ui::Color kBarBlue = ui::Color::rgb(81, 147, 255);
constexpr const char* kTitle = "使用条款及隐私协议";
constexpr double kMargin = 15;

}  // namespace

AgreementController::AgreementController() {
    auto title = std::make_shared<ui::Label>(ui::Rect{0, 0, 120, 44});
    title->setBackgroundColor(ui::Color::clear());
    title->setFont(ui::Font::boldSystemFont(20));
    title->setTextColor(ui::Color::whiteColor());
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setText(kTitle);
    navigationItem().setTitleView(title);
}

void AgreementController::loadView() {
    const ui::Rect screen = ui::Screen::bounds();
    auto root = std::make_shared<ui::View>(screen);
    root->setBackgroundColor(ui::Color::whiteColor());
    setView(root);
    settings::addPageHeader(*root, {kBarBlue, 20, kTitle, ui::Color::whiteColor(), "turn_back_white.png"},
                            base::weakBind(this, &AgreementController::turnBack));

    const double width = screen.size.width;
    // The scroll view starts at y 64, just under the header's 20-point strip and 44-point title
    // row, and fills the rest of the screen.
    scroll_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 64, width, screen.size.height - 64});
    // The height is 0 for now; viewDidLoad sets it once the text is known.
    protecolLabel = std::make_shared<ui::Label>(ui::Rect{kMargin, kMargin, width - 2 * kMargin, 0});
    protecolLabel->setNumberOfLines(0);
    protecolLabel->setFont(ui::Font::systemFont(14));
    protecolLabel->setTextColor(ui::Color::rgb(80, 80, 80));
    protecolLabel->setLineSpacing(4);
    scroll_->addSubview(protecolLabel);
    root->addSubview(scroll_);
}

void AgreementController::viewDidLoad() {
    auto text = base::files::readFile(base::resourcePath(kTermsResource));
    // If the file can't be read, the label is left empty and the page still loads.
    protecolLabel->setText(text ? *text : std::string());
    const double width = protecolLabel->frame().size.width;
    // A height of 1e6 lets the label take as many lines as the text needs at its fixed width.
    ui::Size fitted = protecolLabel->sizeThatFits({width, 1e6});
    protecolLabel->setFrame({kMargin, kMargin, width, fitted.height});
    // The content height is the text plus the top and bottom margins: 600 points of text gives
    // 630, so the last line can scroll clear of the edge.
    scroll_->setContentSize({scroll_->frame().size.width, fitted.height + 2 * kMargin});
}

void AgreementController::viewWillAppear(bool) {
    auto* nav = navigationController();
    if (!nav) return;
    // Recorded only when a navigation controller exists; with none, both values stay empty and
    // viewWillDisappear changes nothing.
    barWasHidden_ = nav->isNavigationBarHidden();
    barTint_ = nav->navigationBar().tintColor();
    nav->navigationBar().setTintColor(kBarBlue);
    nav->setNavigationBarHidden(true, false);
}

void AgreementController::viewWillDisappear(bool) {
    // The page below gets its bar back as it had it: a page that shows a bar and sets it up only
    // once would otherwise come back without one.
    auto* nav = navigationController();
    if (!nav) return;
    if (barWasHidden_) nav->setNavigationBarHidden(*barWasHidden_, false);
    if (barTint_) nav->navigationBar().setTintColor(*barTint_);
}

void AgreementController::turnBack() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}
