// CSyncRecvBusinessChanges: the pass, the paging of the business chunks and
// the catch-ups of business notebooks.

#include "qbclient/sync/business/SyncRecvBusinessChanges.h"

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/business/LinkedNotebookDetails.h"
#include "qbclient/sync/download/ItemWriters.h"
#include "qbclient/sync/download/SyncRecvChanges.h"

namespace qbsync {

using quillbox::orbis::OrbisUserException;
using quillbox::orbis::SyncChunk;
using quillbox::orbis::SyncChunkFilter;

namespace {

constexpr int kStageChunks = 3;
constexpr int kStageWriting = 4;
constexpr UINT kDetailsSetFlag = 0x10000;
constexpr int32_t kPermissionDenied = 3;
constexpr const char* kNotebookFilterParameter = "filter.notebookGuids.userId";

bool IsInaccessibleNotebook(const OrbisUserException& failure)
{
    return failure.errorCode == kPermissionDenied && failure.parameter == kNotebookFilterParameter;
}

// The filter of one business notebook's content.
SyncChunkFilter NotebookContentFilter(const std::string& guid)
{
    SyncChunkFilter filter;
    filter.__set_includeNotes(true);
    filter.__set_includeNoteResources(true);
    filter.__set_includeNoteAttributes(true);
    filter.__set_includeNotebooks(true);
    filter.__set_includeTags(true);
    filter.__set_includeNoteApplicationDataFullMap(true);
    filter.__set_includeNoteResourceApplicationDataFullMap(true);
    filter.__set_includeSharedNotes(true);
    filter.__set_includeWorkspacesContent(false);
    filter.__set_notebookGuids({guid});
    return filter;
}

}  // namespace

CSyncRecvBusinessChanges::CSyncRecvBusinessChanges(CQBBase* base, void* context, CNoteStoreClient* client)
    : m_pBase(base), m_pContext(context), m_pClient(client), m_cache(base, kCacheSuffix)
{
}

CSyncRecvBusinessChanges::~CSyncRecvBusinessChanges() = default;

bool CSyncRecvBusinessChanges::RecvChanges()
{
    CSyncLog& log = *GetSyncLog();
    log.SetProgress(0, 0);
    CQBBaseNoteDatabase database(*m_pBase);
    if (!m_pClient->ConnectToBusinessShard(&database))
        return false;
    std::vector<UINT> notebooks;
    if (m_pBase->GetBusinessLinkedNotebooks(notebooks)) {
        CLinkedNotebookDetails details(m_pBase, m_pClient);
        for (UINT uid : notebooks) {
            if (!(m_pBase->GetFlags(uid, m_pBase->Aid(AttrDict::FLAGS)) & kDetailsSetFlag))
                details.SetLinkedNotebookDetails(uid);
        }
    }
    if (!CatchupNotesSharedNotesOnce() || !CatchupTardyBusinessNotebooks())
        return false;
    {
        CSyncChunkList chunks;
        GetSyncChunks(chunks);
        if (!chunks.empty()) {
            std::set<std::string> discovered;
            if (DiscoverNewBusinessNotebooks(chunks, discovered) && !CatchupBusinessNotebooks(discovered, 0))
                return false;
            ConsolidateSyncChunks(chunks);
        }
    }
    log.SetThreadValue(kStageWriting);
    if (!SubmitExpunges() || !QueueWriterTasks() || !m_getTasks.WaitForAll())
        return false;
    if (!SyncStateEquals(m_serverState, m_storedState)) {
        if (!SaveSyncState(m_pBase, m_serverState, kBusinessSyncState)) {
            SyncLogReport(SyncStatusError, u"Could not save business sync state, error=%s",
                          CBaseLastError::GetErrorText().GetString());
            return false;
        }
        if (!m_serverState.SaveToWorkspaces(*m_pBase)) {
            SyncLogReport(SyncStatusError, u"Could not save business workspaces sync state, error=%s",
                          CBaseLastError::GetErrorText().GetString());
            return false;
        }
        if (!m_serverState.SaveToNotebooks(*m_pBase)) {
            SyncLogReport(SyncStatusError, u"Could not save business notebooks sync state, error=%s",
                          CBaseLastError::GetErrorText().GetString());
            return false;
        }
    }
    m_cache.Delete();
    return true;
}

void CSyncRecvBusinessChanges::PageChunks(CSyncChunkList& chunks, const SyncChunkFilter& filter, int32_t from,
                                          int32_t target, const CChunkPagingLines& lines)
{
    PageSyncChunks(chunks, from, target, kMaxEntries, lines,
                   [&](SyncChunk& chunk, int32_t at) {
                       m_pClient->getFilteredSyncChunk(chunk, at, kMaxEntries, filter);
                       return true;
                   });
}

void CSyncRecvBusinessChanges::GetSyncChunks(CSyncChunkList& chunks)
{
    GetSyncLog()->SetThreadValue(kStageChunks);
    quillbox::orbis::SyncState cachedState;
    if (m_cache.Load(cachedState, chunks))
        SyncLogDebug(u"CSyncRecvBusinessChanges::GetSyncChunks: loaded cached changes list, updateCount=%u\n",
                     static_cast<UINT>(cachedState.updateCount));
    LoadSyncState(m_pBase, m_storedState, kBusinessSyncState);
    SyncLogInfo(u"Loaded business updateCount: %u", static_cast<UINT>(m_storedState.updateCount));
    m_pClient->getSyncState(m_serverState);
    if (m_serverState.updateCount == m_storedState.updateCount) {
        SyncLogDebug(u"CSyncRecvBusinessChanges::GetSyncChunks: Client is up to date with the server, updateCount=%d\n",
                     m_serverState.updateCount);
        SyncLogInfo(u"Client is up to date with the business server, updateCount: %d", m_serverState.updateCount);
        return;
    }
    SyncLogDebug(u"CSyncRecvBusinessChanges::GetSyncChunks: client updateCount=%d, server updateCount=%d\n",
                 m_storedState.updateCount, m_serverState.updateCount);
    SyncLogInfo(u"Client business updateCount: %d, server updateCount: %d", m_storedState.updateCount,
                m_serverState.updateCount);
    SyncLogInfo(u"Retrieving list of business changes from the server");

    int32_t from = cachedState.updateCount != 0 ? cachedState.updateCount : m_storedState.updateCount;
    const bool incremental = from != 0;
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
    filter.__set_includeNoteApplicationDataFullMap(true);
    filter.__set_includeNoteResourceApplicationDataFullMap(true);
    filter.__set_includeSharedNotes(true);
    filter.__set_includeSearches(false);
    filter.__set_includeLinkedNotebooks(false);
    filter.__set_includePreferences(false);
    filter.__set_includeWorkspaces(false);
    filter.__set_includeWorkspacesWithoutMembership(false);
    filter.__set_includeResources(incremental);
    filter.__set_includeExpunged(incremental);
    filter.__set_includeResourceApplicationDataFullMap(incremental);
    PageChunks(chunks, filter, from, 0,
               {u"CSyncRecvBusinessChanges::GetSyncChunks: asking fromUpdateCount=%d, maxEntries=%d\n",
                u"CSyncRecvBusinessChanges::GetSyncChunks: got highUSN=%d, server updateCount=%d\n"});
    m_cache.Save(m_serverState, chunks);
}

void CSyncRecvBusinessChanges::GetNotebookSyncChunks(CSyncChunkList& chunks, const std::string& guid, int32_t to,
                                                     int32_t from)
{
    SyncLogDebug(u"CSyncRecvBusinessChanges::GetNotebookSyncChunks: guid=%S fromUpdateCount=%d toUpdateCount=%d\n",
                 guid.c_str(), from, to);
    GetSyncLog()->SetThreadValue(kStageChunks);
    // clang-format off
    SyncLogInfo(u"Retrieving changes from the server for 1 business notebook, from updateCount: %d up to updateCount: %d", from, to);
    // clang-format on
    SyncLogInfo(u"* guid=%S", guid.c_str());
    PageChunks(chunks, NotebookContentFilter(guid), from, to,
               {u"CSyncRecvBusinessChanges::GetNotebookSyncChunks: asking fromUpdateCount=%d, maxEntries=%d\n",
                u"CSyncRecvBusinessChanges::GetNotebookSyncChunks: got highUSN=%d, server updateCount=%d\n"});
}

bool CSyncRecvBusinessChanges::CatchupBusinessNotebooks(std::set<std::string>& guids, int32_t from)
{
    SyncLogDebug(u"CSyncRecvBusinessChanges::CatchupBusinessNotebooks: \n");
    if (guids.empty())
        return true;
    CSyncState business;
    if (!LoadSyncState(m_pBase, business, kBusinessSyncState) || business.updateCount == 0)
        return true;
    SyncLogInfo(u"Catching up %u business %s from updateCount %d", static_cast<UINT>(guids.size()),
                guids.size() == 1 ? u"notebook" : u"notebooks", from);
    CSyncChunkList chunks;
    for (auto it = guids.begin(); it != guids.end();) {
        try {
            GetNotebookSyncChunks(chunks, *it, business.updateCount, from);
            ++it;
        } catch (const OrbisUserException& failure) {
            if (!IsInaccessibleNotebook(failure))
                throw;
            // clang-format off
            SyncLogInfo(u"Skipping catch up for notebook %S because it is no longer accessible (OrbisUserException: errorCode=PERMISSION_DENIED, parameter=\"filter.notebookGuids.userId\")", it->c_str());
            // clang-format on
            it = guids.erase(it);
        }
    }
    if (!chunks.empty())
        ConsolidateSyncChunks(chunks);
    GetSyncLog()->SetThreadValue(kStageWriting);
    const bool written = SubmitExpunges() && QueueWriterTasks();
    const bool downloaded = m_getTasks.WaitForAll();
    return written && downloaded && UpdateCaughtupBusinessNotebooksState(guids, business);
}

bool CSyncRecvBusinessChanges::CatchupTardyBusinessNotebooks()
{
    SyncLogDebug(u"CSyncRecvBusinessChanges::CatchupTardyBusinessNotebooks: \n");
    std::vector<UINT> notebooks;
    CSyncState business;
    if (!m_pBase->GetBusinessLinkedNotebooks(notebooks) || !LoadSyncState(m_pBase, business, kBusinessSyncState) ||
        business.updateCount == 0)
        return true;
    for (UINT uid : notebooks) {
        if (!(m_pBase->GetFlags(uid, m_pBase->Aid(AttrDict::FLAGS)) & kDetailsSetFlag))
            continue;
        CSyncState own;
        if (!LoadSyncState(m_pBase, own, uid))
            own.updateCount = 0;
        GUID shared = GUID_NULL;
        if (own.updateCount >= business.updateCount ||
            !m_pBase->GetGuid(uid, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), shared))
            continue;
        std::set<std::string> one{GuidToStdString(shared)};
        if (!CatchupBusinessNotebooks(one, own.updateCount))
            return false;
    }
    return true;
}

