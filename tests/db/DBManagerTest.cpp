/*
 * Tests DBManager against a real SQLite file in a sandboxed documents folder, checking every
 * result through a second, independent connection (RawFile) rather than through DBManager's own
 * answers. DBManagerTest gives each test a fresh sandbox, and openDB() builds a detached manager
 * opening "myDATABASE" there. Groups cover creating and upgrading the schema, setting aside
 * unreadable or foreign files, bound values and refused names, failures, and concurrency.
 * DBHeldFileTest runs on a virtual clock: another connection holds the file while callback-style
 * operations queue, and advance() lets their retries run.
 */
#include "db/DBManager.h"

#include "support/TestSupport.h"

#include "base/Sandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <future>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Direct access to the file, so the tests see what is really stored, not what DBManager says.
class RawFile {
public:
    // Opens or creates the file at path; the open result is not checked, so a failed open shows up
    // later as empty rows or a failed exec.
    explicit RawFile(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
    ~RawFile() { sqlite3_close(db_); }

    void exec(const std::string& sql) {
        char* error = nullptr;
        int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
        // The assertion fails the calling test and returns from exec only, so the statement text
        // and SQLite's message appear in the failure output.
        ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
    }
    // Every row, each as its columns' texts in order ("NULL" for NULL).
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt* stmt = nullptr;
        // A statement that cannot be prepared, such as one naming a missing table, yields no rows,
        // so scalar() gives "" and columns() gives an empty list.
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return out;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row.push_back(text ? text : "NULL");
            }
            out.push_back(row);
        }
        sqlite3_finalize(stmt);
        return out;
    }
    std::string scalar(const std::string& sql) {
        auto r = rows(sql);
        return r.empty() ? "" : r[0][0];
    }
    // Column names in table order.
    std::vector<std::string> columns(const std::string& table) {
        std::vector<std::string> out;
        for (const auto& row : rows("pragma table_info(" + table + ")")) out.push_back(row[1]);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

// "name type" as declared, in creation order.
const std::vector<std::string> kLocalVideosColumns = {
    "id integer primary key autoincrement", "name VARCHAR", "originPath VARCHAR", "lengthString VARCHAR",
    "length integer", "size integer", "coverPath VARCHAR", "coverTime VARCHAR", "createDate VARCHAR",
    "uploadPath VARCHAR", "videokey VARCHAR", "token VARCHAR", "tokenCreateDate VARCHAR", "uploadProgress VARCHAR",
    "uploadName VARCHAR", "uploadGameName VARCHAR", "uploadSeccuss integer"};

// Returns the whole file as bytes; a path that cannot be opened as a file (missing, folder,
// looping link) gives "".
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void writeAll(const std::string& path, const std::string& bytes) {
    // Truncates any existing file first, so writing "" leaves a zero-byte file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Takes the text before the first space, so "length integer" gives "length"; a bare name with no
// space comes back whole, because find returns npos.
std::string nameOf(const std::string& declaration) { return declaration.substr(0, declaration.find(' ')); }

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    // Separates with ", " only between parts: {"a", "b"} gives "a, b" and an empty list gives "".
    for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}

class DBManagerTest : public ::testing::Test {
protected:
    // Every test gets its own temporary home, so no file carries over from one test to the next.
    void SetUp() override { ASSERT_TRUE(base::Sandbox::setUp(home_.path())); }

    std::string dbPath() const { return base::Sandbox::documents() + "/myDATABASE"; }
    DBManager& openDB() {
        // Each call replaces db_, destroying any earlier manager, and returns the manager the new
        // one's initWithDBName hands back.
        db_ = DBManager::makeDetached();
        return db_->initWithDBName("myDATABASE");
    }
    std::vector<std::string> names(const DBRows& rows) {
        std::vector<std::string> out;
        // at() throws if a row lacks "name", so it is only used on tables that have that column.
        for (const auto& row : rows) out.push_back(row.at("name"));
        return out;
    }

    testsupport::TempDir home_;
    std::unique_ptr<DBManager> db_;
};

// ---- creating and upgrading the file ----

TEST_F(DBManagerTest, NewFileGetsTheFiveTablesAsCreatedAndVersion3) {
    openDB();
    RawFile raw(dbPath());
    // A brand-new file is stamped with the current schema version, 3, without going through any
    // upgrade step.
    EXPECT_EQ(raw.scalar("pragma user_version"), "3");
    // The tables in creation order, each exactly as declared.
    EXPECT_THAT(
        raw.rows("select sql from sqlite_master where type = 'table' and name != 'sqlite_sequence' order by rowid"),
        ElementsAre(
            ElementsAre("CREATE TABLE localVideos (" + joined(kLocalVideosColumns) + ")"),
            ElementsAre("CREATE TABLE userInfo (id integer primary key autoincrement, userId VARCHAR, name VARCHAR, "
                        "nickName VARCHAR, sex INTEGER, age INTEGER, area VARCHAR, avatarPath VARCHAR)"),
            ElementsAre("CREATE TABLE posters (id integer primary key autoincrement, launch_id VARCHAR, "
                        "startTime VARCHAR, endTime VARCHAR)"),
            ElementsAre("CREATE TABLE localGameName (id integer primary key autoincrement, name VARCHAR, "
                        "flag VARCHAR)"),
            ElementsAre("CREATE TABLE searchHistory (id integer primary key autoincrement, name VARCHAR)")));
}

// One starting state for the upgrade: the stored user_version and the localVideos columns missing
// from the full declaration.
struct OldFileCase {
    int version;
    std::vector<std::string> missing;  // columns the older schema lacked
    std::vector<std::string> gained;   // columns appended by the upgrade, in order
};

// Lets gtest print a case by its version instead of dumping raw bytes.
void PrintTo(const OldFileCase& c, std::ostream* os) { *os << "file at version " << c.version; }

class DBUpgradeTest : public DBManagerTest, public ::testing::WithParamInterface<OldFileCase> {};

TEST_P(DBUpgradeTest, OlderFileGainsItsColumnsInOrderAndKeepsItsRows) {
    const OldFileCase& c = GetParam();
    std::vector<std::string> oldColumns;
    for (const auto& column : kLocalVideosColumns)
        if (!std::count(c.missing.begin(), c.missing.end(), nameOf(column))) oldColumns.push_back(column);
    const std::string create = "create table localVideos (" + joined(oldColumns) + ")";
    {
        RawFile raw(dbPath());
        raw.exec(create);
        // A row written before the upgrade must survive it, and the columns added later must read
        // back empty.
        raw.exec("insert into localVideos (name, length) values ('old.mov', 7)");
        raw.exec("pragma user_version = " + std::to_string(c.version));
    }
    DBManager& db = openDB();

    RawFile raw(dbPath());
    EXPECT_EQ(raw.scalar("pragma user_version"), "3");
    std::vector<std::string> expected;
    for (const auto& column : oldColumns) expected.push_back(nameOf(column));
    expected.insert(expected.end(), c.gained.begin(), c.gained.end());
    // Old columns keep their places and the gained ones follow in order: for version 2, the 16 old
    // names and then coverTime.
    EXPECT_THAT(raw.columns("localVideos"), ElementsAreArray(expected));
    // Tables the old file lacked are created beside it.
    EXPECT_THAT(raw.columns("searchHistory"), ElementsAre("id", "name"));

    DBRows rows = db.doQueryAllWithTable("localVideos");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("name"), "old.mov");
    EXPECT_EQ(rows[0].at("length"), "7");
    // Appended columns are NULL in the kept row, and DBManager reports NULL as "".
    for (const auto& name : c.gained) EXPECT_EQ(rows[0].at(name), "") << name;
}

