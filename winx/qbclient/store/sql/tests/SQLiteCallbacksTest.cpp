#include "qbclient/store/sql/SQLiteCallbacks.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace {

void ThrowsBadAlloc(sqlite3_context*, int, sqlite3_value**)
{
    throw std::bad_alloc();
}

void ThrowsOther(sqlite3_context*, int, sqlite3_value**)
{
    throw std::runtime_error("broken");
}

int ThrowingCollation(void*, int, const void*, int, const void*)
{
    throw std::runtime_error("broken");
}

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

class SQLiteCallbacksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        m_db.reset(db);
    }

    // The result code of running `sql`, and SQLite's message in `message`.
    int Run(const char* sql, std::string& message)
    {
        char* error = nullptr;
        const int rc = sqlite3_exec(m_db.get(), sql, nullptr, nullptr, &error);
        message = error ? error : "";
        sqlite3_free(error);
        return rc;
    }

    std::unique_ptr<sqlite3, DbCloser> m_db;
};

}  // namespace

TEST_F(SQLiteCallbacksTest, AThrowingFunctionFailsItsStatementTheWaySQLiteReportsFailures)
{
    ASSERT_EQ(sqlite3_create_function(m_db.get(), "NOMEM", 0, SQLITE_UTF8, nullptr, SQLiteCallback<ThrowsBadAlloc>,
                                      nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_create_function(m_db.get(), "BROKEN", 0, SQLITE_UTF8, nullptr, SQLiteCallback<ThrowsOther>,
                                      nullptr, nullptr),
              SQLITE_OK);
    std::string message;
    EXPECT_EQ(Run("SELECT NOMEM()", message), SQLITE_NOMEM);
    EXPECT_EQ(Run("SELECT BROKEN()", message), SQLITE_ERROR);
    EXPECT_EQ(message, "internal error in an SQL function");
}

TEST_F(SQLiteCallbacksTest, AThrowingCollationOrdersByBytes)
{
    ASSERT_EQ(sqlite3_create_collation(m_db.get(), "BROKEN", SQLITE_UTF8, nullptr,
                                       SQLiteCallback<ThrowingCollation>),
              SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(m_db.get(),
                                 "SELECT group_concat(v, ',') FROM (SELECT v FROM (SELECT 'b' AS v UNION ALL "
                                 "SELECT 'ab' UNION ALL SELECT 'a') ORDER BY v COLLATE BROKEN)",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "a,ab,b");
    sqlite3_finalize(statement);
}
