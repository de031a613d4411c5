/*
 * Declares the recent-games page and its delegate interface. The view keeps its own rows, while
 * its owner hears only row indexes, so the owner needs a copy of the rows in the same order to
 * turn a tap into a game.
 */
#pragma once
// The page of the games picked before on this device: one table of "localGameName" rows, newest
// first as given; a row and a scroll are told to the delegate.

#include "share/GameEntries.h"
#include "ui/TableView.h"
#include "ui/View.h"

#include <memory>
#include <string>
#include <vector>

// Both callbacks do nothing by default, so an implementer overrides only the ones it uses.
class LocalGameTableViewDelegate {
public:
    virtual ~LocalGameTableViewDelegate() = default;
    virtual void didSelectRowAtIndex(int row) { (void)row; }
    // Sent for every scroll of the inner table, without the scroll view.
    virtual void scrollViewDidScroll() {}
};

class LocalGameTableView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    using GameRow = GameEntry;
    static constexpr const char* kPlaceholder = "game_icon.png";

    // The way to get a working view: it also sets the table's data source and delegate.
    static std::shared_ptr<LocalGameTableView> initWithFrame(const ui::Rect& frame);
    explicit LocalGameTableView(const ui::Rect& frame);
    std::string className() const override { return "LocalGameTableView"; }

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::vector<GameRow>& gamesArray() const { return gamesArray_; }
    // Does not reload; call reloadData on tableView() afterwards.
    void setGamesArray(std::vector<GameRow> games) { gamesArray_ = std::move(games); }
    // Held weakly, so the view never keeps its delegate alive.
    void setDelegate(std::weak_ptr<LocalGameTableViewDelegate> delegate) { delegate_ = std::move(delegate); }

    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;
    void scrollViewDidScroll(ui::ScrollView&) override;

private:
    void wire();
    std::shared_ptr<ui::TableView> tableView_;
    std::vector<GameRow> gamesArray_;
    std::weak_ptr<LocalGameTableViewDelegate> delegate_;
};
