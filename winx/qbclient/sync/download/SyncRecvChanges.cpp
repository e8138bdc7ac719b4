// CSyncRecvChanges: the pass (connect, chunks, consolidation, writing,
// state) and the paging of the sync chunks.

#include "qbclient/sync/download/SyncRecvChanges.h"

#include "qbclient/account/AuthTokenProvider.h"
#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncCallbacks.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/download/ChangeFolding.h"
#include "qbclient/sync/base/SyncLog.h"

namespace qbsync {

using quillbox::orbis::ClientUsageMetrics;
using quillbox::orbis::SyncChunk;
using quillbox::orbis::SyncChunkFilter;
using quillbox::orbis::SyncState;

// The stages the pass reports as its thread's status.
static constexpr int kStageChunks = 3;
static constexpr int kStageWriting = 4;

CSyncRecvChanges::CSyncRecvChanges(CQBBase* base, void* context, CNoteStoreClient* client)
    : m_pBase(base), m_pContext(context), m_pClient(client), m_cache(base, kCacheSuffix)
{
}

CSyncRecvChanges::~CSyncRecvChanges() = default;

bool CSyncRecvChanges::RecvChanges()
{
    CQBBaseNoteDatabase database(*m_pBase);
    if (!m_pClient->ConnectToAccountShard(&database))
        return false;
    {
        CSyncChunkList chunks;
        GetSyncChunks(chunks);
        if (!chunks.empty())
            ConsolidateSyncChunks(chunks);
    }
    RefreshAccountInfo();
    GetSyncLog()->SetThreadValue(kStageWriting);
    if (!SubmitExpunges() || !QueueWriterTasks() || !m_getTasks.WaitForAll())
        return false;
    if (!SyncStateEquals(m_serverState, m_storedState)) {
        if (!SaveSyncState(m_pBase, m_serverState, kAccountSyncState)) {
            SyncLogReport(SyncStatusError, u"[SyncRecvChanges] Could not save account sync state, error=%s",
                          GetBaseErrorName(CBaseLastError::GetError()).GetString());
            return false;
        }
        if (ISyncStateCallback* listener = SyncContext().m_stateCallback.load())
            listener->OnSyncStateStored(&m_serverState);
    }
    m_cache.Delete();
    return true;
}

void CSyncRecvChanges::RefreshAccountInfo()
{
    const LONGLONG stored = m_pBase->GetLong(m_pBase->GetBaseItemUid(), m_pBase->Aid(AttrDict::SYNC_USER_LASTUPDATED));
    if (!m_serverState.__isset.userLastUpdated || m_serverState.userLastUpdated <= stored)
        return;
    CAuthTokenProvider* provider = CAuthTokenProvider::Instance();
    if (provider && provider->RefreshAccountInfo(m_pBase))
        (void)m_pBase->SetLong(m_pBase->GetBaseItemUid(), m_pBase->Aid(AttrDict::SYNC_USER_LASTUPDATED),
                               m_serverState.userLastUpdated);
}

void CSyncRecvChanges::GetSyncChunks(CSyncChunkList& chunks)
{
    GetSyncLog()->SetThreadValue(kStageChunks);
    SyncState cachedState;
    if (m_cache.Load(cachedState, chunks))
        SyncLogDebug(u"CSyncRecvChanges::GetSyncChunks: loaded cached changes list, updateCount=%u\n",
                     static_cast<UINT>(cachedState.updateCount));
    LoadSyncState(m_pBase, m_storedState, kAccountSyncState);
    SyncLogInfo(u"[SyncRecvChanges] Loaded updateCount: %u", static_cast<UINT>(m_storedState.updateCount));
    GetServerSyncState(m_serverState);

    if (m_serverState.updateCount == m_storedState.updateCount) {
        SyncLogDebug(u"CSyncRecvChanges::GetSyncChunks: Client is up to date with the server, updateCount=%d\n",
                     m_serverState.updateCount);
        SyncLogInfo(u"[SyncRecvChanges] Client is up to date with the server, updateCount: %d",
                    m_serverState.updateCount);
        return;
    }
    SyncLogDebug(u"CSyncRecvChanges::GetSyncChunks: client updateCount=%d, server updateCount=%d\n",
                 m_storedState.updateCount, m_serverState.updateCount);
    SyncLogInfo(u"[SyncRecvChanges] Client updateCount: %d, server updateCount: %d", m_storedState.updateCount,
                m_serverState.updateCount);
    SyncLogInfo(u"[SyncRecvChanges] Retrieving list of changes from the server");

    int32_t from = cachedState.updateCount != 0 ? cachedState.updateCount : m_storedState.updateCount;
    // An incremental pass also asks for standalone resources and expunges;
    // the first one has nothing to remove and gets resources with notes.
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
    filter.__set_includeSearches(true);
    filter.__set_includeLinkedNotebooks(true);
    filter.__set_includeNoteApplicationDataFullMap(true);
    filter.__set_includeNoteResourceApplicationDataFullMap(true);
    filter.__set_includePreferences(true);
    filter.__set_includeSharedNotes(true);
    filter.__set_includeResources(incremental);
    filter.__set_includeExpunged(incremental);
    filter.__set_includeResourceApplicationDataFullMap(incremental);
    filter.__set_includeCoSpaceNotebook(false);

    PageSyncChunks(chunks, from, 0, kMaxEntries,
                   {u"CSyncRecvChanges::GetSyncChunks: asking fromUpdateCount=%d, maxEntries=%d\n",
                    u"CSyncRecvChanges::GetSyncChunks: got highUSN=%d, server updateCount=%d\n"},
                   [&](SyncChunk& chunk, int32_t at) {
                       m_pClient->getFilteredSyncChunk(chunk, at, kMaxEntries, filter);
                       return true;
                   });
    m_cache.Save(m_serverState, chunks);
}

void CSyncRecvChanges::GetServerSyncState(SyncState& state)
{
    CSyncContext& context = SyncContext();
    if (ISyncUsageMetricsCallback* metricsSource = context.m_usageMetricsCallback.load()) {
        int32_t sessions = 0;
        metricsSource->GetUsageMetricsSession(sessions);
        ClientUsageMetrics metrics;
        metrics.__set_sessions(sessions);
        m_pClient->getSyncStateWithMetrics(state, metrics);
        SyncLogInfo(u"[SyncRecvChanges] Usage Metrics: sessionCount=%u", static_cast<UINT>(sessions));
    } else {
        m_pClient->getSyncState(state);
    }
    if (state.__isset.clientSyncRateConfig) {
        const auto& config = state.clientSyncRateConfig;
        ISyncRateConfigCallback* listener = context.m_rateConfigCallback.load();
        if (!listener || !listener->OnSyncRateConfigChanged(config)) {
            context.m_syncStateIntervalMillis =
                config.__isset.syncStateIntervalMillis ? config.syncStateIntervalMillis : 0;
            context.m_updateNoteWhenIdleForMillis =
                config.__isset.updateNoteWhenIdleForMillis ? config.updateNoteWhenIdleForMillis : 0;
            context.m_updateNoteDuringEditIntervalMillis =
                config.__isset.updateNoteDuringEditIntervalMillis ? config.updateNoteDuringEditIntervalMillis : 0;
        }
    }
    if (ISyncStateCallback* listener = context.m_stateCallback.load())
        listener->OnSyncStateReceived(&state);
}

bool LoadStoredLinkedNotebook(CQBBase* base, UINT uid, quillbox::orbis::LinkedNotebook& record)
{
    CSharedLockGuard hold(&base->GetLock());
    if (!base->IsInList(uid, base->Aid(AttrDict::LINKED_NOTEBOOKS)))
        return false;
    const auto text = [&](AttrDict attribute) { return base->GetText(uid, base->Aid(attribute)).ToUtf8(); };
    CString name;
    if (base->GetItemName(uid, name, false))
        record.__set_shareName(name.ToUtf8());
    if (const std::string value = text(AttrDict::LINKEDNOTEBOOK_USERNAME); !value.empty())
        record.__set_username(value);
    if (const std::string value = text(AttrDict::LINKEDNOTEBOOK_SHARDID); !value.empty())
        record.__set_shardId(value);
    if (const std::string value = text(AttrDict::LINKEDNOTEBOOK_URI); !value.empty())
        record.__set_uri(value);
    std::string globalId = text(AttrDict::LINKEDNOTEBOOK_SHAREKEY);
    if (globalId.empty())
        globalId = text(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGLOBALID);
    if (!globalId.empty())
        record.__set_sharedNotebookGlobalId(globalId);
    GUID guid = GUID_NULL;
    if (base->GetItemGuid(uid, guid) && guid != GUID_NULL)
        record.__set_guid(GuidToStdString(guid));
    if (const std::string stack = text(AttrDict::NOTEBOOK_STACK); !stack.empty())
        record.__set_stack(stack);
    if (const UINT businessId = base->GetUInt(uid, base->Aid(AttrDict::LINKEDNOTEBOOK_BUSINESSID)))
        record.__set_businessId(static_cast<int32_t>(businessId));
    return true;
}

bool SyncStateEquals(const SyncState& a, const SyncState& b)
{
    // The generated equality compares the required fields and each
    // optional one by presence and value.
    return a == b;
}

}  // namespace qbsync
