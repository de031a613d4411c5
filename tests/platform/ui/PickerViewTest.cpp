// The wheel picker: where a turned column comes to rest, who is told, and what a reload keeps.

#include "UiTestSupport.h"
#include "ui/PickerView.h"

namespace {

// Two columns whose row counts a test changes; every selection the user makes is recorded.
struct Source : ui::PickerViewDataSource, ui::PickerViewDelegate {
    std::vector<int> rows{10, 3};
    std::vector<std::pair<int, int>> selected;  // (component, row)
    int numberOfComponentsInPickerView(ui::PickerView&) override { return int(rows.size()); }
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int c) override { return rows[size_t(c)]; }
    std::string pickerViewTitleForRow(ui::PickerView&, int row, int c) override {
        return std::to_string(c) + ":" + std::to_string(row);
    }
    void pickerViewDidSelectRow(ui::PickerView&, int row, int c) override { selected.emplace_back(c, row); }
};

class PickerViewTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        picker = add<ui::PickerView>({0, 300, 320, ui::PickerView::kDefaultHeight});
        picker->setDataSource(source);
        picker->setDelegate(source);
        picker->reloadAllComponents();
        settle();
    }
    std::shared_ptr<Source> source = std::make_shared<Source>();
    std::shared_ptr<ui::PickerView> picker;
};

TEST_F(PickerViewTest, AColumnComesToRestOnTheRowUnderTheBand) {
    ASSERT_EQ(picker->numberOfComponents(), 2);
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    auto wheel = picker->columnView(0);
    // A little more than two rows up: the third row settles under the band.
    ASSERT_TRUE(driver.drag(*wheel, 0, -2.3 * ui::PickerView::kRowHeight));
    settle();
    EXPECT_EQ(picker->selectedRowInComponent(0), 2);
    EXPECT_DOUBLE_EQ(wheel->contentOffset().y + wheel->contentInset().top, 2 * ui::PickerView::kRowHeight);
    EXPECT_EQ(source->selected, (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_EQ(picker->selectedRowInComponent(1), 0) << "the other column stays";

    // Past the last row it rests on the last, and one wheel notch turns one row back.
    ASSERT_TRUE(driver.drag(*wheel, 0, -20 * ui::PickerView::kRowHeight));
    advance(ui::ScrollView::kSettleDuration);
    settle();
    EXPECT_EQ(picker->selectedRowInComponent(0), 9);
    wheel->scrollWheel(0, -1);
    EXPECT_EQ(picker->selectedRowInComponent(0), 8);
    EXPECT_EQ(source->selected.back(), (std::pair<int, int>{0, 8}));
}

TEST_F(PickerViewTest, SelectingInCodeTellsNobodyAndAReloadKeepsTheSelectionInRange) {
    picker->selectRow(2, 1, true);
    advance(1);
    settle();
    EXPECT_EQ(picker->selectedRowInComponent(1), 2);
    EXPECT_TRUE(source->selected.empty());

    source->rows[1] = 1;
    picker->reloadComponent(1);
    EXPECT_EQ(picker->numberOfRowsInComponent(1), 1);
    EXPECT_EQ(picker->selectedRowInComponent(1), 0);
    source->rows[1] = 0;
    picker->reloadComponent(1);
    EXPECT_EQ(picker->selectedRowInComponent(1), -1) << "no rows, no selection";
    EXPECT_TRUE(driver.findByText("0:0"));
}

}  // namespace
