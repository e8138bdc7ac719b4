// CSyncRecvLinkedNotebookChanges: folding the chunks of one linked notebook
// and handing the changes to writer and download tasks.

#include "qbclient/sync/linked/SyncRecvLinkedNotebookChanges.h"

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/ChangeFolding.h"
#include "qbclient/sync/download/ContainerWriters.h"
#include "qbclient/sync/download/ItemWriters.h"

#include <vector>

namespace qbsync {

using quillbox::orbis::SyncChunk;

// A note of this notebook, a note shared with the user alone, or a note of
// another linked notebook of the same owner may be updated from this
// notebook's chunks (the owner moved it here); any other local note is the
// account's own or another owner's.
bool CSyncRecvLinkedNotebookChanges::IsForeignNote(const std::string& guid)
{
    CQBBase& base = *m_pBase;
    UINT uid = 0;
    if (!base.GetItemUid(ParseGuid(guid), uid) || uid == 0)
        return false;
    const UINT notebook = base.GetNoteNotebook(uid);
    if (notebook == m_notebookUid)
        return false;
    if (notebook == 0)
        return !base.IsInList(uid, base.Aid(AttrDict::SHARED_NOTES));
    if (!base.IsInList(notebook, base.Aid(AttrDict::LINKED_NOTEBOOKS)) || base.IsBusinessNotebook(notebook))
        return true;
    const UINT ownerAid = base.Aid(AttrDict::LINKEDNOTEBOOK_USERNAME);
    return base.GetText(notebook, ownerAid) != base.GetText(m_notebookUid, ownerAid);
}

// A tag of this notebook's owner is tied to this notebook; any other local
// item of that GUID is not the owner's to change.
bool CSyncRecvLinkedNotebookChanges::IsForeignTag(const std::string& guid)
{
    CQBBase& base = *m_pBase;
    UINT uid = 0;
    if (!base.GetItemUid(ParseGuid(guid), uid) || uid == 0)
        return false;
    CSharedLockGuard hold(base.GetLock());
    CTran tran(&base);  // read only, never committed
    std::vector<UINT> notebooks;
    base.GetTagLinkedNotebooksInTran(tran, uid, notebooks);
    return std::find(notebooks.begin(), notebooks.end(), m_notebookUid) == notebooks.end();
}

void CSyncRecvLinkedNotebookChanges::RefuseForeignItems()
{
    std::erase_if(m_notes, [&](const auto& entry) {
        if (!IsForeignNote(entry.first))
            return false;
        SyncLogError(u"[SyncRecvLinkedNotebookChanges] Refused update of note %S: the local note is not this "
                     u"notebook owner's",
                     entry.first.c_str());
        return true;
    });
    std::erase_if(m_resources, [&](const auto& entry) {
        if (!IsForeignNote(entry.second.noteGuid))
            return false;
        SyncLogError(u"[SyncRecvLinkedNotebookChanges] Refused update of resource %S of a note that is not this "
                     u"notebook owner's",
                     entry.first.c_str());
        return true;
    });
    std::erase_if(m_tags, [&](const auto& entry) {
        if (!IsForeignTag(entry.first))
            return false;
        SyncLogError(u"[SyncRecvLinkedNotebookChanges] Refused update of tag %S: the local tag is not this "
                     u"notebook owner's",
                     entry.first.c_str());
        return true;
    });
}

void CSyncRecvLinkedNotebookChanges::ConsolidateSyncChunks(const CSyncChunkList& chunks)
{
    SyncLogDebug(u"CSyncRecvLinkedNotebookChanges::ConsolidateSyncChunks: consolidating %d sync chunks for local "
                 u"reconciliation\n",
                 static_cast<int>(chunks.size()));
    CQBBase& base = *m_pBase;
    const auto isPending = [&](const std::string& guid) { return base.HasPendingExpunge(ParseGuid(guid)); };
    for (const SyncChunk& chunk : chunks) {
        FoldUpdates(chunk.notebooks, m_notebooks, isPending);
        FoldUpdates(chunk.notes, m_notes, isPending);
        FoldUpdates(chunk.resources, m_resources, isPending);
        FoldUpdates(chunk.tags, m_tags, isPending);
    }
    for (const SyncChunk& chunk : chunks) {
        FoldExpunges(chunk.expungedNotebooks, m_expungedNotebooks, m_notebooks);
        // A note the owner expunged is removed here only when it still lies
        // in this notebook (or is not known here at all).
        std::vector<std::string> notes;
        for (const std::string& guid : chunk.expungedNotes) {
            UINT uid = 0;
            if (!base.GetItemUid(ParseGuid(guid), uid) || uid == 0 || base.GetNoteNotebook(uid) == m_notebookUid)
                notes.push_back(guid);
        }
        FoldExpunges(notes, m_expungedNotes, m_notes);
        FoldExpunges(chunk.expungedTags, m_expungedTags, m_tags);
    }
    RefuseForeignItems();
    if (!m_resources.empty())
        DropResourcesOfNotes(m_resources, m_notes);
    if (!m_resources.empty() && !m_expungedNotes.empty())
        DropResourcesOfNotes(m_resources, m_expungedNotes);

    SyncLogInfo(u"Receiving linked notebook changes");
    SyncLogInfo(u"* expunge %u notebooks, %u notes, %u tags", static_cast<UINT>(m_expungedNotebooks.size()),
                static_cast<UINT>(m_expungedNotes.size()), static_cast<UINT>(m_expungedTags.size()));
    SyncLogInfo(u"* update %u notebooks, %u notes, %u resources, %u tags", static_cast<UINT>(m_notebooks.size()),
                static_cast<UINT>(m_notes.size()), static_cast<UINT>(m_resources.size()),
                static_cast<UINT>(m_tags.size()));
}

bool CSyncRecvLinkedNotebookChanges::QueueWriterTasks()
{
    GetSyncLog()->SetProgress(0, 0);
    CSyncBaseWriterTaskList list;
    if (!m_notebooks.empty()) {
        QueueWriterTask(list, CRefCountPtr<CSyncBaseWriterTask>(
                                  new CSyncJoinedNotebookWriterTask(m_pBase, m_pContext, MapValues(m_notebooks))),
                        m_notebooks.size());
        m_notebooks.clear();
    }
    if (!m_tags.empty()) {
        QueueWriterTask(list, CRefCountPtr<CSyncBaseWriterTask>(new CSyncTagWriterTask(
                                  m_pBase, m_pContext, MapValues(m_tags), static_cast<int>(m_notebookUid))),
                        m_tags.size());
        m_tags.clear();
    }
    if (SyncContext().m_onDemandSync.load())
        QueueOnDemandWrites(m_pBase, m_pContext, list, m_notes, m_resources, static_cast<int>(m_notebookUid));
    const bool result = list.WaitForAll();
    CUidVector written;
    list.CollectWrittenUids(written);
    AddResults(written, 0, 0);
    m_pClient->ResetToAccountToken();
    // The client goes back to the notebook's shard whatever the downloads do.
    struct CReconnect {
        CSyncRecvLinkedNotebookChanges& self;
        ~CReconnect()
        {
            self.m_getTasks.WaitForAll();
            CQBBaseNoteDatabase database(*self.m_pBase);
            self.m_pClient->ConnectToSharedNotebookShard(&database, self.m_notebookUid);
        }
    } reconnect{*this};
    if (result)
        SubmitDownloads();
    return result;
}

void CSyncRecvLinkedNotebookChanges::SubmitDownloads()
{
    if (!m_notes.empty()) {
        SubmitInBatches(NotesNewestFirst(m_notes), [this](NoteList& notes) { SubmitGetNotesTask(notes); });
        m_notes.clear();
    }
    if (!m_resources.empty()) {
        SubmitInBatches(MapItems(m_resources), [this](ResourceList& resources) { SubmitGetResourcesTask(resources); });
        m_resources.clear();
    }
}

}  // namespace qbsync
