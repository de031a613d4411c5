#pragma once
// The one way into the app's SQLite file: creates and upgrades the schema, and runs the table
// operations built from maps. Each operation opens the file, runs one statement and closes it;
// one operation runs at a time, whatever thread calls.
//
// The app asks from its main thread, which never waits on the file: another program holding it
// (a backup, a second process, a library tool) only delays the operation. Each operation is tried
// at once without waiting; when the file is free it runs, and its completion is called, before
// the call returns. When the file is held, that operation and every one asked after it keep their
// order and are tried again from the main run loop until the file is free; their completions come
// from the run loop then. So a query asked after a write always sees the write.

#include <deque>
#include <functional>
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
    // YES when the statement ran (also when no row matched), NO when it failed.
    using Completion = std::function<void(bool ok)>;
    // The rows in the order the statement returns them; none when nothing matched or it failed.
    using RowsCompletion = std::function<void(const DBRows& rows)>;

    // The only query texts doQueryWithSql runs; any other text gives an empty result.
    static constexpr const char* kSearchHistoryNewestFirst = "select * from searchHistory order by id desc";
    static constexpr const char* kLocalGameNameNewestFirst = "select * from localGameName order by id desc";

    static DBManager& instance();

    // The first call fixes the file (Documents/<name>), keeps aside a file that cannot serve as
    // the library, creates the missing tables, upgrades an older file and stores the current
    // schema version, ahead of every operation asked after it; later calls change nothing, except
    // that a change of home (a test starting the app again elsewhere) opens the same name there.
    DBManager& initWithDBName(const std::string& name);

    // Main thread. Table and column names must be the schema's own; anything else is refused
    // (NO / no rows, at once), so nothing from outside ever reaches the statement text. Values
    // are always bound. A completion may be empty.
    void insertWithTable(const std::string& table, const DBValueMap& valueMap, Completion done);
    void updateWithTable(const std::string& table, const DBValueMap& valueMap, const DBValueMap& conditionMap,
                         Completion done);
    // An empty condition map deletes every row.
    void deleteWithTable(const std::string& table, const DBValueMap& conditionMap, Completion done);
    void doQueryAllWithTable(const std::string& table, RowsCompletion done);
    // An empty column list selects every column; an empty condition map matches every row.
    void doQueryAllWithTableColumnListConditionMap(const std::string& table, const std::vector<std::string>& columnList,
                                                   const DBValueMap& conditionMap, RowsCompletion done);
    // Runs one of the program's own fixed query texts (the constants above).
    void doQueryWithSql(const std::string& sql, RowsCompletion done);
    // Whether operations wait for the file to be free.
    bool isWaiting() const { return !waiting_.empty(); }

    // The same operations answered before they return, for threads that may wait and for checks
    // made from outside the app (tests, script verbs): a held file is waited for up to
    // kBusyTimeoutMs. They do not wait for the operations queued above.
    bool insertWithTable(const std::string& table, const DBValueMap& valueMap);
    bool updateWithTable(const std::string& table, const DBValueMap& valueMap, const DBValueMap& conditionMap);
    bool deleteWithTable(const std::string& table, const DBValueMap& conditionMap = {});
    DBRows doQueryAllWithTable(const std::string& table);
    DBRows doQueryAllWithTableColumnListConditionMap(const std::string& table, const std::vector<std::string>& columnList,
                                                     const DBValueMap& conditionMap);
    DBRows doQueryWithSql(const std::string& sql);

    // The place where this opening kept a file it could not use as the library (see
    // initWithDBName); "" when it kept none. Told once: whoever lists the library anew says so.
    std::string takeKeptAside();

    static constexpr int kCurrentVersion = 3;
    static constexpr int kBusyTimeoutMs = 5000;
    // Seconds between tries of a held file: short at first, then no more often than once a second.
    static constexpr double kFirstRetrySeconds = 0.05;
    static constexpr double kLastRetrySeconds = 1.0;

    // An instance apart from the shared one, so that a test can work on a file of its own.
    static std::unique_ptr<DBManager> makeDetached();

    ~DBManager();
    DBManager(const DBManager&) = delete;
    DBManager& operator=(const DBManager&) = delete;

