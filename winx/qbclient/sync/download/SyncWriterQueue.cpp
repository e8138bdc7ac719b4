// CSyncRecvChanges: handing the consolidated changes to writer tasks.

#include "qbclient/sync/download/SyncRecvChanges.h"

#include "qbclient/core/lifetime/RefCount.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/ContainerWriters.h"
#include "qbclient/sync/download/ExpungeWriter.h"

#include "platform/Sync.h"

#include <vector>

namespace qbsync {

namespace {

// The values of a map, in its iteration order.
template <class Map>
auto ValuesOf(const Map& map)
{
    std::vector<typename Map::mapped_type> values;
    values.reserve(map.size());
    for (const auto& entry : map)
        values.push_back(entry.second);
    return values;
}

// Queues a writer task on the database writer and in `list`, counting its
// items into the thread's progress total.
void QueueWriterTask(CSyncBaseWriterTaskList& list, CRefCountPtr<CSyncBaseWriterTask> task, size_t items)
{
    const std::uintptr_t threadValue = CSyncLog::GetThreadSyncLogValue();
    list.Add(task.Get());
    GetSyncBaseWriter()->AddTask(task.Get(), threadValue);
    GetSyncLog()->AddProgressTotal(static_cast<unsigned>(items));
}

}  // namespace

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
                                  m_pBase, m_pContext, ValuesOf(m_changes.notebooks))),
                        m_changes.notebooks.size());
        m_changes.notebooks.clear();
    }
    if (!m_changes.tags.empty()) {
        QueueWriterTask(list, CRefCountPtr<CSyncBaseWriterTask>(new CSyncTagWriterTask(
                                  m_pBase, m_pContext, ValuesOf(m_changes.tags), kAccountTagScope)),
                        m_changes.tags.size());
        m_changes.tags.clear();
    }
    if (!m_changes.searches.empty()) {
        QueueWriterTask(list, CRefCountPtr<CSyncBaseWriterTask>(new CSyncSavedSearchWriterTask(
                                  m_pBase, m_pContext, ValuesOf(m_changes.searches))),
                        m_changes.searches.size());
        m_changes.searches.clear();
    }
    // Linked notebooks, preferences, notes and resources are stored by the
    // note download; until then they stay where the next pass finds them.
    m_laterPhaseChanges = HasChangesForLaterPhases();
    const bool result = list.WaitForAll();
    CUidVector written;
    list.CollectWrittenUids(written);
    AddResults(written, 0, 0);
    m_getTasks.WaitForAll();
    return result;
}

bool CSyncRecvChanges::HasChangesForLaterPhases() const
{
    return !m_changes.notes.empty() || !m_changes.resources.empty() || !m_changes.linkedNotebooks.empty() ||
           m_changes.preferences.updateSequenceNum != 0;
}

}  // namespace qbsync
