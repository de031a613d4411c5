#pragma once
// The area page of the profile: the province, city and district wheels at the bottom, the chosen
// area in a field above "完成", which hands the area to the delegate and goes back.

#include "account/AreaPickerView.h"
#include "ui/Button.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

#include <memory>
#include <string>

class SetAreaViewControllerDelegate {
public:
    virtual ~SetAreaViewControllerDelegate() = default;
    virtual void finshSetArea(const std::string& area) = 0;
};

class SetAreaViewController : public ui::ViewController, public AreaPickerViewDelegate {
public:
    std::string className() const override { return "SetAreaViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void pickerDidChangeStatus(AreaPickerView& picker) override;
    void setAreaValue(const std::string& area);
    void finsh(ui::Button& sender);
    void turnBack(ui::Button& sender);

    // Not owned.
    std::weak_ptr<SetAreaViewControllerDelegate> delegate;
    // The area the profile shows, set before the page is pushed.
    std::string area;

    const std::shared_ptr<AreaPickerView>& locatePicker() const { return locatePicker_; }
    const std::shared_ptr<ui::TextField>& areaTextField() const { return areaTextField_; }

private:
    std::shared_ptr<AreaPickerView> locatePicker_;
    std::shared_ptr<ui::TextField> areaTextField_;
};
