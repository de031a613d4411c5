/*
 * Declares the life picker controller. It serves as its own table's data source and delegate and
 * receives its own server reply. Its owner sets gameType and a weakly held SearchGameDelegate
 * before presenting it, and a pick is reported only through selectGameName.
 */
#pragma once
// The life picker: a plain server list of the life scenes of one kind, asked for once at load; a
// tapped row goes to the delegate and the picker closes. Presented modally by the publish page.

#include "net/HttpClientDelegate.h"
#include "share/GameEntries.h"
#include "share/GamePickerHeader.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

// A pick arrives as the game's name and its entry's flag text, passed as url. The default ignores
// it.
class SearchGameDelegate {
public:
    virtual ~SearchGameDelegate() = default;
    virtual void selectGameName(const std::string& name, const std::string& url) { (void)name, (void)url; }
};

class SearchGameViewController : public ui::ViewController,
                                 public HttpClientDelegate,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
public:
    // The header's title.
    static constexpr const char* kTitle = "精彩生活";
    // The image name shown under a row's icon while it loads, or when the entry has no address.
    static constexpr const char* kPlaceholder = "kz_play_bg.png";
    // The tip shown when the request fails.
    static constexpr const char* kFailedTip = "获取异常";

    std::string className() const override { return "SearchGameViewController"; }

    void setDelegate(std::weak_ptr<SearchGameDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::string& gameType() const { return gameType_; }
    // Read once, in viewDidLoad.
    void setGameType(std::string type) { gameType_ = std::move(type); }

    // Replaced whole by each game-list reply; the table reads its rows from here.
    const std::vector<GameEntry>& gamesArray() const { return gamesArray_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const GamePickerHeader& header() const { return header_; }

    void loadView() override;
    void viewDidLoad() override;
    unsigned supportedInterfaceOrientations() const override;
    void turnBack();

    void requestFinished(const std::shared_ptr<net::HttpRequest>& request, int code, const base::Json& data) override;
    void requestFailed(const std::shared_ptr<net::HttpRequest>& request) override;

    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;

private:
    // Weak, so the picker never keeps its delegate alive.
    std::weak_ptr<SearchGameDelegate> delegate_;
    std::string gameType_;
    std::vector<GameEntry> gamesArray_;
    std::shared_ptr<ui::TableView> tableView_;
    // Holds the header's views once loadView has run.
    GamePickerHeader header_;
};
