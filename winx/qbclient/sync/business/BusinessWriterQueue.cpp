// CSyncRecvBusinessChanges: folding the business chunks into final changes
// and handing them to writer and download tasks.

#include "qbclient/sync/business/SyncRecvBusinessChanges.h"

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/lifetime/RefCount.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/business/BusinessNotebookWriter.h"
#include "qbclient/sync/download/ChangeFolding.h"
#include "qbclient/sync/download/ContainerWriters.h"
#include "qbclient/sync/download/ExpungeWriter.h"
#include "qbclient/sync/download/ItemWriters.h"
#include "qbclient/sync/download/NoteSaver.h"

#include <algorithm>

namespace qbsync {

using quillbox::orbis::Note;
using quillbox::orbis::Resource;
using quillbox::orbis::SyncChunk;

namespace {

bool HasRow(CQBBase& base, const char16_t* sql)
{
    std::vector<UINT> uids;
    return QueryUids(base, sql, {}, uids) && !uids.empty();
}

}  // namespace

void CSyncRecvBusinessChanges::ConsolidateSyncChunks(const CSyncChunkList& chunks)
{
    SyncLogDebug(u"CSyncRecvBusinessChanges::ConsolidateSyncChunks: consolidating %d sync chunks for local "
                 u"reconciliation\n",
                 static_cast<int>(chunks.size()));
    for (const SyncChunk& chunk : chunks) {
        for (const auto& workspace : chunk.workspaces) {
            if (!IsExpungePending(workspace.workspace.guid))
                m_workspaces[workspace.workspace.guid] = workspace;
        }
        for (const auto& notebook : chunk.notebooks) {
            if (!IsExpungePending(notebook.guid))
                m_notebooks[notebook.guid] = notebook;
        }
        for (const auto& note : chunk.notes) {
            if (!IsExpungePending(note.guid))
                m_notes[note.guid] = note;
        }
        for (const auto& resource : chunk.resources) {
            if (!IsExpungePending(resource.guid))
                m_resources[resource.guid] = resource;
        }
        for (const auto& tag : chunk.tags) {
            if (IsExpungePending(tag.guid))
                continue;
            quillbox::orbis::Tag& kept = m_tags[tag.guid];
            kept.__set_guid(tag.guid);
            kept.__set_name(tag.name);
            kept.parentGuid = tag.parentGuid;
            kept.__isset.parentGuid = tag.__isset.parentGuid;
            kept.updateSequenceNum = tag.updateSequenceNum;
            kept.__isset.updateSequenceNum = tag.__isset.updateSequenceNum;
        }
    }
    // Expunges after all updates: an item expunged in any chunk of the pass
    // is not written, whatever the chunk order. A workspace too: writing it
    // after its expunge would bring it back.
    for (const SyncChunk& chunk : chunks) {
        for (const std::string& guid : chunk.expungedWorkspaces) {
            m_expungedWorkspaces.insert(guid);
            m_workspaces.erase(guid);
        }
        for (const std::string& guid : chunk.expungedNotebooks) {
            m_expungedNotebooks.insert(guid);
            m_notebooks.erase(guid);
        }
        for (const std::string& guid : chunk.expungedNotes) {
            m_expungedNotes.insert(guid);
            m_notes.erase(guid);
        }
        for (const std::string& guid : chunk.expungedTags) {
            m_expungedTags.insert(guid);
            m_tags.erase(guid);
        }
    }
    // The download of a note brings its resources.
    std::erase_if(m_resources, [&](const auto& entry) {
        return m_notes.count(entry.second.noteGuid) != 0 || m_expungedNotes.count(entry.second.noteGuid) != 0;
    });
    SyncLogInfo(u"Receiving business changes");
    SyncLogInfo(u"* expunge %u workspaces, %u notebooks, %u notes, %u tags",
                static_cast<UINT>(m_expungedWorkspaces.size()), static_cast<UINT>(m_expungedNotebooks.size()),
                static_cast<UINT>(m_expungedNotes.size()), static_cast<UINT>(m_expungedTags.size()));
    SyncLogInfo(u"* update %u workspaces, %u notebooks, %u notes, %u resources, %u tags",
                static_cast<UINT>(m_workspaces.size()), static_cast<UINT>(m_notebooks.size()),
                static_cast<UINT>(m_notes.size()), static_cast<UINT>(m_resources.size()),
                static_cast<UINT>(m_tags.size()));
}

bool CSyncRecvBusinessChanges::SubmitExpunges()
{
    if (m_expungedWorkspaces.empty() && m_expungedNotebooks.empty() && m_expungedNotes.empty() &&
        m_expungedTags.empty())
        return true;
    CRefCountPtr<CSyncBusinessExpungeWriterTask> task(new CSyncBusinessExpungeWriterTask(m_pBase, m_pContext));
    task->m_workspaces = m_expungedWorkspaces;
    task->m_notebooks = m_expungedNotebooks;
    task->m_notes = m_expungedNotes;
    task->m_tags = m_expungedTags;
    CSyncBaseWriterTaskList list;
    QueueWriterTask(list, task.Get(), task->GetItemCount());
    const bool succeeded = list.WaitForAll();
    if (succeeded) {
        m_expungedWorkspaces.clear();
        m_expungedNotebooks.clear();
        m_expungedNotes.clear();
        m_expungedTags.clear();
    }
    m_getTasks.WaitForAll();
    return succeeded;
}

bool CSyncRecvBusinessChanges::QueueWriterTasks()
{
    CSyncLog& log = *GetSyncLog();
    log.SetProgress(0, 0);
    CSyncBaseWriterTaskList list;
    std::map<std::string, UINT> backingNotebooks;
    if (!m_workspaces.empty()) {
        CRefCountPtr<CSyncWorkspaceWriterTask> task(new CSyncWorkspaceWriterTask(
            m_pBase, m_pContext, MapValues(m_workspaces), m_pBase->GetBusinessId()));
        QueueWriterTask(list, task.Get(), m_workspaces.size());
        m_workspaces.clear();
        // Its backing-notebook map tells the notebook writer which
        // notebooks back which workspace.
        CSyncBaseWriterTaskList one;
        one.Add(task.Get());
        one.WaitForAll();
        backingNotebooks = task->GetBackingNotebookMap();
    }
    if (!m_notebooks.empty()) {
        QueueWriterTask(list,
                        CRefCountPtr<CSyncBaseWriterTask>(new CSyncBusinessNotebookWriterTask(
                                                              m_pBase, m_pContext, MapValues(m_notebooks), backingNotebooks))
                            .Get(),
                        m_notebooks.size());
        m_notebooks.clear();
    }
    if (!m_tags.empty() && HasRow(*m_pBase, u"SELECT uid FROM tag_attr WHERE business_id IS NOT NULL ORDER BY uid")) {
        QueueWriterTask(list,
                        CRefCountPtr<CSyncBaseWriterTask>(
                            new CSyncBusinessTagWriterTask(m_pBase, m_pContext, MapValues(m_tags)))
                            .Get(),
                        m_tags.size());
        m_tags.clear();
    }
    if (SyncContext().m_onDemandSync.load()) {
        QueueOnDemandWrites(m_pBase, m_pContext, list, m_notes, m_resources, kBusinessNoteContext,
                            [this](Note& note) { FillNoteTagNames(note); });
    }
    const bool written = list.WaitForAll();
    CUidVector uids;
    list.CollectWrittenUids(uids);
    AddResults(uids, 0, 0);

    // Leaving in any way waits for the downloads and reconnects the client,
    // which the note downloads may have pointed elsewhere.
    struct CReconnect {
        CSyncRecvBusinessChanges& self;
        ~CReconnect()
        {
            self.m_getTasks.WaitForAll();
            CQBBaseNoteDatabase database(*self.m_pBase);
            try {
                self.m_pClient->ConnectToBusinessShard(&database);
            } catch (...) {
            }
        }
    } reconnect{*this};
    if (!written)
        return false;
    SubmitNoteDownloads();
    SubmitResourceDownloads();
    return true;
}

void CSyncRecvBusinessChanges::SubmitNoteDownloads()
{
    if (m_notes.empty())
        return;
    const std::set<std::string> notebooks = BusinessNotebookGuids();
    std::vector<const Note*> order = NotesNewestFirst(m_notes);
    // A note of a notebook this database keeps no linked notebook of would
    // have nowhere to go.
    std::erase_if(order, [&](const Note* note) { return !notebooks.count(note->notebookGuid); });
    SubmitInBatches(order, [this](NoteList& notes) { SubmitGetNotesTask(notes); });
    m_notes.clear();
}

void CSyncRecvBusinessChanges::SubmitResourceDownloads()
{
    if (m_resources.empty())
        return;
    const std::set<std::string> notebooks = BusinessNotebookGuids();
    std::vector<const Resource*> kept = MapItems(m_resources);
    // Only resources of notes in the business's linked notebooks go.
    std::erase_if(kept, [&](const Resource* resource) {
        UINT note = 0;
        GUID notebookGuid = GUID_NULL;
        if (notebooks.empty() || !m_pBase->GetItemUid(ParseGuid(resource->noteGuid), note) || note == 0)
            return true;
        const UINT notebook = m_pBase->GetNoteNotebook(note);
        return !m_pBase->GetGuid(notebook, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), notebookGuid) ||
               !notebooks.count(GuidToStdString(notebookGuid));
    });
    SubmitInBatches(kept, [this](ResourceList& resources) { SubmitGetResourcesTask(resources); });
    m_resources.clear();
}

