#include "qbclient/store/tables/SQLUpdate.h"

#include "qbclient/store/items/Base.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/tests/StoreTestFiles.h"

#include "platform/Unicode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Binds a fixed number and notes that it was asked.
class CNumberBinder : public CSQLUpdate::IBinder {
public:
    CNumberBinder(int value, std::vector<std::string>& calls, bool fails = false)
        : m_value(value), m_calls(calls), m_fails(fails)
    {
    }
    bool Bind(CSQLiteStatement& statement, const CString& column, int index) override
    {
        m_calls.push_back(winx::Utf16ToUtf8(column.GetString()) + "@" + std::to_string(index));
        return !m_fails && sqlite3_bind_int(statement, index, m_value) == SQLITE_OK;
    }

private:
    int m_value;
    std::vector<std::string>& m_calls;
    bool m_fails;
};

class SQLUpdateTest : public ::testing::Test {
protected:
    std::vector<std::string> m_calls;
};

TEST_F(SQLUpdateTest, BuildsTheTextOfTheAddedColumnsAndConditions)
{
    CSQLUpdate update(u"tag_attr");
    EXPECT_TRUE(update.IsEmpty());
    update.AddSet(u"name", std::make_unique<CNumberBinder>(1, m_calls));
    update.AddSetNull(u"parent_uid");
    update.AddWhere(u"uid", std::make_unique<CNumberBinder>(2, m_calls), u"AND");
    EXPECT_EQ(update.GetSql(), CString(u"UPDATE tag_attr SET name=?, parent_uid=null WHERE uid=?"));
    EXPECT_EQ(update.GetBindingCount(), 2u);

    CSQLUpdate conditions(u"t");
    conditions.AddWhere(u"a", std::make_unique<CNumberBinder>(1, m_calls), u"AND");
    conditions.AddWhere(u"b", std::make_unique<CNumberBinder>(2, m_calls), u"AND");
    EXPECT_EQ(conditions.GetSql(), CString(u" WHERE a=? AND b=?"));
}

TEST_F(SQLUpdateTest, BindsInOrderAndStopsAtTheFirstFailure)
{
    CBase base;
    ASSERT_TRUE(base.Open(storetest::StorePath("update.lnb"), BASE_OPEN_CREATE));
    {
        CSQLiteConnectionRef connection(base);
        ASSERT_TRUE(connection.Exec(u"CREATE TABLE t (a, b, c)"));
        CSQLUpdate update(u"t");
        update.AddSet(u"a", std::make_unique<CNumberBinder>(1, m_calls));
        update.AddSet(u"b", std::make_unique<CNumberBinder>(2, m_calls, true));
        update.AddSet(u"c", std::make_unique<CNumberBinder>(3, m_calls));
        CSQLiteStatement statement(connection, update.GetSql());
        EXPECT_FALSE(update.Bind(statement));
        EXPECT_EQ(m_calls, (std::vector<std::string>{"a@1", "b@2"}));
        update.Clear();
        EXPECT_EQ(update.GetBindingCount(), 0u);
    }
    EXPECT_TRUE(base.Close());
}

TEST_F(SQLUpdateTest, TheBuiltStatementUpdatesTheRowItNames)
{
    CBase base;
    ASSERT_TRUE(base.Open(storetest::StorePath("update.lnb"), BASE_OPEN_CREATE));
    {
        CSQLiteConnectionRef connection(base);
        ASSERT_TRUE(connection.Exec(u"CREATE TABLE tag_attr (uid INTEGER, name, parent_uid)"));
        ASSERT_TRUE(connection.Exec(u"INSERT INTO tag_attr VALUES (1, 10, 5), (2, 20, 5)"));
        CSQLUpdate update(u"tag_attr");
        update.AddSet(u"name", std::make_unique<CNumberBinder>(21, m_calls));
        update.AddSetNull(u"parent_uid");
        update.AddWhere(u"uid", std::make_unique<CNumberBinder>(2, m_calls), u"AND");
        {
            CSQLiteStatement statement(connection, update.GetSql());
            ASSERT_TRUE(update.Bind(statement));
            EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        }
        update.Clear();
        EXPECT_EQ(m_calls, (std::vector<std::string>{"name@1", "uid@2"}));

        CSQLiteStatement rows(connection, u"SELECT group_concat(uid || ':' || name || ':' || ifnull(parent_uid, 'null'), ' ') "
                                          u"FROM tag_attr");
        ASSERT_EQ(sqlite3_step(rows), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)), "1:10:5 2:21:null");
    }
    EXPECT_TRUE(base.Close());
}

}  // namespace
