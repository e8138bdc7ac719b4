// CBaseController: bringing an opened database up to date, once per
// database for each conversion (a flag bit on the base item marks each),
// and rebuilding its attribute tables on request.

#include "qbclient/store/notedb/BaseController.h"

#include "qbclient/store/bulk/UidSelectors.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/BaseOptimizer.h"
#include "qbclient/store/notedb/OpenDatabaseProgress.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/tables/AttrTable.h"

#include "qbclient/app/base/program/Global.h"

#include "qbclient/core/diagnostics/BlockProfiler.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/encoding/GuidText.h"
#include "qbclient/core/text/FormatByteSize.h"
#include "qbclient/core/xml/XMLDocument.h"

#include <array>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr UINT kFlagPropertiesConverted = 0x2;
constexpr UINT kLocalTablesRebuilt = 0x8;
constexpr UINT kLocalUnsyncedNotesRelocated = 0x800;
constexpr UINT kLocalBusinessSharedNotebooksExtracted = 0x8000;
// Commit flags of the one-time conversions: like the sync writers' commits,
// they take no new change sequence number.
constexpr DWORD kConversionCommitFlags = 0x7;

// The state-word bits of attribute tables rebuilt while opening, in the
// order their lines are logged.
constexpr std::array<unsigned, 23> kRebuiltBitOrder = {16, 17, 9,  18, 19, 8,  20, 21, 22, 23, 24, 25,
                                                      26, 27, 28, 29, 30, 12, 13, 14, 31, 32, 33};

bool IsCreatedByThisOpen(const CQBBase& base)
{
    return (base.GetState() & BASE_STATE_CREATED) != 0;
}

void LogRebuiltTables(CQBBase& base)
{
    const ULONGLONG state = base.GetState();
    for (const unsigned bit : kRebuiltBitOrder) {
        const ULONGLONG mask = ULONGLONG{1} << bit;
        if ((state & mask) == 0)
            continue;
        base.GetAttrTables().ForEach([&](CAttrTable& table) {
            const CAttrTableSchema::Definition& definition = table.GetSchema().Get();
            if (definition.rebuiltBit == mask && definition.reportLine)
                qb::ProcessLogger().Info(u"%s", definition.reportLine);
        });
    }
}


// The texts of the optimizer's phases (string table 31286 to 31293).
CString OptimizePhaseText(UINT phase)
{
    static const char16_t* const kTexts[] = {
        u"Updating database notes...",
        u"Rebuilding notes full text search index...",
        u"Rebuilding messages full text search index...",
        u"Rebuilding threads full text search index...",
        u"Rebuilding note attributes index...",
        u"Rebuilding resource attributes index...",
        u"Rebuilding team tag attributes index...",
    };
    return phase < std::size(kTexts) ? kTexts[phase] : u"Optimizing database...";
}

// Shows the optimizer's phases on the progress window.
class OptimizeProgress final : public IBaseOptimizeCallback {
public:
    explicit OptimizeProgress(IBaseAppHooks& hooks) : m_hooks(hooks) {}
    void OnStart(CBaseOptimizer&) override {}
    void OnProgress(CBaseOptimizer&, UINT phase, UINT index, UINT count) override
    {
        CString text;
        text.Format(u"%s (%u/%u)", OptimizePhaseText(phase).GetString(), index, count);
        m_hooks.SetProgressText(text);
    }
    void OnEnd(CBaseOptimizer&) override {}

private:
    IBaseAppHooks& m_hooks;
};

// Clears the stored GUID of an item the commit is about to kill, inside the
// commit's SQL transaction: the kill then leaves no expunge record for sync
// to send.
class CForgetGuidOnDelete final : public CItem::OnItemDeleteDelegate {
public:
    explicit CForgetGuidOnDelete(UINT uid) : m_uid(uid) {}
    void Execute(CTran* transaction, DWORD) override
    {
        CBase* store = transaction->GetStore();
        CSQLiteConnectionRef connection(store);
        store->UpdateItemGuid(connection, m_uid, GUID_NULL);
    }

private:
    UINT m_uid;
};

}  // namespace

