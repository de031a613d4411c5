#include "db/DBManager.h"

#include "base/FileManager.h"
#include "base/Log.h"
#include "base/Sandbox.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

}  // namespace

DBManager::DBManager() = default;
DBManager::~DBManager() = default;

DBManager& DBManager::instance() {
    static DBManager shared;
    return shared;
}

std::unique_ptr<DBManager> DBManager::makeDetached() { return std::unique_ptr<DBManager>(new DBManager); }

DBManager& DBManager::initWithDBName(const std::string& name) {
    std::lock_guard lock(mutex_);
    // A process has one home; only a test that starts the app again in another home (a moved
    // home included) moves the database with it.
    const std::string documents = base::Sandbox::documents();
    if (initialised_ && documents == documentsFolder_) return *this;
    if (!initialised_) dataBaseName = name;
    initialised_ = true;
    documentsFolder_ = documents;
    databasePath_ = base::files::join(documents, dataBaseName);

    setAsideUnreadableFile();
    creatTable();
    const int stored = userVersion();
    if (sqlite3* db = open()) {
        Connection connection{db};
        if (!onUpgrade(db, stored, kCurrentVersion))
            base::log::warning("DBManager: upgrade from version " + std::to_string(stored) + " failed");
    }
    return *this;
}

bool DBManager::fileIsUnusable() const {
    if (base::files::isDirectory(databasePath_)) return true;
    if (!base::files::exists(databasePath_)) return false;
    // A file this process may not read is the file's own fault once the folder showed it; any
    // other failure to open (too many files open, a missing folder) says nothing about the file.
    const int fd = ::open(databasePath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES || errno == EPERM;
    ::close(fd);
    sqlite3* db = open();
    if (!db) return false;
    Connection connection{db};
    // A damaged page still opens and may even list its tables: only reading every page tells.
    // What fails the check would show an empty library and refuse every new row.
    Statement statement;
    int rc = prepare(db, "pragma quick_check", {}, statement) ? sqlite3_step(statement.stmt)
                                                             : sqlite3_errcode(db);
    if (rc == SQLITE_ROW) {
        const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(statement.stmt, 0));
        return !verdict || std::string(verdict) != "ok";
    }
    rc &= 0xFF;
    return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

void DBManager::setAsideUnreadableFile() {
    if (!fileIsUnusable()) return;
    // Kept beside, never deleted: it may still hold the user's library for someone to recover.
    std::string aside;
    for (int n = 1; n < 1000; ++n) {
        aside = databasePath_ + ".unreadable" + (n > 1 ? "-" + std::to_string(n) : "");
        if (!base::files::exists(aside)) break;
    }
    if (base::files::move(databasePath_, aside)) {
        keptAside_ = aside;
        base::log::warning("DBManager: the database could not be read; kept as " + aside + ", a new one starts");
    } else {
        base::log::warning("DBManager: the database could not be read and could not be set aside");
    }
}

std::string DBManager::takeKeptAside() { return std::exchange(keptAside_, std::string()); }

std::string DBManager::getDBPath() const { return databasePath_; }

sqlite3* DBManager::open() const {
    if (databasePath_.empty()) return nullptr;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    // Another connection writing at the same moment (the library tool of a second process, a
    // backup) makes a statement wait for it rather than fail and lose a row.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return db;
}

void DBManager::creatTable() {
    sqlite3* db = open();
    if (!db) return;
    Connection connection{db};
    for (const Table& table : schema()) {
        // A failing statement must not keep the other tables from being created.
        if (!exec(db, createStatement(table).c_str()))
            base::log::warning(std::string("DBManager: could not create table ") + table.name);
    }
}

int DBManager::userVersion() {
    DBRows rows = runQuery("pragma user_version", {});
    if (rows.empty() || rows.front().empty()) return 1;
    return std::atoi(rows.front().begin()->second.c_str());
}

bool DBManager::setUserVersion(sqlite3* db, int version) {
    char sql[64];
    std::snprintf(sql, sizeof sql, "pragma user_version = %d", version);
    return exec(db, sql);
}

bool DBManager::onUpgrade(sqlite3* db, int oldVersion, int newVersion) {
    // The columns each older version lacks, in the order they were added. The table's own columns
    // decide what is added, not the stored version: an upgrade cut short between two additions,
    // or an old table in a file that reads version 0, still gets every missing one.
    static const char* const kAdded[] = {"token", "tokenCreateDate", "coverTime"};
    if (!exec(db, "begin immediate")) return false;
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
    // All or nothing: a version is never stored over a table that still lacks a column.
    return exec(db, ok ? "commit" : "rollback") && ok;
}

bool DBManager::runUpdate(const std::string& sql, const std::vector<std::string>& params) {
    sqlite3* db = open();
    if (!db) return false;
    Connection connection{db};
    Statement statement;
    if (!prepare(db, sql, params, statement)) return false;
    int rc;
    while ((rc = sqlite3_step(statement.stmt)) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE;
}

DBRows DBManager::runQuery(const std::string& sql, const std::vector<std::string>& params) {
    sqlite3* db = open();
    if (!db) return {};
    Connection connection{db};
    Statement statement;
    if (!prepare(db, sql, params, statement)) return {};

    // Names are read once; two result columns of one name leave the later value under it.
    const int count = sqlite3_column_count(statement.stmt);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(statement.stmt, i);
        names.emplace_back(name ? name : "");
    }
    DBRows rows;
    int rc;
    while ((rc = sqlite3_step(statement.stmt)) == SQLITE_ROW) {
        DBRow row;
        for (int i = 0; i < count; ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.stmt, i));
            row[names[i]] = text ? std::string(text, size_t(sqlite3_column_bytes(statement.stmt, i))) : std::string();
        }
        rows.push_back(std::move(row));
    }
    // A statement that fails part way gives no rows rather than some of them.
    if (rc != SQLITE_DONE) return {};
    return rows;
}

