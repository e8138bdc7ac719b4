// CTran: the commit, and bringing the other open transactions up to date.

#include "qbclient/store/items/Tran.h"

#include "qbclient/store/items/Base.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/DBTransaction.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"

#include "qbclient/core/threads/Lock.h"

#include "platform/Thread.h"

#include <sqlite3.h>

#include <exception>
#include <new>

namespace {

// The SQL scope of one commit. On a connection outside any transaction it is
// the commit's own transaction. Inside a transaction of the caller's it is a
// savepoint: a failed commit then takes back exactly the rows it wrote, and
// a successful one leaves them to the caller's transaction, so that the
// commit's result says what happened to its rows either way.
class CCommitScope {
public:
    explicit CCommitScope(CSQLiteConnectionRef& connection) : m_connection(connection), m_transaction(connection) {}
    ~CCommitScope()
    {
        if (m_inSavepoint) {
            m_connection.Exec(u"ROLLBACK TO tran_commit");
            m_connection.Exec(u"RELEASE tran_commit");
        }
        // An own transaction still open is rolled back by m_transaction.
    }
    CCommitScope(const CCommitScope&) = delete;
    CCommitScope& operator=(const CCommitScope&) = delete;

    void Begin()
    {
        if (m_transaction.Begin())
            return;
        if (!m_connection.Exec(u"SAVEPOINT tran_commit")) {
            CString message;
            message.Format(u"CDBTransaction::Begin: %s", m_connection.GetErrorText());
            throw CDBException(CDBException::CantBeginTransaction, message);
        }
        m_inSavepoint = true;
    }

    bool Commit()
    {
        if (!m_inSavepoint)
            return m_transaction.Commit();
        if (!m_connection.Exec(u"RELEASE tran_commit")) {
            CString message;
            message.Format(u"%s (commit)", m_connection.GetErrorText());
            throw CDBException(CDBException::CantCommitTransaction, message);
        }
        m_inSavepoint = false;
        return true;
    }

private:
    CSQLiteConnectionRef& m_connection;
    CDBTransaction m_transaction;
    bool m_inSavepoint = false;
};

void SetErrorUnlessSet(DWORD code)
{
    if (CBaseLastError::GetError() == BaseError::NONE)
        CBaseLastError::SetError(code);
}

}  // namespace

// The steps of one commit from the csn to the SQL commit. The step code is
// the caller's, so that it survives an exception.
class CTran::CCommitRun {
public:
    CCommitRun(CTran& transaction, DWORD flags, DWORD& step)
        : m_tran(transaction), m_store(*transaction.m_store), m_flags(flags), m_step(step)
    {
    }

    bool Run();

private:
    // Switches secure delete back off at every end of the commit.
    class CSecureDeleteSwitch {
    public:
        explicit CSecureDeleteSwitch(CTran& transaction) : m_tran(transaction) {}
        ~CSecureDeleteSwitch()
        {
            if (m_tran.m_secureDelete == kSecureDeleteOn) {
                CBaseLastErrorKeeper keep;
                m_tran.m_store->SetSecureDelete(false);
                m_tran.m_secureDelete = 0;
            }
        }
        CSecureDeleteSwitch(const CSecureDeleteSwitch&) = delete;
        CSecureDeleteSwitch& operator=(const CSecureDeleteSwitch&) = delete;

    private:
        CTran& m_tran;
    };

    bool Cancelled()
    {
        if (!m_tran.m_cancelled)
            return false;
        CBaseLastError::SetError(BaseError::TRAN_COMMIT_CANCELLED);
        return true;
    }
    // Reports progress; false when the callback cancelled the commit.
    bool Progress(UINT total)
    {
        if (!m_tran.m_callback)
            return true;
        m_tran.m_callback->OnTranProgress(&m_tran, m_tran.m_killedCount + m_tran.m_savedCount, total, 0);
        return !Cancelled();
    }
    // A failed step of the store: notes a read-only file, writes the text.
    bool FailStep(CSQLiteConnectionRef& connection, const char16_t* format, UINT uid)
    {
        MarkReadOnlyWhenSo(connection);
        m_tran.SetErrorText(format, uid, connection.GetErrorText());
        return false;
    }
    // Another open of the file changed or killed the item since this
    // transaction read it, in a way a merge cannot settle: the transaction
    // fails as it does when a commit of this process conflicts with it.
    bool ReportConflict(const CItem& item, const char16_t* what, DWORD code)
    {
        m_tran.ReportSyncConflict(what, code, item);
        CBaseLastError::SetError(BaseError::TRAN_SYNC_ERROR);
        return false;
    }
    void MarkReadOnlyWhenSo(CSQLiteConnectionRef& connection)
    {
        if (sqlite3_db_readonly(connection.GetHandle(), "main") == 1)
            m_store.SetStateBits(BASE_STATE_READONLY);
    }
    UINT CountWork() const;
    bool KillItems(CSQLiteConnectionRef& connection, UINT total);
    bool SaveItems(CSQLiteConnectionRef& connection, UINT total, int state);

