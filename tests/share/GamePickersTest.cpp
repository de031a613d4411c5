// The two game-name pickers in the running app against the stand-in server: the recent and the
// server's games, searching as the user types (stale replies dropped), the choice handed over
// once, the keyboard put away, failures that keep the lists, and how both pages look.
#include "share/SearchGameViewController.h"
#include "share/SearchGameViewControllerNew.h"

#include "AppFixture.h"
#include "db/DBManager.h"
#include "net/HttpClient.h"
#include "net/RequestCodes.h"
#include "render/Renderer.h"
#include "share/GameNamesCell.h"

#include "automation/ScriptRunner.h"

#include <gmock/gmock.h>

#include <sstream>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The publish page as far as the pickers see it.
class PublishPageStandIn : public SearchGameNewDelegate, public SearchGameDelegate {
public:
    // Both delegate methods append to the same list, so either picker's choice is counted, and a
    // second call would show as a second entry.
    void selectGameNameNew(const std::string& name, const std::string& url) override { picked.push_back({name, url}); }
    void selectGameName(const std::string& name, const std::string& url) override { picked.push_back({name, url}); }
    std::vector<std::pair<std::string, std::string>> picked;
};

std::vector<std::string> namesOf(const std::vector<GameEntry>& entries) {
    std::vector<std::string> names;
    // Names are read through GameEntries::value, the same accessor the pickers' data uses.
    for (const auto& entry : entries) names.push_back(GameEntries::value(entry, "name"));
    return names;
}

// The names a list shows, row by row.
std::vector<std::string> shownNames(ui::TableView& table) {
    std::vector<std::string> names;
    for (int row = 0; row < table.numberOfRowsInSection(0); ++row) {
        auto cell = std::dynamic_pointer_cast<GameNamesCell>(table.cellForRowAtIndexPath({0, row}));
        // A row outside the visible area shows as "(not in view)", so a failed comparison shows
        // where the list was cut off.
        names.push_back(cell ? cell->name()->text() : "(not in view)");
    }
    return names;
}

// Every row in view whose game has an icon address shows a picture other than the placeholder.
bool iconsShown(ui::TableView& table, const std::string& placeholder) {
    const auto blank = ui::Image::named(placeholder);
    for (int row = 0; row < table.numberOfRowsInSection(0); ++row) {
        auto cell = std::dynamic_pointer_cast<GameNamesCell>(table.cellForRowAtIndexPath({0, row}));
        // The row named "无图标的游戏" has an empty flag and may keep the placeholder. Rows outside the
        // visible area give no cell and are skipped.
        if (cell && cell->name()->text() != "无图标的游戏" && cell->icon()->image() == blank) return false;
    }
    return true;
}

class GamePickersTest : public testsupport::AppTest {
protected:
    // kSearchPath receives one request per keyword sent; kListPath receives the full list for a
    // game type.
    static constexpr const char* kSearchPath = "home/search/associateNew.html";
    static constexpr const char* kListPath = "home/search/associate201.html";

    void SetUp() override {
        AppTest::SetUp();
        // Each test launches the app and gets a new delegate, so picks from one test can't reach
        // another.
        launch();
        publish = std::make_shared<PublishPageStandIn>();
    }

    // Presented over the app as the publish page presents them.
    std::shared_ptr<SearchGameViewControllerNew> presentGamePicker(bool withDelegate = true) {
        auto picker = std::make_shared<SearchGameViewControllerNew>();
        // Passing false leaves the delegate unset, for the test in which a tapped row must do
        // nothing.
        if (withDelegate) picker->setDelegate(publish);
        // The game type is sent as the classType query value, as the request checks below confirm.
        picker->setGameType("game");
        mainController().presentViewController(picker, true);
        settle();
        return picker;
    }
    std::shared_ptr<SearchGameViewController> presentLifePicker() {
        auto picker = std::make_shared<SearchGameViewController>();
        picker->setDelegate(publish);
        picker->setGameType("life");
        mainController().presentViewController(picker, true);
        settle();
        return picker;
    }
    void settle() {
        driver.advance(1);
        driver.settle();
    }
    void waitForGames(const SearchGameViewControllerNew& picker) {
        // The wait ends once the list reply has filled gamesArray; it does not wait for the recent
        // list or the search.
        ASSERT_TRUE(waitFor([&] { return !picker.gamesArray().empty(); }));
    }
    // Types into the search field as a user does, one character a keystroke.
    void type(SearchGameViewControllerNew& picker, const std::string& text) {
        // The field is tapped only when it lacks focus, so a second call to type() appends to the
        // text already typed. Typing "大" and then "作" searches "大作".
        if (!picker.searchTextField()->isFirstResponder()) {
            ASSERT_TRUE(driver.tap(*picker.searchTextField()));
        }
        ASSERT_TRUE(driver.type(text));
        driver.settle();
    }
    std::vector<std::string> searchKeywords() const {
        std::vector<std::string> words;
        // These are the keyWord values of the search requests, in the order they were received.
        for (const auto& request : server.requestsTo(kSearchPath)) words.push_back(request.queryValue("keyWord"));
        return words;
    }
    bool presenting() const { return mainController().presentedViewController() != nullptr; }

