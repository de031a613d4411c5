#pragma once
// The one way into the app's SQLite file: creates and upgrades the schema, and runs the table
// operations built from maps. Each operation opens the file, runs one statement and closes it;
// one operation runs at a time, whatever thread calls.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

// Column name to text value (insert, update) or to the text a column must equal (conditions).
using DBValueMap = std::map<std::string, std::string>;
// Column name, as the statement's result names it, to its value as text ("" for NULL).
using DBRow = std::map<std::string, std::string>;
using DBRows = std::vector<DBRow>;

class DBManager {
public:
    // The only query texts doQueryWithSql runs; any other text gives an empty result.
    static constexpr const char* kSearchHistoryNewestFirst = "select * from searchHistory order by id desc";
    static constexpr const char* kLocalGameNameNewestFirst = "select * from localGameName order by id desc";

    static DBManager& instance();

    // The first call fixes the file (Documents/<name>), keeps aside a file that cannot serve as
    // the library, creates the missing tables, upgrades an older file and stores the current
    // schema version; later calls change nothing, except that a change of home (a test starting
    // the app again elsewhere) opens the same name there.
    DBManager& initWithDBName(const std::string& name);

    // Table and column names must be the schema's own; anything else is refused (NO / empty),
    // so nothing from outside ever reaches the statement text. Values are always bound.
    bool insertWithTable(const std::string& table, const DBValueMap& valueMap);
    // YES when the statement ran, also when no row matched.
    bool updateWithTable(const std::string& table, const DBValueMap& valueMap, const DBValueMap& conditionMap);
    // An empty condition map deletes every row.
    bool deleteWithTable(const std::string& table, const DBValueMap& conditionMap = {});
    DBRows doQueryAllWithTable(const std::string& table);
    // An empty column list selects every column; an empty condition map matches every row.
    DBRows doQueryAllWithTableColumnListConditionMap(const std::string& table, const std::vector<std::string>& columnList,
                                                     const DBValueMap& conditionMap);
    // Runs one of the program's own fixed query texts (the constants above).
    DBRows doQueryWithSql(const std::string& sql);

    // The place where this opening kept a file it could not use as the library (see
    // initWithDBName); "" when it kept none. Told once: whoever lists the library anew says so.
    std::string takeKeptAside();

    static constexpr int kCurrentVersion = 3;
    static constexpr int kBusyTimeoutMs = 5000;

    // An instance apart from the shared one, so that a test can work on a file of its own.
    static std::unique_ptr<DBManager> makeDetached();

    ~DBManager();
    DBManager(const DBManager&) = delete;
    DBManager& operator=(const DBManager&) = delete;

private:
    DBManager();

    // Every private operation expects mutex_ held. The upgrade adds whatever columns the table
    // lacks and stores the version in one transaction on the connection it is given.
    // A folder, a file this process may not read, one that is no database or one whose pages
    // fail the quick check: none of them can hold the library, and none is written over.
    bool fileIsUnusable() const;
    void setAsideUnreadableFile();
    void creatTable();
    bool onUpgrade(sqlite3* db, int oldVersion, int newVersion);
    int userVersion();
    bool setUserVersion(sqlite3* db, int version);
    std::string getDBPath() const;

    sqlite3* open() const;
    bool runUpdate(const std::string& sql, const std::vector<std::string>& params);
    DBRows runQuery(const std::string& sql, const std::vector<std::string>& params);

    std::mutex mutex_;
    bool initialised_ = false;
    std::string dataBaseName;
    std::string databasePath_;
    std::string documentsFolder_;
    std::string keptAside_;
};
