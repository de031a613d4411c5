/*
 * Shows the new-features lines from a bundled property list, one row each, under a white header
 * with a grey title. styleLine styles each row's label twice, once in the cell and once in a
 * throwaway label that measures the row height, so the drawn text and the measured text agree.
 * While the page shows, the navigation bar is hidden and the status bar is dark; on leaving, the
 * bar comes back and the status bar turns light.
 */
#include "settings/IntroduceViewController.h"

#include "base/PropertyList.h"
#include "base/Settings.h"
#include "base/WeakBind.h"
#include "settings/PageHeader.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <algorithm>

namespace {

const ui::Color kListGrey = ui::Color::rgb(245, 245, 245);
const ui::Color kTextGrey = ui::Color::rgb(100, 100, 100);

// The row's text as the cell shows it.
void styleLine(ui::Label& label, const std::string& line) {
    label.setNumberOfLines(0);
    label.setTextColor(kTextGrey);
    label.setFont(ui::Font::systemFont(15));
    label.setText(line);
    label.setKerning(1);
    label.setLineSpacing(IntroduceViewController::lineSpacingFor(line));
}

// The standard cell's text margins.
constexpr double kSideMargin = 15;
constexpr double kVerticalMargin = 11;

// Counts UTF-8 characters, not bytes, by skipping continuation bytes (top bits 10): two ASCII
// letters and one three-byte character count as 3.
size_t characterCount(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

double IntroduceViewController::lineSpacingFor(const std::string& line) {
    // Rounds up at 18 per line: 18 characters make 1 line and spacing 0, 19 make 2 lines and
    // spacing 5, and an empty line makes 0 lines and spacing 0.
    size_t lines = (characterCount(line) + kCharactersPerLine - 1) / kCharactersPerLine;
    return lines > 1 ? 5 : 0;
}

void IntroduceViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::bounds());
    setView(root);
    settings::addPageHeader(*root, {ui::Color::whiteColor(), 20, "新功能介绍", kTextGrey, "turn_back.png"},
                            base::weakBind(this, &IntroduceViewController::turnBack));
}

void IntroduceViewController::viewDidLoad() {
    // The lines are read before the table gets its data source, so the first row count already
    // sees all of them.
    detailArray = base::readStringArray(base::resourcePath("NewVersion.plist"));
    _tableView = settings::makePageList(kListGrey);
    auto self = base::sharedSelf(this);
    _tableView->setDataSource(self);
    _tableView->setDelegate(self);
    view()->addSubview(_tableView);
}

void IntroduceViewController::viewWillAppear(bool) {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::Default);
}

void IntroduceViewController::viewWillDisappear(bool) {
    // Undoes what viewWillAppear set, showing the bar and the light status bar whatever they were
    // before this page.
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, false);
    ui::Application::shared().setStatusBarStyle(ui::StatusBarStyle::LightContent);
}

int IntroduceViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return int(detailArray.size()); }

std::shared_ptr<ui::TableViewCell> IntroduceViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                           ui::IndexPath path) {
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "Cell");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->setBackgroundColor(kListGrey);
    }
    // Reused cells are restyled each time, so a cell last used for a wrapped row doesn't keep that
    // row's line spacing.
    styleLine(*cell->textLabel(), detailArray[size_t(path.row)]);
    return cell;
}

double IntroduceViewController::tableViewHeightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    ui::Label measure;
    styleLine(measure, detailArray[size_t(path.row)]);
    // The label is inset 15 points on each side, so text wraps at the table width minus 30; max
    // keeps a very narrow table from giving a negative width.
    double width = std::max(0.0, table.bounds().size.width - 2 * kSideMargin);
    // The row gets the text height plus 11 above and below, and never less than the table's own
    // row height: 40 points of text gives 62.
    return std::max(table.rowHeight(), measure.sizeThatFits({width, 0}).height + 2 * kVerticalMargin);
}

void IntroduceViewController::turnBack() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}
