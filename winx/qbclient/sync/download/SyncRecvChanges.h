#pragma once
// qbsync::CSyncRecvChanges: one pass of the account's change download.
// It pages the service's sync chunks from the stored update count up to the
// service's (keeping them in the chunk cache until the pass has written
// them), folds them into one set of final changes, hands those to writer
// tasks on the database writer, waits for them, and stores the service's
// sync state. A new receiver serves each pass.

#include "qbclient/sync/base/SyncTask.h"
#include "qbclient/sync/download/GetNotesTask.h"
#include "qbclient/sync/download/GetResourcesTask.h"
#include "qbclient/sync/download/SyncChangeSets.h"
#include "qbclient/sync/download/SyncChunkCache.h"
#include "qbclient/sync/download/SyncReceiveResults.h"
#include "qbclient/api/values/SyncState.h"
#include "qbclient/store/values/UidVector.h"
#include "platform/Sync.h"

#include <cstdint>
#include <string>
#include <unordered_map>

class CQBBase;

namespace qbsync {

class CNoteStoreClient;

class CSyncRecvChanges : public ISyncGetNotesTaskCallback,
                         public ISyncGetResourcesTaskCallback,
                         public CSyncReceiveResults {
public:
    // Chunks are asked for this many USNs at a time.
    static constexpr int32_t kMaxEntries = 250;
    static constexpr const char16_t* kCacheSuffix = u".changes";

    // `context` is handed on unchanged to every task the pass creates.
    CSyncRecvChanges(CQBBase* base, void* context, CNoteStoreClient* client);
    ~CSyncRecvChanges();
    CSyncRecvChanges(const CSyncRecvChanges&) = delete;
    CSyncRecvChanges& operator=(const CSyncRecvChanges&) = delete;

    // One full pass; false when a step failed without an exception. Service
    // exceptions and CSyncException pass out to the caller.
    bool RecvChanges();

    // ---- the steps of a pass ----
    void GetSyncChunks(CSyncChunkList& chunks);
    void GetServerSyncState(quillbox::orbis::SyncState& state);
    void ConsolidateSyncChunks(const CSyncChunkList& chunks);
    // The user deleted the item here and the deletion was not sent yet.
    bool IsExpungePending(const std::string& guid);
    bool SubmitExpunges();
    bool QueueWriterTasks();
    // Starts a get-notes task on the pool with the notes (the list is left
    // empty); its results come back through OnSyncGetNotesTaskStopped.
    void SubmitGetNotesTask(NoteList& notes);
    void SubmitGetResourcesTask(ResourceList& resources);

    // ISyncGetNotesTaskCallback
    void OnSyncGetNotesTaskStarted(CSyncGetNotesTask& task) override;
    void OnSyncGetNotesTaskStopped(CSyncGetNotesTask& task) override;
    // ISyncGetResourcesTaskCallback
    void OnSyncGetResourcesTaskStarted(CSyncGetResourcesTask& task) override;
    void OnSyncGetResourcesTaskStopped(CSyncGetResourcesTask& task) override;

    // The results (CSyncReceiveResults) are read by the phase and written
    // by the download tasks that report into them.

    const CSyncChangeSets& GetChangeSets() const { return m_changes; }
    const CSyncChunkCache& GetChunkCache() const { return m_cache; }

private:
    // The body downloads of the notes, newest first, in tasks of an eighth
    // of their number (50 to 250 each).
    void SubmitNoteDownloads();
    void SubmitResourceDownloads();
    void RefreshAccountInfo();

    // Refreshes the client's token on the account's shard at its start,
    // and connects the client back to the account at its end.
    class CAccountReconnection {
    public:
        CAccountReconnection(CNoteStoreClient* client, CQBBase& base);
        ~CAccountReconnection();
        CAccountReconnection(const CAccountReconnection&) = delete;
        CAccountReconnection& operator=(const CAccountReconnection&) = delete;

    private:
        CNoteStoreClient* const m_client;
        CQBBaseNoteDatabase m_database;
    };

    CQBBase* const m_pBase;
    void* const m_pContext;
    CNoteStoreClient* const m_pClient;
    CSyncState m_serverState;
    CSyncState m_storedState;
    CSyncChunkCache m_cache;
    CSyncChangeSets m_changes;
    CSyncTaskList m_getTasks;
};

// The service record of a local linked notebook, rebuilt from its item
// (share name, user name, shard, share key or global id, GUID, stack,
// business id; each marked set when filled). False when the item is not a
// linked notebook.
bool LoadStoredLinkedNotebook(CQBBase* base, UINT uid, quillbox::orbis::LinkedNotebook& record);

// Equal in currentTime, fullSyncBefore, updateCount and every optional
// field by presence and value.
bool SyncStateEquals(const quillbox::orbis::SyncState& a, const quillbox::orbis::SyncState& b);

}  // namespace qbsync
