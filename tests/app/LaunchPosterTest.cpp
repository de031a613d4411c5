// The version check's dialog, the poster sync into "Documents/posters/" and the "posters" rows,
// the poster chosen at a start, and the first-start guide in the running app.
#include "AppFixture.h"

#include "app/LaunchPosterFiles.h"
#include "base/Date.h"
#include "base/FileManager.h"
#include "base/Sandbox.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "db/DBManager.h"
#include "net/RequestCodes.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/ModalView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>

namespace {

// The poster sync endpoint. Counting requests to it shows when a start's own sync has gone out.
const char* kPosterPath = "/home/index/launchImage.html";

// Folder contents as a set, so comparisons ignore listing order.
std::set<std::string> posterFiles() {
    auto names = base::files::list(LaunchPosterFiles::folder());
    return {names.begin(), names.end()};
}

// The app's database by name; the tests read and seed the posters table through it directly.
DBManager& db() {
    return DBManager::instance().initWithDBName("myDATABASE");
}

// Each row flattened to 'id start end', for example '7 100 200', so rows compare as strings.
std::vector<std::string> posterRows() {
    std::vector<std::string> out;
    for (const DBRow& row : db().doQueryAllWithTable("posters"))
        out.push_back(row.at("launch_id") + " " + row.at("startTime") + " " + row.at("endTime"));
    return out;
}

std::string storedChangeTime() {
    return base::UserDefaults::standard().stringForKey("kLaunchImageChangeTime").value_or("<none>");
}

class LaunchPosterTest : public testsupport::AppTest {
protected:
    // baseURL ends in a slash, so the server sees paths like /static/posters/poster01.png.
    std::string image(const std::string& name) { return server.baseURL() + "static/posters/" + name; }
    // Calls the main controller's request callback directly, with no network request, as if the
    // request with that code had just finished with this data.
    void reply(int code, const base::Json& data) { mainController().requestFinished(nullptr, code, data); }
    // Launches, and lets the start's own poster sync finish before the test goes on.
    void launchSettled(Start start) {
        // Counting before launch lets the wait see this start's request even after earlier starts
        // in the same test.
        const size_t before = server.requestsTo(kPosterPath).size();
        launch(start);
        EXPECT_TRUE(waitFor([&] { return server.requestsTo(kPosterPath).size() > before; }));
        waitForNetworkIdle();
    }
    // Inserts the row and copies a bundled picture to the poster's file, so the row has a readable
    // image. With withFile false only the row is written.
    void seedPoster(const std::string& id, const std::string& start, const std::string& end, bool withFile = true) {
        db().insertWithTable("posters", {{"launch_id", id}, {"startTime", start}, {"endTime", end}});
        if (!withFile) return;
        base::files::createDirectory(LaunchPosterFiles::folder());
        base::files::copy(base::resourcesDir() + "/images/bt_user@2x.png", *LaunchPosterFiles::imagePath(id));
    }
};

// The stored change time is older than the sample data. The server's sample holds one poster whose
// picture fails, so not every image arrives: the old time is kept, and the next start asks with it
// again.
TEST_F(LaunchPosterTest, TheServersPostersArriveExceptTheFailingOneAndTheOldTimeIsAskedAgain) {
    base::UserDefaults::standard().setString("kLaunchImageChangeTime", "1400000000");
    launchSettled(Start::Returning);
    // The sample data: two posters and one whose picture is missing on the server.
    ASSERT_TRUE(waitFor(
        [&] { return posterRows().size() == 2 && server.requestsTo("/static/posters/poster03.png").size() == 1; }));
    waitForNetworkIdle();
    // Files are named id.png; the failed poster left neither a row nor a file.
    EXPECT_EQ(posterFiles(), (std::set<std::string>{"301.png", "302.png"}));
    EXPECT_EQ(storedChangeTime(), "1400000000");

    launchSettled(Start::Returning);
    // The request's time parameter carries the stored change time.
    EXPECT_EQ(server.requestsTo(kPosterPath).back().queryValue("time"), "1400000000");
}

TEST_F(LaunchPosterTest, ASyncWhoseImagesAllArriveStoresRowsAndItsChangeTime) {
    // With result false a reply changes nothing (see the next test), so only the replies fed by
    // hand act here.
    server.setFault(kPosterPath, devserver::Fault::ResultFalse);
    launchSettled(Start::Returning);
    base::UserDefaults::standard().setString("kLaunchImageChangeTime", "1");
    // This row must be gone once a fresh sync begins.
    seedPoster("old", "0", "1");

    // starttime and endtime may come as a number or a string; both are stored as text, so 100 and
    // "200" become '100' and '200'.
    reply(kRequestLaunchImage,
          {{"result", true},
           {"changetime", 1500000000},
           {"data",
            {{{"launch_id", "7"}, {"flag", image("poster01.png")}, {"starttime", 100}, {"endtime", "200"}},
             {{"launch_id", "a_b-9"}, {"flag", image("poster02.png")}, {"starttime", "300"}, {"endtime", 400}}}}});
    // The old poster goes at once.
    EXPECT_TRUE(posterRows().empty());
    // Images download after the reply, and the stored change time appears once both have arrived.
    // The rows are then sorted so the comparison ignores insertion order.
    ASSERT_TRUE(waitFor([] { return storedChangeTime() == "1500000000"; }));
    auto rows = posterRows();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"7 100 200", "a_b-9 300 400"}));
    EXPECT_EQ(posterFiles(), (std::set<std::string>{"7.png", "a_b-9.png"}));
}