    CTran& m_tran;
    CBase& m_store;
    const DWORD m_flags;
    DWORD& m_step;
    bool m_keepCopies = false;
    CItemList m_oldVersions;
    CItemList m_createdCopies;
};

UINT CTran::CCommitRun::CountWork() const
{
    UINT total = 0;
    for (const auto& entry : m_tran.m_killed.Items())
        total += entry.second->GetState() == CItem::stateKilled ? 1 : 0;
    for (const auto& entry : m_tran.m_loaded.Items()) {
        const int state = entry.second->GetState();
        total += state == CItem::stateCreated || state == CItem::stateChanged ? 1 : 0;
    }
    return total;
}

bool CTran::CCommitRun::KillItems(CSQLiteConnectionRef& connection, UINT total)
{
    m_step = TranCommitStep::KilledItems;
    for (const auto& entry : m_tran.m_killed.Items()) {
        CItem& item = *entry.second;
        m_step = TranCommitStep::KillItem;
        if (item.GetState() != CItem::stateKilled)
            continue;
        if (m_keepCopies) {
            m_step = TranCommitStep::KillReadOld;
            std::unique_ptr<CItem> old = LoadItem(&m_store, item.GetUid(), true);
            if (!old)
                return FailStep(connection, u"Can't load uid=%u, error: %s", item.GetUid());
            old->SetState(CItem::stateKilledByOther);
            m_oldVersions.push_back(std::move(old));
        }
        if (CItem::OnItemDeleteDelegate* delegate = item.GetDeleteDelegate()) {
            m_step = TranCommitStep::KillDelegate;
            delegate->Execute(&m_tran, m_flags);
        }
        m_step = TranCommitStep::KillInStore;
        if (!item.StoredRowsAreAsRead(connection)) {
            if (const DWORD conflict = item.GetSaveConflict())
                return ReportConflict(item, u"updated", conflict);
            return FailStep(connection, u"Can't load uid=%u, error: %s", item.GetUid());
        }
        if (!m_store.ExpungeItem(item, m_tran.m_csn))
            return FailStep(connection, u"Can't kill uid=%u, error: %s", item.GetUid());
        ++m_tran.m_killedCount;
        m_step = TranCommitStep::KillProgress;
        if (!Progress(total))
            return false;
    }
    return true;
}

bool CTran::CCommitRun::SaveItems(CSQLiteConnectionRef& connection, UINT total, int state)
{
    const bool created = state == CItem::stateCreated;
    for (const auto& entry : m_tran.m_loaded.Items()) {
        CItem& item = *entry.second;
        m_step = created ? TranCommitStep::CreateItem : TranCommitStep::UpdateItem;
        if (item.GetState() != state)
            continue;
        if (m_keepCopies) {
            if (created) {
                m_step = TranCommitStep::CreateCopy;
                std::unique_ptr<CItem> copy = CloneItemHeader(&m_store, item);
                if (!copy)
                    return false;
                copy->SetState(CItem::stateCreatedCopy);
                m_createdCopies.push_back(std::move(copy));
            } else {
                m_step = TranCommitStep::UpdateReadOld;
                std::unique_ptr<CItem> old = LoadItem(&m_store, item.GetUid(), true);
                if (!old)
                    return FailStep(connection, u"Can't load uid=%u, error: %s", item.GetUid());
                old->SetState(CItem::stateStale);
                m_oldVersions.push_back(std::move(old));
            }
        }
        m_step = created ? TranCommitStep::CreateSave : TranCommitStep::UpdateSave;
        if (!item.Save(m_tran.m_csn)) {
            if (const DWORD conflict = item.GetSaveConflict())
                return ReportConflict(item, conflict == CItem::kConflictKilled ? u"deleted" : u"updated", conflict);
            return FailStep(connection, u"Can't save uid=%u, error: %s", item.GetUid());
        }
        ++m_tran.m_savedCount;
        m_step = created ? TranCommitStep::CreateProgress : TranCommitStep::UpdateProgress;
        if (!Progress(total))
            return false;
    }
    return true;
}

