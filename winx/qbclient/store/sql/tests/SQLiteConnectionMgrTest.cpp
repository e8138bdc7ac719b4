#include "qbclient/store/sql/SQLiteConnectionMgr.h"

#include "qbclient/store/items/Base.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnection.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/tests/StoreTestFiles.h"

#include "platform/Handle.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using storetest::StorePath;

std::string FileOf(CSQLiteConnection* connection)
{
    const char* name = sqlite3_db_filename(connection->GetHandle(), "main");
    return name != nullptr ? name : "";
}

TEST(SQLiteConnectionMgrTest, AThreadGetsItsOwnConnectionOnFirstUse)
{
    CSQLiteConnectionMgr manager;
    ASSERT_TRUE(manager.SetDatabasePath(StorePath("a.db")));
    CSQLiteConnection* mine = manager.GetConnection();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(manager.GetConnection(), mine);

    std::thread([&] {
        EXPECT_EQ(manager.FindThreadConnection(), nullptr);
        CSQLiteConnection* theirs = manager.GetConnection();
        ASSERT_NE(theirs, nullptr);
        EXPECT_NE(theirs, mine);
        // One reference for the map entry, one for the thread's slot.
        EXPECT_EQ(theirs->GetRefCount(), 2);
        EXPECT_EQ(manager.FindThreadConnection(), theirs);
        EXPECT_EQ(manager.GetConnectionCount(), 2);
        EXPECT_TRUE(manager.ReleaseThreadConnection());
        EXPECT_FALSE(manager.ReleaseThreadConnection());
    }).join();
    EXPECT_EQ(manager.GetConnectionCount(), 1);
}