TEST_F(LaunchPosterTest, RepliesThatChangeNothingOrClearEverything) {
    server.setFault(kPosterPath, devserver::Fault::ResultFalse);
    launchSettled(Start::Returning);
    struct Case {
        const char* name;
        base::Json reply;
        bool cleared;
    };
    // A reply whose result is false or absent, or that is not an object, changes nothing. Result
    // true with empty or null data clears every row and file. In no case is the reply's changetime
    // '9' stored.
    const Case cases[] = {
        {"result false", {{"result", false}, {"changetime", "9"}, {"data", base::Json::array()}}, false},
        {"result missing", {{"changetime", "9"}, {"data", base::Json::array()}}, false},
        {"not an object", base::Json(), false},
        {"empty data", {{"result", true}, {"changetime", "9"}, {"data", base::Json::array()}}, true},
        {"null data", {{"result", true}, {"changetime", "9"}, {"data", nullptr}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from one row with its file and the time '5', so 'cleared' shows as both
        // the row and the file going.
        db().deleteWithTable("posters");
        base::UserDefaults::standard().setString("kLaunchImageChangeTime", "5");
        seedPoster("11", "0", "9");
        reply(kRequestLaunchImage, c.reply);
        // Lets any download the reply started finish before checking.
        waitForNetworkIdle();
        EXPECT_EQ(posterRows().empty(), c.cleared);
        EXPECT_EQ(posterFiles().empty(), c.cleared);
        EXPECT_EQ(storedChangeTime(), "5");
    }
}

TEST_F(LaunchPosterTest, UnsafeNamesFailedRepliesAndOtherSchemesStoreNothing) {
    server.setFault(kPosterPath, devserver::Fault::ResultFalse);
    launchSettled(Start::Returning);
    base::UserDefaults::standard().setString("kLaunchImageChangeTime", "5");
    const std::string library = base::Sandbox::home() + "/Library";
    const auto poster = [&](const std::string& id, const std::string& flag) {
        return base::Json{{"launch_id", id}, {"flag", flag}, {"starttime", "0"}, {"endtime", "9"}};
    };
    reply(kRequestLaunchImage,
          {{"result", true},
           {"changetime", "6"},
           {"data",
            base::Json::array({poster("../../Library/evil", image("poster01.png")),
                               poster("a/b", image("poster01.png")), poster("", image("poster01.png")),
                               poster("..", image("poster01.png")), poster("missing", image("nothing-here.png")),
                               poster("file", "file://" + base::resourcesDir() + "/images/bt_user@2x.png"),
                               poster("ftp", "ftp://127.0.0.1/x.png"), poster("ok", image("poster02.png"))})}});
    // Waits for both the stored row and the request for the missing picture, so the success and
    // the failure have both happened before the checks.
    ASSERT_TRUE(waitFor([] { return posterRows().size() == 1; }));
    ASSERT_TRUE(waitFor([&] { return !server.requestsTo("/static/posters/nothing-here.png").empty(); }));
    waitForNetworkIdle();
    EXPECT_EQ(posterRows(), (std::vector<std::string>{"ok 0 9"}));
    EXPECT_EQ(posterFiles(), (std::set<std::string>{"ok.png"}));
    // Neither the traversal id nor 'a/b' wrote outside the poster folder.
    EXPECT_FALSE(base::files::exists(library + "/evil.png"));
    EXPECT_FALSE(base::files::exists(base::Sandbox::documents() + "/b.png"));
    // Only the http addresses with plain names were asked for.
    EXPECT_TRUE(server.requestsTo("/static/posters/poster01.png").empty());
    EXPECT_EQ(storedChangeTime(), "5");
}

// Every start's own sync changes nothing, so each start chooses only among the rows this loop
// sets.
TEST_F(LaunchPosterTest, TheFirstPosterWhosePeriodHoldsNowShowsAtAStart) {
    // The start's own sync changes nothing, so each start sees exactly the rows set here.
    server.setFault(kPosterPath, devserver::Fault::ResultFalse);
    // "now+N" in a time stands for the clock of that start (each poster shown moves it on); what
    // follows the number stays.
    const auto at = [](const std::string& text) {
        // Replaces 'now' and the number after it with the start's whole second plus that number,
        // keeping the text around it. At 1000.7, 'now-5' gives '995' and 'now+1.5' gives '1001.5'.
        // A bare 'now' adds 0, and text without 'now' passes through unchanged.
        const size_t mark = text.find("now");
        if (mark == std::string::npos) return text;
        size_t used = 0;
        // Any text after 'now' must begin with a number std::stoll can read; every row below
        // starts it with a sign and digits.
        const int64_t delta = mark + 3 < text.size() ? std::stoll(text.substr(mark + 3), &used) : 0;
        return text.substr(0, mark) + std::to_string(int64_t(std::floor(base::now())) + delta) +
               text.substr(mark + 3 + used);
    };
    // What stands at a poster's file: its picture, nothing, a folder, or bytes no picture reads.
    enum class File { Picture, Missing, Folder, Unreadable };
    struct Row {
        std::string id, start, end;
        File file = File::Picture;
    };
    struct Case {
        const char* name;
        std::vector<Row> rows;
        std::string shown;  // empty: no poster
    };
    // Rows go in in table order, and the first whose start <= now <= end and whose file reads as a
    // picture is shown. In 'lenient times', 'soon' reads as 0, which is already past, so 'junk'
    // wins over the later row.
    const std::vector<Case> cases = {
        {"both hold: the first row", {{"a", "now+0", "now+10"}, {"b", "now-5", "now+5"}}, "a"},
        {"end equal to now holds", {{"late", "now-10", "now-1"}, {"edge", "now-10", "now+0"}}, "edge"},
        {"missing file skipped", {{"gone", "now-1", "now+1", File::Missing}, {"here", "now-1", "now+1"}}, "here"},
        // Read at every start: what cannot be read must neither end the app nor show blank.
        {"a folder in the file's place skipped", {{"dir", "now-1", "now+1", File::Folder}, {"here", "now-1", "now+1"}}, "here"},
        {"an unreadable file skipped", {{"cut", "now-1", "now+1", File::Unreadable}, {"here", "now-1", "now+1"}}, "here"},
        {"nothing readable: no poster", {{"dir", "now-1", "now+1", File::Folder}, {"cut", "now-1", "now+1", File::Unreadable}}, ""},
        {"lenient times", {{"junk", "soon", "now+5"}, {"text", " now-1xyz", "now+1.5"}}, "junk"},
        {"lenient times, leading blanks", {{"text", " now-1xyz", "now+1.5"}}, "text"},
        {"not yet", {{"future", "now+1", "now+100"}}, ""},
        {"unplain id never read", {{"../posters/a", "now-1", "now+1"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().deleteWithTable("posters");
        // Removing the whole folder clears the last case's files, including a folder made in a
        // file's place.
        base::files::remove(LaunchPosterFiles::folder());
        for (const Row& r : c.rows) {
            db().insertWithTable("posters", {{"launch_id", r.id}, {"startTime", at(r.start)}, {"endTime", at(r.end)}});
            base::files::createDirectory(LaunchPosterFiles::folder());
            // A non-plain id gets its row but no file, since imagePath gives it no path.
            if (!LaunchPosterFiles::isPlainId(r.id)) continue;
            const std::string image = *LaunchPosterFiles::imagePath(r.id);
            const std::string picture = base::resourcesDir() + "/images/bt_user@2x.png";
            switch (r.file) {
                case File::Picture: base::files::copy(picture, image); break;
                case File::Missing: break;
                case File::Folder: base::files::createDirectory(image); break;
                case File::Unreadable:
                    // The first 100 bytes of a real picture: the file exists but holds no complete
                    // image.
                    base::files::writeAtomically(image, base::files::readFile(picture).value_or("").substr(0, 100));
                    break;
            }
        }
        // A file the unplain id would name, were it read as a path.
        base::files::copy(base::resourcesDir() + "/images/bt_user@2x.png",
                          base::Sandbox::documents() + "/a.png");
        // The extra file in Documents exists only during this start, so later cases never see it.
        launchSettled(Start::Returning);
        base::files::remove(base::Sandbox::documents() + "/a.png");
        // Empty when no poster was shown.
        auto poster = appDelegate->launchScreenView();
        if (c.shown.empty()) {
            EXPECT_FALSE(poster);
            continue;
        }
        ASSERT_TRUE(poster);
        EXPECT_EQ(poster->imgPath(), *LaunchPosterFiles::imagePath(c.shown));
        // While the poster shows, its window is key instead of the main window. Advancing virtual
        // time by 3.5 s closes it and hands key status back.
        EXPECT_TRUE(poster->isKeyWindow());
        EXPECT_FALSE(appDelegate->window()->isKeyWindow());
        advance(3.5);
        EXPECT_FALSE(appDelegate->launchScreenView());
        EXPECT_TRUE(appDelegate->window()->isKeyWindow());
    }
}

// Update replies are fed directly. Flag 'A' gives one button and tag 11, 'U' gives two buttons and
// tag 22 with cancel first, and 'N', empty data or data that is not a list give no dialog. The
// result field is not read. Only the confirm button opens update_url, and only when the address is
// non-empty.
TEST_F(LaunchPosterTest, TheUpdateDialogOpensTheAddressOnlyForItsConfirmButton) {
    launchSettled(Start::Returning);
    struct Case {
        const char* name;
        base::Json reply;
        std::vector<std::string> buttons;  // empty: no dialog
        std::string press;
        std::string opened;  // empty: nothing opened
    };
    const std::string url = "https://example.org/update";
    const auto entry = [](const std::string& flag, const std::string& address) {
        return base::Json::array(
            {{{"change_log", "1. 更流畅\n2. 修复问题"}, {"update_flag", flag}, {"update_url", address}}});
    };
    const std::vector<Case> cases = {
        {"forced, confirm", {{"result", true}, {"data", entry("A", url)}}, {"确定"}, "确定", url},
        {"forced, no address", {{"result", true}, {"data", entry("A", "")}}, {"确定"}, "确定", ""},
        {"optional, cancel", {{"result", true}, {"data", entry("U", url)}}, {"取消", "确定"}, "取消", ""},
        {"optional, confirm", {{"result", true}, {"data", entry("U", url)}}, {"取消", "确定"}, "确定", url},
        {"result false is not looked at", {{"result", false}, {"data", entry("A", url)}}, {"确定"}, "确定", url},
        {"no update", {{"result", true}, {"data", entry("N", url)}}, {}, "", ""},
        {"empty data", {{"result", true}, {"data", base::Json::array()}}, {}, "", ""},
        {"data not a list", {{"result", true}, {"data", {{"update_flag", "A"}}}}, {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // openedURLs keeps growing across cases, so each case compares against its own starting
        // count.
        const size_t openedBefore = ui::Application::shared().openedURLs().size();
        reply(kRequestUpdateVersion, c.reply);
        // Lets the dialog appear before the modals are counted.
        driver.settle();
        auto modals = ui::ModalView::visibleModals();
        if (c.buttons.empty()) {
            EXPECT_TRUE(modals.empty());
            continue;
        }
        ASSERT_EQ(modals.size(), 1u);
        auto alert = std::dynamic_pointer_cast<ui::AlertView>(modals.back());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->tag(), c.buttons.size() == 1 ? 11 : 22);
        ASSERT_EQ(alert->numberOfButtons(), int(c.buttons.size()));
        for (int i = 0; i < alert->numberOfButtons(); ++i) EXPECT_EQ(alert->buttonTitleAtIndex(i), c.buttons[i]);
        ASSERT_TRUE(alert->contentView());
        // The title text must be on screen, and the content view must be 240 points wide.
        EXPECT_TRUE(driver.findByText("版本更新提示"));
        EXPECT_EQ(alert->contentView()->frame().size.width, 240);

        ASSERT_TRUE(driver.chooseButton(c.press));
        // One second of virtual time lets the dialog finish closing before the modal list is
        // checked.
        advance(1);
        EXPECT_TRUE(ui::ModalView::visibleModals().empty());
        const auto& opened = ui::Application::shared().openedURLs();
        if (c.opened.empty()) {
            EXPECT_EQ(opened.size(), openedBefore);
        } else {
            ASSERT_EQ(opened.size(), openedBefore + 1);
            EXPECT_EQ(opened.back(), c.opened);
        }
    }
}

// A start with the stored defaults is a first start: the guide window is key, has three pages, and
// no poster shows over it.
TEST_F(LaunchPosterTest, AFirstStartShowsTheGuideUntilItsButton) {
    launchSettled(Start::AsStored);
    auto guide = appDelegate->guideView();
    ASSERT_TRUE(guide);
    EXPECT_TRUE(guide->isKeyWindow());
    EXPECT_EQ(guide->pageControl()->numberOfPages(), 3);
    EXPECT_FALSE(appDelegate->launchScreenView());
    // A 200-point drag to the left moves the guide to page 1.
    ASSERT_TRUE(driver.drag(*guide->scrollView(), -200, 0));
    advance(1);
    EXPECT_EQ(guide->pageControl()->currentPage(), 1);
    // Leaving ends on the last page, index 2; the guide hides and the main window becomes key.
    ASSERT_TRUE(leaveGuide());
    EXPECT_EQ(guide->pageControl()->currentPage(), 2);
    EXPECT_TRUE(appDelegate->window()->isKeyWindow());
    EXPECT_FALSE(guide->isVisible());

    // The guide shows once: a second start with the stored defaults has none.
    launchSettled(Start::AsStored);
    EXPECT_FALSE(appDelegate->guideView());
}

}  // namespace
