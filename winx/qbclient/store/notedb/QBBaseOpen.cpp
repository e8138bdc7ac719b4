// CQBBase: opening the note database, its version and upgrade, and the
// re-creation of its tables.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/tables/AttrTable.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/DBTransaction.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/sql/SqlFunctions.h"
#include "qbclient/store/items/Tran.h"

#include "qbclient/app/base/program/LimitsValidator.h"

#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/core/diagnostics/Logger.h"

#include <sqlite3.h>

#include <mutex>

namespace {

// The item of a dictionary entry of the first version, which later
// versions dropped: its attributes on tags are leftovers.
constexpr GUID kObsoleteVersion1Item = {0xA6467135, 0x1A5C, 0x496C, {0xA9, 0x41, 0xD4, 0x6D, 0x66, 0xF4, 0x6E, 0x7B}};

// How often an open looks at the well-known items again after another
// process created them at the same moment.
constexpr int kOpenAttempts = 3;

const ColumnSpec kResourcesColumns[] = {
    {"uid", "INTEGER", "BINARY", 1, 1, 0},
    {"md5", "BLOB", "BINARY", 1, 0, 0},
    {"data", "BLOB", "BINARY", 1, 0, 0},
};

// What a listener that refused left as the thread's last error: its own
// code and message win over ours.
class CRefusal {
public:
    explicit CRefusal(DWORD fallbackCode)
        : m_code(CBaseLastError::GetError()), m_message(CBaseLastError::GetMessage()), m_fallback(fallbackCode)
    {
    }
    void Report() const { CBaseLastError::SetError(m_code != BaseError::NONE ? m_code : m_fallback, m_message); }

private:
    DWORD m_code;
    CString m_message;
    DWORD m_fallback;
};

bool TableExists(CSQLiteConnectionRef& connection, const char* table)
{
    return sqlite3_table_column_metadata(connection.GetHandle(), "main", table, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

bool CQBBase::Open(const char16_t* path, DWORD flags)
{
    CBlockProfiler profiler(u"CQBBase::Open: executed in ", u"\n");
    // Held while the file is open, so that the rebuild never deletes or
    // moves it under us; without a runtime folder the file opens unguarded.
    if (!m_useLock.LockShared(path))
        qb::ProcessLogger().Warning(u"CQBBase::Open: no use lock for \"%s\"", path);
    {
        CWriteHold hold(*this);
        if (!hold.Held() || !OpenLocked(path, flags)) {
            m_useLock.Unlock();
            return false;
        }
    }
    m_fts.Open();
    m_tasFts.Open();
    m_quotaDeltaSum = 0;
    m_previousQuotaDeltaSum = 0;
    m_quotaDeltaSumStale = true;

    OnBaseEvent(u"notifyBaseOpen", u"");
    CBaseLastError::SetError(BaseError::NONE);
    bool deny = false;
    Deliver([&](ICallback& callback) { callback.OnBaseOpening(this, &deny); });
    if (deny) {
        const CRefusal refusal(BaseError::BASE_ACCESS_DENIED);
        // The opening mark keeps the closing notifications back.
        Close();
        refusal.Report();
        return false;
    }
    Deliver([this](ICallback& callback) { callback.OnBaseOpened(this); });
    ClearStateBits(BASE_STATE_NOTEDB_OPENING);
    return true;
}

bool CQBBase::OpenLocked(const char16_t* path, DWORD flags)
{
    SetStateBits(BASE_STATE_NOTEDB_OPENING);
    // NDXRES answers from a process-wide set: the first open fills it.
    static std::once_flag indexedTypesCopied;
    std::call_once(indexedTypesCopied, [] { SetIndexedResourceMimeTypes(GetIndexableMimeTypes()); });
    if (!CBase::Open(path, flags & ~QBBASE_OPEN_NO_VERSION))
        return false;
    // The store's open starts from a fresh state word.
    SetStateBits(BASE_STATE_NOTEDB_OPENING);

    // Another process that opens the same new file at the same moment
    // creates the same well-known items; the second commit then finds their
    // GUIDs taken and fails. Looking again finds the other one's items.
    for (int attempt = 1;; ++attempt) {
        bool anotherOpenerCame = false;
        if (ApplyOpenChanges(flags, anotherOpenerCame))
            return OpenResourcesTable(flags);
        if (!anotherOpenerCame || attempt == kOpenAttempts)
            return false;
    }
}

bool CQBBase::ApplyOpenChanges(DWORD flags, bool& anotherOpenerCame)
{
    // Everything the open changes is written by one commit at the end, and
    // only when something changed; a failure before it writes nothing.
    CTran tran(this);
    bool changed = false;
    if (!ApplyAttrDictionary(tran, m_dictionaryUids, changed))
        return false;
    if (!CheckVersion(tran, flags, changed))
        return false;
    if (!EnsureDatabaseGuid(tran, changed))
        return false;
    const bool created = (GetState() & BASE_STATE_CREATED) != 0;
    if (created) {
        CItem* base = LoadBaseItem(tran);
        if (!base || !base->SetUIntAttr(Aid(AttrDict::SYNC_PERIOD), static_cast<UINT>(m_defaultSyncPeriod)))
            return false;
        changed = true;
    }

    m_attrTables.ForEach([flags](CAttrTable& table) { table.Open(flags); });

    OnBaseEvent(u"applyFixups", u"");
    if (RunRepairPasses(tran))
        changed = true;

    if (changed && !tran.Commit(QBBASE_OPEN_COMMIT_FLAGS)) {
        const DWORD error = CBaseLastError::GetError();
        anotherOpenerCame = error == BaseError::CANT_INSERT_INTO_ITEMS || error == BaseError::TRAN_SYNC_ERROR;
        return false;
    }
    return true;
}

bool CQBBase::CheckVersion(CTran& tran, DWORD flags, bool& changed)
{
    if ((GetState() & BASE_STATE_CREATED) != 0) {
        if (!SetBaseVersion(tran, QBBASE_VERSION))
            return false;
        changed = true;
        return true;
    }
    if ((flags & QBBASE_OPEN_NO_VERSION) != 0)
        return true;
    const UINT version = GetItemUIntAttr(LoadBaseItem(tran), Aid(AttrDict::VERSION));
    if (version > QBBASE_VERSION) {
        CBase::Close();
        CBaseLastError::SetError(BaseError::BASE_INVALID_SCHEME);
        return false;
    }
    if (version == QBBASE_VERSION)
        return true;
    return UpgradeFromOlderVersion(tran, changed);
}

bool CQBBase::UpgradeFromOlderVersion(CTran& tran, bool& changed)
{
    CBaseLastError::SetError(BaseError::NONE);
    bool deny = false;
    Deliver([&](ICallback& callback) { callback.OnBaseUpgrade(&tran, &deny); });
    if (deny) {
        const CRefusal refusal(BaseError::BASE_UPGRADE_DENIED);
        CBase::Close();
        refusal.Report();
        return false;
    }
    if (!SetBaseVersion(tran, QBBASE_VERSION))
        return false;
    changed = true;

    if (HasItemWithGuid(kObsoleteVersion1Item)) {
        if (CItem* obsolete = tran.GetItemByGuid(kObsoleteVersion1Item); obsolete && !tran.KillItem(obsolete))
            return false;  // the store's error says why
        std::vector<UINT> tags;
        const UINT categories = Aid(AttrDict::CATEGORIES);
        if (CItem* list = tran.GetItem(categories))
            list->GetLinks(categories, 0x50, tags);
        const UINT subcategory = Aid(AttrDict::SUBCATEGORY);
        for (UINT uid : tags) {
            CItem* tag = tran.GetItem(uid);
            if (!tag)
                continue;
            std::vector<UINT> parents;
            tag->GetLinks(subcategory, 0xA0, parents);
            if (!parents.empty() && parents.front() != 0)
                tag->DeleteAttrs(parents.front());
        }
    }
    if (ConvertNoteResourceLinks(tran))
        changed = true;
    return true;
}

bool CQBBase::EnsureDatabaseGuid(CTran& tran, bool& changed)
{
    GUID stored;
    if (GetGuid(GetBaseItemUid(), 0, stored))
        return true;
    CItem* base = LoadBaseItem(tran);
    if (!base)
        return false;
    GUID existing;
    if (GetItemGuidAttr(base, 0, existing))
        return true;
    GUID id;
    if (FAILED(CoCreateGuid(&id)) || !base->AddGuidAttr(0, &id))
        return false;
    changed = true;
    return true;
}

bool CQBBase::RunRepairPasses(CTran& tran)
{
    bool changed = false;
    changed |= FixNoteContentLengthAttr(tran);
    changed |= FixResourceDataSizeAttr(tran);
    changed |= FixLinkedNotebookTagLink(tran);
    changed |= FixZappedNotebookFlags(tran);
    changed |= FixBusinessNotebookTagLink(tran);
    changed |= FixAccessibleNotebooksGuids(tran);
    changed |= FixSharedNoteDuplciateContainer(tran);
    changed |= ResetAccessibleNotebooks(tran);
    changed |= FixSharedViaMessagingNotes(tran);
    changed |= FixMessagingVersion(tran);
    return changed;
}

bool CQBBase::OpenResourcesTable(DWORD flags)
{
    CSQLiteConnectionRef connection(this);
    // Under the write lock, so that another process opening the file at the
    // same moment finds the table made instead of making it a second time.
    try {
        CDBTransaction transaction(connection);
        const bool began = transaction.Begin();
        if (!CheckResourcesTable(connection, flags))
            return false;
        return !began || transaction.Commit();
    } catch (const CDBException& e) {
        CString message;
        message.Format(u"table 'resources', error: '%s'", e.GetText());
        CBaseLastError::SetError(BaseError::CANT_CREATE_TABLE, message);
        return false;
    }
}

bool CQBBase::CheckResourcesTable(CSQLiteConnectionRef& connection, DWORD flags)
{
    if ((flags & QBBASE_OPEN_RECREATE) != 0)
        return CreateResourcesTable(connection);
    if (TableMatches(connection, "resources", kResourcesColumns, std::size(kResourcesColumns)))
        return true;
    // Re-creating the table would lose the data of every resource kept in
    // it; a table of another shape that holds rows is kept as it is.
    if (TableExists(connection, "resources") && HoldsRows(connection)) {
        qb::ProcessLogger().Warning(u"CQBBase::Open: table 'resources' of %s differs from its definition; kept",
                                    GetDatabasePath().GetString());
        return true;
    }
    return CreateResourcesTable(connection);
}

bool CQBBase::HoldsRows(CSQLiteConnectionRef& connection)
{
    CSQLiteStatement count(connection, u"SELECT COUNT(*) FROM resources", true);
    return !count.StepRow() || sqlite3_column_int64(count, 0) > 0;
}

bool CQBBase::CreateResourcesTable(CSQLiteConnectionRef& connection)
{
    if (connection.Exec(u"DROP TABLE IF EXISTS 'resources'") &&
        connection.Exec(u"CREATE TABLE resources (uid INTEGER PRIMARY KEY NOT NULL, md5 BLOB NOT NULL, data BLOB NOT NULL)"))
        return true;
    CString message;
    message.Format(u"table 'resources', error: '%s'", connection.GetErrorText());
    CBaseLastError::SetError(BaseError::CANT_CREATE_TABLE, message);
    return false;
}

bool CQBBase::RecreateAttrTables()
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    bool all = true;
    for (const AttrTableRegistration& registration : GetAttrTableRegistrations()) {
        if (std::unique_ptr<CAttrTable> table = m_attrTables.CreateTemporary(registration.id))
            all = table->CreateTable() && all;
    }
    return all;
}
