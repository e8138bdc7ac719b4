#pragma once
// qbsync::CSyncRecvBusinessChanges: one pass of the business's change
// download. The business keeps its own update counter; its notebooks are
// the business linked notebooks of the local database. A pass fills in
// the details of new business linked notebooks, fetches the shared-note
// records of business notes once per database, catches up the notebooks
// the database saw late (by a notebookGuids filter), pages the business's
// sync chunks (kept in ".business.changes" until the pass has written
// them), catches up new notebooks, folds the chunks into one set of final
// changes, writes workspaces first (their backing-notebook map feeds the
// business notebook writer), then notebooks, tags (only when business tags
// exist here) and the bodies of notes and resources, and saves the new
// business sync state on the base item, the member workspaces and the
// business notebooks.
//
// Ownership: borrows the database and the phase's note store client
// (connected to the business shard); both outlive the receiver, which
// lives on the phase's stack for one pass. The download tasks report into
// it on their own threads, under its results lock.

#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/api/values/SyncState.h"
#include "qbclient/store/values/UidVector.h"
#include "qbclient/sync/base/SyncTask.h"
#include "qbclient/sync/download/ChangeFolding.h"
#include "qbclient/sync/download/GetNotesTask.h"
#include "qbclient/sync/download/GetResourcesTask.h"
#include "qbclient/sync/download/SyncChunkCache.h"
#include "qbclient/sync/download/SyncReceiveResults.h"

#include "platform/Sync.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>

class CQBBase;

namespace qbsync {

class CNoteStoreClient;

class CSyncRecvBusinessChanges : public ISyncGetNotesTaskCallback,
                                 public ISyncGetResourcesTaskCallback,
                                 public CSyncReceiveResults {
public:
    static constexpr int32_t kMaxEntries = 250;
    static constexpr const char16_t* kCacheSuffix = u".business.changes";
    // SYNC_FLAGS of the base item: the shared-note records of business notes
    // were fetched once.
    static constexpr UINT kSharedNotesCaughtUpFlag = 0x20;

    CSyncRecvBusinessChanges(CQBBase* base, void* context, CNoteStoreClient* client);
    ~CSyncRecvBusinessChanges();
    CSyncRecvBusinessChanges(const CSyncRecvBusinessChanges&) = delete;
    CSyncRecvBusinessChanges& operator=(const CSyncRecvBusinessChanges&) = delete;

    // One full pass; false on a failure that is not an exception (service
    // exceptions pass out, the chunk cache then stays).
    bool RecvChanges();

    // ---- the steps of a pass ----
    void GetSyncChunks(CSyncChunkList& chunks);
    void GetNotebookSyncChunks(CSyncChunkList& chunks, const std::string& guid, int32_t to, int32_t from);
    // The set loses the notebooks that are no longer accessible.
    bool CatchupBusinessNotebooks(std::set<std::string>& guids, int32_t from);
    bool CatchupTardyBusinessNotebooks();
    bool CatchupNotesSharedNotesOnce();
    bool UpdateCaughtupBusinessNotebooksState(const std::set<std::string>& guids, const CSyncState& state);
    // True when the chunks bring business notebooks this database has none of.
    bool DiscoverNewBusinessNotebooks(const CSyncChunkList& chunks, std::set<std::string>& guids);
    bool IsExpungePending(const std::string& guid);
    bool SubmitExpunges();
    void SubmitGetNotesTask(NoteList& notes);
    void SubmitGetResourcesTask(ResourceList& resources);
    void FillNoteTagNames(quillbox::orbis::Note& note);
    void ConsolidateSyncChunks(const CSyncChunkList& chunks);
    bool QueueWriterTasks();

    // ISyncGetNotesTaskCallback
    void OnSyncGetNotesTaskStarted(CSyncGetNotesTask& task) override;
    void OnSyncGetNotesTaskStopped(CSyncGetNotesTask& task) override;
    // ISyncGetResourcesTaskCallback
    void OnSyncGetResourcesTaskStarted(CSyncGetResourcesTask& task) override;
    void OnSyncGetResourcesTaskStopped(CSyncGetResourcesTask& task) override;

private:
    // Pages chunks of `filter` from `from` while below the target (the first
    // chunk's updateCount when `target` is 0) into `chunks`.
    void PageChunks(CSyncChunkList& chunks, const quillbox::orbis::SyncChunkFilter& filter, int32_t from,
                    int32_t target, const CChunkPagingLines& lines);
    // The shared notebook GUIDs of the business linked notebooks (non-zero).
    std::set<std::string> BusinessNotebookGuids();
    void SubmitNoteDownloads();
    void SubmitResourceDownloads();

    CQBBase* const m_pBase;
    void* const m_pContext;
    CNoteStoreClient* const m_pClient;
    CSyncState m_serverState;
    CSyncState m_storedState;
    CSyncChunkCache m_cache;
    std::unordered_map<std::string, quillbox::orbis::GetWorkspaceResponse> m_workspaces;
    std::unordered_map<std::string, quillbox::orbis::Notebook> m_notebooks;
    std::unordered_map<std::string, quillbox::orbis::Note> m_notes;
    std::unordered_map<std::string, quillbox::orbis::Resource> m_resources;
    std::unordered_map<std::string, quillbox::orbis::Tag> m_tags;
    std::set<std::string> m_expungedWorkspaces;
    std::set<std::string> m_expungedNotebooks;
    std::set<std::string> m_expungedNotes;
    std::set<std::string> m_expungedTags;
    CSyncTaskList m_getTasks;
};

}  // namespace qbsync
