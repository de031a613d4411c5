/*
 * Starts the app before each test, takes its VideoListViewController and creates the video folder.
 * Helpers then insert localVideos rows, optionally writing the movie file first, reload the table,
 * and read back cells, item names and stored rows. Every helper uses the `list` set in SetUp and
 * the store reached through db(), so SetUp has to succeed first. sameColor compares two colours
 * channel by channel within 1e-6.
 */
#pragma once
// The video manager in the running app, with rows and movie files written the way the recording
// session stores them.

#include "AppFixture.h"
#include "base/FileManager.h"
#include "base/Sandbox.h"
#include "db/DBManager.h"
#include "library/VideoListViewController.h"
#include "ui/Color.h"

#include <string>

class VideoListTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        launch();
        list = page<VideoListViewController>();
        ASSERT_TRUE(list);
        ASSERT_TRUE(base::files::createDirectory(folder()));
    }

    static std::string folder() { return VideoListViewController::videoFolder(); }
    static std::string pathOf(const std::string& name) { return base::files::join(folder(), name); }
    static DBManager& db() { return DBManager::instance().initWithDBName("myDATABASE"); }

    // A row for `name` in Documents/video/ (its file written when `contents` is given); the
    // columns default to a 20-second recording.
    void addRow(const std::string& name, const DBValueMap& overrides = {}, const char* contents = "movie") {
        DBValueMap row{{"name", name},           {"originPath", pathOf(name)}, {"lengthString", "00:20"},
                       {"length", "20"},         {"size", "1000"},             {"coverPath", ""},
                       {"coverTime", "0"},       {"createDate", "2015-06-01_10_20_30"},
                       {"uploadSeccuss", "0"}};
        // Overrides replace defaults key by key and may add columns the defaults lack, such as
        // videokey or uploadPath. The file is then written at the final originPath, so an
        // overridden path gets the contents; a null `contents` writes no file, for movies written
        // separately.
        for (const auto& [k, v] : overrides) row[k] = v;
        if (contents) {
            ASSERT_TRUE(base::files::writeAtomically(row["originPath"], contents));
        }
        ASSERT_TRUE(db().insertWithTable("localVideos", row));
    }
    void reload() {
        list->refreshTableView();
        // One second of app time and a settle let the work queued by the refresh run before the
        // list is read.
        advance(1);
        driver.settle();
    }
    std::shared_ptr<LocalVideoListCell> cell(int row) {
        driver.settle();
        // Null when the row has no cell or its cell is not a LocalVideoListCell.
        return std::dynamic_pointer_cast<LocalVideoListCell>(
            list->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& item : list->videoItemArray()) out.push_back(item->videoName);
        return out;
    }
    DBRows rows() { return db().doQueryAllWithTable("localVideos"); }

    std::shared_ptr<VideoListViewController> list;
};

inline bool sameColor(const ui::Color& a, const ui::Color& b) {
    return std::abs(a.r - b.r) < 1e-6 && std::abs(a.g - b.g) < 1e-6 && std::abs(a.b - b.b) < 1e-6 &&
           std::abs(a.a - b.a) < 1e-6;
}
