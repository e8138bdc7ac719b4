#pragma once
// The database writer: one background thread ("syncBaseWriterThread") that
// stores what the sync engine receives. Each batch of received items
// becomes a writer task, queued here and run on the writer in its own
// transaction, one task at a time, while the sync tasks go on talking to
// the service. A sync task waits for the writer tasks it queued
// (CSyncBaseWriterTaskList::WaitForAll) before it reports its own result.
//
// The writer retries a task whose commit failed because the database was
// busy (ten executions, one second apart), ends itself after 15 seconds
// without work and starts again with the next task, and stops for good when
// the database it writes to closes: the tasks still queued then end Failed
// with their done events set. Idle and retry times follow the platform
// clock.

#include "qbclient/sync/base/SyncTask.h"

#include "qbclient/core/threads/QBThread.h"
#include "qbclient/core/lifetime/RefCount.h"
#include "qbclient/core/lifetime/Singleton.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/values/UidVector.h"

#include "platform/Handle.h"
#include "platform/String.h"
#include "platform/Sync.h"
#include "platform/Types.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CTran;

namespace qbsync {

// Commit flags every sync commit adds: no change serial number.
inline constexpr DWORD kSyncCommitFlags = 0x800F;

// Commits a transaction of the sync engine: no change serial number, and a
// name given when it has none. A failure logs "Cannot commit transaction"
// with the name and the database error.
bool CommitSyncTransaction(CTran& tran, const char16_t* name, DWORD flags);

class CSyncBaseWriterTask : public CSyncTaskBase, public CRefCount<CSyncBaseWriterTask> {
public:
    // The commit errors that mean "the database was busy": retried.
    static constexpr DWORD kRetriedErrors[] = {210, 247};
    static constexpr unsigned kMaxExecutions = 10;
    static constexpr DWORD kRetryPauseMs = 1000;

    CSyncBaseWriterTask(CQBBase* base, void* context, const CString& name);
    ~CSyncBaseWriterTask() override;

    // Stores the task's data in one transaction, committed through Commit;
    // true on success. Calls SyncProgressStep once per stored item.
    virtual bool Execute() = 0;

    // Execute, again while its commit fails with a retried error, at most
    // kMaxExecutions times. A stop request (CSyncException) ends it at once
    // with false.
    bool RunWithRetry();
    // CommitSyncTransaction, keeping the database error of a failure.
    bool Commit(CTran& tran, const char16_t* name, DWORD flags);

    DWORD GetLastBaseError() const { return m_lastBaseError; }
    // Uids of the items the task stored.
    CUidVector m_writtenUids;

private:
    DWORD m_lastBaseError = 0;
};

// Writer tasks in insertion order, one reference each, each at most once.
class CSyncBaseWriterTaskList : public CTaskRefList<CSyncBaseWriterTask> {
public:
    // Every uid each task wrote, into `uids` (sorted, without repeats); a
    // task whose own vector is `uids` is skipped.
    void CollectWrittenUids(CUidVector& uids) const;
    // Waits for every task of the list as it is now, restarting the writer
    // each second the wait lasts: true when all ended Completed, and for an
    // empty list. The tasks stay in the list.
    bool WaitForAll();

    // The first task still Queued, taken out of the list with its reference.
    CRefCountPtr<CSyncBaseWriterTask> TakeFirstQueued();
    // Takes every task out, ended Failed with its done event set.
    void AbandonAll();
    // Under the list's lock: true when no task waits, and then `leaving` is
    // set, so that whoever adds a task afterwards sees the writer going.
    bool SetLeavingIfEmpty(std::atomic<bool>& leaving);
};

// The writer thread: CSingletonT<CSyncBaseWriter>.
class CSyncBaseWriter : public CQBThread, public CQBBase::ICallback {
public:
    static constexpr const char16_t* kThreadName = u"syncBaseWriterThread";
    static constexpr DWORD kIdleLimitMs = 15000;
    static constexpr DWORD kWakeWaitMs = 1000;

    CSyncBaseWriter();
    // Stops a running thread and releases the queued tasks.
    ~CSyncBaseWriter() override;

    // Queues the task (once) with the sync-log value of the job that
    // received its data, and makes sure the thread runs. False when the
    // thread cannot be started; the task then stays queued for the next
    // start.
    bool AddTask(CSyncBaseWriterTask* task, std::uintptr_t threadValue);
    // Wakes the thread, or starts it when it does not run.
    bool StartThread();

    // CQBBase::ICallback
    void OnBaseOpened(CQBBase* base) override;
    // Drops the queue and stops the thread.
    void OnBaseClosing(CQBBase* base) override;

    size_t GetQueuedCount() const { return m_queue.GetCount(); }
    // Waits for every task queued now; true when each ended completed.
    bool WaitForAll() { return m_queue.WaitForAll(); }

protected:
    void RequestStop() override;

private:
    static DWORD ThreadProc(void* self);
    DWORD Run();
    void RunTask(CSyncBaseWriterTask& task);
    // Under m_baseLock: the writer works on and listens to `base` from now.
    void SwitchBaseLocked(CQBBase* base);

    DWORD m_lastActivity = 0;
    std::atomic<bool> m_bStopThread{false};
    // The thread decided to end for idleness (set under the queue's lock).
    std::atomic<bool> m_leaving{false};
    winx::CHandle m_hWakeEvent;
    // Serialises the starts of the thread.
    CCriticalSection m_startLock;
    CQBBase* m_pBase = nullptr;
    CCriticalSection m_baseLock;
    CSyncBaseWriterTaskList m_queue;
};

// The writer, created on first use; null once the program has shut down.
CSyncBaseWriter* GetSyncBaseWriter();

}  // namespace qbsync
