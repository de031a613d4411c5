#include "db/DBManager.h"

#include "base/FileManager.h"
#include "base/Log.h"
#include "base/RunLoop.h"
#include "base/Sandbox.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <set>
#include <utility>

namespace {

struct Column {
    const char* name;
    const char* type;
};

struct Table {
    const char* name;
    std::vector<Column> columns;
};

constexpr const char* kKey = "integer primary key autoincrement";

// The schema, in creation order. It is also the list of the only names that may appear in a
// statement's text.
const std::vector<Table>& schema() {
    static const std::vector<Table> tables = {
        {"localVideos",
         {{"id", kKey},
          {"name", "VARCHAR"},
          {"originPath", "VARCHAR"},
          {"lengthString", "VARCHAR"},
          {"length", "integer"},
          {"size", "integer"},
          {"coverPath", "VARCHAR"},
          {"coverTime", "VARCHAR"},
          {"createDate", "VARCHAR"},
          {"uploadPath", "VARCHAR"},
          {"videokey", "VARCHAR"},
          {"token", "VARCHAR"},
          {"tokenCreateDate", "VARCHAR"},
          {"uploadProgress", "VARCHAR"},
          {"uploadName", "VARCHAR"},
          {"uploadGameName", "VARCHAR"},
          {"uploadSeccuss", "integer"}}},
        {"userInfo",
         {{"id", kKey},
          {"userId", "VARCHAR"},
          {"name", "VARCHAR"},
          {"nickName", "VARCHAR"},
          {"sex", "INTEGER"},
          {"age", "INTEGER"},
          {"area", "VARCHAR"},
          {"avatarPath", "VARCHAR"}}},
        {"posters", {{"id", kKey}, {"launch_id", "VARCHAR"}, {"startTime", "VARCHAR"}, {"endTime", "VARCHAR"}}},
        {"localGameName", {{"id", kKey}, {"name", "VARCHAR"}, {"flag", "VARCHAR"}}},
        {"searchHistory", {{"id", kKey}, {"name", "VARCHAR"}}},
    };
    return tables;
}

const Table* findTable(const std::string& name) {
    for (const Table& t : schema())
        if (name == t.name) return &t;
    return nullptr;
}

bool hasColumn(const Table& table, const std::string& column) {
    return std::any_of(table.columns.begin(), table.columns.end(),
                       [&](const Column& c) { return column == c.name; });
}

bool allColumnsKnown(const Table& table, const DBValueMap& map) {
    return std::all_of(map.begin(), map.end(), [&](const auto& entry) { return hasColumn(table, entry.first); });
}

std::string createStatement(const Table& table) {
    std::string sql = std::string("create table if not exists ") + table.name + " (";
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (i) sql += ", ";
        sql += std::string(table.columns[i].name) + " " + table.columns[i].type;
    }
    return sql + ")";
}

// " where a = ? and b = ?" with the values appended to `params`; nothing for no conditions.
std::string whereClause(const DBValueMap& conditionMap, std::vector<std::string>& params) {
    std::string sql;
    for (const auto& [column, value] : conditionMap) {
        sql += sql.empty() ? " where " : " and ";
        sql += column + " = ?";
        params.push_back(value);
    }
    return sql;
}

void refuse(const char* operation, const std::string& table) {
    base::log::warning(std::string("DBManager: ") + operation + " refused a name outside the schema (table " +
                       (findTable(table) ? table : std::string("unknown")) + ")");
}

struct Connection {
    sqlite3* db;
    ~Connection() {
        if (db) sqlite3_close(db);
    }
};

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

bool prepare(sqlite3* db, const std::string& sql, const std::vector<std::string>& params, Statement& out) {
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &out.stmt, nullptr) != SQLITE_OK || !out.stmt)
        return false;
    for (size_t i = 0; i < params.size(); ++i) {
        if (sqlite3_bind_text(out.stmt, int(i + 1), params[i].data(), int(params[i].size()), SQLITE_TRANSIENT) !=
            SQLITE_OK)
            return false;
    }
    return true;
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// The columns of localVideos each older version lacks, in the order they were added.
const char* const kAdded[] = {"token", "tokenCreateDate", "coverTime"};