void CSyncRecvBusinessChanges::SubmitGetNotesTask(NoteList& notes)
{
    for (auto& note : notes) {
        if (note)
            FillNoteTagNames(*note);
    }
    const size_t count = notes.size();
    CRefCountPtr<CSyncGetNotesTask> task(
        new CSyncGetNotesTask(m_pBase, m_pContext, std::move(notes), kBusinessNoteContext, this));
    notes.clear();
    GetSyncThreadPool()->Submit(task.Get(), CSyncLog::GetThreadSyncLogValue());
    GetSyncLog()->AddProgressTotal(static_cast<unsigned>(count));
    m_getTasks.Add(task.Get());
}

void CSyncRecvBusinessChanges::SubmitGetResourcesTask(ResourceList& resources)
{
    const size_t count = resources.size();
    CRefCountPtr<CSyncGetResourcesTask> task(
        new CSyncGetResourcesTask(m_pBase, m_pContext, std::move(resources), kBusinessNoteContext, this));
    resources.clear();
    GetSyncThreadPool()->Submit(task.Get(), CSyncLog::GetThreadSyncLogValue());
    GetSyncLog()->AddProgressTotal(static_cast<unsigned>(count));
    m_getTasks.Add(task.Get());
}

void CSyncRecvBusinessChanges::FillNoteTagNames(Note& note)
{
    if (!note.__isset.tagGuids || note.tagGuids.empty() || (note.__isset.tagNames && !note.tagNames.empty()))
        return;
    for (const std::string& guid : note.tagGuids) {
        std::string name;
        if (const auto found = m_tags.find(guid); found != m_tags.end()) {
            name = found->second.name;
        } else if (UINT uid = 0; m_pBase->GetItemUid(ParseGuid(guid), uid) && uid != 0) {
            name = m_pBase->GetItemNameString(uid, false).ToUtf8();
        } else {
            name = "<no name>";
            try {
                CQBBaseNoteDatabase database(*m_pBase);
                if (!m_pClient->IsConnected())
                    m_pClient->ConnectToBusinessShard(&database);
                if (m_pClient->IsConnected()) {
                    quillbox::orbis::Tag tag;
                    m_pClient->getTag(tag, guid);
                    name = tag.name;
                }
            } catch (...) {
            }
        }
        note.tagNames.push_back(name);
    }
    note.__isset.tagNames = true;
}

void CSyncRecvBusinessChanges::OnSyncGetNotesTaskStarted(CSyncGetNotesTask&)
{
}

void CSyncRecvBusinessChanges::OnSyncGetNotesTaskStopped(CSyncGetNotesTask& task)
{
    AddResults(task.m_writtenUids, std::exchange(task.m_bytesReceived, 0), std::exchange(task.m_bytesSent, 0));
}

void CSyncRecvBusinessChanges::OnSyncGetResourcesTaskStarted(CSyncGetResourcesTask&)
{
}

void CSyncRecvBusinessChanges::OnSyncGetResourcesTaskStopped(CSyncGetResourcesTask& task)
{
    AddResults(task.m_writtenUids, std::exchange(task.m_bytesReceived, 0), std::exchange(task.m_bytesSent, 0));
}

}  // namespace qbsync