bool CSyncRecvBusinessChanges::CatchupNotesSharedNotesOnce()
{
    SyncLogDebug(u"CSyncRecvBusinessChanges::CatchupNotesSharedNotesOnce: \n");
    const UINT baseUid = m_pBase->GetBaseItemUid();
    const UINT flagsAid = m_pBase->Aid(AttrDict::SYNC_FLAGS);
    if (m_pBase->GetFlags(baseUid, flagsAid) & kSharedNotesCaughtUpFlag)
        return true;
    CSyncState business;
    // A first business download brings the records with the notes.
    const std::set<std::string> guids = LoadSyncState(m_pBase, business, kBusinessSyncState) &&
                                                business.updateCount != 0
                                            ? BusinessNotebookGuids()
                                            : std::set<std::string>();
    if (guids.empty()) {
        m_pBase->ModifyFlags(baseUid, flagsAid, 0, kSharedNotesCaughtUpFlag);
        return true;
    }
    CSyncLog& log = *GetSyncLog();
    log.SetThreadValue(kStageWriting);
    SyncLogInfo(u"Updating business notes sharing records");

    CSyncChunkList chunks;
    for (const std::string& guid : guids) {
        SyncChunkFilter filter;
        filter.__set_includeNotes(true);
        filter.__set_includeSharedNotes(true);
        filter.__set_includeWorkspacesContent(true);
        filter.__set_notebookGuids({guid});
        try {
            // clang-format off
            PageChunks(chunks, filter, 0, business.updateCount,
                       {u"CSyncRecvBusinessChanges::CatchupNotesSharedNotesOnce: asking fromUpdateCount=%d, maxEntries=%d\n",
                        u"CSyncRecvBusinessChanges::CatchupNotesSharedNotesOnce: got highUSN=%d, server updateCount=%d\n"});
            // clang-format on
        } catch (const OrbisUserException& failure) {
            if (!IsInaccessibleNotebook(failure))
                throw;
        }
    }
    NoteList notes;
    for (const SyncChunk& chunk : chunks) {
        for (const auto& note : chunk.notes) {
            if (!IsExpungePending(note.guid))
                notes.push_back(std::make_unique<quillbox::orbis::Note>(note));
        }
    }
    if (!notes.empty()) {
        const size_t count = notes.size();
        CRefCountPtr<CSyncBaseWriterTask> task(new CSyncNoteSharedNoteWriterTask(m_pBase, m_pContext, std::move(notes)));
        CSyncBaseWriterTaskList list;
        list.Add(task.Get());
        GetSyncBaseWriter()->AddTask(task.Get(), CSyncLog::GetThreadSyncLogValue());
        log.AddProgressTotal(static_cast<unsigned>(count));
        if (!list.WaitForAll()) {
            // Without its done bit the catch-up runs again with the next
            // pass: the records are not lost for good.
            SyncLogError(u"Business notes sharing records were not stored");
            return true;
        }
    }
    m_pBase->ModifyFlags(baseUid, flagsAid, 0, kSharedNotesCaughtUpFlag);
    return true;
}

