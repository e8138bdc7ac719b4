// CSyncRecvChanges: handing the consolidated changes to writer tasks.

#include "qbclient/sync/download/SyncRecvChanges.h"

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/lifetime/RefCount.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/ChangeFolding.h"
#include "qbclient/sync/download/ContainerWriters.h"
#include "qbclient/sync/download/ExpungeWriter.h"
#include "qbclient/sync/download/ItemWriters.h"

#include "platform/Sync.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qbsync {

bool CSyncRecvChanges::SubmitExpunges()
{
    if (!m_changes.HasExpunges())
        return true;
    CRefCountPtr<CSyncExpungeWriterTask> task(new CSyncExpungeWriterTask(m_pBase, m_pContext));
    task->m_notebooks = m_changes.expungedNotebooks;
    task->m_notes = m_changes.expungedNotes;
    task->m_tags = m_changes.expungedTags;
    task->m_searches = m_changes.expungedSearches;
    task->m_linkedNotebooks = m_changes.expungedLinkedNotebooks;
    CSyncBaseWriterTaskList list;
    list.Add(task.Get());
    GetSyncBaseWriter()->AddTask(task.Get(), CSyncLog::GetThreadSyncLogValue());
    GetSyncLog()->AddProgressTotal(task->GetItemCount());
    const bool succeeded = list.WaitForAll();
    if (succeeded)
        m_changes.ClearExpunges();
    m_getTasks.WaitForAll();
    return succeeded;
}

bool CSyncRecvChanges::QueueWriterTasks()
{
    CSyncLog& log = *GetSyncLog();
    log.SetProgress(0, 0);
    CSyncBaseWriterTaskList list;
    if (!m_changes.notebooks.empty()) {
        QueueWriterTask(list, CRefCountPtr<CSyncBaseWriterTask>(new CSyncNotebookWriterTask(
                                  m_pBase, m_pContext, MapValues(m_changes.notebooks))),
                        m_changes.notebooks.size());
        m_changes.notebooks.clear();
    }
    if (!m_changes.tags.empty()) {
        QueueWriterTask(list, CRefCountPtr<CSyncBaseWriterTask>(new CSyncTagWriterTask(
                                  m_pBase, m_pContext, MapValues(m_changes.tags), kAccountTagScope)),
                        m_changes.tags.size());
        m_changes.tags.clear();
    }
    if (!m_changes.searches.empty()) {
        QueueWriterTask(list, CRefCountPtr<CSyncBaseWriterTask>(new CSyncSavedSearchWriterTask(
                                  m_pBase, m_pContext, MapValues(m_changes.searches))),
                        m_changes.searches.size());
        m_changes.searches.clear();
    }
    if (!m_changes.linkedNotebooks.empty()) {
        QueueWriterTask(list, CRefCountPtr<CSyncBaseWriterTask>(new CSyncLinkedNotebookWriterTask(
                                  m_pBase, m_pContext, MapValues(m_changes.linkedNotebooks))),
                        m_changes.linkedNotebooks.size());
        m_changes.linkedNotebooks.clear();
    }
    // Under on-demand sync, notes and resources held here only as metadata
    // (or not at all) are written from the chunk's metadata, after the
    // containers they live in.
    if (SyncContext().m_onDemandSync.load() && (!m_changes.notes.empty() || !m_changes.resources.empty()) &&
        list.WaitForAll()) {
        QueueOnDemandWrites(m_pBase, m_pContext, list, m_changes.notes, m_changes.resources, kAccountNoteContext);
    }
    if (m_changes.preferences.updateSequenceNum != 0) {
        QueueWriterTask(list, CRefCountPtr<CSyncBaseWriterTask>(
                                  new CSyncPreferencesWriterTask(m_pBase, m_pContext, m_changes.preferences)),
                        1);
        m_changes.preferences = quillbox::orbis::Preferences();
    }
    const bool result = list.WaitForAll();
    CUidVector written;
    list.CollectWrittenUids(written);
    AddResults(written, 0, 0);
    // The downloads start from the account's own shard with a fresh token,
    // and however this ends the client is back on the account.
    CAccountReconnection reconnection(m_pClient, *m_pBase);
    // The containers are stored before any note that lives in them.
    if (result) {
        SubmitNoteDownloads();
        SubmitResourceDownloads();
    }
    m_getTasks.WaitForAll();
    return result;
}

CSyncRecvChanges::CAccountReconnection::CAccountReconnection(CNoteStoreClient* client, CQBBase& base)
    : m_client(client), m_database(base)
{
    if (m_client)
        m_client->RefreshAuthToken();
}

CSyncRecvChanges::CAccountReconnection::~CAccountReconnection()
{
    if (m_client)
        m_client->ConnectAccount(&m_database);
}

void CSyncRecvChanges::SubmitNoteDownloads()
{
    if (m_changes.notes.empty())
        return;
    SubmitInBatches(NotesNewestFirst(m_changes.notes), [this](NoteList& notes) { SubmitGetNotesTask(notes); });
    m_changes.notes.clear();
}

void CSyncRecvChanges::SubmitResourceDownloads()
{
    if (m_changes.resources.empty())
        return;
    SubmitInBatches(MapItems(m_changes.resources),
                    [this](ResourceList& resources) { SubmitGetResourcesTask(resources); });
    m_changes.resources.clear();
}

void CSyncRecvChanges::SubmitGetResourcesTask(ResourceList& resources)
{
    SyncLogInfo(u"[SyncRecvChanges] Submitting get %u resources task", static_cast<UINT>(resources.size()));
    const size_t count = resources.size();
    CRefCountPtr<CSyncGetResourcesTask> task(
        new CSyncGetResourcesTask(m_pBase, m_pContext, std::move(resources), kAccountNoteContext, this));
    resources.clear();
    m_getTasks.Add(task.Get());
    GetSyncThreadPool()->Submit(task.Get(), CSyncLog::GetThreadSyncLogValue());
    GetSyncLog()->AddProgressTotal(static_cast<unsigned>(count));
}

void CSyncRecvChanges::OnSyncGetResourcesTaskStarted(CSyncGetResourcesTask&)
{
}

void CSyncRecvChanges::OnSyncGetResourcesTaskStopped(CSyncGetResourcesTask& task)
{
    AddResults(task.m_writtenUids, std::exchange(task.m_bytesReceived, 0), std::exchange(task.m_bytesSent, 0));
}

void CSyncRecvChanges::SubmitGetNotesTask(NoteList& notes)
{
    SyncLogInfo(u"[SyncRecvChanges] Submitting get %u notes task", static_cast<UINT>(notes.size()));
    const size_t count = notes.size();
    CRefCountPtr<CSyncGetNotesTask> task(
        new CSyncGetNotesTask(m_pBase, m_pContext, std::move(notes), kAccountNoteContext, this));
    notes.clear();
    m_getTasks.Add(task.Get());
    GetSyncThreadPool()->Submit(task.Get(), CSyncLog::GetThreadSyncLogValue());
    GetSyncLog()->AddProgressTotal(static_cast<unsigned>(count));
}

void CSyncRecvChanges::OnSyncGetNotesTaskStarted(CSyncGetNotesTask&)
{
}

void CSyncRecvChanges::OnSyncGetNotesTaskStopped(CSyncGetNotesTask& task)
{
    AddResults(task.m_writtenUids, std::exchange(task.m_bytesReceived, 0), std::exchange(task.m_bytesSent, 0));
}

}  // namespace qbsync
