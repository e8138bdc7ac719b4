#pragma once
// The note download: sync chunks carry notes without their bodies; the
// get-notes task fetches what each lacks (content, resource bodies) from
// the note store, many calls to one request up to the sync context's batch
// threshold, or one getNoteWithResultSpec per note at threshold 0, and
// hands the completed notes in groups to note writer tasks, which store
// them through the note saver on the database writer.
//
// A connection reset or time-out is retried twice after a second; notes
// already handed to a writer are not fetched again. A stop request that
// cuts the download short ends the task Failed, so the pass that started it
// saves no sync state over notes it never stored.

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncTask.h"
#include "qbclient/sync/download/ResourceFetcher.h"
#include "qbclient/sync/download/NoteSaver.h"
#include "qbclient/store/values/UidVector.h"

#include <memory>
#include <vector>

namespace qbsync {

class CSyncGetNotesTask;

using NoteList = std::vector<std::unique_ptr<quillbox::orbis::Note>>;

class ISyncGetNotesTaskCallback {
public:
    virtual void OnSyncGetNotesTaskStarted(CSyncGetNotesTask& task) = 0;
    virtual void OnSyncGetNotesTaskStopped(CSyncGetNotesTask& task) = 0;

protected:
    ~ISyncGetNotesTaskCallback() = default;
};

// Save flags of a note writer task: replace only the content and the
// resources of notes stored already (notes built for an on-demand body
// download carry no update sequence number).
inline constexpr UINT kSaveContentOnly = 0x100;
inline constexpr UINT kSaveResourcesOnly = 0x200;
inline constexpr UINT kSaveBodiesOnly = 0x301;

class CSyncNoteWriterTask : public CSyncBaseWriterTask {
public:
    CSyncNoteWriterTask(CQBBase* base, void* context, NoteList notes, int notebookContext, UINT saveFlags);
    bool Execute() override;
    // Stores the notes in one transaction; false when the commit failed.
    bool WriteNotes();
    size_t GetNoteCount() const { return m_notes.size(); }
    // Keeps a locally edited note that the downloaded version would
    // overwrite as a copy; false when that copy cannot be made, and the
    // downloaded note must then not be saved over the local edit.
    bool ResolveConflict(CTran& tran, const quillbox::orbis::Note& note);
    // A note of a group space goes into the notebook its record names (or
    // the space's backing notebook): the record's uid, or 0 without one.
    UINT ApplyGroupspaceRecord(CTran& tran, quillbox::orbis::Note& note);
    bool LinkGroupspaceRecord(CTran& tran, UINT record, CItem& note);
    // The local note already holds this version (same non-zero USN).
    bool IsAlreadyCurrent(CTran& tran, const quillbox::orbis::Note& note);
    // A note that came as a message attachment: its attachments link to it,
    // and they tell the owner and shard of a share the note lacks.
    void FixAttachedNoteShare(CTran& tran, const quillbox::orbis::Note& note);

private:
    // Notes and the copies made of them, for the resource fix after the
    // commit.
    std::vector<std::pair<UINT, UINT>> m_conflictCopies;
    NoteList m_notes;
    const int m_notebookContext;
    const UINT m_saveFlags;
};

class CGetNotesDelegate : public CNoteStoreClientDelegate {
public:
    // The generous group of the one-by-one download, whatever the batch
    // threshold: one writer transaction stays bounded.
    static constexpr UINT kOneByOneGroupBytes = 5 * 1024 * 1024;

    CGetNotesDelegate(CQBBase& base, void* context, NoteList notes, int notebookContext);
    ~CGetNotesDelegate() override;

    bool Execute(CNoteStoreClient& client) override;
    void GetNotes(UINT threshold);
    void GetNotesOneByOne();
    void SubmitNotesForWriting(size_t first, size_t last);
    // Downloads the huge resources collected by GetNotes and queues their
    // writer tasks; false when nothing was done or a writer task failed.
    bool DownloadHugeResources();
    UINT GetNotebookUid(const std::string& notebookGuid) const;

    // The notes no writer task took (for a retry).
    NoteList TakeRemaining();
    // A stop request cut the download short.
    bool WasStopped() const { return m_stopped; }
    const CSyncBaseWriterTaskList& GetWriterTasks() const { return m_writers; }
    // Resources whose data is above the huge-resource threshold, split off
    // from the batches.
    const std::vector<quillbox::orbis::Resource>& GetHugeResources() const { return m_hugeResources; }

private:
    // One note's calls into the current batch; the bytes they may bring.
    UINT QueueNote(CNoteStoreClient& client, CResourceFetcher& fetcher, quillbox::orbis::Note& note,
                   COrbisCallList& calls, UINT batchSize, UINT threshold,
                   std::vector<quillbox::orbis::Resource*>& keptBack);
    bool StopRequested();

    CQBBase& m_base;
    void* const m_context;
    CQBBaseNoteDatabase m_database;
    // The connection of the running Execute.
    CNoteStoreClient* m_client = nullptr;
    NoteList m_notes;
    const int m_notebookContext;
    std::vector<quillbox::orbis::Resource> m_hugeResources;
    CSyncBaseWriterTaskList m_writers;
    bool m_stopped = false;
};

class CSyncGetNotesTask : public CSyncTask {
public:
    // Null entries of `notes` are dropped.
    CSyncGetNotesTask(CQBBase* base, void* context, NoteList notes, int notebookContext,
                      ISyncGetNotesTaskCallback* callback);

    DWORD Run() override;

    int GetNotebookContext() const { return m_notebookContext; }
    // The uids the task's writer tasks stored.
    CUidVector m_writtenUids;

private:
    bool Download();

    NoteList m_notes;
    const int m_notebookContext;
    ISyncGetNotesTaskCallback* const m_callback;
};

}  // namespace qbsync
