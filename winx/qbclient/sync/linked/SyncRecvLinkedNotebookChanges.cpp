#include "qbclient/sync/linked/SyncRecvLinkedNotebookChanges.h"

#include "qbclient/account/AuthTokenProvider.h"
#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/api/wire/StructBuffer.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/download/ChangeFolding.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/business/LinkedNotebookDetails.h"
#include "qbclient/sync/download/ExpungeWriter.h"
#include "qbclient/sync/download/RestrictionMasks.h"
#include "qbclient/sync/download/SyncRecvChanges.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qbsync {

using quillbox::orbis::LinkedNotebook;
using quillbox::orbis::SyncChunk;
using quillbox::orbis::SyncChunkFilter;
using quillbox::orbis::SyncState;

namespace {

constexpr UINT kDetailsSetFlag = 0x10000;
constexpr int kStageChunks = 3;
constexpr int kStageWriting = 4;
constexpr int32_t kTakenDown = 18;

bool IsPublicRecord(const LinkedNotebook& record)
{
    return record.sharedNotebookGlobalId.empty() && !record.uri.empty();
}

}  // namespace

CSyncRecvLinkedNotebookChanges::CSyncRecvLinkedNotebookChanges(CQBBase* base, void* context, UINT notebookUid,
                                                               CNoteStoreClient* client)
    : m_pBase(base), m_pContext(context), m_notebookUid(notebookUid), m_pClient(client)
{
}

CSyncRecvLinkedNotebookChanges::~CSyncRecvLinkedNotebookChanges() = default;

CString CSyncRecvLinkedNotebookChanges::Title(const LinkedNotebook& record) const
{
    CString title;
    title.Format(u"\"%S\" shared by %S", record.shareName.c_str(), record.username.c_str());
    return title;
}

bool CSyncRecvLinkedNotebookChanges::RecvChanges()
{
    GetSyncLog()->SetProgress(0, 0);
    CQBBaseNoteDatabase database(*m_pBase);
    if (!m_pClient->ConnectToSharedNotebookShard(&database, m_notebookUid))
        return false;
    CLinkedNotebookDetails details(m_pBase, m_pClient);
    if (!(m_pBase->GetUInt(m_notebookUid, m_pBase->Aid(AttrDict::FLAGS)) & kDetailsSetFlag) &&
        !details.SetLinkedNotebookDetails(m_notebookUid))
        return false;
    UpdateLinkedNotebookUser();
    if (m_pBase->GetUInt(m_notebookUid, m_pBase->Aid(AttrDict::NOTEBOOK_RESTRICTIONS)) == kRestrictionsUnknown) {
        quillbox::orbis::Notebook notebook;
        if (!details.GetLinkedNotebookNotebook(m_notebookUid, notebook))
            return false;
        const UINT mask = NotebookRestrictionsToMask(notebook.restrictions);
        if (mask != kRestrictionsUnknown)
            m_pBase->SetUInt(m_notebookUid, m_pBase->Aid(AttrDict::NOTEBOOK_RESTRICTIONS), mask);
    }
    {
        CSyncChunkList chunks;
        GetSyncChunks(chunks);
        if (!chunks.empty())
            ConsolidateSyncChunks(chunks);
    }
    GetSyncLog()->SetThreadValue(kStageWriting);
    if (!SubmitExpunges() || !QueueWriterTasks() || !m_getTasks.WaitForAll())
        return false;
    if (SyncStateEquals(m_serverState, m_storedState))
        return true;
    if (!SaveSyncState(m_pBase, m_serverState, m_notebookUid)) {
        SyncLogReport(SyncStatusError, u"Could not save linked notebook sync state, error=%s",
                      CBaseLastError::GetErrorText().GetString());
        return false;
    }
    return true;
}