bool CSyncRecvBusinessChanges::UpdateCaughtupBusinessNotebooksState(const std::set<std::string>& guids,
                                                                     const CSyncState& state)
{
    SyncLogDebug(u"CSyncRecvBusinessChanges::UpdateCaughtupBusinessNotebooksState: \n");
    if (guids.empty())
        return true;
    std::vector<UINT> notebooks;
    if (!m_pBase->GetBusinessLinkedNotebooks(notebooks))
        return true;
    std::vector<UINT> caughtUp;
    for (UINT uid : notebooks) {
        GUID shared = GUID_NULL;
        if (m_pBase->GetGuid(uid, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), shared) &&
            guids.count(GuidToStdString(shared)))
            caughtUp.push_back(uid);
    }
    if (caughtUp.empty() || state.SaveToNotebooks(*m_pBase, caughtUp))
        return true;
    SyncLogReport(SyncStatusError, u"Could not save new business notebooks sync state, error=%s",
                  CBaseLastError::GetErrorText().GetString());
    return false;
}

std::set<std::string> CSyncRecvBusinessChanges::BusinessNotebookGuids()
{
    std::set<std::string> guids;
    std::vector<UINT> notebooks;
    if (!m_pBase->GetBusinessLinkedNotebooks(notebooks))
        return guids;
    for (UINT uid : notebooks) {
        GUID shared = GUID_NULL;
        if (m_pBase->GetGuid(uid, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), shared) &&
            shared != GUID_NULL)
            guids.insert(GuidToStdString(shared));
    }
    return guids;
}

