#pragma once
// A private in-memory SQLite connection carrying everything the item store
// registers on its connections, for tests of the SQL extensions.

#include "qbclient/store/sql/SqlFunctions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>

namespace storetest {

class CStoreSqlConnection {
public:
    CStoreSqlConnection()
    {
        EXPECT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK);
        EXPECT_TRUE(RegisterStoreSqlExtensions(m_db));
    }
    ~CStoreSqlConnection() { sqlite3_close_v2(m_db); }
    CStoreSqlConnection(const CStoreSqlConnection&) = delete;
    CStoreSqlConnection& operator=(const CStoreSqlConnection&) = delete;

    sqlite3* Get() const { return m_db; }

    // Runs statements; on failure adds SQLite's message to the test's output.
    void Exec(const std::string& sql)
    {
        char* error = nullptr;
        const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
        sqlite3_free(error);
    }

    // The first column of the first row as text ("NULL" for NULL), or the
    // error message prefixed by "error: ".
    std::string Value(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            return std::string("error: ") + sqlite3_errmsg(m_db);
        }
        std::string result = "no row";
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            result = text ? text : "NULL";
        } else if (rc != SQLITE_DONE) {
            result = std::string("error: ") + sqlite3_errmsg(m_db);
        }
        sqlite3_finalize(statement);
        return result;
    }

private:
    sqlite3* m_db = nullptr;
};

}  // namespace storetest