// What SQLite keeps beside a database, by the suffix it adds to the database's name.
const char* const kCompanions[] = {"-journal", "-wal", "-shm"};

// Whether a result code says another connection holds the file (or the busy wait ran out).
bool isBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY; }

}  // namespace

DBManager::DBManager() = default;
DBManager::~DBManager() = default;

DBManager& DBManager::instance() {
    static DBManager shared;
    return shared;
}

std::unique_ptr<DBManager> DBManager::makeDetached() { return std::unique_ptr<DBManager>(new DBManager); }

DBManager& DBManager::initWithDBName(const std::string& name) {
    {
        std::lock_guard lock(mutex_);
        // A process has one home; only a test that starts the app again in another home (a moved
        // home included) moves the database with it.
        const std::string documents = base::Sandbox::documents();
        if (initialised_ && documents == documentsFolder_) return *this;
        if (!initialised_) dataBaseName = name;
        initialised_ = true;
        opened_ = false;
        documentsFolder_ = documents;
        databasePath_ = base::files::join(documents, dataBaseName);
    }
    // What waited for the file of the old home is not done in the new one (and a test's fresh
    // main loop has dropped the retry that was due).
    waiting_.clear();
    retryScheduled_ = false;
    retryDelay_ = kFirstRetrySeconds;
    perform([this](int waitMs) { return opened_ ? Step::Done : openFile(waitMs); }, {});
    return *this;
}

// ---- the queue of the main thread ----

void DBManager::perform(Attempt attempt, std::function<void(Step)> finish) {
    waiting_.push_back({std::move(attempt), std::move(finish)});
    runWaiting();
}

void DBManager::runWaiting() {
    // A completion that asks for more only queues it: this loop runs it next, in order.
    if (running_ || retryScheduled_) return;
    running_ = true;
    while (!waiting_.empty()) {
        Step step = Step::Busy;
        {
            // A blocking caller on another thread holds the manager: as good as a held file.
            std::unique_lock lock(mutex_, std::try_to_lock);
            if (lock) step = waiting_.front().attempt(0);
        }
        if (step == Step::Busy) {
            retryScheduled_ = true;
            base::RunLoop::main().postDelayed(
                retryDelay_,
                [this] {
                    retryScheduled_ = false;
                    runWaiting();
                },
                alive_);
            retryDelay_ = std::min(retryDelay_ * 2, kLastRetrySeconds);
            break;
        }
        retryDelay_ = kFirstRetrySeconds;
        auto finish = std::move(waiting_.front().finish);
        waiting_.pop_front();
        if (finish) finish(step);
    }
    running_ = false;
}

DBManager::Step DBManager::performNow(const Attempt& attempt) {
    std::lock_guard lock(mutex_);
    if (!opened_ && !databasePath_.empty() && openFile(kBusyTimeoutMs) == Step::Busy) return Step::Failed;
    const Step step = attempt(kBusyTimeoutMs);
    return step == Step::Done ? Step::Done : Step::Failed;
}

DBManager::Attempt DBManager::update(std::string sql, std::vector<std::string> params) {
    return [this, sql = std::move(sql), params = std::move(params)](int waitMs) {
        return runUpdate(sql, params, waitMs);
    };
}

DBManager::Attempt DBManager::query(std::string sql, std::vector<std::string> params, std::shared_ptr<DBRows> rows) {
    return [this, sql = std::move(sql), params = std::move(params), rows](int waitMs) {
        return runQuery(sql, params, waitMs, *rows);
    };
}

// ---- opening ----

DBManager::Step DBManager::openFile(int waitMs) {
    switch (checkFile(waitMs)) {
        case FileState::Busy: return Step::Busy;
        case FileState::Unusable: setAsideUnreadableFile(); break;
        case FileState::Usable: break;
    }
    if (creatTable(waitMs) == Step::Busy) return Step::Busy;
    int stored = 1;
    if (userVersion(waitMs, stored) == Step::Busy) return Step::Busy;
    if (sqlite3* db = open(waitMs)) {
        Connection connection{db};
        bool busy = false;
        if (!onUpgrade(db, stored, kCurrentVersion, &busy)) {
            if (busy) return Step::Busy;
            base::log::warning("DBManager: upgrade from version " + std::to_string(stored) + " failed");
        }
    }
    opened_ = true;
    return Step::Done;
}