bool DBManager::insertWithTable(const std::string& table, const DBValueMap& valueMap) {
    const Table* t = findTable(table);
    if (!t || !allColumnsKnown(*t, valueMap)) return refuse("insert", table), false;
    if (valueMap.empty()) return false;
    std::string columns, marks;
    std::vector<std::string> params;
    for (const auto& [column, value] : valueMap) {
        if (!params.empty()) columns += ", ", marks += ", ";
        columns += column;
        marks += "?";
        params.push_back(value);
    }
    std::lock_guard lock(mutex_);
    return runUpdate("insert into " + table + " (" + columns + ") values (" + marks + ")", params);
}

bool DBManager::updateWithTable(const std::string& table, const DBValueMap& valueMap, const DBValueMap& conditionMap) {
    const Table* t = findTable(table);
    if (!t || !allColumnsKnown(*t, valueMap) || !allColumnsKnown(*t, conditionMap))
        return refuse("update", table), false;
    if (valueMap.empty()) return false;
    std::string sql = "update " + table + " set ";
    std::vector<std::string> params;
    for (const auto& [column, value] : valueMap) {
        if (!params.empty()) sql += ", ";
        sql += column + " = ?";
        params.push_back(value);
    }
    sql += whereClause(conditionMap, params);
    std::lock_guard lock(mutex_);
    return runUpdate(sql, params);
}

bool DBManager::deleteWithTable(const std::string& table, const DBValueMap& conditionMap) {
    const Table* t = findTable(table);
    if (!t || !allColumnsKnown(*t, conditionMap)) return refuse("delete", table), false;
    std::vector<std::string> params;
    std::string sql = "delete from " + table + whereClause(conditionMap, params);
    std::lock_guard lock(mutex_);
    return runUpdate(sql, params);
}

DBRows DBManager::doQueryAllWithTable(const std::string& table) {
    return doQueryAllWithTableColumnListConditionMap(table, {}, {});
}

DBRows DBManager::doQueryAllWithTableColumnListConditionMap(const std::string& table,
                                                            const std::vector<std::string>& columnList,
                                                            const DBValueMap& conditionMap) {
    const Table* t = findTable(table);
    const auto known = [&](const std::string& c) { return hasColumn(*t, c); };
    if (!t || !std::all_of(columnList.begin(), columnList.end(), known) || !allColumnsKnown(*t, conditionMap))
        return refuse("query", table), DBRows{};
    std::string sql = "select ";
    if (columnList.empty()) sql += "*";
    for (size_t i = 0; i < columnList.size(); ++i) sql += (i ? ", " : "") + columnList[i];
    sql += " from " + table;
    std::vector<std::string> params;
    sql += whereClause(conditionMap, params);
    std::lock_guard lock(mutex_);
    return runQuery(sql, params);
}

DBRows DBManager::doQueryWithSql(const std::string& sql) {
    // Only the program's own texts run here, so no text from outside can become a statement.
    if (sql != kSearchHistoryNewestFirst && sql != kLocalGameNameNewestFirst) {
        base::log::warning("DBManager: refused a query text that is not one of the program's own");
        return {};
    }
    std::lock_guard lock(mutex_);
    return runQuery(sql, {});
}
