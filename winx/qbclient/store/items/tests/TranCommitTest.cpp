#include "qbclient/store/items/Tran.h"

#include "qbclient/store/sql/DBTransaction.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/values/UidVector.h"
#include "qbclient/store/tests/TranFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Records what a commit tells its callback, and can cancel it.
class CRecordingCallback : public ITranCallback {
public:
    void OnTranCommitting(CTran*, DWORD) override
    {
        events.push_back("committing");
        if (onCommitting)
            onCommitting();
    }
    void OnTranProgress(CTran* transaction, UINT done, UINT, UINT) override
    {
        if (cancelAfter >= 0 && done == static_cast<UINT>(cancelAfter))
            transaction->SetCancelled();
    }
    void OnTranCommitted(CTran*, DWORD) override { events.push_back("committed"); }
    void OnCommitFailed(CTran*, DWORD code, DWORD_PTR value) override
    {
        events.push_back("failed");
        failCode = code;
        callerValue = value;
    }

    std::vector<std::string> events;
    std::function<void()> onCommitting;
    int cancelAfter = -1;
    DWORD failCode = 0xFFFFFFFF;
    DWORD_PTR callerValue = 0;
};

class TranCommitTest : public storetest::TranFixture {
protected:
    std::string Csn() { return Query("SELECT csn FROM src_csn"); }
    // The secure_delete setting of this thread's connection.
    std::string SecureDelete()
    {
        CSQLiteConnectionRef connection(m_base);
        std::string value;
        connection.ExecUtf8("PRAGMA secure_delete", [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) = values[0];
            return 0;
        }, &value);
        return value;
    }
};

}  // namespace

TEST_F(TranCommitTest, ACommitWithoutChangesWritesNothing)
{
    const UINT uid = StoreItem(u"unchanged");
    const std::string csnBefore = Csn();
    CRecordingCallback callback;
    CSharedLockGuard hold(m_base.GetLock());
    CTran tran(&m_base, u"idle", &callback);
    ASSERT_NE(tran.GetItem(uid), nullptr);
    EXPECT_EQ(m_base.GetTranCount(), 1u);

    ASSERT_TRUE(tran.Commit());

    // The csn taken inside the SQL transaction was rolled back with it.
    EXPECT_EQ(Csn(), csnBefore);
    EXPECT_EQ(callback.events, (std::vector<std::string>{"committing", "committed"}));
    EXPECT_EQ(m_base.GetTranCount(), 0u);
    EXPECT_EQ(tran.GetLoadedItems().GetCount(), 0u);
}

TEST_F(TranCommitTest, WithoutANewCsnRowsAreNotLocalChanges)
{
    const UINT stored = StoreItem(u"stored");  // items.csn and attrs.csn 0: no hooks, but a csn
    const std::string storedCsn = Query("SELECT csn FROM items WHERE uid = " + std::to_string(stored));
    CSharedLockGuard hold(m_base.GetLock());
    CTran tran(&m_base);
    tran.GetItem(stored)->SetTextAttr(storetest::kTitleAid, u"received");
    CItem* created = tran.CreateItem(GUID_NULL, 1);
    created->SetUIntAttr(4, 7);
    const UINT createdUid = created->GetUid();
    ASSERT_TRUE(tran.Commit(TRAN_COMMIT_NO_CSN));

    EXPECT_EQ(Query("SELECT DISTINCT csn FROM attrs"), "0\n");
    EXPECT_EQ(Query("SELECT csn FROM items WHERE uid = " + std::to_string(createdUid)), "0\n");
    EXPECT_EQ(Query("SELECT csn FROM items WHERE uid = " + std::to_string(stored)), storedCsn);
    EXPECT_NE(storedCsn, "0\n");
}