DBManager::FileState DBManager::checkFile(int waitMs) const {
    // Whatever SQLite reads beside the library (a journal to roll back, a log to replay) must be
    // a file too: a folder or a link that leads nowhere in its place fails every statement.
    for (const char* companion : kCompanions) {
        struct stat info {};
        if (::stat((databasePath_ + companion).c_str(), &info) == 0 ? !S_ISREG(info.st_mode) : errno != ENOENT)
            return FileState::Unusable;
    }
    struct stat info {};
    if (::lstat(databasePath_.c_str(), &info) != 0) return FileState::Usable;  // none yet: a new library
    // A link is followed; one that leads nowhere, or round to itself, is no library.
    if (::stat(databasePath_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return FileState::Unusable;
    // Running out of descriptors or memory says nothing about the file: it is kept in use. Any
    // other failure to open it is the file's own.
    const int fd = ::open(databasePath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == EMFILE || errno == ENFILE || errno == ENOMEM ? FileState::Usable : FileState::Unusable;
    ::close(fd);
    sqlite3* db = open(waitMs);
    if (!db) return FileState::Unusable;
    Connection connection{db};
    // A damaged page still opens and may even list its tables: only reading every page tells.
    // What fails the check would show an empty library and refuse every new row.
    Statement statement;
    int rc = prepare(db, "pragma quick_check", {}, statement) ? sqlite3_step(statement.stmt) : sqlite3_errcode(db);
    if (isBusy(rc)) return FileState::Busy;
    if (rc != SQLITE_ROW) return FileState::Unusable;
    const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(statement.stmt, 0));
    if (!verdict || std::string(verdict) != "ok") return FileState::Unusable;
    return holdsTheSchema(db) ? FileState::Usable : FileState::Unusable;
}

bool DBManager::holdsTheSchema(sqlite3* db) {
    // A table of ours that lacks a column the upgrade does not add (another program's table under
    // our name, a view) refuses every row the app writes: the library would stay empty for good.
    for (const Table& table : schema()) {
        Statement kind;
        if (!prepare(db, "select type from sqlite_master where name = ?", {table.name}, kind)) return false;
        const int rc = sqlite3_step(kind.stmt);
        if (rc == SQLITE_DONE) continue;  // made at the opening
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(kind.stmt, 0));
        if (rc != SQLITE_ROW || !type || std::string(type) != "table") return false;
        std::set<std::string> present;
        Statement columns;
        if (!prepare(db, std::string("pragma table_info(") + table.name + ")", {}, columns)) return false;
        while (sqlite3_step(columns.stmt) == SQLITE_ROW)
            if (auto* column = reinterpret_cast<const char*>(sqlite3_column_text(columns.stmt, 1)))
                present.insert(column);
        for (const Column& column : table.columns) {
            const bool added = std::string(table.name) == "localVideos" &&
                               std::find(std::begin(kAdded), std::end(kAdded), std::string(column.name)) !=
                                   std::end(kAdded);
            if (!added && !present.count(column.name)) return false;
        }
    }
    return true;
}

void DBManager::setAsideUnreadableFile() {
    // Kept beside, never deleted: it may still hold the user's library for someone to recover. Its
    // journal and log go with it under the same name, where SQLite would look for them: left here
    // they would be replayed into the new library.
    auto taken = [](const std::string& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0;
    };
    std::string aside;
    for (int n = 1; n < 1000; ++n) {
        aside = databasePath_ + ".unreadable" + (n > 1 ? "-" + std::to_string(n) : "");
        bool free = !taken(aside);
        for (const char* companion : kCompanions) free = free && !taken(aside + companion);
        if (free) break;
    }
    bool moved = true, any = false;
    std::vector<std::string> suffixes{""};
    suffixes.insert(suffixes.end(), std::begin(kCompanions), std::end(kCompanions));
    for (const std::string& suffix : suffixes) {
        if (!taken(databasePath_ + suffix)) continue;
        any = true;
        moved = base::files::move(databasePath_ + suffix, aside + suffix) && moved;
    }
    if (any && moved) {
        keptAside_ = aside;
        base::log::warning("DBManager: the database could not be read; kept as " + aside + ", a new one starts");
    } else {
        base::log::warning("DBManager: the database could not be read and could not be set aside");
    }
}

std::string DBManager::takeKeptAside() {
    std::lock_guard lock(mutex_);
    return std::exchange(keptAside_, std::string());
}

std::string DBManager::getDBPath() const { return databasePath_; }

sqlite3* DBManager::open(int waitMs) const {
    if (databasePath_.empty()) return nullptr;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, waitMs);
    return db;
}

