/*
 * Reads the province, city and district lists once from a property-list resource and feeds them to
 * a picker as both its data source and its delegate. Three row indices are the shared state.
 * state() and city() turn them into bounds-checked pointers, the row counts and titles are derived
 * from those, and updateLocate copies the chosen names into locate_. Use create, not the
 * constructor alone, because wiring the picker needs the view's shared pointer. A user's turn
 * resets the lower wheels to their first row and tells the delegate; selectArea sets the wheels
 * from text and does not tell it.
 */
#include "account/AreaPickerView.h"

#include "base/PropertyList.h"
#include "base/Settings.h"

#include <algorithm>
#include <sstream>

// A function-local static, read on the first call; a missing or malformed file leaves an empty
// list for the rest of the program.
const AreaList& AreaList::shared() {
    static const AreaList list = read(base::resourcePath("area/area.plist"));
    return list;
}

AreaList AreaList::read(const std::string& path) {
    AreaList list;
    const auto root = base::readPropertyList(path);
    if (!root) return list;
    // Looks up a key in a dictionary value and returns null when it is absent, so a malformed
    // entry is skipped rather than ending the read.
    auto entry = [](const base::Value& dict, const char* key) -> const base::Value* {
        const auto& d = dict.toDictionary();
        auto it = d.find(key);
        return it == d.end() ? nullptr : &it->second;
    };
    for (const auto& s : root->toArray()) {
        const auto* name = entry(s, "state");
        const auto* cities = entry(s, "cities");
        // A province without a name or cities is dropped; a city without "areas" is kept with no
        // districts.
        if (!name || !cities) continue;
        State state{name->toString(), {}};
        for (const auto& c : cities->toArray()) {
            const auto* cityName = entry(c, "city");
            if (!cityName) continue;
            City city{cityName->toString(), {}};
            if (const auto* areas = entry(c, "areas"))
                for (const auto& a : areas->toArray()) city.areas.push_back(a.toString());
            state.cities.push_back(std::move(city));
        }
        list.states.push_back(std::move(state));
    }
    return list;
}

std::shared_ptr<AreaPickerView> AreaPickerView::create(Style style, std::weak_ptr<AreaPickerViewDelegate> delegate,
                                                       const AreaList& list) {
    // The picker's data source and delegate are set here, once the shared pointer exists.
    // Reloading and updateLocate make locate() show the first province and city before any turn.
    auto view = std::make_shared<AreaPickerView>(style, std::move(delegate), list);
    view->picker_->setDataSource(view);
    view->picker_->setDelegate(view);
    view->picker_->reloadAllComponents();
    view->updateLocate();
    return view;
}

// list_ is kept by reference, so the list passed in must outlive the view. The shared() default
// does. The 320-wide frame holds until showInView resizes the view.
AreaPickerView::AreaPickerView(Style style, std::weak_ptr<AreaPickerViewDelegate> delegate, const AreaList& list)
    : ui::View(ui::Rect{0, 0, 320, ui::PickerView::kDefaultHeight}),
      style_(style),
      delegate_(std::move(delegate)),
      list_(list) {
    picker_ = std::make_shared<ui::PickerView>(bounds());
    picker_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    addSubview(picker_);
}

void AreaPickerView::showInView(ui::View& view) {
    const ui::Rect b = view.bounds();
    // Bottom-aligned at full width: for bounds 375×667 the frame's y is 667 minus the picker's
    // default height.
    setFrame({0, b.height() - ui::PickerView::kDefaultHeight, b.width(), ui::PickerView::kDefaultHeight});
    picker_->setFrame(bounds());
    view.addSubview(shared_from_this());
}