TEST_F(TranCommitTest, OtherTransactionsKeepTheVersionTheyRead)
{
    const std::vector<UINT> uids = StoreItems({u"read", u"unread"});
    CSharedLockGuard hold(m_base.GetLock());
    CTran reader(&m_base, u"reader");
    CItem* read = reader.GetItem(uids[0]);
    ASSERT_NE(read, nullptr);
    UINT createdUid = 0;
    {
        CTran writer(&m_base, u"writer");
        writer.GetItem(uids[0])->SetTextAttr(storetest::kTitleAid, u"read, changed");
        writer.GetItem(uids[1])->SetTextAttr(storetest::kTitleAid, u"unread, changed");
        createdUid = writer.CreateItem(GUID_NULL, 1)->GetUid();
        ASSERT_TRUE(writer.Commit()) << writer.GetErrorText().ToUtf8();
    }
    EXPECT_EQ(read->GetState(), CItem::stateStale);
    EXPECT_FALSE(reader.KillItem(read));
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::ITEM_DATA_CHANGED));

    CItem* unread = reader.GetItem(uids[1]);
    ASSERT_NE(unread, nullptr);
    EXPECT_EQ(Title(unread), "unread");

    EXPECT_EQ(reader.GetItem(createdUid), nullptr);
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::ITEM_DELETED));
    EXPECT_FALSE(reader.HasSyncError());
}

TEST_F(TranCommitTest, AConflictingChangeMakesTheOtherCommitFail)
{
    const UINT uid = StoreItem(u"shared");
    CRecordingCallback callback;
    CSharedLockGuard hold(m_base.GetLock());
    CTran mine(&m_base, u"mine", &callback);
    mine.GetItem(uid)->SetTextAttr(storetest::kTitleAid, u"mine");
    {
        CTran theirs(&m_base, u"theirs");
        theirs.GetItem(uid)->SetTextAttr(storetest::kTitleAid, u"theirs");
        ASSERT_TRUE(theirs.Commit());
    }
    EXPECT_TRUE(mine.HasSyncError());
    const std::string expected = "Can't sync (0x0101) updated uid=" + std::to_string(uid) + ", text: \"mine\"";
    EXPECT_EQ(mine.GetErrorText().ToUtf8(), expected);

    EXPECT_FALSE(mine.Commit(0, 77));
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::TRAN_SYNC_ERROR));
    EXPECT_EQ(callback.failCode, static_cast<DWORD>(TranCommitStep::SyncError));
    EXPECT_EQ(callback.callerValue, 77u);
    EXPECT_EQ(Query("SELECT count(*) FROM attrs WHERE data = CAST('theirs' || x'00' AS BLOB)"), "1\n");
    EXPECT_EQ(m_base.GetTranCount(), 0u);
}

TEST_F(TranCommitTest, ACancelledCommitReportsItsStepAndStoresNothing)
{
    struct Case {
        const char* name;
        DWORD failCode;
    };
    const Case cases[] = {
        {"killing", TranCommitStep::KillProgress},
        {"creating", TranCommitStep::CreateProgress},
        {"updating", TranCommitStep::UpdateProgress},
    };
    const std::vector<UINT> uids = StoreItems({u"one", u"two"});
    const std::string before = Query("SELECT uid, aid, hex(data) FROM attrs ORDER BY uid");
    const std::string itemsBefore = Query("SELECT count(*) FROM items");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingCallback callback;
        callback.cancelAfter = 1;
        CSharedLockGuard hold(m_base.GetLock());
        CTran tran(&m_base, u"cancelled", &callback);
        for (UINT uid : uids) {
            if (c.failCode == TranCommitStep::KillProgress)
                ASSERT_TRUE(tran.KillItemByUid(uid));
            else if (c.failCode == TranCommitStep::CreateProgress)
                tran.CreateItem(GUID_NULL, 1)->SetUIntAttr(4, uid);
            else
                tran.GetItem(uid)->SetTextAttr(storetest::kTitleAid, u"changed");
        }
        EXPECT_FALSE(tran.Commit());
        EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::TRAN_COMMIT_CANCELLED));
        EXPECT_EQ(callback.failCode, c.failCode);
        EXPECT_EQ(tran.GetLoadedItems().GetCount() + tran.GetKilledItems().GetCount(), 0u);
        EXPECT_EQ(Query("SELECT uid, aid, hex(data) FROM attrs ORDER BY uid"), before);
        EXPECT_EQ(Query("SELECT count(*) FROM items"), itemsBefore);
    }
}