DBManager::Step DBManager::creatTable(int waitMs) {
    sqlite3* db = open(waitMs);
    if (!db) return Step::Failed;
    Connection connection{db};
    for (const Table& table : schema()) {
        // A failing statement must not keep the other tables from being created.
        const int rc = sqlite3_exec(db, createStatement(table).c_str(), nullptr, nullptr, nullptr);
        if (isBusy(rc)) return Step::Busy;
        if (rc != SQLITE_OK) base::log::warning(std::string("DBManager: could not create table ") + table.name);
    }
    return Step::Done;
}

DBManager::Step DBManager::userVersion(int waitMs, int& version) {
    DBRows rows;
    const Step step = runQuery("pragma user_version", {}, waitMs, rows);
    version = rows.empty() || rows.front().empty() ? 1 : std::atoi(rows.front().begin()->second.c_str());
    return step;
}

bool DBManager::setUserVersion(sqlite3* db, int version) {
    char sql[64];
    std::snprintf(sql, sizeof sql, "pragma user_version = %d", version);
    return exec(db, sql);
}

bool DBManager::onUpgrade(sqlite3* db, int oldVersion, int newVersion, bool* busy) {
    // The table's own columns decide what is added, not the stored version: an upgrade cut short
    // between two additions, or an old table in a file that reads version 0, still gets every
    // missing one.
    if (!exec(db, "begin immediate")) {
        if (busy) *busy = isBusy(sqlite3_errcode(db));
        return false;
    }
    std::vector<std::string> present;
    {
        Statement statement;
        if (prepare(db, "pragma table_info(localVideos)", {}, statement))
            while (sqlite3_step(statement.stmt) == SQLITE_ROW)
                if (auto* column = reinterpret_cast<const char*>(sqlite3_column_text(statement.stmt, 1)))
                    present.emplace_back(column);
    }
    bool ok = !present.empty();
    for (const char* column : kAdded) {
        if (!ok || std::count(present.begin(), present.end(), column)) continue;
        ok = exec(db, (std::string("ALTER TABLE localVideos ADD COLUMN ") + column + " VARCHAR;").c_str());
    }
    if (ok && oldVersion != newVersion)
        ok = setUserVersion(db, newVersion);
    // All or nothing: a version is never stored over a table that still lacks a column. A commit
    // that meets a reader is tried again whole; closing the connection rolls this one back.
    if (ok && !exec(db, "commit")) {
        if (busy) *busy = isBusy(sqlite3_errcode(db));
        return false;
    }
    if (!ok) exec(db, "rollback");
    return ok;
}

DBManager::Step DBManager::runUpdate(const std::string& sql, const std::vector<std::string>& params, int waitMs) {
    sqlite3* db = open(waitMs);
    if (!db) return Step::Failed;
    Connection connection{db};
    Statement statement;
    // Outside a transaction a statement that meets a held file changes nothing: it can be tried
    // again whole.
    if (!prepare(db, sql, params, statement)) return isBusy(sqlite3_errcode(db)) ? Step::Busy : Step::Failed;
    int rc;
    while ((rc = sqlite3_step(statement.stmt)) == SQLITE_ROW) {
    }
    if (rc == SQLITE_DONE) return Step::Done;
    return isBusy(rc) ? Step::Busy : Step::Failed;
}

