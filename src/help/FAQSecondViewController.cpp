/*
 * Shows four group rows and opens one group in place, inserting its question rows directly below
 * it. With group s open and n = kGroupSizes[s], rows s+1 to s+n are questions and the group rows
 * after them shift down by n. isExpand_, selectedIndexPath_ and expandCount_ describe that state
 * together. They are set before rows are inserted and cleared around the deletion, so the row
 * count the table reads always matches the rows on screen.
 */
#include "help/FAQSecondViewController.h"

#include "base/Settings.h"
#include "base/WeakBind.h"
#include "help/FAQCell.h"
#include "help/GroupCell.h"
#include "ui/Screen.h"

namespace {
// Keep these in step: each start is the sum of the sizes before it, and the sizes add up to the 10
// entries read.
constexpr double kChromeHeight = 114;
// Each group's questions are a run of the flat entry list.
constexpr int kGroupSizes[] = {3, 2, 3, 2};
constexpr int kGroupStarts[] = {0, 3, 5, 8};
constexpr int kGroupCount = 4;
}  // namespace

void FAQSecondViewController::viewDidLoad() {
    initData();
    // initData runs first, so the entries exist before the table asks for any row.
    isExpand_ = false;
    ui::Rect screen = ui::Screen::bounds();
    tableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, screen.size.width, screen.size.height - kChromeHeight},
                                                 ui::TableViewStyle::Plain);
    tableView_->setBackgroundColor(ui::Color::clear());
    tableView_->setTableFooterView(std::make_shared<ui::View>());
    auto self = base::sharedSelf(this);
    tableView_->setDataSource(self);
    tableView_->setDelegate(self);
    view()->addSubview(tableView_);
}

void FAQSecondViewController::viewDidLayoutSubviews() { tableView_->setSeparatorInset({0, 0, 0, 0}); }

void FAQSecondViewController::initData() { arrayData_ = readFAQData(base::resourcePath("FAQData.plist")); }

std::vector<ui::IndexPath> FAQSecondViewController::indexPathsForExpandRow(ui::IndexPath indexPath) const {
    std::vector<ui::IndexPath> paths;
    if (indexPath.row < 0 || indexPath.row >= kGroupCount) return paths;
    // Returns rows row+1 to row+size in the same section; for group 2 (size 3) that is rows 3, 4
    // and 5.
    for (int i = 1; i <= kGroupSizes[indexPath.row]; ++i) paths.push_back({indexPath.section, indexPath.row + i});
    return paths;
}

bool FAQSecondViewController::isQuestionRow(int row) const {
    if (!isExpand_ || !selectedIndexPath_) return false;
    int s = selectedIndexPath_->row;
    // For open group 1 (size 2), rows 2 and 3 are questions.
    return row > s && row <= s + expandCount_;
}

FAQEntry FAQSecondViewController::entryForRow(int row) const {
    int s = selectedIndexPath_->row;
    // Only valid while a group is open. With group 1 open (start 3), row 2 maps to 3 + 2 − 1 − 1 =
    // 3 and row 3 maps to 4; an index past the data gives empty texts.
    size_t entry = static_cast<size_t>(kGroupStarts[s] + row - s - 1);
    return entry < arrayData_.size() ? arrayData_[entry] : FAQEntry{};
}

int FAQSecondViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    // For example, 6 rows while group 1 is open, 4 while none is.
    return kGroupCount + (isExpand_ ? expandCount_ : 0);
}

std::shared_ptr<ui::TableViewCell> FAQSecondViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                           ui::IndexPath indexPath) {
    if (isQuestionRow(indexPath.row)) {
        auto cell = std::dynamic_pointer_cast<FAQCell>(tableView.dequeueReusableCellWithIdentifier("FAQCell"));
        if (!cell) cell = std::make_shared<FAQCell>(ui::TableViewCellStyle::Default, "FAQCell");
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        FAQEntry entry = entryForRow(indexPath.row);
        cell->setLabel1Text(entry.question, entry.answer);
        return cell;
    }
    auto cell = tableView.dequeueReusableCellWithIdentifier("GroupCell");
    if (!cell) cell = std::make_shared<GroupCell>(ui::TableViewCellStyle::Default, "GroupCell");
    int group = indexPath.row;
    // Group rows below the open group are shifted by its questions; with group 1 open, row 4 shows
    // group 2.
    if (isExpand_ && selectedIndexPath_ && indexPath.row > selectedIndexPath_->row) group -= expandCount_;
    cell->textLabel()->setFont(ui::Font::systemFont(15));
    cell->textLabel()->setText(arrayType_[group]);
    return cell;
}

double FAQSecondViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    if (!isQuestionRow(indexPath.row)) return 44;
    // Measured the way the row will be filled.
    FAQCell measuring(ui::TableViewCellStyle::Default, "FAQCell");
    FAQEntry entry = entryForRow(indexPath.row);
    measuring.setLabel1Text(entry.question, entry.answer);
    return measuring.height();
}

void FAQSecondViewController::tableViewWillDisplayCellForRowAtIndexPath(ui::TableView&, ui::TableViewCell& cell,
                                                                        ui::IndexPath) {
    // Separators run the full width, as set for the table in viewDidLayoutSubviews.
    cell.setSeparatorInset({0, 0, 0, 0});
}

void FAQSecondViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    if (!isExpand_) {
        if (indexPath.row < 0 || indexPath.row >= kGroupCount) return;
        // The state is set before the insertion so the row count already includes the new rows.
        isExpand_ = true;
        selectedIndexPath_ = indexPath;
        expandCount_ = kGroupSizes[indexPath.row];
        tableView.beginUpdates();
        tableView.insertRowsAtIndexPaths(indexPathsForExpandRow(indexPath), ui::TableViewRowAnimation::Top);
        tableView.endUpdates();
        return;
    }
    // Question rows have their selection style set to None and do nothing when tapped.
    if (isQuestionRow(indexPath.row)) return;
    // Any group row closes the open group; opening another takes a second tap.
    auto rows = indexPathsForExpandRow(*selectedIndexPath_);
    isExpand_ = false;
    tableView.beginUpdates();
    tableView.deleteRowsAtIndexPaths(rows, ui::TableViewRowAnimation::Top);
    tableView.endUpdates();
    selectedIndexPath_.reset();
    expandCount_ = 0;
}
