#pragma once
// Plain SQLite beside the note database: the rows a store operation wrote,
// read back from its file with the tables' CREATE texts, and inserted again
// into a fresh file by SQLite alone, the yardstick of the store's benchmarks.

#include "qbclient/store/sql/SqlFunctions.h"

#include "bench/BenchFolder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

// A connection to a database file with the store's functions and collation.
class CConnection {
public:
    explicit CConnection(const std::string& file)
    {
        if (sqlite3_open(file.c_str(), &m_db) != SQLITE_OK || !RegisterStoreSqlExtensions(m_db))
            Close();
    }
    ~CConnection() { Close(); }
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    sqlite3* Get() const { return m_db; }
    bool Exec(const std::string& sql)
    {
        return m_db && sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    void Close()
    {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    sqlite3* m_db = nullptr;
};

// One column value with its SQLite storage class, so that the plain
// inserts bind what the store bound (an integer as an integer, a text
// through its collation, NULL as NULL).
struct CColumnValue {
    int type = SQLITE_NULL;
    sqlite3_int64 integer = 0;
    double real = 0;
    std::string bytes;
};
using CRow = std::vector<CColumnValue>;

// The tables' CREATE texts and every row the operation wrote, read back.
struct CWrittenRows {
    std::vector<std::string> schema;
    std::vector<std::pair<std::string, std::vector<CRow>>> tables;
};

inline bool ReadWrittenRows(const std::string& file, std::span<const char* const> tables, CWrittenRows& rows)
{
    CConnection db(file);
    if (!db.Get())
        return false;
    for (const char* table : tables) {
        sqlite3_stmt* statement = nullptr;
        const std::string schemaSql =
            std::string("SELECT sql FROM sqlite_master WHERE tbl_name = '") + table + "' AND sql NOT NULL";
        sqlite3_prepare_v2(db.Get(), schemaSql.c_str(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows.schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        auto& values = rows.tables.emplace_back(table, std::vector<CRow>{}).second;
        sqlite3_prepare_v2(db.Get(), (std::string("SELECT * FROM ") + table).c_str(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            CRow& row = values.emplace_back();
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                CColumnValue& value = row.emplace_back();
                value.type = sqlite3_column_type(statement, i);
                value.integer = sqlite3_column_int64(statement, i);
                value.real = sqlite3_column_double(statement, i);
                if (const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, i)))
                    value.bytes.assign(bytes, sqlite3_column_bytes(statement, i));
            }
        }
        sqlite3_finalize(statement);
    }
    return !rows.tables.empty();
}

inline void BindValue(sqlite3_stmt* statement, int index, const CColumnValue& value)
{
    const int size = static_cast<int>(value.bytes.size());
    switch (value.type) {
    case SQLITE_INTEGER:
        sqlite3_bind_int64(statement, index, value.integer);
        break;
    case SQLITE_FLOAT:
        sqlite3_bind_double(statement, index, value.real);
        break;
    case SQLITE_TEXT:
        sqlite3_bind_text(statement, index, value.bytes.data(), size, SQLITE_STATIC);
        break;
    case SQLITE_BLOB:
        sqlite3_bind_blob(statement, index, value.bytes.data(), size, SQLITE_STATIC);
        break;
    default:
        sqlite3_bind_null(statement, index);
        break;
    }
}

inline bool InsertRows(CConnection& db, const CWrittenRows& rows)
{
    if (!db.Exec("BEGIN"))
        return false;
    for (const auto& [table, values] : rows.tables) {
        if (values.empty())
            continue;
        std::string sql = "INSERT INTO " + table + " VALUES (";
        for (size_t i = 0; i < values.front().size(); ++i)
            sql += i == 0 ? "?" : ",?";
        sql += ")";
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db.Get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return false;
        for (const auto& row : values) {
            for (size_t i = 0; i < row.size(); ++i)
                BindValue(statement, static_cast<int>(i + 1), row[i]);
            sqlite3_step(statement);
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
    }
    return db.Exec("COMMIT");
}

// The timed loop of a yardstick: each run inserts the rows into a fresh
// file of the folder whose tables and indexes are made before the clock runs.
inline void InsertIntoFreshFiles(benchmark::State& state, const CBenchFolder& folder, const CWrittenRows& rows,
                                 int itemsPerRun)
{
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CConnection db(folder.NativeFile("plain" + std::to_string(run++) + ".db"));
        for (const std::string& sql : rows.schema)
            db.Exec(sql);
        state.ResumeTiming();
        if (!InsertRows(db, rows)) {
            state.SkipWithError("the rows cannot be inserted");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * itemsPerRun);
}