DBManager::Step DBManager::runQuery(const std::string& sql, const std::vector<std::string>& params, int waitMs,
                                    DBRows& rows) {
    rows.clear();
    sqlite3* db = open(waitMs);
    if (!db) return Step::Failed;
    Connection connection{db};
    Statement statement;
    if (!prepare(db, sql, params, statement)) return isBusy(sqlite3_errcode(db)) ? Step::Busy : Step::Failed;

    // Names are read once; two result columns of one name leave the later value under it.
    const int count = sqlite3_column_count(statement.stmt);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(statement.stmt, i);
        names.emplace_back(name ? name : "");
    }
    int rc;
    while ((rc = sqlite3_step(statement.stmt)) == SQLITE_ROW) {
        DBRow row;
        for (int i = 0; i < count; ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.stmt, i));
            row[names[i]] = text ? std::string(text, size_t(sqlite3_column_bytes(statement.stmt, i))) : std::string();
        }
        rows.push_back(std::move(row));
    }
    if (rc == SQLITE_DONE) return Step::Done;
    // A statement that fails part way gives no rows rather than some of them.
    rows.clear();
    return isBusy(rc) ? Step::Busy : Step::Failed;
}

// ---- statements ----

std::string DBManager::insertStatement(const std::string& table, const DBValueMap& valueMap,
                                       std::vector<std::string>& params) {
    const Table* t = findTable(table);
    if (!t || !allColumnsKnown(*t, valueMap)) return refuse("insert", table), std::string();
    if (valueMap.empty()) return {};
    std::string columns, marks;
    for (const auto& [column, value] : valueMap) {
        if (!params.empty()) columns += ", ", marks += ", ";
        columns += column;
        marks += "?";
        params.push_back(value);
    }
    return "insert into " + table + " (" + columns + ") values (" + marks + ")";
}

std::string DBManager::updateStatement(const std::string& table, const DBValueMap& valueMap,
                                       const DBValueMap& conditionMap, std::vector<std::string>& params) {
    const Table* t = findTable(table);
    if (!t || !allColumnsKnown(*t, valueMap) || !allColumnsKnown(*t, conditionMap))
        return refuse("update", table), std::string();
    if (valueMap.empty()) return {};
    std::string sql = "update " + table + " set ";
    for (const auto& [column, value] : valueMap) {
        if (!params.empty()) sql += ", ";
        sql += column + " = ?";
        params.push_back(value);
    }
    return sql + whereClause(conditionMap, params);
}

std::string DBManager::deleteStatement(const std::string& table, const DBValueMap& conditionMap,
                                       std::vector<std::string>& params) {
    const Table* t = findTable(table);
    if (!t || !allColumnsKnown(*t, conditionMap)) return refuse("delete", table), std::string();
    return "delete from " + table + whereClause(conditionMap, params);
}

std::string DBManager::selectStatement(const std::string& table, const std::vector<std::string>& columnList,
                                       const DBValueMap& conditionMap, std::vector<std::string>& params) {
    const Table* t = findTable(table);
    if (!t || !std::all_of(columnList.begin(), columnList.end(), [&](const std::string& c) { return hasColumn(*t, c); }) ||
        !allColumnsKnown(*t, conditionMap))
        return refuse("query", table), std::string();
    std::string sql = "select ";
    if (columnList.empty()) sql += "*";
    for (size_t i = 0; i < columnList.size(); ++i) sql += (i ? ", " : "") + columnList[i];
    return sql + " from " + table + whereClause(conditionMap, params);
}

namespace {
// Only the program's own texts run as a whole query, so no text from outside can become a statement.
bool isOwnQuery(const std::string& sql) {
    if (sql == DBManager::kSearchHistoryNewestFirst || sql == DBManager::kLocalGameNameNewestFirst) return true;
    base::log::warning("DBManager: refused a query text that is not one of the program's own");
    return false;
}
}  // namespace

// ---- the operations, answered later when the file is held ----

