/*
 * Declares the picker's controller, which is its own data source and delegate for the pager, both
 * tables, the search field, the local-game table and the HTTP client, so every callback lands on
 * this one object. The three arrays hold the rows of the three lists. entriesOf tells a table
 * callback which array belongs to the table that asked. Every path that picks a game ends in
 * choose with one GameEntry. The delegate is held weakly, so the picker never keeps the presenting
 * page alive.
 */
#pragma once
// The game picker: the games picked before on this device ("最近游戏") and the server's list of
// the kind ("热门游戏") on two pages, and a search field whose every change asks the server for
// matching names, shown over the pages while searching. A tapped game goes to the delegate and
// the picker closes. Presented modally by the publish page.

#include "net/HttpClientDelegate.h"
#include "share/GameEntries.h"
#include "share/GamePickerHeader.h"
#include "share/LocalGameTableView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/SegmentedPager.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/View.h"
#include "ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

// Receiver of the picked game, given as its name and its url.
class SearchGameNewDelegate {
public:
    virtual ~SearchGameNewDelegate() = default;
    // The default body ignores both arguments, so an implementer that does not care about the
    // choice need not override it.
    virtual void selectGameNameNew(const std::string& name, const std::string& url) { (void)name, (void)url; }
};

// The table callbacks receive the asking table by reference, so one set of overrides serves both
// tableView_ and searchTabelView_.
class SearchGameViewControllerNew : public ui::ViewController,
                                    public HttpClientDelegate,
                                    public ui::SegmentedPagerDataSource,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public ui::TextFieldDelegate,
                                    public LocalGameTableViewDelegate {
public:
    static constexpr const char* kTitle = "选择游戏";
    // An image name, not placeholder text.
    static constexpr const char* kPlaceholder = "kz_play_bg.png";
    static constexpr const char* kFailedTip = "获取异常";
    static constexpr const char* kSearchImage = "search_gray.png";
    static constexpr const char* kSearchImageSelected = "search_blue.png";
    static constexpr const char* kClearImage = "icon_shutdown_gray.png";
    // Height, in points, of the bar that holds the search field and its buttons.
    static constexpr double kSearchBarHeight = 50;

    std::string className() const override { return "SearchGameViewControllerNew"; }

    // Only a weak reference is kept; whoever presents the picker must own the delegate for as long
    // as a choice can arrive.
    void setDelegate(std::weak_ptr<SearchGameNewDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::string& gameType() const { return gameType_; }
    void setGameType(std::string type) { gameType_ = std::move(type); }

    // Read-only access to the lists and views. The references stay valid only while the controller
    // lives.
    const std::vector<GameEntry>& gamesArray() const { return gamesArray_; }
    const std::vector<GameEntry>& localGamesArray() const { return localGamesArray_; }
    const std::vector<GameEntry>& searchArray() const { return searchArray_; }
    const std::shared_ptr<ui::TextField>& searchTextField() const { return searchTextField_; }
    const std::shared_ptr<ui::Button>& searchBtn() const { return searchBtn_; }
    const std::shared_ptr<ui::ImageView>& searchImg() const { return searchImg_; }
    const std::shared_ptr<ui::ImageView>& searchImgSelected() const { return searchImgSelected_; }
    const std::shared_ptr<ui::Button>& clearBtn() const { return clearBtn_; }
    const std::shared_ptr<ui::SegmentedPager>& segmentedPager() const { return segmentedPager_; }
    const std::shared_ptr<LocalGameTableView>& localGameTableView() const { return localGameTableView_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::TableView>& searchTabelView() const { return searchTabelView_; }
    const GamePickerHeader& header() const { return header_; }

    void loadView() override;
    void viewDidLoad() override;
    unsigned supportedInterfaceOrientations() const override;

    void turnBack();
    void textFieldValueChanged();
    void searchAction();
    void clearText();

    void requestFinished(const std::shared_ptr<net::HttpRequest>& request, int code, const base::Json& data) override;
    void requestFailed(const std::shared_ptr<net::HttpRequest>& request) override;

    // Always two pages, so the title and view methods below are asked for index 0 and 1.
    int numberOfPagesInSegmentedPager(ui::SegmentedPager&) override { return 2; }
    std::string segmentedPagerTitleForSectionAtIndex(ui::SegmentedPager&, int index) override;
    std::shared_ptr<ui::View> segmentedPagerViewForPageAtIndex(ui::SegmentedPager&, int index) override;

    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                      ui::IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override;
    // The table-side scroll hook from TableViewDelegate. It is distinct from the argument-less
    // overload further down, which LocalGameTableViewDelegate declares.
    void scrollViewDidScroll(ui::ScrollView&) override;

    bool textFieldShouldReturn(ui::TextField& field) override;

    // A row index into the local-games table, sent by LocalGameTableView rather than by a
    // ui::TableView.
    void didSelectRowAtIndex(int row) override;
    // The local-game table's own scroll notice; it carries no scroll view.
    void scrollViewDidScroll() override;

private:
    void buildSearchBar(ui::View& root, double width);
    void buildPager(ui::View& root, const ui::Rect& screen);
    // Switches between the search results and the two pages; the bool says which one is shown.
    void showSearching(bool searching);
    void sendSearch();
    // Returns the array whose rows the given table shows, so row counts, cells and selection all
    // read from the same source.
    const std::vector<GameEntry>& entriesOf(const ui::TableView& table) const;
    // The common end of a tap on any of the lists.
    void choose(const GameEntry& entry);

    std::weak_ptr<SearchGameNewDelegate> delegate_;
    std::string gameType_;
    std::vector<GameEntry> gamesArray_;
    std::vector<GameEntry> localGamesArray_;
    std::vector<GameEntry> searchArray_;
    // The last search sent: replies to earlier keywords, which may arrive after it, are stale.
    std::weak_ptr<net::HttpRequest> lastSearch_;

    // Held here without an accessor, unlike the controls inside it.
    std::shared_ptr<ui::View> searchBar_;
    std::shared_ptr<ui::TextField> searchTextField_;
    std::shared_ptr<ui::Button> searchBtn_;
    std::shared_ptr<ui::ImageView> searchImg_;
    std::shared_ptr<ui::ImageView> searchImgSelected_;
    std::shared_ptr<ui::Button> clearBtn_;
    std::shared_ptr<ui::SegmentedPager> segmentedPager_;
    std::shared_ptr<LocalGameTableView> localGameTableView_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::TableView> searchTabelView_;
    // Held by value, not by shared pointer like the views above.
    GamePickerHeader header_;
};