int PragmaValue(CSQLiteConnection* connection, const char* pragma)
{
    sqlite3_stmt* statement = nullptr;
    int value = -1;
    if (sqlite3_prepare_v2(connection->GetHandle(), pragma, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

TEST(SQLiteConnectionMgrTest, EveryConnectionIsSetUpTheSameWay)
{
    CSQLiteConnectionMgr manager;
    ASSERT_TRUE(manager.SetDatabasePath(StorePath("a.db")));
    CSQLiteConnection* connection = manager.GetConnection();
    ASSERT_NE(connection, nullptr);
    // The system library overwrites freed pages unless told otherwise.
    EXPECT_EQ(PragmaValue(connection, "PRAGMA secure_delete"), 0);
    // The schema of a file may not call the program's functions.
    EXPECT_EQ(PragmaValue(connection, "PRAGMA trusted_schema"), 0);
    // The store's SQL functions are there.
    EXPECT_EQ(PragmaValue(connection, "SELECT UIDIN(7, x'0700000009000000')"), 1);
}

TEST(SQLiteConnectionMgrTest, ThePathCannotChangeWhileConnectionsExist)
{
    CSQLiteConnectionMgr manager;
    ASSERT_TRUE(manager.SetDatabasePath(StorePath("a.db")));
    ASSERT_NE(manager.GetConnection(), nullptr);
    EXPECT_FALSE(manager.SetDatabasePath(StorePath("b.db")));
    EXPECT_EQ(manager.GetDatabasePath(), StorePath("a.db"));

    EXPECT_TRUE(manager.ReleaseThreadConnection());
    EXPECT_TRUE(manager.SetDatabasePath(nullptr));
    EXPECT_TRUE(manager.GetDatabasePath().IsEmpty());
    EXPECT_TRUE(manager.SetDatabasePath(u""));
}

TEST(SQLiteConnectionMgrTest, AFailedOpenLeavesItsErrorText)
{
    CSQLiteConnectionMgr manager;
    ASSERT_TRUE(manager.SetDatabasePath(StorePath("missing-folder/a.db")));
    EXPECT_EQ(manager.GetConnection(), nullptr);
    EXPECT_EQ(manager.GetConnectionCount(), 0);
    CString error;
    manager.GetLastErrorText(error);
    EXPECT_NE(error.Find(u"(14)"), -1) << error.ToUtf8();

    // Without a path nothing is opened at all.
    ASSERT_TRUE(manager.SetDatabasePath(nullptr));
    EXPECT_EQ(manager.GetConnection(), nullptr);
}

TEST(SQLiteConnectionMgrTest, ConnectionsOfEndedThreadsAreRemoved)
{
    storetest::CDebugCapture debug;
    CSQLiteConnectionMgr manager;
    ASSERT_TRUE(manager.SetDatabasePath(StorePath("a.db")));
    DWORD workerId = 0;
    std::thread([&] {
        workerId = GetCurrentThreadId();
        ASSERT_NE(manager.GetConnection(), nullptr);
    }).join();
    ASSERT_EQ(manager.GetConnectionCount(), 1);
    // The ended thread's slot let go of its reference: only the map's is left.
    ASSERT_EQ(manager.GetConnectionList().at(0).refCount, 1);

    // The system may show an ended thread for a moment after it was joined.
    for (int wait = 0; wait < 5000 && manager.GetConnectionCount() > 0; ++wait) {
        manager.DelStaleConnections();
        if (manager.GetConnectionCount() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(manager.GetConnectionCount(), 0);
    CString expected;
    expected.Format(u"CSQLiteConnectionMgr::DelStaleConnections: tid=%04x (%u) refCount=1\n", workerId, workerId);
    EXPECT_EQ(debug.Text(), expected.Str());
}

TEST(SQLiteConnectionMgrTest, AConnectionKeptFromBeforeAPathChangeIsNotUsed)
{
    CSQLiteConnectionMgr manager;
    ASSERT_TRUE(manager.SetDatabasePath(StorePath("first.db")));

    const winx::CHandle kept(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const winx::CHandle resume(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    CSQLiteConnection* old = nullptr;
    std::string fileAfterReopen;
    std::thread worker([&] {
        old = manager.GetConnection();
        SetEvent(kept.Get());
        WaitForSingleObject(resume.Get(), INFINITE);
        CSQLiteConnection* now = manager.GetConnection();
        fileAfterReopen = now != nullptr ? FileOf(now) : "";
        manager.ReleaseThreadConnection();
    });
    WaitForSingleObject(kept.Get(), INFINITE);
    ASSERT_NE(old, nullptr);
    // Taken out of the map from this thread: the worker's slot still holds it.
    old->Detach();
    EXPECT_EQ(manager.GetConnectionCount(), 0);
    ASSERT_TRUE(manager.SetDatabasePath(StorePath("second.db")));
    SetEvent(resume.Get());
    worker.join();
    EXPECT_EQ(fileAfterReopen, storetest::FilePath("second.db"));
}

class SQLiteConnectionRefTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_base.Open(StorePath("store.lnb"), BASE_OPEN_CREATE)); }
    CBase m_base;
};

TEST_F(SQLiteConnectionRefTest, NestedHoldersShareTheThreadsConnection)
{
    CSQLiteConnection* connection = nullptr;
    {
        CSQLiteConnectionRef outer(m_base);
        connection = outer.GetConnection();
        EXPECT_EQ(connection->GetRefCount(), 3);
        {
            CSQLiteConnectionRef inner(m_base);
            EXPECT_EQ(inner.GetConnection(), connection);
            EXPECT_EQ(connection->GetRefCount(), 4);
        }
        EXPECT_EQ(connection->GetRefCount(), 3);
        EXPECT_TRUE(outer.Exec(u"SELECT 1"));
    }
    EXPECT_EQ(m_base.GetConnectionMgr().FindThreadConnection(), connection);
}

TEST_F(SQLiteConnectionRefTest, ATemporaryHolderDetachesTheConnection)
{
    CSQLiteConnectionRef holder(m_base);
    {
        CSQLiteConnectionRef temporary(m_base, true);
        EXPECT_EQ(temporary.GetConnection(), holder.GetConnection());
    }
    // Still open for the holder, but no longer the thread's connection.
    EXPECT_EQ(holder->GetRefCount(), 1);
    EXPECT_TRUE(holder.Exec(u"SELECT 1"));
    CSQLiteConnectionRef fresh(m_base);
    EXPECT_NE(fresh.GetConnection(), holder.GetConnection());
}

TEST_F(SQLiteConnectionRefTest, FailedExecKeepsSQLitesMessage)
{
    CSQLiteConnectionRef connection(m_base);
    EXPECT_FALSE(connection.ExecFormat(u"SELECT * FROM %s", u"nowhere"));
    EXPECT_EQ(connection.GetErrorText(), CString(u"no such table: nowhere"));
}

TEST_F(SQLiteConnectionRefTest, NoConnectionThrowsWithThePathAndTheReason)
{
    ASSERT_TRUE(m_base.Close());
    try {
        CSQLiteConnectionRef connection(m_base);
        FAIL() << "a closed store gave a connection";
    } catch (const CDBException& e) {
        EXPECT_EQ(e.GetKind(), static_cast<DWORD>(CDBException::CantGetConnection));
        EXPECT_EQ(e.GetMessage(), u"\"" + StorePath("store.lnb") + u"\", error: no database is open");
    }
}

}  // namespace