bool CBaseController::OptimizeDatabase(DWORD optimizerFlags, bool vacuum)
{
    CQBBase* base = GetNoteDatabase();
    if (!base || !base->IsOpen())
        return false;
    IBaseAppHooks& hooks = AppHooks();
    hooks.StartProgress(nullptr, OptimizePhaseText(~0u), 0);
    bool optimized = false;
    {
        CBlockProfiler profiler(u"CBaseController::OptimizeDatabase: reindex executed in ", u"\n");
        OptimizeProgress progress(hooks);
        optimized = CBaseOptimizer(*base, &progress).Optimize(optimizerFlags);
    }
    hooks.StopProgress();
    if (!optimized)
        return false;
    if (vacuum) {
        hooks.StartProgress(nullptr, OptimizePhaseText(~0u), 50);
        bool vacuumed = false;
        {
            CBlockProfiler profiler(u"CBaseController::OptimizeDatabase: vacuum executed in ", u"\n");
            vacuumed = base->Vacuum();
        }
        hooks.StopProgress();
        if (!vacuumed)
            return false;
    }
    return true;
}

void CBaseController::FinalizeOpenDatabase()
{
    SyncHooks().LogDebug(u"CBaseController::FinalizeOpenDatabase:");
    CQBBase* opened = GetNoteDatabase();
    if (!opened)
        return;
    CQBBase& base = *opened;
    const UINT baseItem = base.GetBaseItemUid();
    const bool created = IsCreatedByThisOpen(base);

    if ((base.GetBaseFlags() & kFlagPropertiesConverted) == 0) {
        std::string properties;
        CXMLDocument document;
        if (base.GetTextAttrUtf8(baseItem, base.Aid(AttrDict::PROPERTIES), properties) && !properties.empty() &&
            document.LoadUtf8(properties.data(), properties.size())) {
            CTran tran(&base);
            CSharedLockGuard hold(base.GetLock());
            base.ModifyBaseFlagsInTran(tran, 0, kFlagPropertiesConverted);
            hold.Unlock();
            if (tran.Commit(0))
                OptimizeDatabase(0x10, false);
        }
    }

    AppHooks().StartIndexMaintenance(base);
    AppHooks().QueueCommandLineTasks();
    RelocateUnsyncedNotes();

    if ((base.GetBaseLocalFlags() & kLocalTablesRebuilt) == 0) {
        if (!created) {
            base.GetLock().LockWrite();
            for (const AttrTableId id : {AttrTableId::Note, AttrTableId::Notebook, AttrTableId::Tag, AttrTableId::User}) {
                if (std::unique_ptr<CAttrTable> table = base.GetAttrTables().CreateTemporary(id))
                    table->CreateTable();
            }
            base.GetLock().UnlockWrite();
        }
        if (!base.ModifyBaseLocalFlags(0, kLocalTablesRebuilt))
            qb::ProcessLogger().Error(u"[Base] Can't mark the attribute tables rebuilt, error: %s",
                                      CBaseLastError::GetErrorText().GetString());
    }
    SyncHooks().RunOpenConversions(base);
    if (!created)
        LogRebuiltTables(base);

    const DWORD threshold = Global::Instance().LargeResourceThreshold.Get();
    if (threshold != 0) {
        CString size;
        FormatByteSize(size, static_cast<ULONGLONG>(threshold) << 20, 0);
        qb::ProcessLogger().Info(u"Out-of-base resource size threshold: %s", size.GetString());
    }
    ExtractBusinessSharedNotebooks();
    ClearExpungedItemsOfOtherInstallation(base);
}

void CBaseController::ClearExpungedItemsOfOtherInstallation(CQBBase& base)
{
    GUID installation = GUID_NULL;
    const CString option = Global::Instance().ApplicationInstallationGuid.Get();
    if (StringToGuid(option.GetString(), installation) == 0 || installation == GUID_NULL)
        return;
    GUID stored = GUID_NULL;
    base.GetGuidAttr(base.GetBaseItemUid(), base.Aid(AttrDict::APPLICATION_INSTALLATION_GUID), stored);
    if (stored == installation)
        return;
    // Deletions made here and not yet sent stay: losing them would bring the
    // deleted items back at the next sync.
    if (!base.ClearExpungedItems(true)) {
        qb::ProcessLogger().Error(u"[Base] Expunged items clear error");
        return;
    }
    CTran tran(&base);
    CSharedLockGuard hold(base.GetLock());
    CItem* baseItem = base.LoadBaseItem(tran);
    const bool set =
        baseItem && baseItem->SetGuidAttr(base.Aid(AttrDict::APPLICATION_INSTALLATION_GUID), &installation);
    hold.Unlock();
    if (!set || !tran.Commit(0)) {
        qb::ProcessLogger().Error(u"[Base] Expunged items clear error");
        return;
    }
    qb::ProcessLogger().Info(u"[Base] Expunged items cleared");
}