TEST_F(TranCommitTest, SecureDeleteIsOnOnlyDuringTheCommit)
{
    const UINT uid = StoreItem(u"secret");
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "failed commit" : "commit");
        CRecordingCallback callback;
        std::string during;
        callback.onCommitting = [&] { during = SecureDelete(); };
        callback.cancelAfter = cancel ? 0 : -1;
        CSharedLockGuard hold(m_base.GetLock());
        CTran tran(&m_base, u"secure", &callback);
        tran.GetItem(uid)->SetTextAttr(storetest::kTitleAid, cancel ? u"x" : u"y");
        tran.RequestSecureDelete();
        EXPECT_EQ(tran.Commit(), !cancel);
        EXPECT_EQ(during, "1");
        EXPECT_EQ(SecureDelete(), "0");
    }
}

TEST_F(TranCommitTest, InsideTheCallersTransactionTheResultSaysWhatHappened)
{
    const std::vector<UINT> uids = StoreItems({u"first", u"second"});
    CSharedLockGuard hold(m_base.GetLock());
    CSQLiteConnectionRef connection(m_base);
    {
        CDBTransaction outer(connection);
        ASSERT_TRUE(outer.Begin());
        CTran kept(&m_base, u"kept");
        kept.GetItem(uids[0])->SetTextAttr(storetest::kTitleAid, u"kept");
        EXPECT_TRUE(kept.Commit());

        CRecordingCallback callback;
        callback.cancelAfter = 1;
        CTran cancelled(&m_base, u"cancelled", &callback);
        cancelled.GetItem(uids[1])->SetTextAttr(storetest::kTitleAid, u"cancelled");
        EXPECT_FALSE(cancelled.Commit());
        ASSERT_TRUE(outer.Commit());
    }
    // The kept commit's rows went with the caller's transaction; the
    // cancelled one's were taken back.
    EXPECT_EQ(Query("SELECT uid, CAST(data AS TEXT) FROM attrs WHERE aid = 0 ORDER BY uid"),
              std::to_string(uids[0]) + "|kept\n" + std::to_string(uids[1]) + "|second\n");
}

TEST_F(TranCommitTest, StampingCsnsMarksValuesAsLocalChanges)
{
    const std::vector<UINT> uids = StoreItems({u"a", u"b"});
    {
        CSharedLockGuard hold(m_base.GetLock());
        CTran tran(&m_base);
        for (UINT uid : uids)
            tran.GetItem(uid)->SetUIntAttr(9, 1);
        ASSERT_TRUE(tran.Commit(TRAN_COMMIT_NO_CSN));
    }
    const std::string csnBefore = Csn();
    EXPECT_TRUE(m_base.StampAttrsCsn(CUidVector(), 9));
    EXPECT_EQ(Csn(), csnBefore);

    CUidVector one;
    one.Insert(uids[1]);
    ASSERT_TRUE(m_base.StampAttrsCsn(one, 9));
    EXPECT_EQ(Query("SELECT uid, csn FROM attrs WHERE aid = 9 ORDER BY uid"),
              std::to_string(uids[0]) + "|0\n" + std::to_string(uids[1]) + "|" + std::to_string(std::stoi(csnBefore) + 1) +
                  "\n");
}

