/*
 * Runs the game picker that can search. A segmented pager holds two pages: the recent games from
 * the local database and a server list of gameType_'s kind. A search table laid over the pager
 * shows matches for the typed keyword. loadView builds the views and must run before viewDidLoad,
 * which reads the search field's text and fills both pages. Replies come back through
 * requestFinished, routed by request code. A tap on any of the three lists ends in choose, which
 * tells the delegate and dismisses the picker.
 */
#include "share/SearchGameViewControllerNew.h"

#include "common/TipService.h"
#include "base/DeviceProfile.h"
#include "base/WeakBind.h"
#include "common/TouchEndedRootView.h"
#include "db/DBManager.h"
#include "net/RequestCodes.h"
#include "share/GameNamesCell.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Screen.h"

namespace {

// The colour of the selected segment's title and its indicator.
const ui::Color kBlue = ui::Color::rgb(76, 165, 251);
// Where the pager and the search table start: under the 64-point header and the search bar.
constexpr double kTop = GamePickerHeader::kHeight + SearchGameViewControllerNew::kSearchBarHeight;
// Taken off the recent-games page's height only; the kind list is not shortened by it.
constexpr double kPagerBarHeight = 44;

}  // namespace

// The order of the adds sets the stacking: the pager at the bottom, the search table over it, then
// the search bar, and the header last so it sits above everything.
void SearchGameViewControllerNew::loadView() {
    const ui::Rect screen = ui::Screen::bounds();
    auto root = std::make_shared<TouchEndedRootView>(screen);
    root->setBackgroundColor(ui::Color::whiteColor());
    // A touch that ends anywhere on the root view dismisses the keyboard, unless the field is
    // marked exclusive-touch.
    root->onTouchEnded = base::weakCall(this, [](SearchGameViewControllerNew& self) {
        if (!self.searchTextField_->isExclusiveTouch()) self.searchTextField_->resignFirstResponder();
    });
    setView(root);

    buildPager(*root, screen);
    searchTabelView_ = GamePickerHeader::makeList({0, kTop, screen.size.width, screen.size.height - kTop});
    searchTabelView_->setAccessibilityIdentifier("searchTable");
    auto self = base::sharedSelf(this);
    searchTabelView_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    searchTabelView_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));
    // Hidden until showSearching reveals it; while it shows, it covers both pager pages.
    searchTabelView_->setHidden(true);
    root->addSubview(searchTabelView_);

    buildSearchBar(*root, screen.size.width);
    header_ = GamePickerHeader::add(*root, kTitle, base::weakBind(this, &SearchGameViewControllerNew::turnBack));
}

