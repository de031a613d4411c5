/*
 * Lays out the area page and keeps its read-only field in step with the picker wheels. viewDidLoad
 * adds the picker once loadView has built the field and seeds both from `area`, and each wheel
 * change then rewrites the field. finsh hands the field's text to the delegate and only then pops
 * the page.
 */
#include "account/SetAreaViewController.h"

#include "account/SignInViews.h"
#include "common/TipService.h"
#include "base/WeakBind.h"
#include "ui/Font.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

void SetAreaViewController::loadView() {
    const double W = ui::Screen::bounds().size.width;
    const double H = ui::Screen::bounds().size.height;
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, W, H});
    root->setBackgroundColor(ui::Color::whiteColor());
    setView(root);

    SignInViews::addStatusStrip(*root, W);
    SignInViews::addTitle(*root, W, "区域设置", ui::Color::rgb(81, 147, 255), ui::Color::whiteColor());
    SignInViews::addBackButton(*root, {10, 20, 40, 44}, "turn_back_white.png")
        ->addTarget(base::weakBind(this, &SetAreaViewController::turnBack), ui::ControlEventTouchUpInside);

    areaTextField_ = std::make_shared<ui::TextField>(ui::Rect{20, 100, W - 40, 32});
    areaTextField_->setAccessibilityIdentifier("areaField");
    // Not editable by touch: the text comes only from `area` or from the picker.
    areaTextField_->setUserInteractionEnabled(false);
    areaTextField_->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    areaTextField_->layer().setCornerRadius(6);
    areaTextField_->setTextColor(ui::Color::gray());
    areaTextField_->setPlaceholder("请设置区域");
    areaTextField_->setFont(ui::Font::systemFont(14));
    // Keeps the text off the rounded edge.
    areaTextField_->setLeftView(std::make_shared<ui::View>(ui::Rect{0, 0, 10, 32}));
    areaTextField_->setLeftViewMode(ui::TextFieldViewMode::Always);
    root->addSubview(areaTextField_);

    auto done = SignInViews::makeRedButton({W - 60, 36}, "完成", "finishButton");
    done->setCenter({W / 2, areaTextField_->bottom() + 60});
    done->addTarget(base::weakBind(this, &SetAreaViewController::finsh), ui::ControlEventTouchUpInside);
    root->addSubview(done);
}

void SetAreaViewController::viewDidLoad() {
    locatePicker_ = AreaPickerView::create(AreaPickerView::ProvinceCityDistrict, base::weakSelf(this));
    locatePicker_->showInView(*view());
    // With an empty area the placeholder shows and the wheels keep their own starting position.
    if (!area.empty()) {
        areaTextField_->setText(area);
        // The wheels open on the member's area, not on the first province of the lists.
        locatePicker_->selectArea(area);
    }
}

void SetAreaViewController::viewWillAppear(bool) {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

void SetAreaViewController::pickerDidChangeStatus(AreaPickerView& picker) {
    const auto& at = picker.locate();
    // A city without districts has none to name; the area ends with the city.
    std::string text = at.state + " " + at.city;
    // For example, state A and city B with no district give "A B"; with district C, "A B C".
    if (!at.district.empty()) text += " " + at.district;
    setAreaValue(text);
}

void SetAreaViewController::setAreaValue(const std::string& value) {
    areaTextField_->setText(value);
}

void SetAreaViewController::finsh(ui::Button&) {
    // An empty field means no area was given or picked; the tip shows and the page stays.
    if (areaTextField_->text().empty()) {
        TipService::instance().show("地区不能为空");
        return;
    }
    // If the delegate is gone, nothing is handed over and the page does not pop either.
    if (auto d = delegate.lock()) {
        d->finshSetArea(areaTextField_->text());
        if (auto* nav = navigationController()) nav->popViewController(true);
    }
}

void SetAreaViewController::turnBack(ui::Button&) {
    if (auto* nav = navigationController()) nav->popViewController(true);
}
