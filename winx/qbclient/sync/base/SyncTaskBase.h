#pragma once
// What a sync task and a writer task both are: a unit of work on a note
// database with a name, a done event (manual reset, created not signalled)
// that is set when the work has ended, the sync-log value of the job it
// works for, and a state.

#include "platform/Handle.h"
#include "platform/String.h"
#include "platform/Sync.h"
#include "platform/Types.h"

#include <atomic>
#include <cstdint>

class CQBBase;

namespace qbsync {

// Only the task's own run writes Completed, Stopped or Failed; every waiter
// takes any state other than Completed after the done event as "not
// completed".
enum class SyncTaskState : int {
    Created = 0,
    Queued = 1,
    Running = 2,
    Completed = 3,
    Stopped = 4,
    Failed = 5,
};

class CSyncTaskBase {
public:
    CSyncTaskBase(const CSyncTaskBase&) = delete;
    CSyncTaskBase& operator=(const CSyncTaskBase&) = delete;

    CQBBase* GetBase() const { return m_pBase; }
    void* GetContext() const { return m_pContext; }
    HANDLE GetDoneEvent() const { return m_hDoneEvent.Get(); }
    const CString& GetName() const { return m_name; }
    std::uintptr_t GetThreadValue() const { return m_threadValue; }
    void SetThreadValue(std::uintptr_t value) { m_threadValue = value; }
    SyncTaskState GetState() const { return m_state.load(); }
    void SetState(SyncTaskState state) { m_state.store(state); }

protected:
    // `base` may be null for work without a database; `context` is handed
    // on unchanged to what the task creates.
    CSyncTaskBase(CQBBase* base, void* context, const CString& name)
        : m_pBase(base), m_pContext(context), m_hDoneEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_name(name)
    {
    }
    ~CSyncTaskBase() = default;

    CQBBase* const m_pBase;
    void* const m_pContext;

private:
    winx::CHandle m_hDoneEvent;
    const CString m_name;
    std::uintptr_t m_threadValue = 0;
    std::atomic<SyncTaskState> m_state{SyncTaskState::Created};
};

}  // namespace qbsync
