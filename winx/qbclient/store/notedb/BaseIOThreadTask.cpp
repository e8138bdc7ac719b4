// CBaseIOThreadTask: a job of the database I/O thread and its completion.

#include "qbclient/store/notedb/BaseIOThreadTask.h"

#include "qbclient/store/notedb/BaseController.h"

CBaseIOThreadTask::CBaseIOThreadTask() : m_completed(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CBaseIOThreadTask::~CBaseIOThreadTask() = default;

void CBaseIOThreadTask::Finish(State state)
{
    m_state.store(state);
    if (m_completed.IsValid())
        SetEvent(m_completed.Get());
}

void CBaseIOThreadTask::Run()
{
    // The queue holds one reference; without a second one nobody wants the
    // result any more.
    const bool wanted = GetRefCount() > 1;
    const CBaseController* controller = CBaseController::Peek();
    if (!wanted || !controller || !controller->IsDatabaseOpen()) {
        Finish(Cancelled);
        return;
    }
    bool worked = false;
    try {
        worked = ExecuteTask();
    } catch (...) {
        // A job that throws (a statement that fails to prepare, no memory)
        // has failed; its caller is told so and the thread lives on.
    }
    Finish(worked ? Done : Failed);
}

LONG CBaseIOThreadTask::Complete()
{
    for (LONG state : {LONG{Queued}, LONG{WaitedFor}}) {
        if (m_state.compare_exchange_strong(state, Cancelled) && m_completed.IsValid())
            SetEvent(m_completed.Get());
    }
    return Release();
}

bool CBaseIOThreadTask::MarkWaitedFor()
{
    LONG queued = Queued;
    return m_state.compare_exchange_strong(queued, WaitedFor);
}

bool CBaseIOThreadTask::WaitForCompletion(DWORD milliseconds) const
{
    return m_completed.IsValid() && WaitForSingleObject(m_completed.Get(), milliseconds) == WAIT_OBJECT_0;
}
