#pragma once
// The new-features page: one row per line of the "NewVersion" property list, spaced out for
// reading; lines that wrap get room between their lines.

#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

class IntroduceViewController : public ui::ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
public:
    // Characters a line at the row's font and letter spacing holds on the phone's width.
    static constexpr size_t kCharactersPerLine = 18;

    std::string className() const override { return "IntroduceViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, ui::IndexPath) override;
    // Tall enough for the whole line, wrapped: a wrapped line in a row of the standard height
    // would lose its second line.
    double tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override;

    void turnBack();

    // The line spacing a line gets: 0 for one that fits on one line, else 5.
    static double lineSpacingFor(const std::string& line);

    const std::shared_ptr<ui::TableView>& tableView() const { return _tableView; }
    const std::vector<std::string>& lines() const { return detailArray; }

private:
    std::shared_ptr<ui::TableView> _tableView;
    std::vector<std::string> detailArray;
};