private:
    DBManager();

    // What one try of an operation came to.
    enum class Step { Done, Failed, Busy };
    // One statement, or the opening itself, tried with the given wait for a held file.
    using Attempt = std::function<Step(int waitMs)>;

    // Queues `attempt` behind those waiting and runs what can run now; `finish` is called with
    // the outcome (never Busy) once the attempt has run.
    void perform(Attempt attempt, std::function<void(Step)> finish);
    void runWaiting();
    // Runs an attempt now, waiting up to kBusyTimeoutMs, for the blocking forms.
    Step performNow(const Attempt& attempt);
    // An empty text (a name refused) answers NO / no rows at once.
    void performUpdate(std::string sql, std::vector<std::string> params, Completion done);
    void performQuery(std::string sql, std::vector<std::string> params, RowsCompletion done);
    bool updateNow(std::string sql, std::vector<std::string> params);
    DBRows queryNow(std::string sql, std::vector<std::string> params);
    Attempt update(std::string sql, std::vector<std::string> params);
    Attempt query(std::string sql, std::vector<std::string> params, std::shared_ptr<DBRows> rows);
    // The statement texts, or "" when a name is outside the schema.
    static std::string insertStatement(const std::string& table, const DBValueMap& valueMap,
                                       std::vector<std::string>& params);
    static std::string updateStatement(const std::string& table, const DBValueMap& valueMap,
                                       const DBValueMap& conditionMap, std::vector<std::string>& params);
    static std::string deleteStatement(const std::string& table, const DBValueMap& conditionMap,
                                       std::vector<std::string>& params);
    static std::string selectStatement(const std::string& table, const std::vector<std::string>& columnList,
                                       const DBValueMap& conditionMap, std::vector<std::string>& params);

    // Every private operation below expects mutex_ held. The opening keeps aside an unusable
    // file, creates the tables and upgrades; the upgrade adds whatever columns the table lacks
    // and stores the version in one transaction on the connection it is given.
    Step openFile(int waitMs);
    // A folder, a link that leads nowhere, a file this process may not read, one that is no
    // database, one whose pages fail the quick check or whose tables lack our columns, a journal
    // that is no file: none of them can hold the library, and none is written over.
    enum class FileState { Usable, Unusable, Busy };
    FileState checkFile(int waitMs) const;
    // Whether each of the schema's tables the file holds has every column the app writes.
    static bool holdsTheSchema(sqlite3* db);
    void setAsideUnreadableFile();
    Step creatTable(int waitMs);
    bool onUpgrade(sqlite3* db, int oldVersion, int newVersion, bool* busy = nullptr);
    Step userVersion(int waitMs, int& version);
    bool setUserVersion(sqlite3* db, int version);
    std::string getDBPath() const;

    sqlite3* open(int waitMs) const;
    Step runUpdate(const std::string& sql, const std::vector<std::string>& params, int waitMs);
    Step runQuery(const std::string& sql, const std::vector<std::string>& params, int waitMs, DBRows& rows);

    std::mutex mutex_;
    bool initialised_ = false;
    bool opened_ = false;  // the opening of the current home has run
    std::string dataBaseName;
    std::string databasePath_;
    std::string documentsFolder_;
    std::string keptAside_;

    // Main thread only.
    struct Waiting {
        Attempt attempt;
        std::function<void(Step)> finish;
    };
    std::deque<Waiting> waiting_;
    bool running_ = false;
    bool retryScheduled_ = false;
    double retryDelay_ = kFirstRetrySeconds;
    // Dropped with the manager, so a retry scheduled for a detached one never runs after it.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