bool CSyncRecvBusinessChanges::DiscoverNewBusinessNotebooks(const CSyncChunkList& chunks, std::set<std::string>& guids)
{
    CSyncState business;
    if (!LoadSyncState(m_pBase, business, kBusinessSyncState) || business.updateCount == 0)
        return false;
    // Every linked notebook's shared notebook GUID, business or not.
    std::set<std::string> known;
    std::vector<UINT> linked;
    m_pBase->GetForwardLinks(linked, m_pBase->Aid(AttrDict::LINKED_NOTEBOOKS), m_pBase->Aid(AttrDict::LINKED_NOTEBOOKS));
    for (UINT uid : linked) {
        GUID shared = GUID_NULL;
        if (m_pBase->GetGuid(uid, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), shared) &&
            shared != GUID_NULL)
            known.insert(GuidToStdString(shared));
    }
    for (const SyncChunk& chunk : chunks) {
        for (const auto& notebook : chunk.notebooks) {
            const std::string guid = GuidToStdString(ParseGuid(notebook.guid));
            if (known.count(guid) || IsExpungePending(guid) || !guids.insert(guid).second)
                continue;
            SyncLogInfo(u"Discovered new business notebook \"%S\"", notebook.name.c_str());
            SyncLogInfo(u"* guid=%S", guid.c_str());
        }
    }
    for (const SyncChunk& chunk : chunks) {
        for (const std::string& expunged : chunk.expungedNotebooks) {
            if (guids.erase(expunged))
                SyncLogInfo(u"New business notebooks %S has been expunged, skipping.", expunged.c_str());
        }
    }
    return !guids.empty();
}

bool CSyncRecvBusinessChanges::IsExpungePending(const std::string& guid)
{
    const GUID parsed = ParseGuid(guid);
    CSharedLockGuard hold(m_pBase->GetLock());
    try {
        CSQLiteConnectionRef connection(m_pBase);
        auto statement =
            CSQLiteStatement::PrepareWithGuid(connection, u"SELECT type, csn FROM expunged_items WHERE guid=?", parsed, 1);
        return statement.StepRow() && ColumnUInt32(statement.Get(), 1) != 0;
    } catch (const CDBException&) {
        return false;
    }
}

}  // namespace qbsync