void DBManager::performUpdate(std::string sql, std::vector<std::string> params, Completion done) {
    if (sql.empty()) {
        if (done) done(false);
        return;
    }
    perform(update(std::move(sql), std::move(params)), [done = std::move(done)](Step step) {
        if (done) done(step == Step::Done);
    });
}

void DBManager::performQuery(std::string sql, std::vector<std::string> params, RowsCompletion done) {
    if (sql.empty()) {
        if (done) done({});
        return;
    }
    auto rows = std::make_shared<DBRows>();
    perform(query(std::move(sql), std::move(params), rows), [rows, done = std::move(done)](Step) {
        if (done) done(*rows);
    });
}

void DBManager::insertWithTable(const std::string& table, const DBValueMap& valueMap, Completion done) {
    std::vector<std::string> params;
    std::string sql = insertStatement(table, valueMap, params);
    performUpdate(std::move(sql), std::move(params), std::move(done));
}

void DBManager::updateWithTable(const std::string& table, const DBValueMap& valueMap, const DBValueMap& conditionMap,
                                Completion done) {
    std::vector<std::string> params;
    std::string sql = updateStatement(table, valueMap, conditionMap, params);
    performUpdate(std::move(sql), std::move(params), std::move(done));
}

void DBManager::deleteWithTable(const std::string& table, const DBValueMap& conditionMap, Completion done) {
    std::vector<std::string> params;
    std::string sql = deleteStatement(table, conditionMap, params);
    performUpdate(std::move(sql), std::move(params), std::move(done));
}

void DBManager::doQueryAllWithTable(const std::string& table, RowsCompletion done) {
    doQueryAllWithTableColumnListConditionMap(table, {}, {}, std::move(done));
}

void DBManager::doQueryAllWithTableColumnListConditionMap(const std::string& table,
                                                          const std::vector<std::string>& columnList,
                                                          const DBValueMap& conditionMap, RowsCompletion done) {
    std::vector<std::string> params;
    std::string sql = selectStatement(table, columnList, conditionMap, params);
    performQuery(std::move(sql), std::move(params), std::move(done));
}

void DBManager::doQueryWithSql(const std::string& sql, RowsCompletion done) {
    performQuery(isOwnQuery(sql) ? sql : std::string(), {}, std::move(done));
}

// ---- the same, answered at once ----

bool DBManager::updateNow(std::string sql, std::vector<std::string> params) {
    return !sql.empty() && performNow(update(std::move(sql), std::move(params))) == Step::Done;
}

DBRows DBManager::queryNow(std::string sql, std::vector<std::string> params) {
    auto rows = std::make_shared<DBRows>();
    if (!sql.empty()) performNow(query(std::move(sql), std::move(params), rows));
    return *rows;
}

bool DBManager::insertWithTable(const std::string& table, const DBValueMap& valueMap) {
    std::vector<std::string> params;
    std::string sql = insertStatement(table, valueMap, params);
    return updateNow(std::move(sql), std::move(params));
}

bool DBManager::updateWithTable(const std::string& table, const DBValueMap& valueMap, const DBValueMap& conditionMap) {
    std::vector<std::string> params;
    std::string sql = updateStatement(table, valueMap, conditionMap, params);
    return updateNow(std::move(sql), std::move(params));
}

bool DBManager::deleteWithTable(const std::string& table, const DBValueMap& conditionMap) {
    std::vector<std::string> params;
    std::string sql = deleteStatement(table, conditionMap, params);
    return updateNow(std::move(sql), std::move(params));
}

DBRows DBManager::doQueryAllWithTable(const std::string& table) {
    return doQueryAllWithTableColumnListConditionMap(table, {}, {});
}

DBRows DBManager::doQueryAllWithTableColumnListConditionMap(const std::string& table,
                                                            const std::vector<std::string>& columnList,
                                                            const DBValueMap& conditionMap) {
    std::vector<std::string> params;
    std::string sql = selectStatement(table, columnList, conditionMap, params);
    return queryNow(std::move(sql), std::move(params));
}

DBRows DBManager::doQueryWithSql(const std::string& sql) { return queryNow(isOwnQuery(sql) ? sql : std::string(), {}); }