INSTANTIATE_TEST_SUITE_P(
    Versions, DBUpgradeTest,
    ::testing::Values(OldFileCase{1, {"token", "tokenCreateDate", "coverTime"}, {"token", "tokenCreateDate", "coverTime"}},
                      OldFileCase{2, {"coverTime"}, {"coverTime"}},
                      // The table's columns decide, not the stored version: an old table in a file that
                      // reads version 0, an upgrade cut short after its first addition, and a file an
                      // earlier failed upgrade marked 3 all gain what they lack.
                      OldFileCase{0, {"coverTime"}, {"coverTime"}},
                      OldFileCase{1, {"tokenCreateDate", "coverTime"}, {"tokenCreateDate", "coverTime"}},
                      OldFileCase{3, {"coverTime"}, {"coverTime"}},
                      OldFileCase{3, {}, {}}),
    [](const auto& info) {
        // Builds names such as "Version1Lacking3" or "Version3Lacking0"; the missing count keeps
        // the two version-3 cases apart.
        return "Version" + std::to_string(info.param.version) + "Lacking" + std::to_string(info.param.missing.size());
    });

TEST_F(DBManagerTest, UpgradeThatCannotCompleteStoresNoVersion) {
    std::vector<std::string> oldColumns;
    for (const auto& column : kLocalVideosColumns)
        if (nameOf(column) != "coverTime") oldColumns.push_back(nameOf(column));
    {
        RawFile raw(dbPath());
        // A table of every column a version-2 file has, but one that takes no new column.
        raw.exec("create virtual table localVideos using fts5(" + joined(oldColumns) + ")");
        raw.exec("pragma user_version = 2");
    }
    openDB();
    RawFile raw(dbPath());
    // The version stays at 2 and the table is left as it was, so no version is stored for an
    // upgrade that never finished.
    EXPECT_EQ(raw.scalar("pragma user_version"), "2");
    EXPECT_THAT(raw.columns("localVideos"), ElementsAreArray(oldColumns));
}