// For a 320-point width, the field runs from 20 to 300 with its middle at y 26. The search button
// centres on (275, 26) and spans 260 to 290, and the divider stands at 257. The clear button
// centres on (242, 26) and spans 227 to 257.
void SearchGameViewControllerNew::buildSearchBar(ui::View& root, double width) {
    searchBar_ = std::make_shared<ui::View>(ui::Rect{0, GamePickerHeader::kHeight, width, kSearchBarHeight});
    searchBar_->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    root.addSubview(searchBar_);

    auto self = base::sharedSelf(this);
    searchTextField_ = std::make_shared<ui::TextField>(ui::Rect{20, 10, width - 40, 32});
    searchTextField_->setAccessibilityIdentifier("searchTextField");
    searchTextField_->setPlaceholder("请输入游戏名");
    searchTextField_->setFont(ui::Font::systemFont(14));
    searchTextField_->setTextColor(ui::Color::gray());
    searchTextField_->setBackgroundColor(ui::Color::whiteColor());
    searchTextField_->layer().setBorderWidth(1);
    searchTextField_->layer().setBorderColor(ui::Color::rgb(220, 220, 220));
    searchTextField_->layer().setCornerRadius(16);
    searchTextField_->setLeftView(std::make_shared<ui::View>(ui::Rect{0, 0, 10, 32}));
    searchTextField_->setLeftViewMode(ui::TextFieldViewMode::Always);
    searchTextField_->setDelegate(std::weak_ptr<ui::TextFieldDelegate>(self));
    // Every edit calls textFieldValueChanged, so each keystroke sends a search.
    searchTextField_->addTarget(
        base::weakCall(this, [](SearchGameViewControllerNew& page, ui::Control&) { page.textFieldValueChanged(); }),
        ui::ControlEventEditingChanged);
    searchBar_->addSubview(searchTextField_);

    const ui::Rect field = searchTextField_->frame();
    searchBtn_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 30, 30});
    searchBtn_->setCenter({field.maxX() - 25, field.midY()});
    searchBtn_->setAccessibilityIdentifier("searchBtn");
    searchBtn_->addTarget(
        base::weakCall(this, [](SearchGameViewControllerNew& page, ui::Control&) { page.searchAction(); }),
        ui::ControlEventTouchUpInside);
    // Two stacked images that showSearching swaps. Both ignore touches, so taps reach the button.
    searchImg_ = std::make_shared<ui::ImageView>(ui::Rect{3, 3, 24, 24});
    searchImg_->setImage(ui::Image::named(kSearchImage));
    searchImg_->setUserInteractionEnabled(false);
    searchImgSelected_ = std::make_shared<ui::ImageView>(ui::Rect{3, 3, 24, 24});
    searchImgSelected_->setImage(ui::Image::named(kSearchImageSelected));
    searchImgSelected_->setUserInteractionEnabled(false);
    searchImgSelected_->setHidden(true);
    searchBtn_->addSubview(searchImg_);
    searchBtn_->addSubview(searchImgSelected_);
    searchBar_->addSubview(searchBtn_);

    auto divider = std::make_shared<ui::View>(ui::Rect{searchBtn_->left() - 3, field.minY(), 0.5, field.size.height});
    divider->setBackgroundColor(ui::Color::rgb(200, 200, 200));
    divider->setUserInteractionEnabled(false);
    searchBar_->addSubview(divider);

    clearBtn_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 30, 30});
    clearBtn_->setCenter({field.maxX() - 58, field.midY()});
    clearBtn_->setAccessibilityIdentifier("clearBtn");
    clearBtn_->addTarget(
        base::weakCall(this, [](SearchGameViewControllerNew& page, ui::Control&) { page.clearText(); }),
        ui::ControlEventTouchUpInside);
    auto clearImage = std::make_shared<ui::ImageView>(ui::Rect{0, 2, 26, 26});
    clearImage->setImage(ui::Image::named(kClearImage));
    clearImage->setUserInteractionEnabled(false);
    clearBtn_->addSubview(clearImage);
    // Shown only while searching.
    clearBtn_->setHidden(true);
    searchBar_->addSubview(clearBtn_);
}

// Both pages are made before the pager, which then asks for them through
// segmentedPagerViewForPageAtIndex. The recent-games view serves its own table and reports back
// through LocalGameTableViewDelegate. The kind list's data source and delegate are this
// controller, which it shares with the search table.
void SearchGameViewControllerNew::buildPager(ui::View& root, const ui::Rect& screen) {
    const double width = screen.size.width, height = screen.size.height;
    auto self = base::sharedSelf(this);

    localGameTableView_ = LocalGameTableView::initWithFrame({0, 0, width, height - kTop - kPagerBarHeight});
    localGameTableView_->setAccessibilityIdentifier("localGameTable");
    localGameTableView_->tableView()->setBackgroundColor(GamePickerHeader::listBackground());
    localGameTableView_->setDelegate(std::weak_ptr<LocalGameTableViewDelegate>(self));

    tableView_ = GamePickerHeader::makeList({0, 0, width, height - kTop});
    tableView_->setAccessibilityIdentifier("gameTable");
    tableView_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    tableView_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(self));

    segmentedPager_ = std::make_shared<ui::SegmentedPager>(ui::Rect{0, kTop, width, height});
    segmentedPager_->setAccessibilityIdentifier("gamePager");
    segmentedPager_->setBottomMargin(kTop);
    auto& control = *segmentedPager_->segmentedControl();
    control.setBackgroundColor(ui::Color::whiteColor());
    control.setFont(ui::Font::systemFont(16));
    control.setTextColor(ui::Color::gray());
    control.setSelectedTextColor(kBlue);
    control.setSelectionIndicatorColor(kBlue);
    control.setSelectionIndicatorHeight(3);
    control.setBottomBorder(ui::Color::rgb(76, 165, 251, 0.7), 0.5);
    segmentedPager_->setDataSource(std::weak_ptr<ui::SegmentedPagerDataSource>(self));
    root.addSubview(segmentedPager_);
}

