// CBaseIOThreadTask: a job of the database I/O thread and its completion.

#include "qbclient/store/notedb/BaseIOThreadTask.h"

#include "qbclient/store/notedb/BaseController.h"

CBaseIOThreadTask::CBaseIOThreadTask() : m_completed(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CBaseIOThreadTask::~CBaseIOThreadTask() = default;

void CBaseIOThreadTask::Complete(State state)
{
    m_state.store(state);
    if (m_completed.IsValid())
        SetEvent(m_completed.Get());
}

void CBaseIOThreadTask::Execute()
{
    // The queue holds one reference; without a second one nobody wants the
    // result any more.
    const bool wanted = GetRefCount() > 1;
    const CBaseController* controller = CBaseController::Peek();
    if (!wanted || !controller || !controller->IsDatabaseOpen()) {
        Complete(Cancelled);
        return;
    }
    bool worked = false;
    try {
        worked = Work();
    } catch (...) {
        // A job that throws (a database exception, no memory) has failed;
        // its caller is told so instead of the thread ending with it.
    }
    Complete(worked ? Done : Failed);
}

LONG CBaseIOThreadTask::Release()
{
    LONG queued = Queued;
    if (m_state.compare_exchange_strong(queued, Cancelled) && m_completed.IsValid())
        SetEvent(m_completed.Get());
    return CRefCount<CBaseIOThreadTask>::Release();
}

bool CBaseIOThreadTask::WaitForCompletion(DWORD milliseconds) const
{
    return m_completed.IsValid() && WaitForSingleObject(m_completed.Get(), milliseconds) == WAIT_OBJECT_0;
}
