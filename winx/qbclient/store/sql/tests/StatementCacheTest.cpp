#include "qbclient/store/sql/StatementCache.h"

#include "qbclient/store/sql/SQLiteConnection.h"
#include "qbclient/store/sql/SQLiteConnectionMgr.h"
#include "qbclient/store/tests/StoreTestFiles.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

TEST(StatementCacheTest, HashIsFnv1OverTheLowBytes)
{
    EXPECT_EQ(CSQLiteStatementCache::HashSql(u""), 0x811C9DC5u);
    EXPECT_EQ(CSQLiteStatementCache::HashSql(u"AB"), 0x5076FAB8u);
    // Only the low byte counts: the texts collide, and are still told apart.
    EXPECT_EQ(CSQLiteStatementCache::HashSql(u"\u0141B"), 0x5076FAB8u);
}

class StatementCacheFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        storetest::ExecOnFile(m_file, "CREATE TABLE t (x)");
        ASSERT_TRUE(m_manager.SetDatabasePath(CString(m_file.c_str())));
        m_connection = m_manager.GetConnection();
        ASSERT_NE(m_connection, nullptr);
    }

    std::string m_file = storetest::FilePath("cache.db");
    CSQLiteConnectionMgr m_manager;
    CSQLiteConnection* m_connection = nullptr;
};

TEST_F(StatementCacheFileTest, CollidingTextsGetTheirOwnEntries)
{
    CSQLiteStatementCache& cache = m_connection->GetStatementCache();
    CSQLiteStatementCache::Entry* first = cache.Acquire(u"SELECT 'AB'");
    CSQLiteStatementCache::Entry* second = cache.Acquire(u"SELECT '\u0141B'");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(cache.Acquire(u"SELECT 'AB'"), first);  // free again: not taken
    EXPECT_EQ(cache.GetCount(), 2u);
}

TEST_F(StatementCacheFileTest, ASyntaxErrorFailsAtOnce)
{
    winx::CManualClock clock;
    winx::CClockOverride useClock(clock);
    const auto before = clock.TickCount64();
    EXPECT_EQ(m_connection->GetStatementCache().Acquire(u"SELEC 1"), nullptr);
    EXPECT_EQ(clock.TickCount64(), before);
    EXPECT_EQ(m_connection->GetErrorText(), CString(u"near \"SELEC\": syntax error (1) in Prepare"));
}

TEST_F(StatementCacheFileTest, ABusyDatabaseIsTriedFiveTimes)
{
    // Another connection holds the file exclusively while this one has not
    // read the schema yet.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(m_file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(m_connection->GetHandle(), 0);

    winx::CManualClock clock;
    winx::CClockOverride useClock(clock);
    const auto before = clock.TickCount64();
    EXPECT_EQ(m_connection->GetStatementCache().Acquire(u"SELECT x FROM t"), nullptr);
    EXPECT_EQ(clock.TickCount64() - before, 5000u);
    const CString error = m_connection->GetErrorText();
    EXPECT_EQ(error, CString(u"database is locked (5) in Prepare"));

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_NE(m_connection->GetStatementCache().Acquire(u"SELECT x FROM t"), nullptr);
}

}  // namespace