bool AreaPickerView::selectArea(const std::string& area) {
    std::vector<std::string> names;
    std::istringstream words(area);
    // Splits on whitespace, so "广东 深圳 南山" gives three names; words past the third are ignored.
    for (std::string word; words >> word;) names.push_back(word);
    // A name as the lists write it, else the first that it begins (an area written short: "广东
    // 深圳" for 广东省 深圳市).
    const auto rowOf = [](const auto& items, const std::string& name, const auto& nameOf) {
        // The exact pass covers the whole list first, so a full name wins over an earlier item it
        // is only the beginning of.
        for (size_t i = 0; i < items.size(); ++i)
            if (nameOf(items[i]) == name) return int(i);
        for (size_t i = 0; i < items.size(); ++i)
            if (nameOf(items[i]).starts_with(name)) return int(i);
        return -1;
    };
    const int stateRow = names.empty() ? -1 : rowOf(list_.states, names[0], [](const auto& s) { return s.name; });
    // Returns before any row is changed, so the wheels stay where they were.
    if (stateRow < 0) return false;
    const auto& cities = list_.states[size_t(stateRow)].cities;
    const int cityRow = names.size() < 2 ? -1 : rowOf(cities, names[1], [](const auto& c) { return c.name; });
    int districtRow = -1;
    if (cityRow >= 0 && names.size() >= 3 && style_ == ProvinceCityDistrict)
        districtRow = rowOf(cities[size_t(cityRow)].areas, names[2], [](const std::string& a) { return a; });

    stateRow_ = stateRow;
    // A city or district that isn't matched falls back to the first row, and the call still
    // succeeds: "广东 X" selects 广东's row and its first city.
    cityRow_ = std::max(cityRow, 0);
    districtRow_ = std::max(districtRow, 0);
    // The wheels are reloaded before selectRow because the city and district counts depend on the
    // new stateRow_.
    picker_->reloadAllComponents();
    picker_->selectRow(stateRow_, 0, false);
    picker_->selectRow(cityRow_, 1, false);
    if (style_ == ProvinceCityDistrict) picker_->selectRow(districtRow_, 2, false);
    updateLocate();
    return true;
}

const AreaList::State* AreaPickerView::state() const {
    // A negative or out-of-range row, as with an empty list, gives null instead of reading past
    // the vector.
    return stateRow_ >= 0 && size_t(stateRow_) < list_.states.size() ? &list_.states[size_t(stateRow_)] : nullptr;
}

const AreaList::City* AreaPickerView::city() const {
    const auto* s = state();
    return s && cityRow_ >= 0 && size_t(cityRow_) < s->cities.size() ? &s->cities[size_t(cityRow_)] : nullptr;
}

int AreaPickerView::numberOfComponentsInPickerView(ui::PickerView&) {
    return style_ == ProvinceCityDistrict ? 3 : 2;
}

int AreaPickerView::pickerViewNumberOfRowsInComponent(ui::PickerView&, int component) {
    switch (component) {
        case 0:
            return int(list_.states.size());
        case 1:
            // With no valid province the wheel has no rows, so an empty list shows empty wheels.
            return state() ? int(state()->cities.size()) : 0;
        case 2:
            return city() ? int(city()->areas.size()) : 0;
        default:
            return 0;
    }
}

std::string AreaPickerView::pickerViewTitleForRow(ui::PickerView&, int row, int component) {
    // A negative row gets an empty title rather than a wrapped size_t index.
    if (row < 0) return {};
    switch (component) {
        case 0:
            return size_t(row) < list_.states.size() ? list_.states[size_t(row)].name : "";
        case 1:
            return state() && size_t(row) < state()->cities.size() ? state()->cities[size_t(row)].name : "";
        case 2:
            return city() && size_t(row) < city()->areas.size() ? city()->areas[size_t(row)] : "";
        default:
            return {};
    }
}

void AreaPickerView::pickerViewDidSelectRow(ui::PickerView& picker, int row, int component) {
    // A new province starts its cities (and a new city its districts) from the first.
    if (component == 0) {
        stateRow_ = row;
        // cityRow_ is reset before component 2 is reloaded, because its row count and titles read
        // city(), which uses cityRow_.
        cityRow_ = districtRow_ = 0;
        picker.reloadComponent(1);
        picker.selectRow(0, 1, false);
        if (style_ == ProvinceCityDistrict) {
            picker.reloadComponent(2);
            picker.selectRow(0, 2, false);
        }
    } else if (component == 1) {
        cityRow_ = row;
        districtRow_ = 0;
        if (style_ == ProvinceCityDistrict) {
            picker.reloadComponent(2);
            picker.selectRow(0, 2, false);
        }
    } else {
        districtRow_ = row;
    }
    updateLocate();
    // The delegate is told after locate_ is updated, so it reads the new names; if the delegate is
    // gone, nothing is sent.
    if (auto d = delegate_.lock()) d->pickerDidChangeStatus(*this);
}

void AreaPickerView::updateLocate() {
    const auto* s = state();
    const auto* c = city();
    locate_.state = s ? s->name : "";
    locate_.city = c ? c->name : "";
    // Only the three-wheel style has a district; in ProvinceCity it stays "".
    locate_.district =
        style_ == ProvinceCityDistrict && c && districtRow_ >= 0 && size_t(districtRow_) < c->areas.size()
            ? c->areas[size_t(districtRow_)]
            : "";
}
