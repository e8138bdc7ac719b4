#include "qbclient/store/sql/DBTransaction.h"

#include "qbclient/store/items/Base.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/tests/StoreTestFiles.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <stdexcept>

namespace {

class DBTransactionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_base.Open(storetest::StorePath("store.lnb"), BASE_OPEN_CREATE));
        m_connection.emplace(m_base);
        ASSERT_TRUE(m_connection->Exec(u"CREATE TABLE t (x)"));
    }
    void TearDown() override { m_connection.reset(); }

    // The rows of t as another connection sees them.
    std::string CommittedRows() { return storetest::RunSqliteTool(storetest::FilePath("store.lnb"), "SELECT x FROM t"); }

    CBase m_base;
    std::optional<CSQLiteConnectionRef> m_connection;
};

TEST_F(DBTransactionTest, OnlyTheOutermostScopeDecides)
{
    CDBTransaction outer(*m_connection);
    ASSERT_TRUE(outer.Begin());
    {
        CDBTransaction inner(*m_connection);
        EXPECT_FALSE(inner.Begin());
        EXPECT_TRUE(m_connection->Exec(u"INSERT INTO t VALUES (1)"));
        EXPECT_FALSE(inner.Commit());
    }
    EXPECT_FALSE(m_connection->IsAutocommit());
    EXPECT_EQ(CommittedRows(), "");
    EXPECT_TRUE(outer.Commit());
    EXPECT_EQ(CommittedRows(), "1\n");
    EXPECT_FALSE(outer.Commit());
}

TEST_F(DBTransactionTest, TheEndOfTheScopeRollsBackUnlessAskedToCommit)
{
    {
        CDBTransaction transaction(*m_connection);
        transaction.Begin();
        m_connection->Exec(u"INSERT INTO t VALUES (1)");
    }
    {
        CDBTransaction transaction(*m_connection);
        transaction.SetCommitOnExit(true);
        transaction.Begin();
        m_connection->Exec(u"INSERT INTO t VALUES (2)");
    }
    EXPECT_EQ(CommittedRows(), "2\n");
}

TEST_F(DBTransactionTest, ACommitAfterTheTransactionWasRolledBackFails)
{
    CDBTransaction transaction(*m_connection);
    ASSERT_TRUE(transaction.Begin());
    ASSERT_TRUE(m_connection->Exec(u"INSERT INTO t VALUES (1)"));
    ASSERT_TRUE(m_connection->Exec(u"ROLLBACK"));
    EXPECT_FALSE(transaction.Commit());
    EXPECT_TRUE(transaction.HasFailed());
    EXPECT_FALSE(transaction.IsActive());
    EXPECT_EQ(CommittedRows(), "");
}

TEST_F(DBTransactionTest, AFailedCommitThrowsAndLeavesNoTransactionOpen)
{
    // A reader on another connection keeps the file from being written.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(storetest::FilePath("store.lnb").c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT * FROM t;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(m_connection->GetHandle(), 0);
    {
        CDBTransaction transaction(*m_connection);
        ASSERT_TRUE(transaction.Begin());
        ASSERT_TRUE(m_connection->Exec(u"INSERT INTO t VALUES (1)"));
        try {
            transaction.Commit();
            FAIL() << "the commit went through";
        } catch (const CDBException& e) {
            EXPECT_EQ(e.GetKind(), static_cast<DWORD>(CDBException::CantCommitTransaction));
            EXPECT_EQ(e.GetMessage(), CString(u"database is locked (commit)"));
        }
        EXPECT_TRUE(transaction.HasFailed());
        EXPECT_FALSE(transaction.Commit());
    }
    EXPECT_TRUE(m_connection->IsAutocommit());
    sqlite3_exec(reader, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    EXPECT_EQ(CommittedRows(), "");
}

TEST_F(DBTransactionTest, AFailedBeginThrows)
{
    CDBTransaction transaction(*m_connection);
    try {
        transaction.Begin(u"BEGIN NONSENSE");
        FAIL();
    } catch (const CDBException& e) {
        EXPECT_EQ(e.GetKind(), static_cast<DWORD>(CDBException::CantBeginTransaction));
        EXPECT_EQ(e.GetMessage().Find(u"CDBTransaction::Begin: "), 0);
    }
}

TEST_F(DBTransactionTest, AnExceptionEndsTheScopeAsItWasAskedAndAFinishedScopeRunsNothing)
{
    const auto work = [&](bool commitOnExit, int value) {
        try {
            CDBTransaction transaction(*m_connection);
            transaction.SetCommitOnExit(commitOnExit);
            transaction.Begin();
            CString insert;
            insert.Format(u"INSERT INTO t VALUES (%d)", value);
            m_connection->Exec(insert.GetString());
            throw std::runtime_error("work failed");
        } catch (const std::runtime_error&) {
        }
    };
    work(false, 1);
    work(true, 2);
    EXPECT_EQ(CommittedRows(), "2\n");
    EXPECT_TRUE(m_connection->IsAutocommit());

    CDBTransaction transaction(*m_connection);
    ASSERT_TRUE(transaction.Begin());
    EXPECT_TRUE(transaction.Rollback());
    EXPECT_FALSE(transaction.Rollback());
    EXPECT_FALSE(transaction.Commit());
    EXPECT_FALSE(transaction.HasFailed());
}

TEST_F(DBTransactionTest, AScopeWhoseBeginFailedNeverCommitsOrRollsBack)
{
    // An outer transaction that the failed scope must leave alone.
    ASSERT_TRUE(m_connection->Exec(u"SAVEPOINT outer_work"));
    ASSERT_TRUE(m_connection->Exec(u"INSERT INTO t VALUES (7)"));
    {
        CDBTransaction transaction(*m_connection);
        // Inside an open transaction the scope joins: it decides nothing.
        EXPECT_FALSE(transaction.Begin());
        EXPECT_FALSE(transaction.Commit());
        EXPECT_FALSE(transaction.Rollback());
    }
    EXPECT_FALSE(m_connection->IsAutocommit());
    ASSERT_TRUE(m_connection->Exec(u"RELEASE outer_work"));
    EXPECT_EQ(CommittedRows(), "7\n");

    CDBTransaction failed(*m_connection);
    EXPECT_THROW(failed.Begin(u"BEGIN NONSENSE"), CDBException);
    EXPECT_TRUE(failed.HasFailed());
    EXPECT_FALSE(failed.Commit());
    EXPECT_FALSE(failed.Rollback());
    EXPECT_TRUE(m_connection->IsAutocommit());
}

}  // namespace
