/*
 * Runs the life picker. loadView lays a grey list under the shared header, viewDidLoad asks the
 * server once for gameType_'s kind, and the reply fills gamesArray_, which the list reads. A
 * tapped row hands the entry's name and flag to the delegate and dismisses the controller; a
 * failed request only shows a tip.
 */
#include "share/SearchGameViewController.h"

#include "common/TipService.h"
#include "base/DeviceProfile.h"
#include "base/WeakBind.h"
#include "net/RequestCodes.h"
#include "share/GameNamesCell.h"
#include "ui/Screen.h"

void SearchGameViewController::loadView() {
    const ui::Rect screen = ui::Screen::bounds();
    auto root = std::make_shared<ui::View>(screen);
    root->setBackgroundColor(ui::Color::whiteColor());
    setView(root);

    auto self = base::sharedSelf(this);
    // The list fills the screen below the 64-point header, so on a 568-point-tall screen it is 504
    // points high.
    const double height = screen.size.height - GamePickerHeader::kHeight;
    tableView_ = GamePickerHeader::makeList({0, GamePickerHeader::kHeight, screen.size.width, height});
    tableView_->setAccessibilityIdentifier("lifeTable");
    tableView_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    tableView_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    root->addSubview(tableView_);

    // Added after the list, so the header is drawn above it. The back button reaches turnBack
    // through weakBind.
    header_ = GamePickerHeader::add(*root, kTitle, base::weakBind(this, &SearchGameViewController::turnBack));
}

// gameType_ is read here, so it has to be set before the view loads. The returned request is not
// kept, and the reply is recognised by its code alone.
void SearchGameViewController::viewDidLoad() {
    // The life picker lists the whole kind: it has no search field.
    GameEntries::requestKind(gameType_, "",
                             base::sharedSelf(this));
}

unsigned SearchGameViewController::supportedInterfaceOrientations() const {
    // Pads allow every orientation, and other devices allow portrait only.
    return base::DeviceProfile::current().isPad() ? ui::InterfaceOrientationMaskAll
                                                  : ui::InterfaceOrientationMaskPortrait;
}

void SearchGameViewController::turnBack() { dismissViewController(true); }

void SearchGameViewController::requestFinished(const std::shared_ptr<net::HttpRequest>&, int code,
                                               const base::Json& data) {
    // Only a game-list reply is taken, and its entries replace the list whole.
    if (code != kRequestGameList) return;
    gamesArray_ = GameEntries::fromReply(data);
    tableView_->reloadData();
}

void SearchGameViewController::requestFailed(const std::shared_ptr<net::HttpRequest>&) {
    TipService::instance().show(kFailedTip);
}

int SearchGameViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) { return int(gamesArray_.size()); }

std::shared_ptr<ui::TableViewCell> SearchGameViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                            ui::IndexPath indexPath) {
    auto cell = GameNamesCell::dequeue(table);
    // Every cell, reused or new, gets the lists' background.
    cell->setBackgroundColor(GamePickerHeader::listBackground());
    cell->show(gamesArray_.at(size_t(indexPath.row)), kPlaceholder);
    return cell;
}

double SearchGameViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return GameNamesCell::kRowHeight;
}

void SearchGameViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    auto delegate = delegate_.lock();
    // With no live delegate, or a row past the list, the tap does nothing and the picker stays
    // open.
    if (!delegate || size_t(indexPath.row) >= gamesArray_.size()) return;
    const GameEntry entry = gamesArray_[size_t(indexPath.row)];
    delegate->selectGameName(GameEntries::value(entry, "name"), GameEntries::value(entry, "flag"));
    // Dismisses only after the delegate has the choice.
    turnBack();
}