TEST_F(TranCommitTest, AStaleItemChangedAgainWritesOnlyItsOwnChange)
{
    constexpr UINT kColour = 5;
    constexpr UINT kSize = 7;
    const UINT uid = StoreItem(u"first");
    {
        CSharedLockGuard hold(m_base.GetLock());
        CTran tran(&m_base);
        ASSERT_TRUE(tran.GetItem(uid)->AddTextAttr(kColour, u"red"));
        ASSERT_TRUE(tran.Commit(TRAN_COMMIT_NO_HOOKS));
    }
    CSharedLockGuard hold(m_base.GetLock());
    CTran mine(&m_base, u"mine");
    CItem* held = mine.GetItem(uid);
    ASSERT_EQ(Title(held), "first");
    {
        CTran theirs(&m_base, u"theirs");
        CItem* item = theirs.GetItem(uid);
        ASSERT_TRUE(item->AddUIntAttr(kSize, 12));
        ASSERT_TRUE(item->RemoveAttr(kColour, TypedAttrAfl(0, atText)));
        ASSERT_TRUE(theirs.Commit(TRAN_COMMIT_NO_HOOKS));
    }
    ASSERT_EQ(held->GetState(), CItem::stateStale);
    ASSERT_TRUE(held->SetTextAttr(storetest::kTitleAid, u"second"));  // stale becomes changed
    ASSERT_TRUE(mine.Commit(TRAN_COMMIT_NO_HOOKS)) << mine.GetErrorText().ToUtf8();

    const std::string rows = "SELECT aid, hex(data) FROM attrs WHERE uid = " + std::to_string(uid) + " ORDER BY aid";
    EXPECT_EQ(Query(rows), "0|7365636F6E6400\n7|0C000000\n");  // the new size kept, the removed colour gone
}

TEST_F(TranCommitTest, ATransactionThatKeepsItsItemsNeverSharesAUid)
{
    CSharedLockGuard hold(m_base.GetLock());
    CTran keeper(&m_base, u"keeper");
    keeper.CreateItem(GUID_NULL, storetest::kNoteType)->SetTextAttr(storetest::kTitleAid, u"one");
    ASSERT_TRUE(keeper.Commit(TRAN_COMMIT_KEEP_ITEMS | TRAN_COMMIT_NO_HOOKS));
    keeper.CreateItem(GUID_NULL, storetest::kNoteType)->SetTextAttr(storetest::kTitleAid, u"two");
    const UINT other = StoreItem(u"other");
    CItem* later = keeper.CreateItem(GUID_NULL, storetest::kNoteType);
    ASSERT_NE(later, nullptr);
    later->SetTextAttr(storetest::kTitleAid, u"three");

    EXPECT_NE(other, later->GetUid());
    EXPECT_TRUE(keeper.Commit(TRAN_COMMIT_NO_HOOKS)) << keeper.GetErrorText().ToUtf8();
    EXPECT_EQ(Query("SELECT count(*) FROM items"), "4\n");
    EXPECT_EQ(Query("SELECT count(DISTINCT CAST(data AS TEXT)) FROM attrs"), "4\n");
}

TEST_F(TranCommitTest, ASaveOfACreatedItemNeverUpdatesAStoredRow)
{
    const UINT stored = StoreItem(u"stored");
    CSharedLockGuard hold(m_base.GetLock());
    CItem intruder(&m_base, GUID_NULL, stored, storetest::kNoteType);
    intruder.SetState(CItem::stateCreated);
    intruder.SetTextAttr(storetest::kTitleAid, u"intruder");
    EXPECT_FALSE(intruder.Save(0));
    EXPECT_EQ(Error(), static_cast<DWORD>(BaseError::CANT_INSERT_INTO_ITEMS));
}

namespace {

// Makes the thread's connection interrupt its statements after a budget of
// virtual machine steps, as a failing disk or a lock time-out would stop a
// row walk part way.
class CReadFailure {
public:
    CReadFailure(CBase& base, int budget) : m_connection(base), m_budget(budget)
    {
        sqlite3_progress_handler(m_connection.GetHandle(), 1, &CReadFailure::Step, this);
    }
    ~CReadFailure() { sqlite3_progress_handler(m_connection.GetHandle(), 0, nullptr, nullptr); }
    CReadFailure(const CReadFailure&) = delete;
    CReadFailure& operator=(const CReadFailure&) = delete;

private:
    static int Step(void* self) { return --static_cast<CReadFailure*>(self)->m_budget < 0 ? 1 : 0; }

