#pragma once
// The province, city and district picker of the area page: three wheels fed by the area lists
// of the app's resources ("area/area.plist"), where turning a province refills its cities and a
// city its districts. Shown at the bottom of a view; each change is told to the delegate.

#include "ui/PickerView.h"
#include "ui/View.h"

#include <memory>
#include <string>
#include <vector>

struct AreaLocation {
    std::string state;
    std::string city;
    std::string district;
};

// The area lists, read once from the resources.
struct AreaList {
    struct City {
        std::string name;
        std::vector<std::string> areas;
    };
    struct State {
        std::string name;
        std::vector<City> cities;
    };
    std::vector<State> states;

    static const AreaList& shared();
    // Empty when the file is missing or not such a list.
    static AreaList read(const std::string& path);
};

class AreaPickerView;

class AreaPickerViewDelegate {
public:
    virtual ~AreaPickerViewDelegate() = default;
    virtual void pickerDidChangeStatus(AreaPickerView&) {}
};

class AreaPickerView : public ui::View, public ui::PickerViewDataSource, public ui::PickerViewDelegate {
public:
    enum Style { ProvinceCity = 0, ProvinceCityDistrict = 1 };

    static std::shared_ptr<AreaPickerView> create(Style style, std::weak_ptr<AreaPickerViewDelegate> delegate,
                                                  const AreaList& list = AreaList::shared());
    AreaPickerView(Style style, std::weak_ptr<AreaPickerViewDelegate> delegate, const AreaList& list);
    std::string className() const override { return "AreaPickerView"; }

    Style pickerStyle() const { return style_; }
    // What the wheels show now (the first of each list until the user turns one).
    const AreaLocation& locate() const { return locate_; }
    const std::shared_ptr<ui::PickerView>& locatePicker() const { return picker_; }
    // Full width at the bottom of `view`.
    void showInView(ui::View& view);
    // Turns the wheels to an area written as the picker writes it ("province city [district]",
    // each name whole or its beginning), as far as its names are in the lists; the delegate is
    // not told. False, and the wheels unturned, when not even the province is.
    bool selectArea(const std::string& area);

    int numberOfComponentsInPickerView(ui::PickerView&) override;
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int component) override;
    std::string pickerViewTitleForRow(ui::PickerView&, int row, int component) override;
    void pickerViewDidSelectRow(ui::PickerView&, int row, int component) override;

private:
    const AreaList::State* state() const;
    const AreaList::City* city() const;
    void updateLocate();

    Style style_;
    std::weak_ptr<AreaPickerViewDelegate> delegate_;
    const AreaList& list_;
    std::shared_ptr<ui::PickerView> picker_;
    int stateRow_ = 0;
    int cityRow_ = 0;
    int districtRow_ = 0;
    AreaLocation locate_;
};
