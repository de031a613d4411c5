/*
 * Hosts one table inside a plain view and serves as that table's data source and delegate.
 * Selections and scrolls go on to a weakly held LocalGameTableViewDelegate, which receives only
 * row indexes.
 */
#include "share/LocalGameTableView.h"

#include "base/WeakBind.h"
#include "share/GameNamesCell.h"

// Construction and wiring are two steps. wire runs after make_shared, when the view is already
// owned by a shared pointer it can hand to the table; the bare constructor leaves the table
// unwired.
std::shared_ptr<LocalGameTableView> LocalGameTableView::initWithFrame(const ui::Rect& frame) {
    auto view = std::make_shared<LocalGameTableView>(frame);
    view->wire();
    return view;
}

LocalGameTableView::LocalGameTableView(const ui::Rect& frame) : ui::View(frame) {
    // The table fills the frame as it is at construction.
    tableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, frame.size.width, frame.size.height});
    tableView_->setTableFooterView(std::make_shared<ui::View>());
    tableView_->setSeparatorInset({0, 0, 0, 0});
    addSubview(tableView_);
}

void LocalGameTableView::wire() {
    auto self = base::sharedSelf(this);
    tableView_->setDataSource(self);
    tableView_->setDelegate(self);
}

int LocalGameTableView::tableViewNumberOfRowsInSection(ui::TableView&, int) { return int(gamesArray_.size()); }

std::shared_ptr<ui::TableViewCell> LocalGameTableView::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                      ui::IndexPath indexPath) {
    auto cell = GameNamesCell::dequeue(table);
    // at throws for a row past gamesArray_. setGamesArray does not reload, so whoever changes the
    // rows reloads the table.
    cell->show(gamesArray_.at(size_t(indexPath.row)), kPlaceholder);
    return cell;
}

double LocalGameTableView::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return GameNamesCell::kRowHeight;
}

void LocalGameTableView::tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    // With no delegate, or one that is gone, a tap does nothing.
    if (auto delegate = delegate_.lock()) delegate->didSelectRowAtIndex(indexPath.row);
}

void LocalGameTableView::scrollViewDidScroll(ui::ScrollView&) {
    if (auto delegate = delegate_.lock()) delegate->scrollViewDidScroll();
}
