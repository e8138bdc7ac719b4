#pragma once
// What the sync task lists and the writer task lists share: tasks in
// insertion order, one reference each and each at most once, under a lock
// that is never held while waiting; and the wait for all of them, batch
// after batch of at most 64 done events, with each list's own log lines.

#include "qbclient/sync/base/DoneEventWait.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/base/SyncTaskBase.h"

#include "qbclient/core/threads/CriticalSectionLock.h"
#include "qbclient/core/lifetime/RefCount.h"

#include "platform/Sync.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace qbsync {

template <class Task>
class CTaskRefList {
public:
    CTaskRefList() = default;
    ~CTaskRefList() { ReleaseAll(); }
    CTaskRefList(const CTaskRefList&) = delete;
    CTaskRefList& operator=(const CTaskRefList&) = delete;

    // False when the task is in the list already.
    bool Add(Task* task)
    {
        CCriticalSectionLock lock(m_lock);
        if (std::any_of(m_tasks.begin(), m_tasks.end(), [task](const auto& listed) { return listed.Get() == task; }))
            return false;
        m_tasks.emplace_back(task);
        return true;
    }

    // Releases every reference and empties the list.
    void ReleaseAll()
    {
        std::vector<CRefCountPtr<Task>> released;
        {
            CCriticalSectionLock lock(m_lock);
            released.swap(m_tasks);
        }
        // The references go here, outside the lock: a task may be deleted.
    }

    size_t GetCount() const
    {
        CCriticalSectionLock lock(m_lock);
        return m_tasks.size();
    }

    std::vector<CRefCountPtr<Task>> GetTasks() const
    {
        CCriticalSectionLock lock(m_lock);
        return m_tasks;
    }

protected:
    mutable CCriticalSection m_lock;
    std::vector<CRefCountPtr<Task>> m_tasks;
};

// The lines a list's wait writes, with the formats' arguments as noted.
struct TaskWaitLines {
    const char16_t* waiting;    // info: task count
    const char16_t* batch;      // debug: batch size
    const char16_t* batchDone;  // debug: batch size, wait result
    const char16_t* failed;     // info: task count, wait result
    const char16_t* done;       // info: task count
};

// Waits for the done events of `tasks` (without logging when there are
// none): true when every wait succeeded and every task ended Completed.
template <class Task>
bool WaitForTaskList(const std::vector<CRefCountPtr<Task>>& tasks, const TaskWaitLines& lines, DWORD timeoutMs,
                     std::function<void()> onTimeout = {})
{
    if (tasks.empty())
        return true;
    const auto count = static_cast<unsigned>(tasks.size());
    SyncLogInfo(lines.waiting, count);
    std::vector<HANDLE> events;
    events.reserve(tasks.size());
    for (const auto& task : tasks)
        events.push_back(task->GetDoneEvent());

    DoneEventWaitHooks hooks;
    hooks.beforeBatch = [&lines](DWORD batch) { SyncLogDebug(lines.batch, batch); };
    hooks.afterBatch = [&lines](DWORD batch, DWORD result) { SyncLogDebug(lines.batchDone, batch, result); };
    hooks.onTimeout = std::move(onTimeout);
    DWORD failure = 0;
    if (!WaitForDoneEvents(events, timeoutMs, hooks, failure)) {
        SyncLogInfo(lines.failed, count, failure);
        return false;
    }
    SyncLogInfo(lines.done, count);
    return std::all_of(tasks.begin(), tasks.end(),
                       [](const auto& task) { return task->GetState() == SyncTaskState::Completed; });
}

}  // namespace qbsync