// What takes the database file's place, and what must be kept of it.
struct BadFileCase {
    // Used as the instance name and in failure output through PrintTo.
    const char* name;
    // Puts the bad thing at the database path before the manager opens it.
    std::function<void(const std::string& path)> make;
    bool denied = false;  // the process may not open the file while the database opens
    // What must stand beside the kept file (given its path), beyond its own bytes.
    std::function<void(const std::string& aside)> keptWith = nullptr;
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

class DBBadFileTest : public DBManagerTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(DBBadFileTest, IsKeptBesideAndANewDatabaseStarts) {
    const std::string path = dbPath();
    GetParam().make(path);
    std::error_code ec;
    // For the folder case the kept content is the file inside it; for a link or an unreadable path
    // this reads "" and the later comparison is skipped or trivially holds.
    const auto before = readAll(std::filesystem::is_directory(path, ec) ? path + "/inside" : path);
    // An earlier bad file already holds the first name beside: neither is overwritten.
    writeAll(path + ".unreadable", "earlier");

    std::optional<testsupport::NoAccess> denied;
    if (GetParam().denied) {
        denied.emplace(path);
        // Confirms the restriction really took effect, so this case cannot pass merely because the
        // file stayed readable.
        ASSERT_TRUE(denied->denied());
    }
    ::testing::internal::CaptureStderr();
    DBManager& db = openDB();
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Gives access back before the checks read the file again.
    denied.reset();
    // Lets the test read the kept file even when it came from the no-permission case; the error
    // code swallows failures such as a link whose target does not exist.
    std::filesystem::permissions(path + ".unreadable-2", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);