bool CTran::CCommitRun::Run()
{
    CSQLiteConnectionRef connection(&m_store);
    CCommitScope scope(connection);
    scope.Begin();
    CSecureDeleteSwitch secureDelete(m_tran);

    if ((m_flags & TRAN_COMMIT_NO_CSN) == 0) {
        m_step = TranCommitStep::NextCsn;
        if (!m_store.NextCsn(m_tran.m_csn)) {
            SetErrorUnlessSet(BaseError::CANT_RETRIEVE_NEXT_CSN);
            MarkReadOnlyWhenSo(connection);
            m_tran.SetErrorText(u"Can't get next CSN, error: %s", connection.GetErrorText());
            return false;
        }
    }
    if (m_tran.m_secureDelete == kSecureDeleteRequested) {
        m_step = TranCommitStep::SecureDelete;
        m_store.SetSecureDelete(true);
        m_tran.m_secureDelete = kSecureDeleteOn;
    }
    if ((m_flags & TRAN_COMMIT_NO_HOOKS) == 0) {
        m_step = TranCommitStep::BeforeCommit;
        if (!m_store.BeforeCommit(&m_tran, m_flags)) {
            SetErrorUnlessSet(BaseError::TRAN_COMMIT_CANCELLED);
            return false;
        }
    }
    m_step = TranCommitStep::SyncError;
    if (m_tran.m_syncError) {
        CBaseLastError::SetError(BaseError::TRAN_SYNC_ERROR);
        return false;
    }
    if (m_tran.m_callback) {
        m_step = TranCommitStep::Committing;
        m_tran.m_callback->OnTranCommitting(&m_tran, m_flags);
        if (Cancelled())
            return false;
    }
    // The copy lists (step 7) are this run's members.
    m_step = TranCommitStep::FirstProgress;
    m_keepCopies = m_store.GetTranCount() > 1;
    const UINT total = m_tran.m_callback ? CountWork() : 0;
    if (!Progress(total))
        return false;

    if (!KillItems(connection, total) || !SaveItems(connection, total, CItem::stateCreated) ||
        !SaveItems(connection, total, CItem::stateChanged))
        return false;

    if ((m_flags & TRAN_COMMIT_NO_HOOKS) == 0 && !m_store.AfterWrites(&m_tran, m_flags)) {
        SetErrorUnlessSet(BaseError::TRAN_COMMIT_CANCELLED);
        return false;
    }
    if (m_tran.m_savedCount == 0 && m_tran.m_killedCount == 0 && !m_tran.m_force && !m_tran.m_attrTablesChanged)
        return true;  // nothing written: the scope rolls the csn back, no COMMIT

    if (m_tran.m_nextUid != 0 && m_tran.m_nextUid < m_tran.m_lastUid) {
        CBaseLastErrorKeeper keep;  // uids that stay taken cost nothing
        m_store.ReleaseUids(m_tran.m_nextUid, m_tran.m_lastUid);
    }
    // What is given back belongs to the next taker; a transaction that keeps
    // its items and goes on creating reserves a block of its own.
    m_tran.m_nextUid = 0;
    m_tran.m_lastUid = 0;
    if (!scope.Commit()) {
        MarkReadOnlyWhenSo(connection);
        m_tran.SetErrorText(u"Can't commit transaction, error: %s", connection.GetErrorText());
        return false;
    }
    m_tran.m_commitNumber = m_store.NextCommitNumber();
    if (m_keepCopies)
        m_store.NotifyCommitted(&m_tran, m_oldVersions, m_createdCopies);
    return true;
}

