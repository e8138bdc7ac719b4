// CSyncSendChanges: the pass itself and its finish: the order of the
// steps, progress, and what is made to stick once the service answered.

#include "qbclient/sync/upload/SyncSendChanges.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/api/values/OrbisExceptions.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/core/text/TextFormat.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/ResourceRecoDataWriterTask.h"

#include <algorithm>

namespace qbsync {

namespace {

// The upload's job status while it runs.
constexpr int kUploadStatus = 5;
// Item flag word bit set on every post-processed item.
constexpr DWORD kPostProcessedItemFlag = 0x4;
// The longest name the log lines show.
constexpr UINT kLogNameLength = 40;
// LOCAL_FLAGS bit of a note the service refused for good.
constexpr UINT kRefusedNoteFlag = 0x4;

bool AnyNonEmpty(std::initializer_list<const CUidVector*> lists)
{
    return std::any_of(lists.begin(), lists.end(), [](const CUidVector* list) { return !list->IsEmpty(); });
}

bool AnyNonEmpty(std::initializer_list<const CGuidSet*> sets)
{
    return std::any_of(sets.begin(), sets.end(), [](const CGuidSet* set) { return !set->empty(); });
}

}  // namespace

bool IsPermanentServiceError(int32_t code)
{
    switch (code) {
    case 2: case 5: case 10: case 11: case 13: case 14: case 15: case 16: case 17: case 18:
        return true;
    default:
        return false;
    }
}

CString UploadLogName(const CString& name)
{
    return TruncateWithEllipsis(name, kLogNameLength);
}

CString UploadLogName(const std::string& utf8)
{
    return UploadLogName(Utf8StringToCString(utf8));
}

CString BracedServiceGuid(const GUID& guid)
{
    return u"{" + Utf8StringToCString(GuidToStdString(guid)) + u"}";
}

void LogDelegateLine(const char16_t* format, const void* delegate)
{
    SyncLogDebug(format, static_cast<UINT>(reinterpret_cast<uintptr_t>(delegate)));
}

bool ConnectUtilityToBusinessShard(CQBBase& base, CUtilityStoreClient& client)
{
    CQBBaseNoteDatabase database(base);
    return client.ConnectToBusinessShard(&database);
}

CSyncSendChanges::CSyncSendChanges(CQBBase* base, void* taskParam, CNoteStoreClient* noteStoreClient)
    : m_pBase(base), m_pTaskParam(taskParam), m_pNoteStoreClient(noteStoreClient)
{
}

// The members go last first; the writer tasks still held by the database
// writer live on through its own references.
CSyncSendChanges::~CSyncSendChanges() = default;

void CSyncSendChanges::AdvanceSyncProgress(unsigned units)
{
    SyncProgressStep(units);
}

bool CSyncSendChanges::SendChanges()
{
    SyncLogDebug(u"CSyncSendChanges::SendChanges: \n");
    if (CSyncLog* log = GetSyncLog())
        log->SetThreadValue(kUploadStatus);
    if (m_pBase->IsUploadLimitReached(0)) {
        SyncLogInfo(u"[SyncSendChanges] Server items update skipped due to exceeded quota");
        return true;
    }
    CQBBaseNoteDatabase database(*m_pBase);
    if (!m_pNoteStoreClient->IsConnected() && !m_pNoteStoreClient->ConnectToAccountShard(&database))
        return false;
    LoadChangedItems(kAccountScope);
    LoadExpungedItems();
    LoadSyncState(m_pBase, m_loadedSyncState, kAccountSyncState);
    m_syncState = m_loadedSyncState;
    const size_t total = m_changedTags.GetCount() + m_changedSearches.GetCount() + m_changedWorkspaces.GetCount() +
                         m_changedNotebooks.GetCount() + m_changedNotes.GetCount() + m_changedResources.GetCount() +
                         m_expungedTags.size() + m_expungedSearches.size() + m_expungedWorkspaces.size() +
                         m_expungedNotebooks.size() + m_expungedNotes.size() + m_expungedResources.size();
    if (CSyncLog* log = GetSyncLog(); log && total != 0)
        log->AddProgressTotal(static_cast<unsigned>(total));

    // Whatever is thrown below, what the service already accepted is made
    // to stick before the exception goes on.
    try {
        if (AnyNonEmpty({&m_expungedTags, &m_expungedSearches, &m_expungedWorkspaces, &m_expungedNotebooks,
                         &m_expungedNotes, &m_expungedResources})) {
            SyncLogInfo(u"[SyncSendChanges] Expunging server items");
            if (!m_expungedTags.empty())
                ExpungeServerItems(m_expungedTags, kTagKind, false);
            if (!m_expungedSearches.empty())
                ExpungeServerItems(m_expungedSearches, kSearchKind, false);
            if (m_changedNotes.IsEmpty())
                ExpungeServerNotebooks(false);
            else
                RenameExpungedServerNotebooks();
            if (!m_expungedNotes.empty())
                ExpungeServerNotes();
            if (!m_expungedResources.empty())
                ExpungeServerItems(m_expungedResources, kResourceKind, false);
        }
        if (AnyNonEmpty({&m_changedTags, &m_changedSearches, &m_changedWorkspaces, &m_changedNotebooks,
                         &m_changedNotes, &m_changedResources})) {
            SyncLogInfo(u"[SyncSendChanges] Updating server items");
            for (UINT tag : SortTagsByDepth(m_changedTags)) {
                SendChangedTag(tag);
                AdvanceSyncProgress(1);
            }
            for (UINT search : m_changedSearches) {
                SendChangedSearch(search);
                AdvanceSyncProgress(1);
            }
            const UINT notebooksAid = m_pBase->Aid(AttrDict::NOTEBOOKS);
            for (UINT notebook : m_changedNotebooks) {
                if (!m_pBase->IsInList(notebook, notebooksAid))
                    continue;
                SyncLogWarning(u"WARNING: Coralink user is sending %u changed account notebooks.",
                               static_cast<UINT>(m_changedNotebooks.GetCount()));
                SendChangedNotebook(notebook);
                AdvanceSyncProgress(1);
            }
            SendChangedNotes();
            SendChangedResources();
            const UINT linkedAid = m_pBase->Aid(AttrDict::LINKED_NOTEBOOKS);
            for (UINT notebook : m_changedNotebooks) {
                if (m_pBase->IsInList(notebook, linkedAid))
                    AdvanceSyncProgress(1);
            }
        }
        // Notes shared with the user on their own go through the one-note
        // sync, which is not there yet: they stay changed for a later run.
        if (!m_singleSyncNoteUids.IsEmpty())
            SyncLogDebug(u"undefined error");
        if (!m_expungedNotebooks.empty()) {
            SyncLogInfo(u"[SyncSendChanges] Expunging server notebooks");
            ExpungeServerNotebooks(true);
        }
    } catch (...) {
        FinishSend(kAccountScope);
        throw;
    }
    return FinishSend(kAccountScope);
}

std::vector<UINT> CSyncSendChanges::SortTagsByDepth(const CUidVector& tags)
{
    std::vector<std::pair<UINT, UINT>> byDepth;
    byDepth.reserve(tags.GetCount());
    for (UINT tag : tags)
        byDepth.emplace_back(m_pBase->GetTagDepth(tag), tag);
    std::stable_sort(byDepth.begin(), byDepth.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<UINT> ordered;
    ordered.reserve(byDepth.size());
    for (const auto& [depth, tag] : byDepth)
        ordered.push_back(tag);
    return ordered;
}

// ---- what the senders record ------------------------------------------------------

void CSyncSendChanges::SetUnsyncedItem(UINT uid, int32_t errorCode, const std::string& parameter)
{
    m_failedItems[uid] = FailedItem{uid, errorCode, parameter};
}

void CSyncSendChanges::SetReturnedUsn(UINT uid, UINT usn)
{
    m_sentItemNumbers[uid] = usn;
}

// ---- finishing --------------------------------------------------------------------

void CSyncSendChanges::ResetAttrCsn(const CUidVector& uids)
{
    SyncLogDebug(u"CSyncSendChanges::ResetAttrCSN: size=%u\n", static_cast<UINT>(uids.GetCount()));
    if (!m_pBase->CBase::ResetAttrCsn(uids, m_csnMax))
        SyncLogError(u"[SyncSendChanges] Could not reset change numbers, error=%s",
                     CBaseLastError::GetErrorText().GetString());
}

bool CSyncSendChanges::FinishSend(int scope)
{
    FlushRecoDataWriterTask();
    FlushSearchTextWriterTask();
    if (!m_writerTasks.WaitForAll())
        return false;

    if (!(static_cast<const quillbox::orbis::SyncState&>(m_syncState) ==
          static_cast<const quillbox::orbis::SyncState&>(m_loadedSyncState))) {
        const UINT container = scope == kAccountScope    ? kAccountSyncState
                               : scope == kBusinessScope ? kBusinessSyncState
                                                         : static_cast<UINT>(scope);
        const bool saved = SaveSyncState(m_pBase, m_syncState, container);
        const CString error = saved ? CString() : CBaseLastError::GetErrorText();
        if (scope == kAccountScope) {
            if (!saved) {
                SyncLogReport(SyncStatusError, u"[SyncSendChanges] Could not save account sync state, error=%s",
                              error.GetString());
                return false;
            }
            SyncLogInfo(u"[SyncSendChanges] Saved account updateCount: %u",
                        static_cast<UINT>(m_syncState.updateCount));
        } else if (scope == kBusinessScope) {
            if (!saved) {
                SyncLogReport(SyncStatusError, u"Could not save business sync state, error=%s", error.GetString());
                return false;
            }
            SyncLogInfo(u"[SyncSendChanges] Saved business updateCount: %u",
                        static_cast<UINT>(m_syncState.updateCount));
            if (!m_syncState.SaveToNotebooks(*m_pBase)) {
                SyncLogReport(SyncStatusError,
                              u"[SyncSendChanges] Could not save business notebooks sync state, error=%s",
                              CBaseLastError::GetErrorText().GetString());
                return false;
            }
        } else {
            if (!saved) {
                SyncLogReport(SyncStatusError, u"[SyncSendChanges] Could not save linked notebook sync state, error=%s",
                              error.GetString());
                return false;
            }
            SyncLogInfo(u"[SyncSendChanges] Saved linked notebook updateCount: %u",
                        static_cast<UINT>(m_syncState.updateCount));
        }
    }

    // An item that also holds a transient refusal (a resource the service
    // took while its note was refused for quota) keeps its counters, so the
    // next run offers it again.
    CUidVector done = m_sentItemUids;
    done.InsertAll(m_skippedItemUids.GetUids());
    for (const auto& [uid, failure] : m_failedItems) {
        if (!IsPermanentServiceError(failure.errorCode))
            done.Remove(uid);
    }
    if (!done.IsEmpty()) {
        ResetAttrCsn(done);
        postProcessChangedItems(done);
    }
    markUnsyncedItems();
    return true;
}

bool CSyncSendChanges::postProcessChangedItems(const CUidVector& uids)
{
    CTran tran(m_pBase);
    const UINT usnAid = m_pBase->Aid(AttrDict::USN);
    const UINT dropped[] = {m_pBase->Aid(AttrDict::SYNC_REQUIRED), m_pBase->Aid(AttrDict::SYNC_ERRORINFO),
                            m_pBase->Aid(AttrDict::QUOTAHITDELTA), m_pBase->Aid(AttrDict::LASTQUOTAHIT)};
    for (UINT uid : uids) {
        CItem* item = nullptr;
        {
            CSharedLockGuard hold(m_pBase->GetLock());
            item = tran.GetItem(uid);
        }
        if (!item)
            continue;
        for (UINT aid : dropped)
            item->DeleteAttrs(aid);
        if (const auto usn = m_sentItemNumbers.find(uid); usn != m_sentItemNumbers.end())
            SetItemUIntAttr(item, usnAid, usn->second);
        item->SetFlags(item->GetFlags() | kPostProcessedItemFlag);
    }
    return CommitSyncTransaction(tran, u"postProcessChangedItems", 0);
}

void CSyncSendChanges::markUnsyncedItems()
{
    if (m_failedItems.empty())
        return;
    const UINT count = static_cast<UINT>(m_failedItems.size());
    SyncLogError(count == 1 ? u"%u item was not synchronized" : u"%u items were not synchronized", count);
    const UINT errorAid = m_pBase->Aid(AttrDict::SYNC_ERRORINFO);
    const UINT localFlagsAid = m_pBase->Aid(AttrDict::LOCAL_FLAGS);
    CUidVector giveUp;
    {
        CTran tran(m_pBase);
        for (const auto& [uid, failure] : m_failedItems) {
            const bool permanent = IsPermanentServiceError(failure.errorCode);
            if (permanent)
                giveUp.Insert(uid);
            CItem* item = nullptr;
            {
                CSharedLockGuard hold(m_pBase->GetLock());
                item = tran.GetItem(uid);
            }
            if (!item)
                continue;
            const std::string codeName = OrbisErrorCodeName(failure.errorCode);
            CString message;
            message.Format(u"%S (%S)", failure.errorText.c_str(), codeName.c_str());
            const bool keep = failure.errorCode == kErrorUnknown && !GetItemTextAttr(item, errorAid, 0).IsEmpty();
            if (!m_pBase->IsNote(uid)) {
                SyncLogError(u"* Item %u, error: %s", uid, message.GetString());
            } else {
                SyncLogError(u"* Note %u, error: %s", uid, message.GetString());
                if (permanent)
                    m_pBase->ModifyItemFlags(item, localFlagsAid, 0, kRefusedNoteFlag);
            }
            if (keep)
                continue;
            item->DeleteAttrs(errorAid);
            SetItemTextAttr(item, errorAid, message.GetString(), 0);
            SetItemTextAttrA(item, errorAid, codeName.c_str(), 1);
            SetItemTextAttrA(item, errorAid, failure.errorText.c_str(), 2);
        }
        CommitSyncTransaction(tran, u"markUnsyncedItems", 0);
    }
    if (!giveUp.IsEmpty())
        ResetAttrCsn(giveUp);
}

void CSyncSendChanges::SplitInactiveResources(quillbox::orbis::Note& note,
                                              std::vector<quillbox::orbis::Resource>& inactive)
{
    auto& resources = note.resources;
    const auto firstInactive = std::stable_partition(resources.begin(), resources.end(), [](const auto& resource) {
        return !(resource.__isset.active && !resource.active);
    });
    inactive.insert(inactive.end(), firstInactive, resources.end());
    resources.erase(firstInactive, resources.end());
}

void CSyncSendChanges::postUpdateNote(UINT noteUid, const quillbox::orbis::Note& returnedNote,
                                      const std::vector<quillbox::orbis::Resource>& inactiveResources, bool noteOnly)
{
    CTran tran(m_pBase);
    CItem* note = nullptr;
    {
        CSharedLockGuard hold(m_pBase->GetLock());
        note = tran.GetItem(noteUid);
    }
    if (note) {
        if (returnedNote.contentHash.size() == 16)
            m_pBase->SetItemBlobAttr(note, m_pBase->Aid(AttrDict::CONTENT_MD5_AT_LAST_SYNC),
                                     returnedNote.contentHash.data(), 16);
        if (!noteOnly && !m_pBase->IsInList(noteUid, m_pBase->Aid(AttrDict::SHARED_NOTES))) {
            std::string json = "[";
            for (size_t index = 0; index < returnedNote.tagGuids.size(); ++index)
                json += (index ? ",\"" : "\"") + returnedNote.tagGuids[index] + "\"";
            json += "]";
            SetItemTextAttrA(note, m_pBase->Aid(AttrDict::TAGS_GUIDS_AT_LAST_SYNC), json.c_str());
        }
        if (returnedNote.__isset.attributes) {
            const auto& attributes = returnedNote.attributes;
            if (attributes.__isset.lastEditorId)
                SetItemUIntAttr(note, m_pBase->Aid(AttrDict::LASTEDITORID),
                                static_cast<UINT>(attributes.lastEditorId));
            if (attributes.__isset.lastEditedBy)
                SetItemTextAttr(note, m_pBase->Aid(AttrDict::LASTEDITEDBY),
                                Utf8StringToCString(attributes.lastEditedBy).GetString());
        }
        std::vector<UINT> resources;
        m_pBase->GetNoteResourcesInTran(tran, noteUid, resources);
        for (const auto& inactive : inactiveResources) {
            const CString hash = ::BytesToHex(inactive.data.bodyHash.data(),
                                              static_cast<UINT>(inactive.data.bodyHash.size()));
            const auto match = std::find_if(resources.begin(), resources.end(), [&](UINT resource) {
                return m_pBase->GetItemLabel(resource).CompareNoCase(hash.GetString()) == 0;
            });
            if (match == resources.end()) {
                SyncLogError(u"[SyncSendChanges] Failed to delete resource with hash = %s, resource not found",
                             hash.GetString());
            } else if (!m_pBase->DeleteResource(tran, *match, nullptr)) {
                SyncLogError(u"[SyncSendChanges] Failed to delete resource: uid=%u", *match);
            }
        }
    }
    if (!CommitSyncTransaction(tran, u"postUpdateNote", 0))
        SyncLogError(u"[SyncSendChanges] Failed to commit note changes after updating the note \"%S\" (uid=%u)",
                     returnedNote.title.c_str(), noteUid);
}

}  // namespace qbsync
