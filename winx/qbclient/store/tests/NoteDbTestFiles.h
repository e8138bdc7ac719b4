#pragma once
// What the note database's tests share: a database in the test's home, a
// raw connection to its file for fixtures and for reading rows as SQLite
// stores them, and a recorder of the SQL a thread's connection runs.

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SqlFunctions.h"
#include "qbclient/store/tests/StoreTestFiles.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace notedbtest {

// A connection of its own to a database file, with the store's collation
// and functions, for fixtures and for reading what the store wrote.
class CRawDatabase {
public:
    explicit CRawDatabase(const std::string& file)
    {
        EXPECT_EQ(sqlite3_open(file.c_str(), &m_db), SQLITE_OK);
        EXPECT_TRUE(RegisterStoreSqlExtensions(m_db));
    }
    ~CRawDatabase() { sqlite3_close_v2(m_db); }
    CRawDatabase(const CRawDatabase&) = delete;
    CRawDatabase& operator=(const CRawDatabase&) = delete;

    void Exec(const std::string& sql)
    {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << sql << ": "
                                                                                          << (error ? error : "");
        sqlite3_free(error);
    }

    // Every row, its columns as SQL literals (quote()) joined by "|", rows
    // joined by "\n".
    std::string Rows(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return std::string("error: ") + sqlite3_errmsg(m_db);
        std::string result;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            if (!result.empty())
                result += "\n";
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                if (i > 0)
                    result += "|";
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                result += text ? text : "NULL";
            }
        }
        sqlite3_finalize(statement);
        return result;
    }

private:
    sqlite3* m_db = nullptr;
};

// Records the SQL texts a connection runs (as prepared, and with their
// parameters expanded) while it lives.
class CSqlRecorder {
public:
    explicit CSqlRecorder(sqlite3* db) : m_db(db)
    {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &CSqlRecorder::OnTrace, this);
    }
    ~CSqlRecorder() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    CSqlRecorder(const CSqlRecorder&) = delete;
    CSqlRecorder& operator=(const CSqlRecorder&) = delete;

    // The texts that mention `word`, in the order they ran.
    std::vector<std::string> Matching(const std::string& word, bool expanded = false) const
    {
        std::vector<std::string> result;
        for (const auto& [sql, full] : m_statements) {
            if (sql.find(word) != std::string::npos)
                result.push_back(expanded ? full : sql);
        }
        return result;
    }
    void Clear() { m_statements.clear(); }

private:
    static int OnTrace(unsigned, void* context, void* statement, void*)
    {
        auto* self = static_cast<CSqlRecorder*>(context);
        auto* prepared = static_cast<sqlite3_stmt*>(statement);
        char* expanded = sqlite3_expanded_sql(prepared);
        self->m_statements.emplace_back(sqlite3_sql(prepared), expanded ? expanded : "");
        sqlite3_free(expanded);
        return 0;
    }

    sqlite3* m_db;
    std::vector<std::pair<std::string, std::string>> m_statements;
};

inline std::string DatabaseFile()
{
    return storetest::FilePath("notes.lnb");
}

inline CString DatabasePath()
{
    return CString(DatabaseFile().c_str());
}

}  // namespace notedbtest