    static ::testing::AssertionResult looksLike(const std::string& goldenPath) {
        auto image = render::Renderer::renderScreen(2);
        if (!image) return ::testing::AssertionFailure() << "nothing rendered";
        return testsupport::matchesGoldenPicture(*image, goldenPath);
    }

    std::shared_ptr<PublishPageStandIn> publish;
};

// GameEntries::fromReply yields an empty list for a null reply, for a reply with no data, and for
// data that is not an array. Entries that are not objects are dropped, as are entries whose name
// is null or missing. Numbers become strings ("2048", "5"), and a flag that is missing or null
// becomes "".
TEST(GameEntriesTest, RepliesAreReadLeniently) {
    struct Case {
        const char* what;
        base::Json reply;
        std::vector<GameEntry> expected;
    };
    const std::vector<Case> cases = {
        {"not JSON", nullptr, {}},
        {"no data", {{"result", true}}, {}},
        {"data not a list", {{"data", {{"name", "星海守卫"}, {"flag", "http://a/1.png"}}}}, {}},
        {"entries as sent", {{"data", {{{"name", "星海守卫"}, {"flag", "http://a/1.png"}}, {{"name", "美食"}}}}},
         {{{"name", "星海守卫"}, {"flag", "http://a/1.png"}}, {{"name", "美食"}, {"flag", ""}}}},
        {"entries that are no objects", {{"data", {"星海守卫", 7, nullptr, base::Json::array(), {{"name", "美食"}}}}},
         {{{"name", "美食"}, {"flag", ""}}}},
        {"numbers and nulls", {{"data", {{{"name", 2048}, {"flag", 5}}, {{"name", nullptr}, {"flag", "http://a/2.png"}},
                                          {{"flag", "http://a/3.png"}}, {{"name", "萌宠"}, {"flag", nullptr}}}}},
         {{{"name", "2048"}, {"flag", "5"}}, {{"name", "萌宠"}, {"flag", ""}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(GameEntries::fromReply(c.reply), c.expected) << c.what;
}

TEST_F(GamePickersTest, GamePickerListsRecentGamesNewestFirstAndTheServersGames) {
    auto& db = DBManager::instance();
    // Inserted oldest first, these rows must come back in reverse, newest first.
    for (const char* name : {"星海守卫", "龙脉传说", "极速飞车"})
        ASSERT_TRUE(db.insertWithTable("localGameName", {{"name", name}, {"flag", server.baseURL() + "static/games/game01.png"}}));

    auto picker = presentGamePicker();
    EXPECT_THAT(namesOf(picker->localGamesArray()), ElementsAre("极速飞车", "龙脉传说", "星海守卫"));
    EXPECT_THAT(shownNames(*picker->localGameTableView()->tableView()), ElementsAre("极速飞车", "龙脉传说", "星海守卫"));
    EXPECT_EQ(picker->segmentedPager()->selectedPageIndex(), 0);
    EXPECT_EQ(picker->segmentedPager()->segmentedControl()->titles(), (std::vector<std::string>{"最近游戏", "热门游戏"}));

    waitForGames(*picker);
    auto asked = server.requestsTo(kListPath);
    ASSERT_EQ(asked.size(), 1u);
    // The list request carries the picker's game type and an empty keyword, and it is sent only
    // once.
    EXPECT_EQ(asked[0].query, (base::QueryItems{{"classType", "game"}, {"keyWord", ""}}));
    EXPECT_EQ(picker->gamesArray().size(), 12u);
    EXPECT_EQ(GameEntries::value(picker->gamesArray()[0], "name"), "星海守卫");
    EXPECT_EQ(GameEntries::value(picker->gamesArray()[0], "flag"), server.baseURL() + "static/games/game01.png");
    EXPECT_TRUE(searchKeywords().empty()) << "nothing is searched before the user types";
}

TEST_F(GamePickersTest, TypingSearchesEachChangeAndDeletingTheLastCharacterHidesTheResults) {
    auto picker = presentGamePicker();
    waitForGames(*picker);
    // Before any typing the results are hidden, along with the clear button and the selected
    // search icon.
    EXPECT_TRUE(picker->searchTabelView()->isHidden());
    EXPECT_TRUE(picker->clearBtn()->isHidden());
    EXPECT_FALSE(picker->searchImg()->isHidden());
    EXPECT_TRUE(picker->searchImgSelected()->isHidden());

    type(*picker, "大");
    ASSERT_TRUE(waitFor([&] { return picker->searchArray().size() == 2; }));
    EXPECT_THAT(namesOf(picker->searchArray()), ElementsAre("消除大作战", "球球大冒险"));
    EXPECT_FALSE(picker->searchTabelView()->isHidden());
    EXPECT_FALSE(picker->clearBtn()->isHidden());
    EXPECT_TRUE(picker->searchImg()->isHidden());
    EXPECT_FALSE(picker->searchImgSelected()->isHidden());
    settle();
    EXPECT_THAT(shownNames(*picker->searchTabelView()), ElementsAre("消除大作战", "球球大冒险"));
    EXPECT_TRUE(driver.findByText("球球大冒险")) << "the results lie over the pages";

    // Deleting the last character hides the results and the clear button at once. The change still
    // sends a search with the empty keyword, whose reply leaves searchArray empty.
    picker->searchTextField()->deleteBackward();
    driver.settle();
    EXPECT_EQ(picker->searchTextField()->text(), "");
    EXPECT_TRUE(picker->searchTabelView()->isHidden());
    EXPECT_TRUE(picker->clearBtn()->isHidden());
    EXPECT_FALSE(picker->searchImg()->isHidden());
    EXPECT_TRUE(picker->searchImgSelected()->isHidden());
    ASSERT_TRUE(waitFor([&] { return searchKeywords().size() == 2; }));
    EXPECT_THAT(searchKeywords(), ElementsAre("大", ""));
    waitForNetworkIdle();
    EXPECT_THAT(picker->searchArray(), IsEmpty());
}

TEST_F(GamePickersTest, SearchButtonSearchesAndTheClearButtonHidesTheResultsButStays) {
    auto picker = presentGamePicker();
    waitForGames(*picker);
    // The search button sends the field's text, here the empty keyword, and opens the results even
    // though nothing was typed.
    ASSERT_TRUE(driver.tap(*picker->searchBtn()));
    EXPECT_FALSE(picker->searchTabelView()->isHidden());
    EXPECT_FALSE(picker->clearBtn()->isHidden());
    EXPECT_FALSE(picker->searchImgSelected()->isHidden());
    ASSERT_TRUE(waitFor([&] { return searchKeywords().size() == 1; }));
    EXPECT_THAT(searchKeywords(), ElementsAre(""));

    type(*picker, "活");
    ASSERT_TRUE(waitFor([&] { return picker->searchArray().size() == 1; }));
    // "活" finds "日常生活" although this picker was opened with the game type "game".
    EXPECT_THAT(namesOf(picker->searchArray()), ElementsAre("日常生活")) << "the search spans every kind";

    // Clear empties the field and hides the results, but the clear button stays visible and no
    // request is sent; the count stays at the two keywords already searched.
    ASSERT_TRUE(driver.tap(*picker->clearBtn()));
    driver.settle();
    EXPECT_EQ(picker->searchTextField()->text(), "");
    EXPECT_TRUE(picker->searchTabelView()->isHidden());
    EXPECT_FALSE(picker->clearBtn()->isHidden());
    EXPECT_FALSE(picker->searchImgSelected()->isHidden());
    EXPECT_EQ(searchKeywords().size(), 2u) << "clearing sends nothing";
}

// "大" is held back by the server; "大作", typed after it, is answered first. The late reply to
// "大" must not replace the list of "大作".
TEST_F(GamePickersTest, AnEarlierKeywordsLateReplyOrFailureIsDropped) {
    auto picker = presentGamePicker();
    waitForGames(*picker);
    // The Delay fault is set only until the request for "大" is recorded, then cleared, so only
    // that one reply is held back.
    server.setFault(kSearchPath, devserver::Fault::Delay, 3);
    type(*picker, "大");
    ASSERT_TRUE(waitFor([&] { return searchKeywords().size() == 1; }));
    server.clearFaults();
    type(*picker, "作");
    ASSERT_TRUE(waitFor([&] { return picker->searchArray().size() == 1; }));
    EXPECT_THAT(namesOf(picker->searchArray()), ElementsAre("消除大作战"));

    // Waiting for network idle lets the held reply for "大" arrive, and the list must still be the
    // one for "大作".
    waitForNetworkIdle();
    EXPECT_THAT(searchKeywords(), ElementsAre("大", "大作"));
    EXPECT_THAT(namesOf(picker->searchArray()), ElementsAre("消除大作战"));
    settle();
    EXPECT_THAT(shownNames(*picker->searchTabelView()), ElementsAre("消除大作战"));

    // Likewise a failure: the earlier keyword's says nothing about the list asked for now, the
    // failure of the search last sent does.
    auto earlier = net::HttpRequest::create(requestURL(kRequestGameAssociate, {{"keyWord", "大"}}));
    earlier->setTag(kRequestGameAssociate);
    picker->requestFailed(earlier);
    driver.settle();
    EXPECT_EQ(tip(), "");
    // The connection is dropped for the search now being sent, "大作战", so its failure must show
    // kFailedTip.
    server.setFault(kSearchPath, devserver::Fault::DropConnection);
    type(*picker, "战");
    EXPECT_TRUE(waitFor([&] { return tip() == SearchGameViewControllerNew::kFailedTip; }));
}

TEST_F(GamePickersTest, AFailureShowsTheTipAndKeepsTheLists) {
    ASSERT_TRUE(DBManager::instance().insertWithTable("localGameName", {{"name", "天空之城"}, {"flag", ""}}));
    auto picker = presentGamePicker();
    waitForGames(*picker);
    // A first search succeeds, so there are results for the failure to keep.
    type(*picker, "星");
    ASSERT_TRUE(waitFor([&] { return picker->searchArray().size() == 1; }));

    server.setFault(kSearchPath, devserver::Fault::DropConnection);
    type(*picker, "海");
    ASSERT_TRUE(waitFor([&] { return tip() == SearchGameViewControllerNew::kFailedTip; }));
    waitForNetworkIdle();
    settle();
    // After the failed search for "星海", the results of "星" stay, along with the 12 server games
    // and the recent row.
    EXPECT_THAT(namesOf(picker->searchArray()), ElementsAre("星海守卫"));
    EXPECT_THAT(shownNames(*picker->searchTabelView()), ElementsAre("星海守卫"));
    EXPECT_EQ(picker->gamesArray().size(), 12u);
    EXPECT_THAT(namesOf(picker->localGamesArray()), ElementsAre("天空之城"));
}

TEST_F(GamePickersTest, AFailedListShowsTheTipInEitherPicker) {
    // The list request fails from the start. The recent list still shows, because its rows come
    // from the database.
    server.setFault(kListPath, devserver::Fault::DropConnection);
    ASSERT_TRUE(DBManager::instance().insertWithTable("localGameName", {{"name", "天空之城"}, {"flag", ""}}));
    auto game = presentGamePicker();
    ASSERT_TRUE(waitFor([&] { return tip() == SearchGameViewControllerNew::kFailedTip; }));
    EXPECT_THAT(game->gamesArray(), IsEmpty());
    EXPECT_THAT(shownNames(*game->localGameTableView()->tableView()), ElementsAre("天空之城"));
    // The picker is closed and time moves on until the tip is empty, so the tip the life picker
    // then shows is its own.
    game->turnBack();
    settle();
    advance(5);  // the tip goes
    driver.settle();
    ASSERT_EQ(tip(), "");

    auto life = presentLifePicker();
    ASSERT_TRUE(waitFor([&] { return tip() == SearchGameViewController::kFailedTip; }));
    EXPECT_THAT(life->gamesArray(), IsEmpty());
}

TEST_F(GamePickersTest, AChosenGameReachesTheDelegateOnceAndThePickerCloses) {
    const std::string icon1 = server.baseURL() + "static/games/game01.png";
    ASSERT_TRUE(DBManager::instance().insertWithTable("localGameName", {{"name", "最近的游戏"}, {"flag", "http://x/r.png"}}));
    struct Case {
        const char* list;
        std::function<void(SearchGameViewControllerNew&)> open;
        std::string row;
        std::pair<std::string, std::string> expected;
    };
    // There are three ways to reach a row: the recent page as opened, the server page after
    // scrollToPage(1), and search results after typing "星海".
    const std::vector<Case> cases = {
        {"recent", [](SearchGameViewControllerNew&) {}, "最近的游戏", {"最近的游戏", "http://x/r.png"}},
        {"server", [this](SearchGameViewControllerNew& p) {
             p.segmentedPager()->scrollToPage(1, false);
             settle();
         }, "星海守卫", {"星海守卫", icon1}},
        {"search", [this](SearchGameViewControllerNew& p) {
             type(p, "星海");
             ASSERT_TRUE(waitFor([&] { return p.searchArray().size() == 1; }));
             settle();
         }, "星海守卫", {"星海守卫", icon1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        publish->picked.clear();
        auto picker = presentGamePicker();
        waitForGames(*picker);
        c.open(*picker);
        ASSERT_TRUE(driver.tapItem(c.row));
        // A second tap while the picker slides away.
        driver.tapItem(c.row);
        settle();
        EXPECT_THAT(publish->picked, ElementsAre(c.expected));
        EXPECT_FALSE(presenting());
    }

    publish->picked.clear();
    auto life = presentLifePicker();
    // The life picker asks for its own list with classType "life" and receives 8 games.
    ASSERT_TRUE(waitFor([&] { return life->gamesArray().size() == 8; }));
    settle();
    auto asked = server.requestsTo(kListPath);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().query, (base::QueryItems{{"classType", "life"}, {"keyWord", ""}}));
    ASSERT_TRUE(driver.tapItem("萌宠"));
    settle();
    EXPECT_THAT(publish->picked, ElementsAre(std::pair<std::string, std::string>{"萌宠", server.baseURL() + "static/games/game15.png"}));
    EXPECT_FALSE(presenting());
}

// The recent list lies beside the hot list and holds the same name: a script's tap right after
// the switch to the hot list reaches the row the user sees once the lists stop moving, and a name
// only the list off screen holds is not tapped at all.
TEST_F(GamePickersTest, AScriptsTapReachesTheRowOnScreenNotTheSameNameInTheListBesideIt) {
    ASSERT_TRUE(DBManager::instance().insertWithTable("localGameName", {{"name", "极速飞车"}, {"flag", "http://x/r.png"}}));
    ASSERT_TRUE(DBManager::instance().insertWithTable("localGameName", {{"name", "只在最近"}, {"flag", "http://x/o.png"}}));
    auto picker = presentGamePicker();
    waitForGames(*picker);
    std::ostringstream out, err;
    automation::ScriptRunner runner(driver, out, err);

    EXPECT_EQ(runner.runText("tap \"热门游戏\"\ntapitem \"只在最近\"\n"), 1);
    EXPECT_NE(err.str().find("script:2: tapitem: no list shows \"只在最近\" where a user can tap it"), std::string::npos)
        << err.str();
    EXPECT_EQ(picker->segmentedPager()->selectedPageIndex(), 1);
    EXPECT_TRUE(publish->picked.empty());

    picker->segmentedPager()->scrollToPage(0, false);
    settle();
    // "极速飞车" is in both lists. The pick must carry the server's game03 icon rather than the recent
    // list's r.png, which shows the tap reached the hot list's row.
    EXPECT_EQ(runner.runText("tap \"热门游戏\"\ntapitem \"极速飞车\"\n"), 0) << err.str();
    settle();
    EXPECT_THAT(publish->picked,
                ElementsAre(std::pair<std::string, std::string>{"极速飞车", server.baseURL() + "static/games/game03.png"}));
    EXPECT_FALSE(presenting());
}

TEST_F(GamePickersTest, WithoutADelegateATappedRowDoesNothing) {
    // With no delegate, a tapped row leaves the picker open, and only the back button closes it.
    auto picker = presentGamePicker(false);
    waitForGames(*picker);
    picker->segmentedPager()->scrollToPage(1, false);
    settle();
    ASSERT_TRUE(driver.tapItem("龙脉传说"));
    settle();
    EXPECT_TRUE(presenting());
    ASSERT_TRUE(driver.tap(*picker->header().backButton));
    settle();
    EXPECT_FALSE(presenting());
}

TEST_F(GamePickersTest, ReturnAScrollOrATouchOnThePagePutsTheKeyboardAway) {
    // Fifteen recent games give the recent list enough rows to be dragged in the "recent scroll"
    // case.
    for (int i = 0; i < 15; ++i)
        ASSERT_TRUE(DBManager::instance().insertWithTable("localGameName", {{"name", "游戏" + std::to_string(i)}}));
    auto picker = presentGamePicker();
    waitForGames(*picker);
    auto& field = *picker->searchTextField();
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"return", [&] {
             ASSERT_TRUE(driver.pressReturn());
             // textFieldShouldReturn is also called directly, to check the value it returns.
             EXPECT_FALSE(picker->textFieldShouldReturn(field)) << "the return key answers NO";
         }},
        {"scroll", [&] {
             picker->segmentedPager()->scrollToPage(1, false);
             settle();
             // With a finger above the keyboard, which covers the lower part of the list.
             ASSERT_TRUE(driver.drag({160, 300}, {160, 180}));
         }},
        {"recent scroll", [&] {
             picker->segmentedPager()->scrollToPage(0, false);
             settle();
             ASSERT_TRUE(driver.tap(field));
             ASSERT_TRUE(driver.drag({160, 300}, {160, 180}));
         }},
        {"touch on the title", [&] { ASSERT_TRUE(driver.tap(*picker->header().titleLabel)); }},
    };
    // Each case starts with the field focused, tapping it if the previous case took the focus
    // away, so each action alone must put the keyboard away.
    for (const auto& [what, act] : cases) {
        SCOPED_TRACE(what);
        if (!field.isFirstResponder()) {
            ASSERT_TRUE(driver.tap(field));
        }
        ASSERT_TRUE(field.isFirstResponder());
        act();
        driver.settle();
        EXPECT_FALSE(field.isFirstResponder());
    }
}

TEST_F(GamePickersTest, BothPickersLookAsDrawn) {
    ASSERT_TRUE(DBManager::instance().insertWithTable(
        "localGameName", {{"name", "方块世界"}, {"flag", server.baseURL() + "static/games/game04.png"}}));
    ASSERT_TRUE(DBManager::instance().insertWithTable("localGameName", {{"name", "无图标的游戏"}, {"flag", ""}}));
    auto picker = presentGamePicker();
    waitForGames(*picker);
    settle();
    // The wait lasts until every icon with an address has loaded, so the golden picture is not
    // taken while placeholders still show.
    ASSERT_TRUE(waitFor([&] { return iconsShown(*picker->localGameTableView()->tableView(), "game_icon.png"); }));
    EXPECT_TRUE(testsupport::matchesGoldenText(testsupport::dumpTree(*picker), "tests/share/golden/game_picker.txt"));
    EXPECT_TRUE(looksLike("tests/share/golden/game_picker.png"));
    picker->turnBack();
    settle();

    auto life = presentLifePicker();
    ASSERT_TRUE(waitFor([&] { return !life->gamesArray().empty(); }));
    settle();
    // The life picker uses its own kPlaceholder for the same wait before its picture is taken.
    ASSERT_TRUE(waitFor([&] { return iconsShown(*life->tableView(), SearchGameViewController::kPlaceholder); }));
    EXPECT_TRUE(testsupport::matchesGoldenText(testsupport::dumpTree(*life), "tests/share/golden/life_picker.txt"));
    EXPECT_TRUE(looksLike("tests/share/golden/life_picker.png"));
}

}  // namespace