void CSyncRecvLinkedNotebookChanges::GetSyncChunks(CSyncChunkList& chunks)
{
    GetSyncLog()->SetThreadValue(kStageChunks);
    LinkedNotebook record;
    if (!LoadStoredLinkedNotebook(m_pBase, m_notebookUid, record))
        return;
    const bool isPublic = IsPublicRecord(record);
    LoadSyncState(m_pBase, m_storedState, m_notebookUid);
    SyncLogInfo(u"Loaded linked notebook updateCount: %u", static_cast<UINT>(m_storedState.updateCount));
    try {
        m_pClient->getLinkedNotebookSyncState(m_serverState, record);
    } catch (...) {
        SyncLogError(u"Could not retrieve linked notebook state");
        LoadSyncState(m_pBase, m_serverState, m_notebookUid);
        return;
    }
    if (m_serverState.updateCount == m_storedState.updateCount) {
        constexpr const char16_t* kUpToDate =
            u"CSyncRecvLinkedNotebookChanges::GetSyncChunks: Client is up to date with the server, updateCount=%d\n";
        SyncLogDebug(kUpToDate, m_serverState.updateCount);
        SyncLogInfo(u"Client is up to date with the linked notebook server, updateCount: %d",
                    m_serverState.updateCount);
        return;
    }
    SyncLogDebug(u"CSyncRecvLinkedNotebookChanges::GetSyncChunks: client updateCount=%d, server updateCount=%d\n",
                 m_storedState.updateCount, m_serverState.updateCount);
    SyncLogInfo(u"Client linked notebook updateCount: %d, server updateCount: %d", m_storedState.updateCount,
                m_serverState.updateCount);
    SyncLogInfo(u"Retrieving list of linked notebook changes from the server");

    int32_t from = m_storedState.updateCount;
    const bool incremental = m_storedState.updateCount != 0;
    const bool fullSyncOnly = !incremental;
    if (m_storedState.currentTime != 0 && m_storedState.currentTime < m_serverState.fullSyncBefore) {
        chunks.clear();
        from = 0;
    }
    SyncChunkFilter filter;
    filter.__set_includeNotes(true);
    filter.__set_includeNoteResources(true);
    filter.__set_includeNoteAttributes(true);
    filter.__set_includeNotebooks(true);
    filter.__set_includeTags(true);
    filter.__set_includeSearches(false);
    filter.__set_includeResources(incremental);
    filter.__set_includeLinkedNotebooks(false);
    filter.__set_includeExpunged(incremental);
    filter.__set_includeNoteApplicationDataFullMap(true);
    filter.__set_includeResourceApplicationDataFullMap(incremental);
    filter.__set_includeNoteResourceApplicationDataFullMap(true);
    filter.__set_includePreferences(false);
    filter.__set_includeSharedNotes(true);

    PageSyncChunks(chunks, from, 0, kMaxEntries,
                   {u"CSyncRecvLinkedNotebookChanges::GetSyncChunks: asking fromUpdateCount=%d, maxEntries=%d\n",
                    u"CSyncRecvLinkedNotebookChanges::GetSyncChunks: got highUSN=%d, server updateCount=%d\n"},
                   [&](SyncChunk& chunk, int32_t at) {
                       if (isPublic)
                           return GetPublicNotebookChunk(chunk, record, at, fullSyncOnly);
                       m_pClient->getFilteredSyncChunk(chunk, at, kMaxEntries, filter);
                       return true;
                   });
}

bool CSyncRecvLinkedNotebookChanges::GetPublicNotebookChunk(SyncChunk& chunk, const LinkedNotebook& record,
                                                            int32_t from, bool fullSyncOnly)
{
    const CString title = Title(record);
    SyncLogDebug(u"CSyncRecvLinkedNotebookChanges::GetPublicNotebookChunk: %s\n", title.GetString());
    try {
        m_pClient->getLinkedNotebookSyncChunk(chunk, record, from, kMaxEntries, fullSyncOnly);
        return true;
    } catch (const quillbox::orbis::OrbisSystemException& failure) {
        if (failure.errorCode != kTakenDown)
            throw;
        SyncLogInfo(failure.message == "Country" ? u"Public notebook was taken down for this country."
                                                 : u"Public notebook was taken down.");
    } catch (const quillbox::orbis::OrbisNotFoundException& failure) {
        if (failure.identifier != "Publishing.uri" && failure.identifier != "LinkedNotebook.uri")
            throw;
        SyncLogInfo(u"Public notebook is no longer shared.");
    }
    CLinkedNotebookDetails(m_pBase, m_pClient).DeleteRevoked(m_notebookUid, title);
    return false;
}