bool CBaseController::RelocateUnsyncedNotes()
{
    CQBBase* opened = GetNoteDatabase();
    if (!opened)
        return false;
    CQBBase& base = *opened;
    if ((base.GetBaseLocalFlags() & kLocalUnsyncedNotesRelocated) != 0)
        return true;
    CTran tran(&base);
    CSharedLockGuard hold(base.GetLock());
    std::vector<UINT> failed;
    if (!IsCreatedByThisOpen(base) && CNoteUidSelector(&base).GetNotesWithSyncErrorInfo(failed) && !failed.empty()) {
        const UINT unsynced = SyncHooks().GetUnsyncedNotesNotebook(base, tran);
        if (unsynced == 0) {
            qb::ProcessLogger().Error(u"[Base] Can't get unsynced notes notebook, error: %s",
                                      CBaseLastError::GetErrorText().GetString());
            return false;
        }
        for (const UINT uid : failed) {
            CItem* note = tran.GetItem(uid);
            if (!note || base.GetNoteNotebookInTran(tran, uid) == unsynced)
                continue;
            const CString title = base.GetItemNameString(uid, false);
            CItem* copy = base.CreateNote(tran, title.GetString(), nullptr, 0);
            UINT error = 0;
            if (!copy || !base.MoveNoteToNotebook(tran, copy, unsynced, &error))
                continue;
            base.CopyNoteAttributes(*note, *copy, true);
            base.CopyNoteResources(tran, *note, *copy);
            copy->DeleteAttrs(base.Aid(AttrDict::SYNC_ERRORINFO));
            // The original's GUID goes in the same commit that kills it, so
            // its deletion never reaches the service, and a failed commit
            // leaves it as it was, GUID and all.
            if (!tran.ChangeItemGuid(note, GUID_NULL) && note->GetGuid() != GUID_NULL)
                continue;
            note->SetDeleteDelegate(new CForgetGuidOnDelete(uid));
            if (!tran.KillItem(note))
                continue;
            qb::ProcessLogger().Info(u"[Base] Moved unsynced note \"%s\" to the Unsynced Notes notebook",
                                     title.GetString());
        }
    }
    base.ModifyBaseLocalFlagsInTran(tran, 0, kLocalUnsyncedNotesRelocated);
    hold.Unlock();
    if (!tran.Commit(kConversionCommitFlags)) {
        qb::ProcessLogger().Error(u"[Base] Can't commit unsynced notes relocation, error: %s",
                                  CBaseLastError::GetErrorText().GetString());
        return false;
    }
    return true;
}

bool CBaseController::ExtractBusinessSharedNotebooks()
{
    CQBBase* opened = GetNoteDatabase();
    if (!opened)
        return false;
    CQBBase& base = *opened;
    if ((base.GetBaseLocalFlags() & kLocalBusinessSharedNotebooksExtracted) != 0)
        return true;
    CTran tran(&base);
    CSharedLockGuard hold(base.GetLock());
    if (!IsCreatedByThisOpen(base) && base.GetBusinessId() != 0) {
        std::vector<UINT> notebooks;
        base.GetBusinessLinkedNotebooksInTran(tran, notebooks);
        for (const UINT uid : notebooks) {
            if (CItem* notebook = tran.GetItem(uid))
                SyncHooks().StoreSharedNotebooks(base, tran, *notebook);
        }
    }
    base.ModifyBaseLocalFlagsInTran(tran, 0, kLocalBusinessSharedNotebooksExtracted);
    hold.Unlock();
    if (!tran.Commit(kConversionCommitFlags)) {
        qb::ProcessLogger().Error(u"[Base] Can't commit extraction of business notebooks shared notebooks, error: %s",
                                  CBaseLastError::GetErrorText().GetString());
        return false;
    }
    return true;
}

bool CBaseController::ReindexAttributes()
{
    CQBBase* base = GetNoteDatabase();
    if (!base || !base->IsOpen())
        return false;
    COpenDatabaseProgress& progress = *COpenDatabaseProgress::Instance();
    progress.Start(Global::Instance().GetMainWindow(), GetOpenProgressText(u"OpenDatabaseProgress_OpeningDatabase"),
                   1000);
    bool opened = false;
    if (base->RecreateAttrTables())
        opened = OpenDatabase(GetDatabaseName(), kOpenSkipFolderWarnings);
    progress.Stop();
    return opened;
}
