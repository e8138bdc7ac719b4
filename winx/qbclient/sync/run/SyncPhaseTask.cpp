#include "qbclient/sync/run/SyncPhaseTask.h"

#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"

#include "platform/Thread.h"
#include "qbclient/core/diagnostics/Logger.h"

#include <cstdint>
#include <exception>

namespace qbsync {

CSyncPhaseTask::CSyncPhaseTask(CQBBase* base, void* context, const char16_t* name, const char16_t* className)
    : CSyncTask(base, context, name), m_className(className)
{
    SyncLogDebug(u"%s::ctor: %08x\n", m_className, qb::AddressForLog(this));
}

CSyncPhaseTask::~CSyncPhaseTask()
{
    SyncLogDebug(u"%s::dtor: %08x\n", m_className, qb::AddressForLog(this));
}

DWORD CSyncPhaseTask::Run()
{
    CSyncTaskRun run(*this, m_className);
    SetState(SyncTaskState::Running);
    bool completed = false;
    try {
        completed = RunPhase();
    } catch (const std::exception& failure) {
        // Nothing may leave a pool thread; the phase failed.
        SyncLogError(u"%s::Run: %S", m_className, failure.what());
    }
    run.Finish(completed);
    return 0;
}

void WaitBeforePhaseRetry(unsigned seconds)
{
    for (unsigned second = 0; second < seconds; ++second) {
        if (SyncContext().IsStopRequested())
            return;
        Sleep(1000);
    }
}

}  // namespace qbsync
