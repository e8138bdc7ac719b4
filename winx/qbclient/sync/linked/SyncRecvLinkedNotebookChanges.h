#pragma once
// qbsync::CSyncRecvLinkedNotebookChanges: one download pass of one linked
// notebook (a notebook another user shares with the account, or a public
// one it joined). It connects the phase's client to the owner's shard,
// refreshes the owner's record and the notebook's restrictions, pages the
// notebook's chunks (getFilteredSyncChunk under the shared notebook's token,
// or getLinkedNotebookSyncChunk under the account's for a public notebook),
// folds them, writes the notebook and its tags, downloads notes and
// resources, and stores the notebook's new sync state.
//
// The chunks come from another user's account: an item whose GUID names a
// local item of the account itself or of another owner is refused, never
// overwritten or moved.

#include "qbclient/api/values/SyncState.h"
#include "qbclient/store/values/UidVector.h"
#include "qbclient/sync/base/SyncTask.h"
#include "qbclient/sync/download/GetNotesTask.h"
#include "qbclient/sync/download/GetResourcesTask.h"
#include "qbclient/sync/download/SyncChunkCache.h"
#include "qbclient/sync/download/SyncReceiveResults.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>

class CQBBase;

namespace qbsync {

class CNoteStoreClient;

class CSyncRecvLinkedNotebookChanges : public ISyncGetNotesTaskCallback,
                                       public ISyncGetResourcesTaskCallback,
                                       public CSyncReceiveResults {
public:
    static constexpr int32_t kMaxEntries = 250;
    // NOTEBOOK_RESTRICTIONS not known yet: the pass fetches the notebook.
    static constexpr UINT kRestrictionsUnknown = 0xFFFFFFFE;

    CSyncRecvLinkedNotebookChanges(CQBBase* base, void* context, UINT notebookUid, CNoteStoreClient* client);
    ~CSyncRecvLinkedNotebookChanges();
    CSyncRecvLinkedNotebookChanges(const CSyncRecvLinkedNotebookChanges&) = delete;
    CSyncRecvLinkedNotebookChanges& operator=(const CSyncRecvLinkedNotebookChanges&) = delete;

    // One full pass; false when a step failed without an exception.
    bool RecvChanges();

    // ---- the steps ----
    void GetSyncChunks(CSyncChunkList& chunks);
    bool GetPublicNotebookChunk(quillbox::orbis::SyncChunk& chunk, const quillbox::orbis::LinkedNotebook& record,
                                int32_t from, bool fullSyncOnly);
    bool UpdateLinkedNotebookUser();
    void ConsolidateSyncChunks(const CSyncChunkList& chunks);
    bool SubmitExpunges();
    bool QueueWriterTasks();
    void SubmitGetNotesTask(NoteList& notes);
    void SubmitGetResourcesTask(ResourceList& resources);

    // ISyncGetNotesTaskCallback, ISyncGetResourcesTaskCallback
    void OnSyncGetNotesTaskStarted(CSyncGetNotesTask& task) override;
    void OnSyncGetNotesTaskStopped(CSyncGetNotesTask& task) override;
    void OnSyncGetResourcesTaskStarted(CSyncGetResourcesTask& task) override;
    void OnSyncGetResourcesTaskStopped(CSyncGetResourcesTask& task) override;

    // ---- results, under the results lock ----
    std::uint64_t TakeBytesReceived() { return TakeReceivedBytes(); }
    std::uint64_t TakeBytesSent() { return TakeSentBytes(); }
    // Inserts the written uids into `target`; whether there were any.
    bool MergeReceivedUids(CUidVector& target);

    // The consolidated changes (for tests).
    const std::unordered_map<std::string, quillbox::orbis::Note>& GetNoteUpdates() const { return m_notes; }
    const std::set<std::string>& GetNoteExpunges() const { return m_expungedNotes; }
    const std::unordered_map<std::string, quillbox::orbis::Resource>& GetResourceUpdates() const { return m_resources; }

private:
    // "\"name\" shared by owner".
    CString Title(const quillbox::orbis::LinkedNotebook& record) const;
    void RefreshRestrictions();
    // The local item of that GUID belongs to the account or another owner:
    // the update is refused.
    bool IsForeignNote(const std::string& guid);
    bool IsForeignTag(const std::string& guid);
    void RefuseForeignItems();
    void SubmitDownloads();

    CQBBase* const m_pBase;
    void* const m_pContext;
    const UINT m_notebookUid;
    CNoteStoreClient* const m_pClient;
    CSyncState m_serverState;
    CSyncState m_storedState;
    std::unordered_map<std::string, quillbox::orbis::Notebook> m_notebooks;
    std::unordered_map<std::string, quillbox::orbis::Note> m_notes;
    std::unordered_map<std::string, quillbox::orbis::Resource> m_resources;
    std::unordered_map<std::string, quillbox::orbis::Tag> m_tags;
    std::set<std::string> m_expungedNotebooks;
    std::set<std::string> m_expungedNotes;
    std::set<std::string> m_expungedTags;
    CSyncTaskList m_getTasks;
};

}  // namespace qbsync