    CSQLiteConnectionRef m_connection;
    int m_budget;
};

}  // namespace

TEST_F(TranCommitTest, AReadThatFailsPartWayWritesNothing)
{
    constexpr UINT kLinkAid = 3;
    constexpr UINT kLinkAfl = 0x50;
    const std::vector<UINT> uids = StoreItems({u"holder", u"a", u"b", u"c"});
    {
        CSharedLockGuard hold(m_base.GetLock());
        CTran tran(&m_base);
        CItem* holder = tran.GetItem(uids[0]);
        for (UINT i = 0; i < 60; ++i)
            ASSERT_TRUE(holder->AddUIntAttr(100 + i, i));
        ASSERT_TRUE(tran.AddLinks(holder, kLinkAid, kLinkAfl, &uids[1], 2));
        ASSERT_TRUE(tran.Commit(TRAN_COMMIT_NO_HOOKS));
    }
    const std::string before = Query("SELECT count(*), total(length(data)) FROM attrs");

    CSharedLockGuard hold(m_base.GetLock());
    {
        // The load: its row walk stops after a few rows.
        CTran tran(&m_base);
        {
            CReadFailure failure(m_base, 200);
            EXPECT_EQ(tran.GetItem(uids[0]), nullptr);
        }
        EXPECT_TRUE(tran.Commit(TRAN_COMMIT_NO_HOOKS));
    }
    {
        // A link change: the value's targets cannot be read.
        CTran tran(&m_base);
        CItem* holder = tran.GetItem(uids[0]);
        ASSERT_NE(holder, nullptr);
        ASSERT_NE(tran.GetItem(uids[3]), nullptr);
        {
            CReadFailure failure(m_base, 0);
            EXPECT_EQ(tran.AddLink(holder, kLinkAid, kLinkAfl, uids[3]), nullptr);
            EXPECT_FALSE(tran.RemoveLinkTarget(holder, kLinkAid, kLinkAfl, uids[1]));
        }
        EXPECT_TRUE(tran.Commit(TRAN_COMMIT_NO_HOOKS));
    }
    EXPECT_EQ(Query("SELECT count(*), total(length(data)) FROM attrs"), before);
    EXPECT_EQ(Query("SELECT hex(data) FROM attrs WHERE aid = 3 AND afl = 80"),
              [&] {
                  char hex[20];
                  std::snprintf(hex, sizeof hex, "%02X000000%02X000000\n", uids[1], uids[2]);
                  return std::string(hex);
              }());
}

namespace {

// A store whose before-commit hook throws something that is no
// std::exception.
class CThrowingBase : public CBase {
public:
    bool BeforeCommit(CTran*, DWORD) override { throw 42; }
};

}  // namespace

TEST(TranCommitFailureTest, AnyExceptionTakesTheFailureEnd)
{
    CThrowingBase base;
    ASSERT_TRUE(base.Open(storetest::StorePath("throwing.lnb"), BASE_OPEN_CREATE));
    CRecordingCallback callback;
    CSharedLockGuard hold(base.GetLock());
    CTran tran(&base, u"thrower", &callback);
    ASSERT_NE(tran.CreateItem(GUID_NULL, storetest::kNoteType), nullptr);
    EXPECT_FALSE(tran.Commit(0, 5));
    EXPECT_EQ(callback.events, (std::vector<std::string>{"failed"}));
    EXPECT_EQ(callback.failCode, static_cast<DWORD>(TranCommitStep::BeforeCommit));
    EXPECT_EQ(callback.callerValue, 0u);
    EXPECT_EQ(base.GetTranCount(), 0u);
    EXPECT_EQ(tran.GetLoadedItems().GetCount(), 0u);
    EXPECT_EQ(storetest::RunSqliteTool(storetest::FilePath("throwing.lnb"), "SELECT count(*) FROM items"), "0\n");
}
