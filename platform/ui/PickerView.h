#pragma once
// The spinning-wheel picker: one column per component, rows of text that turn under a fixed
// selection band in the middle. A drag or the wheel turns a column; where it comes to rest, the
// row under the band is selected and the delegate told. Selecting in code tells nobody.

#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView&) = 0;
    virtual int pickerViewNumberOfRowsInComponent(PickerView&, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::string pickerViewTitleForRow(PickerView&, int /*row*/, int /*component*/) { return {}; }
    virtual void pickerViewDidSelectRow(PickerView&, int /*row*/, int /*component*/) {}
};

class PickerColumn;

class PickerView : public View {
public:
    static constexpr double kRowHeight = 36;
    static constexpr double kDefaultHeight = 216;

    explicit PickerView(const Rect& frame = {});
    std::string className() const override { return "PickerView"; }

    // Not owned.
    void setDataSource(std::weak_ptr<PickerViewDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    void setDelegate(std::weak_ptr<PickerViewDelegate> delegate) { delegate_ = std::move(delegate); }

    int numberOfComponents() const { return int(columns_.size()); }
    int numberOfRowsInComponent(int component) const;
    // -1 when the component has no rows.
    int selectedRowInComponent(int component) const;
    void selectRow(int row, int component, bool animated);
    // Asks the data source again; a selection past the new last row moves to the last row.
    void reloadAllComponents();
    void reloadComponent(int component);
    // The column of a component (tests and scripts turn it as a finger does).
    std::shared_ptr<ScrollView> columnView(int component) const;

    void layoutSubviews() override;

private:
    friend class PickerColumn;
    void columnCameToRest(PickerColumn& column);

    std::weak_ptr<PickerViewDataSource> dataSource_;
    std::weak_ptr<PickerViewDelegate> delegate_;
    std::vector<std::shared_ptr<PickerColumn>> columns_;
    std::shared_ptr<View> bandTop_, bandBottom_;
};

}  // namespace ui