// Both lists start empty. When the database query calls back, its rows, newest first, fill the
// recent page. The kind list is then asked for with whatever the field holds.
void SearchGameViewControllerNew::viewDidLoad() {
    gamesArray_.clear();
    searchArray_.clear();
    DBManager::instance().initWithDBName("myDATABASE").doQueryWithSql(
        DBManager::kLocalGameNameNewestFirst,
        base::weakCall(this, [](SearchGameViewControllerNew& self, const DBRows& rows) {
            // Kept here because the recent page reports taps by row index only. The same rows are
            // handed to the page, so the indexes agree.
            self.localGamesArray_ = rows;
            self.localGameTableView_->setGamesArray(self.localGamesArray_);
            self.localGameTableView_->tableView()->reloadData();
        }));
    // The returned request is not kept, and a list reply is accepted by its code alone.
    GameEntries::requestKind(gameType_, searchTextField_->text(),
                             base::sharedSelf(this));
}

unsigned SearchGameViewControllerNew::supportedInterfaceOrientations() const {
    return base::DeviceProfile::current().isPad() ? ui::InterfaceOrientationMaskAll
                                                  : ui::InterfaceOrientationMaskPortrait;
}

void SearchGameViewControllerNew::turnBack() {
    dismissViewController(true);
}

// ---- Searching ---------------------------------------------------------------------------------

void SearchGameViewControllerNew::showSearching(bool searching) {
    // true shows the search table and the clear button and switches to the selected search image;
    // false reverses each of these.
    searchTabelView_->setHidden(!searching);
    clearBtn_->setHidden(!searching);
    searchImg_->setHidden(searching);
    searchImgSelected_->setHidden(!searching);
}

// Only the latest request is remembered, weakly; replies to earlier ones and their failures are
// then ignored.
void SearchGameViewControllerNew::sendSearch() {
    lastSearch_ = GameEntries::requestMatches(
        searchTextField_->text(), base::sharedSelf(this));
}

void SearchGameViewControllerNew::textFieldValueChanged() {
    // Emptying the field hides the search table, but a search for the empty keyword is still sent.
    showSearching(!searchTextField_->text().empty());
    sendSearch();
}

void SearchGameViewControllerNew::searchAction() {
    // The search button shows the search table even when the field is empty.
    showSearching(true);
    sendSearch();
}

void SearchGameViewControllerNew::clearText() {
    // Empties the field and hides the search table; searchArray_ keeps its rows until the next
    // search reply.
    searchTabelView_->setHidden(true);
    searchTextField_->setText("");
}

bool SearchGameViewControllerNew::textFieldShouldReturn(ui::TextField& field) {
    // Return only dismisses the keyboard; typing has already sent the search.
    field.resignFirstResponder();
    return false;
}

// ---- Replies -----------------------------------------------------------------------------------