bool CTran::Commit(DWORD flags, DWORD_PTR callerValue)
{
    CExclusiveLockGuard writeLock(m_store->GetLock());
    if (!m_store->GetLock().IsHeldBy(GetCurrentThreadId(), true)) {
        CBaseLastError::SetError(BaseError::CANT_OBTAIN_LOCK);
        FailCommit(TranCommitStep::TakeLock, callerValue);
        return false;
    }
    CBaseLastError::SetError(BaseError::NONE);
    DWORD step = TranCommitStep::TakeLock;
    bool committed = false;
    try {
        CCommitRun run(*this, flags, step);
        committed = run.Run();
    } catch (const CDBException& e) {
        SetErrorText(u"%s", e.GetText());
        callerValue = 0;
    } catch (...) {
        // Whatever a hook or callback threw, the commit takes its failure
        // end: the SQL transaction is rolled back by then, and the caller
        // and the callback must hear of it.
        callerValue = 0;
    }
    if (!committed) {
        FailCommit(step, callerValue);
        return false;
    }
    if (m_callback)
        m_callback->OnTranCommitted(this, flags);
    if ((flags & TRAN_COMMIT_NO_HOOKS) == 0)
        m_hookResult = m_store->AfterCommit(this, flags);
    m_store->RemoveTran(this);
    if ((flags & TRAN_COMMIT_KEEP_ITEMS) == 0) {
        // The hook's answer is what the caller reads after the commit.
        const bool hookResult = m_hookResult;
        Reset();
        m_hookResult = hookResult;
    }
    return true;
}

void CTran::FailCommit(DWORD failCode, DWORD_PTR callerValue)
{
    if (m_callback)
        m_callback->OnCommitFailed(this, failCode, callerValue);
    m_store->RemoveTran(this);
    Reset();
}

// ---- the other open transactions ----

void CTran::ReportSyncConflict(const char16_t* what, DWORD code, const CItem& item)
{
    CString text;
    item.GetTextAttr(0, text, 0);
    SetErrorText(u"Can't sync (0x%04x) %s uid=%u, text: \"%s\"", code, what, item.GetUid(), text);
    m_syncError = true;
}

void CTran::AdoptCopy(CItemMap& map, const CItem& version, const char16_t* what)
{
    auto copy = std::unique_ptr<CItem>(new (std::nothrow) CItem(version));
    if (!copy) {
        CBaseLastError::SetError(BaseError::NOT_ENOUGH_MEMORY);
        ReportSyncConflict(what, 1, version);
        return;
    }
    // The copy holds the version this transaction reads, not changes of
    // its own: a later save writes only what is changed on top of it.
    for (const auto& value : copy->GetAttrs())
        value->SetStatus(asLoaded);
    if (!map.Insert(std::move(copy)))
        ReportSyncConflict(what, 2, version);
}

void CTran::SyncWithCommit(CTran* committing, const CItemList& oldVersions, const CItemList& createdCopies)
{
    CBaseLastErrorKeeper keep;  // the committing thread's error belongs to its commit
    m_absentGuids.clear();      // the commit may have stored any of them

    for (const auto& version : oldVersions) {
        const UINT uid = version->GetUid();
        const bool updated = version->GetState() == CItem::stateStale;
        const char16_t* what = updated ? u"updated" : u"deleted";
        if (!updated && version->GetState() != CItem::stateKilledByOther)
            continue;
        if (CItem* held = m_loaded.FindByUid(uid)) {
            switch (held->GetState()) {
            case CItem::stateLoaded:
                held->SetState(updated ? CItem::stateStale : CItem::stateKilledByOther);
                break;
            case CItem::stateChanged:
                if (!updated)
                    ReportSyncConflict(what, 0x201, *held);
                else if (m_store->IsSyncConflict(this, held, committing->m_loaded.FindByUid(uid)))
                    ReportSyncConflict(what, 0x101, *held);
                break;
            case CItem::stateKilled:
            case CItem::stateEmpty:
            case CItem::stateCreated:
                ReportSyncConflict(what, updated ? 0x102 : 0x202, *held);
                break;
            default:  // a copy or an older version already
                break;
            }
        } else if (CItem* killed = m_killed.FindByUid(uid)) {
            const bool killedOrCopy =
                killed->GetState() == CItem::stateCreatedCopy || killed->GetState() == CItem::stateKilled;
            if (updated)
                ReportSyncConflict(what, killedOrCopy ? 0x103 : 0x104, *killed);
            else if (killedOrCopy)
                m_killed.Remove(killed);  // both sides agree: it is gone
            else
                ReportSyncConflict(what, 0x203, *killed);
        } else {
            AdoptCopy(m_loaded, *version, what);
        }
    }

    for (const auto& copy : createdCopies) {
        const UINT uid = copy->GetUid();
        if (CItem* held = m_loaded.FindByUid(uid))
            ReportSyncConflict(u"created", 0x301, *held);
        else if (CItem* killed = m_killed.FindByUid(uid))
            ReportSyncConflict(u"created", 0x302, *killed);
        else
            AdoptCopy(m_killed, *copy, u"created");
    }
}