bool CSyncRecvLinkedNotebookChanges::UpdateLinkedNotebookUser()
{
    quillbox::orbis::AuthenticationResult auth;
    CAuthTokenProvider* provider = CAuthTokenProvider::Instance();
    if (!provider || !provider->GetSharedNotebookAuthResult(m_notebookUid, auth)) {
        SyncLogError(u"Failed to authenticate to shared notebook");
        return false;
    }
    if (!auth.__isset.user)
        return false;
    CQBBase& base = *m_pBase;
    CSharedLockGuard hold(base.GetLock());
    CTran tran(&base);
    CItem* notebook = tran.GetItem(m_notebookUid);
    if (!notebook)
        return false;
    bool changed = false;
    CBuffer bytes;
    if (WriteStructToBuffer(auth.user, bytes)) {
        const UINT ownerAid = base.Aid(AttrDict::LINKEDNOTEBOOK_ORBIS_OWNER);
        CBuffer stored;
        if (!base.GetBlobInTran(tran, m_notebookUid, ownerAid, stored) || stored.GetSize() != bytes.GetSize() ||
            std::memcmp(stored.GetData(), bytes.GetData(), bytes.GetSize()) != 0) {
            notebook->SetBlobAttr(ownerAid, bytes.GetData(), bytes.GetSize());
            changed = true;
        }
    }
    if (auth.user.__isset.accountLimits) {
        const auto& limits = auth.user.accountLimits;
        const auto update = [&](bool isSet, int64_t value, AttrDict attr) {
            const UINT aid = base.Aid(attr);
            if (isSet && GetItemLongAttr(notebook, aid) != value) {
                SetItemLongAttr(notebook, aid, value);
                changed = true;
            }
        };
        update(limits.__isset.noteSizeMax, limits.noteSizeMax, AttrDict::LINKEDNOTEBOOK_OWNERLIMITS_NOTESIZEMAX);
        update(limits.__isset.resourceSizeMax, limits.resourceSizeMax,
               AttrDict::LINKEDNOTEBOOK_OWNERLIMITS_RESOURCESIZEMAX);
    }
    hold.Unlock();
    return !changed || CommitSyncTransaction(tran, u"updateLinkedNotebookUser", 0);
}

bool CSyncRecvLinkedNotebookChanges::SubmitExpunges()
{
    if (m_expungedNotebooks.empty() && m_expungedNotes.empty() && m_expungedTags.empty())
        return true;
    CRefCountPtr<CSyncBusinessExpungeWriterTask> task(new CSyncBusinessExpungeWriterTask(m_pBase, m_pContext));
    task->m_notebooks = m_expungedNotebooks;
    task->m_notes = m_expungedNotes;
    task->m_tags = m_expungedTags;
    CSyncBaseWriterTaskList list;
    list.Add(task.Get());
    GetSyncBaseWriter()->AddTask(task.Get(), CSyncLog::GetThreadSyncLogValue());
    GetSyncLog()->AddProgressTotal(task->GetItemCount());
    const bool succeeded = list.WaitForAll();
    if (succeeded) {
        m_expungedNotebooks.clear();
        m_expungedNotes.clear();
        m_expungedTags.clear();
    }
    m_getTasks.WaitForAll();
    return succeeded;
}

bool CSyncRecvLinkedNotebookChanges::MergeReceivedUids(CUidVector& target)
{
    CUidVector received;
    CollectReceivedUids(received);
    target.InsertAll(received.GetUids());
    return received.GetCount() != 0;
}

void CSyncRecvLinkedNotebookChanges::SubmitGetNotesTask(NoteList& notes)
{
    const size_t count = notes.size();
    // The written uids of the note download come back too, so that the
    // phase reports every note it stored.
    CRefCountPtr<CSyncGetNotesTask> task(
        new CSyncGetNotesTask(m_pBase, m_pContext, std::move(notes), static_cast<int>(m_notebookUid), this));
    notes.clear();
    m_getTasks.Add(task.Get());
    GetSyncThreadPool()->Submit(task.Get(), CSyncLog::GetThreadSyncLogValue());
    GetSyncLog()->AddProgressTotal(static_cast<unsigned>(count));
}

void CSyncRecvLinkedNotebookChanges::SubmitGetResourcesTask(ResourceList& resources)
{
    const size_t count = resources.size();
    CRefCountPtr<CSyncGetResourcesTask> task(
        new CSyncGetResourcesTask(m_pBase, m_pContext, std::move(resources), static_cast<int>(m_notebookUid), this));
    resources.clear();
    m_getTasks.Add(task.Get());
    GetSyncThreadPool()->Submit(task.Get(), CSyncLog::GetThreadSyncLogValue());
    GetSyncLog()->AddProgressTotal(static_cast<unsigned>(count));
}

void CSyncRecvLinkedNotebookChanges::OnSyncGetNotesTaskStarted(CSyncGetNotesTask&)
{
}

void CSyncRecvLinkedNotebookChanges::OnSyncGetNotesTaskStopped(CSyncGetNotesTask& task)
{
    AddResults(task.m_writtenUids, std::exchange(task.m_bytesReceived, 0), std::exchange(task.m_bytesSent, 0));
}

void CSyncRecvLinkedNotebookChanges::OnSyncGetResourcesTaskStarted(CSyncGetResourcesTask&)
{
}

void CSyncRecvLinkedNotebookChanges::OnSyncGetResourcesTaskStopped(CSyncGetResourcesTask& task)
{
    AddResults(task.m_writtenUids, std::exchange(task.m_bytesReceived, 0), std::exchange(task.m_bytesSent, 0));
}

}  // namespace qbsync