void SearchGameViewControllerNew::requestFinished(const std::shared_ptr<net::HttpRequest>& request, int code,
                                                  const base::Json& data) {
    // Replies with any other code are ignored.
    if (code == kRequestGameAssociate) {
        // Searches run side by side: the list is the last keyword's, whichever reply comes last.
        if (request != lastSearch_.lock()) return;
        searchArray_ = GameEntries::fromReply(data);
        searchTabelView_->reloadData();
    } else if (code == kRequestGameList) {
        // Each kind-list reply replaces the list whole.
        gamesArray_ = GameEntries::fromReply(data);
        tableView_->reloadData();
    }
}

// Failures of the list request and of the latest search show the tip. A search is recognised by
// its tag equalling the search code.
void SearchGameViewControllerNew::requestFailed(const std::shared_ptr<net::HttpRequest>& request) {
    // An earlier keyword's failure says nothing about the list now asked for.
    if (request->tag() == kRequestGameAssociate && request != lastSearch_.lock()) return;
    TipService::instance().show(kFailedTip);
}

// ---- Pages and lists ---------------------------------------------------------------------------

std::string SearchGameViewControllerNew::segmentedPagerTitleForSectionAtIndex(ui::SegmentedPager&, int index) {
    // Page 0 is the recent games; any other index is the kind list.
    return index == 0 ? "最近游戏" : "热门游戏";
}

std::shared_ptr<ui::View> SearchGameViewControllerNew::segmentedPagerViewForPageAtIndex(ui::SegmentedPager&,
                                                                                        int index) {
    // The same view objects are returned every time; they are built once in buildPager.
    if (index == 0) return localGameTableView_;
    return tableView_;
}

// Tells apart by address the two tables this controller serves: the search table reads
// searchArray_, and any other table reads gamesArray_.
const std::vector<GameEntry>& SearchGameViewControllerNew::entriesOf(const ui::TableView& table) const {
    return &table == searchTabelView_.get() ? searchArray_ : gamesArray_;
}

int SearchGameViewControllerNew::tableViewNumberOfRowsInSection(ui::TableView& table, int) {
    return int(entriesOf(table).size());
}

std::shared_ptr<ui::TableViewCell> SearchGameViewControllerNew::tableViewCellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath indexPath) {
    auto cell = GameNamesCell::dequeue(table);
    // at throws for a row past the list, so each change to a list is followed by reloadData.
    cell->show(entriesOf(table).at(size_t(indexPath.row)), kPlaceholder);
    return cell;
}

double SearchGameViewControllerNew::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return GameNamesCell::kRowHeight;
}

void SearchGameViewControllerNew::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) {
    const auto& entries = entriesOf(table);
    // A row past the list is ignored.
    if (size_t(indexPath.row) < entries.size()) choose(entries[size_t(indexPath.row)]);
}

void SearchGameViewControllerNew::didSelectRowAtIndex(int row) {
    // The recent page's tap, given as an index into localGamesArray_; a negative or too-large
    // index is ignored.
    if (row >= 0 && size_t(row) < localGamesArray_.size()) choose(localGamesArray_[size_t(row)]);
}

// A scroll of the kind list or the search table dismisses the keyboard.
void SearchGameViewControllerNew::scrollViewDidScroll(ui::ScrollView&) {
    searchTextField_->resignFirstResponder();
}

// The same for a scroll of the recent page, reported through its delegate.
void SearchGameViewControllerNew::scrollViewDidScroll() {
    searchTextField_->resignFirstResponder();
}

void SearchGameViewControllerNew::choose(const GameEntry& entry) {
    // With no live delegate, nothing is reported and the picker stays open.
    auto delegate = delegate_.lock();
    if (!delegate) return;
    const std::string name = GameEntries::value(entry, "name"), flag = GameEntries::value(entry, "flag");
    // The entry's flag goes on as the icon address, and missing values pass as empty strings.
    delegate->selectGameNameNew(name, flag);
    // Dismisses after the delegate has been told.
    turnBack();
}