    // coverTime exists only in the version-3 schema, so this insert shows a complete new database
    // took the old file's place.
    ASSERT_TRUE(db.insertWithTable("localVideos", {{"name", "new.mov"}, {"coverTime", "0"}}));
    EXPECT_THAT(names(db.doQueryAllWithTable("localVideos")), ElementsAre("new.mov"));
    EXPECT_EQ(RawFile(path).scalar("pragma user_version"), "3");
    EXPECT_EQ(readAll(path + ".unreadable"), "earlier");
    const std::string aside = path + ".unreadable-2";
    // A link is kept as the link it is (where it leads is not the library's).
    if (!std::filesystem::is_symlink(aside))
        EXPECT_EQ(readAll(std::filesystem::is_directory(aside, ec) ? aside + "/inside" : aside), before);
    // Exactly one newline means exactly one logged line, however the bad file was handled.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find(aside), std::string::npos) << log;
    if (GetParam().keptWith) GetParam().keptWith(aside);
    // Told once, to whoever lists the library anew.
    EXPECT_EQ(db.takeKeptAside(), aside);
    EXPECT_EQ(db.takeKeptAside(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DBBadFileTest,
    ::testing::Values(BadFileCase{"Text", [](const std::string& p) { writeAll(p, "not a database\n"); }},
                      BadFileCase{"DamagedHeader",
                                  [](const std::string& p) {
                                      { RawFile(p).exec("create table t (x)"); }
                                      std::string bytes = readAll(p);
                                      // Overwrites the 16-byte header string at the start of the
                                      // file with one SQLite does not accept.
                                      bytes.replace(0, 16, "SQLite format 9\0");
                                      writeAll(p, bytes);
                                  }},
                      // One page zeroed in the middle of a library that still opens and still
                      // lists its tables.
                      BadFileCase{"DamagedPage",
                                  [](const std::string& p) {
                                      {
                                          // The manager is destroyed at the end of the block, so
                                          // all 200 rows are on disk before the bytes are read.
                                          auto db = DBManager::makeDetached();
                                          db->initWithDBName("myDATABASE");
                                          for (int i = 0; i < 200; ++i)
                                              db->insertWithTable("localVideos", {{"name", std::to_string(i) + ".mov"}});
                                      }
                                      std::string bytes = readAll(p);
                                      // More than three 4096-byte blocks must exist, so zeroing
                                      // the second one leaves the first block and at least one
                                      // later block intact.
                                      ASSERT_GT(bytes.size(), 3u * 4096);
                                      std::fill(bytes.begin() + 4096, bytes.begin() + 2 * 4096, '\0');
                                      writeAll(p, bytes);
                                      // Six entries are the five tables plus sqlite_sequence,
                                      // which shows the schema is still readable even though row
                                      // data is damaged.
                                      EXPECT_EQ(RawFile(p).scalar("select count(*) from sqlite_master"), "6");
                                  }},
                      BadFileCase{"Folder",
                                  [](const std::string& p) {
                                      // A folder at the database path, with a file inside so the
                                      // test can check that the folder is kept with its contents.
                                      std::filesystem::create_directories(p);
                                      writeAll(p + "/inside", "kept");
                                  }},
                      // Root reads whatever the mode says: the capabilities that let it are set
                      // down while the database opens.
                      BadFileCase{"NoPermission", [](const std::string& p) { RawFile(p).exec("create table t (x)"); },
                                  true},
                      // A sound library with a folder where its journal would be: reading it
                      // fails, and so would every write. The library goes aside with it.
                      BadFileCase{"JournalIsAFolder",
                                  [](const std::string& p) {
                                      {
                                          auto db = DBManager::makeDetached();
                                          db->initWithDBName("myDATABASE");
                                          db->insertWithTable("localVideos", {{"name", "old.mov"}});
                                      }
                                      // SQLite's rollback journal uses the database path plus
                                      // "-journal", so a folder there gets in the way of reading
                                      // and writing.
                                      std::filesystem::create_directories(p + "-journal");
                                      writeAll(p + "-journal/inside", "kept");
                                  },
                                  false,
                                  [](const std::string& aside) {
                                      // The journal folder must have gone aside with the library,
                                      // under the kept name plus "-journal".
                                      EXPECT_EQ(readAll(aside + "-journal/inside"), "kept");
                                  }},
                      BadFileCase{"LinksToItself",
                                  [](const std::string& p) { std::filesystem::create_symlink(p, p); }, false,
                                  [](const std::string& aside) {
                                      ASSERT_TRUE(std::filesystem::is_symlink(aside)) << "the link itself is kept";
                                      // Only the link's final name component is checked, since it
                                      // points back at the database path it was created at.
                                      EXPECT_EQ(std::filesystem::read_symlink(aside).filename(), "myDATABASE");
                                  }},
                      BadFileCase{"LinksNowhere",
                                  [](const std::string& p) { std::filesystem::create_symlink(p + "-gone", p); }},
                      // Another program's table under our name: no row the app writes would fit.
                      BadFileCase{"LocalVideosOfOtherColumns",
                                  [](const std::string& p) {
                                      RawFile raw(p);
                                      // A readable library, but its localVideos has none of the
                                      // expected columns, so it counts as bad rather than as one
                                      // to upgrade.
                                      raw.exec("create table localVideos (title TEXT, seconds INTEGER)");
                                      raw.exec("insert into localVideos values ('theirs', 5)");
                                  }},
                      // A view in the table's place: it has the old columns, but takes no row.
                      BadFileCase{"LocalVideosIsAView",
                                  [](const std::string& p) {
                                      RawFile raw(p);
                                      raw.exec("create table oldVideos (id integer, name VARCHAR)");
                                      // The view exposes id and name like an old table, but
                                      // inserting into it fails, so it cannot be upgraded in
                                      // place.
                                      raw.exec("create view localVideos as select * from oldVideos");
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DBManagerTest, EmptyFileIsANewDatabaseNotABadOne) {
    // SQLite treats a zero-byte file as a new, empty database, so nothing is set aside.
    writeAll(dbPath(), "");
    DBManager& db = openDB();
    EXPECT_TRUE(db.insertWithTable("searchHistory", {{"name", "w"}}));
    EXPECT_FALSE(std::filesystem::exists(dbPath() + ".unreadable"));
    EXPECT_EQ(db.takeKeptAside(), "");
}

TEST_F(DBManagerTest, LaterInitKeepsTheFirstFileWhateverNameItPasses) {
    DBManager& db = openDB();
    // A second init returns the same manager, and the name it passes is ignored, as the missing
    // "another" file shows.
    EXPECT_EQ(&db.initWithDBName("another"), &db);
    ASSERT_TRUE(db.insertWithTable("searchHistory", {{"name", "word"}}));
    EXPECT_FALSE(std::filesystem::exists(base::Sandbox::documents() + "/another"));
    EXPECT_EQ(RawFile(dbPath()).scalar("select name from searchHistory"), "word");
}

// ---- values and conditions ----

TEST_F(DBManagerTest, ValuesAreWrittenAndReadBackAsText) {
    DBManager& db = openDB();
    // Every value is passed as text, including numbers.
    ASSERT_TRUE(db.insertWithTable("localVideos", {{"name", "a.mov"}, {"length", "42"}, {"coverTime", "1.5"}}));
    // The integer column's affinity stores the text as an integer; it still reads back as text.
    EXPECT_EQ(RawFile(dbPath()).scalar("select typeof(length) from localVideos"), "integer");
    DBRows rows = db.doQueryAllWithTable("localVideos");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("id"), "1");
    EXPECT_EQ(rows[0].at("length"), "42");
    EXPECT_EQ(rows[0].at("coverTime"), "1.5");
    // Columns never written are NULL in the file and "" in the row.
    EXPECT_EQ(rows[0].at("token"), "");
    EXPECT_EQ(rows[0].at("uploadSeccuss"), "");
    // A row holds all 17 declared columns, written or not.
    EXPECT_EQ(rows[0].size(), kLocalVideosColumns.size());
}

TEST_F(DBManagerTest, ColumnListChoosesColumnsAndEmptyListGivesAll) {
    DBManager& db = openDB();
    ASSERT_TRUE(db.insertWithTable("posters", {{"launch_id", "7"}, {"startTime", "s"}, {"endTime", "e"}}));
    // An empty column list and an empty condition map mean every column and every row.
    DBRows all = db.doQueryAllWithTableColumnListConditionMap("posters", {}, {});
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], (DBRow{{"id", "1"}, {"launch_id", "7"}, {"startTime", "s"}, {"endTime", "e"}}));
    DBRows some = db.doQueryAllWithTableColumnListConditionMap("posters", {"endTime", "launch_id"}, {});
    ASSERT_EQ(some.size(), 1u);
    // Only the listed columns come back, and a row compares equal with no other keys present.
    EXPECT_EQ(some[0], (DBRow{{"launch_id", "7"}, {"endTime", "e"}}));
}

// Texts that would change a statement if they were pasted into it.
const std::vector<std::string> kTrickyValues = {
    "say \"hi\"", "it's", "a and b", "x' or '1'='1", "\" or \"\"=\"", "名字 and 1=1; drop table localGameName;--"};

TEST_F(DBManagerTest, TrickyConditionValuesMatchOnlyTheirExactRows) {
    DBManager& db = openDB();
    std::vector<std::string> stored = kTrickyValues;
    // Plain words that appear inside the tricky values, so a value that got pasted into the
    // statement, split or unquoted, would also match one of these rows.
    for (const char* plain : {"a", "b", "it", "say", "x", "1"}) stored.push_back(plain);
    for (const auto& value : stored) ASSERT_TRUE(db.insertWithTable("localGameName", {{"name", value}, {"flag", "f"}}));

    for (const auto& value : kTrickyValues) {
        SCOPED_TRACE(value);
        // An exact match on name must return that single row and none of the plain-word rows.
        EXPECT_THAT(names(db.doQueryAllWithTableColumnListConditionMap("localGameName", {}, {{"name", value}})),
                    ElementsAre(value));
        // Two conditions joined: both must hold.
        EXPECT_THAT(db.doQueryAllWithTableColumnListConditionMap("localGameName", {},
                                                                 {{"name", value}, {"flag", "other"}}),
                    IsEmpty());
        ASSERT_TRUE(db.updateWithTable("localGameName", {{"flag", value}}, {{"name", value}}));
        // Exactly one row left 'f', so the update's condition matched only the row holding this
        // value.
        EXPECT_EQ(RawFile(dbPath()).scalar("select count(*) from localGameName where flag != 'f'"), "1");
        // Putting the flag back means each later value starts from all rows flagged 'f', and the
        // count above stays 1.
        ASSERT_TRUE(db.updateWithTable("localGameName", {{"flag", "f"}}, {{"name", value}}));
    }
    for (const auto& value : kTrickyValues) ASSERT_TRUE(db.deleteWithTable("localGameName", {{"name", value}}));
    // After every tricky row is deleted, only the plain rows remain, in insertion order.
    EXPECT_THAT(names(db.doQueryAllWithTable("localGameName")), ElementsAre("a", "b", "it", "say", "x", "1"));
}

TEST_F(DBManagerTest, UpdateAndDeleteOnlyTouchMatchingRows) {
    DBManager& db = openDB();
    for (const char* name : {"one", "two", "three"})
        ASSERT_TRUE(db.insertWithTable("localVideos", {{"name", name}, {"uploadSeccuss", "3"}}));

    // Matching nothing still counts as the statement having run.
    EXPECT_TRUE(db.updateWithTable("localVideos", {{"uploadSeccuss", "0"}}, {{"name", "none"}}));
    // Through the raw connection: all three rows still hold 3 after the update that matched
    // nothing.
    EXPECT_EQ(RawFile(dbPath()).scalar("select count(*) from localVideos where uploadSeccuss = 3"), "3");

    // Integer columns match a condition given as text.
    EXPECT_TRUE(db.updateWithTable("localVideos", {{"uploadSeccuss", "0"}}, {{"id", "2"}, {"uploadSeccuss", "3"}}));
    EXPECT_THAT(names(db.doQueryAllWithTableColumnListConditionMap("localVideos", {}, {{"uploadSeccuss", "3"}})),
                ElementsAre("one", "three"));

    EXPECT_TRUE(db.deleteWithTable("localVideos", {{"name", "one"}}));
    EXPECT_THAT(names(db.doQueryAllWithTable("localVideos")), ElementsAre("two", "three"));
    // With no condition map, every row is deleted.
    EXPECT_TRUE(db.deleteWithTable("localVideos"));
    EXPECT_THAT(db.doQueryAllWithTable("localVideos"), IsEmpty());
}

// ---- names from outside never reach the statement text ----

TEST_F(DBManagerTest, NamesOutsideTheSchemaAreRefused) {
    DBManager& db = openDB();
    ASSERT_TRUE(db.insertWithTable("posters", {{"launch_id", "1"}}));
    const std::vector<std::string> badTables = {"nosuch", "posters; drop table localVideos", "sqlite_master",
                                                "POSTERS"};
    // "name" exists in other tables but not in posters, so names are checked per table and not
    // against the whole schema.
    const std::vector<std::string> badColumns = {"name",  // a column of other tables only
                                                 "launch_id = launch_id or 1", "launch_id) values (1); --", "*",
                                                 ""};
    for (const auto& table : badTables) {
        SCOPED_TRACE(table);
        EXPECT_FALSE(db.insertWithTable(table, {{"launch_id", "2"}}));
        EXPECT_FALSE(db.updateWithTable(table, {{"launch_id", "2"}}, {}));
        EXPECT_FALSE(db.deleteWithTable(table));
        EXPECT_THAT(db.doQueryAllWithTable(table), IsEmpty());
    }
    for (const auto& column : badColumns) {
        SCOPED_TRACE(column);
        EXPECT_FALSE(db.insertWithTable("posters", {{column, "2"}}));
        EXPECT_FALSE(db.updateWithTable("posters", {{column, "2"}}, {}));
        EXPECT_FALSE(db.updateWithTable("posters", {{"launch_id", "2"}}, {{column, "1"}}));
        EXPECT_FALSE(db.deleteWithTable("posters", {{column, "1"}}));
        // A query naming a refused column returns no rows at all, not the valid columns alone.
        EXPECT_THAT(db.doQueryAllWithTableColumnListConditionMap("posters", {column}, {}), IsEmpty());
        EXPECT_THAT(db.doQueryAllWithTableColumnListConditionMap("posters", {}, {{column, "1"}}), IsEmpty());
    }
    RawFile raw(dbPath());
    // Nothing that was refused reached the file: the single row is unchanged and localVideos still
    // exists.
    EXPECT_THAT(raw.rows("select id, launch_id from posters"), ElementsAre(ElementsAre("1", "1")));
    EXPECT_EQ(raw.scalar("select count(*) from sqlite_master where name = 'localVideos'"), "1");
}

TEST_F(DBManagerTest, QueryTextRunsOnlyTheProgramsOwnTexts) {
    DBManager& db = openDB();
    for (const char* word : {"first", "second", "third"})
        ASSERT_TRUE(db.insertWithTable("searchHistory", {{"name", word}}));
    ASSERT_TRUE(db.insertWithTable("localGameName", {{"name", "g1"}, {"flag", "http://icon/1"}}));
    ASSERT_TRUE(db.insertWithTable("localGameName", {{"name", "g2"}, {"flag", "http://icon/2"}}));

    // The exact text of one of the program's own queries runs.
    EXPECT_THAT(names(db.doQueryWithSql("select * from searchHistory order by id desc")),
                ElementsAre("third", "second", "first"));
    // The named constant returns newest first, so the highest id, row 2, comes first.
    DBRows games = db.doQueryWithSql(DBManager::kLocalGameNameNewestFirst);
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0], (DBRow{{"id", "2"}, {"name", "g2"}, {"flag", "http://icon/2"}}));

    // Other tables, write statements, an allowed query with more appended, the same query in
    // different case, and "" are all refused.
    for (const char* text : {"select * from posters", "drop table searchHistory",
                             "select * from searchHistory order by id desc; drop table searchHistory",
                             "SELECT * FROM searchHistory ORDER BY id DESC", ""}) {
        SCOPED_TRACE(text);
        EXPECT_THAT(db.doQueryWithSql(text), IsEmpty());
    }
    // The refused "drop table" did not run: all three rows are still there.
    EXPECT_EQ(RawFile(dbPath()).scalar("select count(*) from searchHistory"), "3");
}

// ---- failures ----

TEST_F(DBManagerTest, UnopenableFileGivesNoAndEmptyResults) {
    DBManager& db = openDB();
    ASSERT_TRUE(db.insertWithTable("searchHistory", {{"name", "kept"}}));
    // The file's folder goes away: nothing can be opened or created any more.
    std::filesystem::remove_all(base::Sandbox::documents());
    EXPECT_FALSE(db.insertWithTable("searchHistory", {{"name", "x"}}));
    EXPECT_FALSE(db.updateWithTable("searchHistory", {{"name", "x"}}, {}));
    EXPECT_FALSE(db.deleteWithTable("searchHistory"));
    EXPECT_THAT(db.doQueryAllWithTable("searchHistory"), IsEmpty());
    EXPECT_THAT(db.doQueryWithSql(DBManager::kSearchHistoryNewestFirst), IsEmpty());
}

TEST_F(DBManagerTest, FailedStatementGivesNo) {
    DBManager& db = openDB();
    // The table is dropped behind DBManager's back, so statements on it fail in SQLite, not in the
    // name check.
    RawFile(dbPath()).exec("drop table posters");
    EXPECT_FALSE(db.insertWithTable("posters", {{"launch_id", "1"}}));
    // An insert with no values is answered with false too.
    EXPECT_FALSE(db.insertWithTable("posters", {}));
    EXPECT_THAT(db.doQueryAllWithTable("posters"), IsEmpty());
    // The connection was closed after the failure: the next operation works.
    EXPECT_TRUE(db.insertWithTable("searchHistory", {{"name", "w"}}));
}

TEST_F(DBManagerTest, OperationsBeforeInitFailQuietly) {
    // A manager that was never given a name has no file, so writes answer false and queries come
    // back empty.
    std::unique_ptr<DBManager> db = DBManager::makeDetached();
    EXPECT_FALSE(db->insertWithTable("searchHistory", {{"name", "w"}}));
    EXPECT_THAT(db->doQueryAllWithTable("searchHistory"), IsEmpty());
}

// ---- threads ----

TEST_F(DBManagerTest, WriteWaitsForAnotherConnectionsTransaction) {
    DBManager& db = openDB();
    RawFile other(dbPath());
    // Holds an exclusive lock, so any write from DBManager meets a busy file until the commit.
    other.exec("begin exclusive");
    std::atomic<bool> starting{false};
    auto insert = std::async(std::launch::async, [&] {
        starting = true;
        return db.insertWithTable("localVideos", {{"name", "while.mov"}});
    });
    while (!starting) std::this_thread::yield();
    // Without waiting, the insert would give up at once on the locked file; the bound only makes a
    // wrong answer show sooner, a slow machine can never fail the test through it.
    insert.wait_for(std::chrono::milliseconds(100));
    other.exec("commit");
    // The insert has to succeed after the commit; giving up at once on the busy file would return
    // false.
    EXPECT_TRUE(insert.get());
    EXPECT_THAT(names(db.doQueryAllWithTable("localVideos")), ElementsAre("while.mov"));
}

TEST_F(DBManagerTest, OperationsFromManyThreadsRunOneAtATime) {
    DBManager& db = openDB();
    constexpr int kThreads = 4, kEach = 25;
    std::vector<std::thread> threads;
    // Each thread counts only in its own slot, so the counts need no lock.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string word = std::to_string(t) + "-" + std::to_string(i);
                if (!db.insertWithTable("searchHistory", {{"name", word}})) ++failures[t];
                // Each word must be readable right after its own insert, even while other threads
                // are inserting.
                if (db.doQueryAllWithTableColumnListConditionMap("searchHistory", {}, {{"name", word}}).size() != 1)
                    ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_THAT(failures, ::testing::Each(0));
    std::set<std::string> distinct;
    for (const auto& name : names(db.doQueryAllWithTable("searchHistory"))) distinct.insert(name);
    // 4 × 25 = 100 distinct names, so no insert was lost or repeated.
    EXPECT_EQ(distinct.size(), size_t(kThreads * kEach));
}

// ---- another program holding the file ----

// The main thread never waits on the file: what meets it held waits in order and runs from the
// main loop once it is free. The loop runs on the virtual clock; the holder is a real connection.
class DBHeldFileTest : public testsupport::VirtualTimeTest {
protected:
    // Same sandbox path as DBManagerTest; the sandbox itself is set up by VirtualTimeTest.
    std::string dbPath() const { return base::Sandbox::documents() + "/myDATABASE"; }
};

TEST_F(DBHeldFileTest, OperationsWaitInTheirOrderWithoutBlockingAndRunOnceTheFileIsFree) {
    auto db = DBManager::makeDetached();
    db->initWithDBName("myDATABASE");
    // Nothing waits right after opening a file that no one else holds.
    ASSERT_FALSE(db->isWaiting());
    std::vector<std::string> events;
    auto namesOf = [](const DBRows& rows) {
        std::string out;
        for (const auto& row : rows) out += " " + row.at("name");
        return out;
    };
    // Free: answered before the call returns.
    db->insertWithTable("searchHistory", {{"name", "free"}}, [&](bool ok) { events.push_back(ok ? "free" : "?"); });
    EXPECT_THAT(events, ElementsAre("free"));
    events.clear();

    RawFile other(dbPath());
    other.exec("begin exclusive");
    // This insert meets the lock and waits; its completion queues the "b" insert behind the query
    // already waiting.
    db->insertWithTable("localVideos", {{"name", "a.mov"}}, [&](bool ok) {
        events.push_back(ok ? "insert a" : "insert a failed");
        // Asked from a completion: it goes behind what already waits.
        db->insertWithTable("localVideos", {{"name", "b.mov"}},
                            [&](bool ok) { events.push_back(ok ? "insert b" : "insert b failed"); });
    });
    db->doQueryAllWithTable("localVideos", [&](const DBRows& rows) { events.push_back("query" + namesOf(rows)); });
    // Refused names answer at once whatever waits.
    db->insertWithTable("nosuch", {{"name", "x"}}, [&](bool ok) { events.push_back(ok ? "?" : "refused"); });
    EXPECT_THAT(events, ElementsAre("refused")) << "nothing waited for the file and gave up";
    EXPECT_TRUE(db->isWaiting());
    // Moving the virtual clock on while the lock is still held runs retries, but nothing may
    // finish or fail.
    advance(30);
    EXPECT_THAT(events, ElementsAre("refused")) << "still held: still waiting";

    other.exec("commit");
    // Moving on by the last retry delay is enough to run everything queued once the lock is gone.
    advance(DBManager::kLastRetrySeconds);
    // Queue order holds: insert a, then the query, which sees only a.mov, then the b insert queued
    // from a's completion.
    EXPECT_THAT(events, ElementsAre("refused", "insert a", "query a.mov", "insert b"));
    EXPECT_FALSE(db->isWaiting());
    // Both waiting inserts reached the file.
    EXPECT_EQ(RawFile(dbPath()).scalar("select count(*) from localVideos"), "2");

    // A failure of another kind ends the operation at once.
    other.exec("drop table posters");
    bool answered = false, stored = true;
    // The comma operator runs both assignments inside one expression statement.
    db->insertWithTable("posters", {{"launch_id", "1"}}, [&](bool ok) { answered = true, stored = ok; });
    EXPECT_TRUE(answered);
    EXPECT_FALSE(stored);
    EXPECT_FALSE(db->isWaiting());
}

TEST_F(DBHeldFileTest, AnOpeningThatMeetsAHeldFileIsDoneBeforeAnyOperation) {
    {
        RawFile old(dbPath());
        // A version-2 library whose localVideos lacks most columns, coverTime among them.
        old.exec("create table localVideos (id integer primary key autoincrement, name VARCHAR)");
        old.exec("pragma user_version = 2");
    }
    RawFile other(dbPath());
    other.exec("begin exclusive");
    auto db = DBManager::makeDetached();
    db->initWithDBName("myDATABASE");
    // Opening meets the held file and does not finish: the upgrade waits, and the manager reports
    // it is waiting.
    EXPECT_TRUE(db->isWaiting());
    std::optional<bool> inserted;
    // Only an upgraded table has the column.
    db->insertWithTable("localVideos", {{"name", "x.mov"}, {"coverTime", "1.5"}}, [&](bool ok) { inserted = ok; });
    // Still held after 10 clock units: the insert has neither run nor failed.
    advance(10);
    EXPECT_FALSE(inserted.has_value());

    other.exec("commit");
    advance(DBManager::kLastRetrySeconds);
    ASSERT_TRUE(inserted.has_value());
    // The insert succeeded, and coverTime exists only after the upgrade, so the upgrade ran before
    // the queued insert.
    EXPECT_TRUE(*inserted);
    RawFile raw(dbPath());
    EXPECT_EQ(raw.scalar("pragma user_version"), "3");
    EXPECT_EQ(raw.scalar("select coverTime from localVideos"), "1.5");
    // The missing searchHistory table was created by the same delayed opening.
    EXPECT_THAT(raw.columns("searchHistory"), ElementsAre("id", "name"));
}

}  // namespace
