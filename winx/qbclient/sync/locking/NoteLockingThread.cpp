#include "qbclient/sync/locking/NoteLockingThread.h"

#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/locking/NoteLockingController.h"
#include "qbclient/sync/locking/NoteLockingDelegates.h"

namespace qbnotelocking {

namespace {

bool IsDatabaseClosing()
{
    CBaseController* controller = CBaseController::Peek();
    return !controller || controller->IsClosing();
}

// Runs the delegate on a client of its own; the result's state when the
// call was made and named an update sequence number.
template <class Delegate>
bool RunLockCall(UINT noteUid, NoteLockState& state)
{
    CQBBase* base = CBaseController::GetOpenNoteDatabase();
    if (!base)
        return false;
    CRefCountPtr<Delegate> delegate(new Delegate(*base, noteUid));
    qbsync::CNoteStoreClient client;
    qbsync::CQBBaseNoteDatabase database(*base);
    return client.ConnectDefault(&database, delegate.Get()) && delegate->ToNoteLockState(state);
}

}  // namespace

void CNoteLockStatusRequest::Process()
{
    qb::ProcessLogger().LogDebug(u"CNoteLockStatusRequest::Process: %u\n", m_noteUid);
    CNoteLockingController* controller = CNoteLockingController::Peek();
    NoteLockState state;
    if (controller && controller->AskStatusUpdateNeeded(m_noteUid) &&
        RunLockCall<CGetNoteLockStatusDelegate>(m_noteUid, state))
        controller->ApplyExclusiveStatus(m_noteUid, state);
}

void CAcquireNoteLockRequest::Process()
{
    qb::ProcessLogger().LogDebug(u"CAcquireNoteLockRequest::Process: %u\n", m_noteUid);
    CNoteLockingController* controller = CNoteLockingController::Peek();
    NoteLockState state;
    if (controller && controller->AskAcquireLockNeeded(m_noteUid) &&
        RunLockCall<CAcquireNoteLockDelegate>(m_noteUid, state))
        controller->ApplyExclusiveStatus(m_noteUid, state);
}

void CReleaseNoteLockRequest::Process()
{
    qb::ProcessLogger().LogDebug(u"CReleaseNoteLockRequest::Process: %u\n", m_noteUid);
    NoteLockState state;
    if (RunLockCall<CReleaseNoteLockDelegate>(m_noteUid, state)) {
        if (CNoteLockingController* controller = CNoteLockingController::Peek())
            controller->ApplyStatus(m_noteUid, state);
    }
}

// ---------------------------------------------------------------------------

CNoteLockingThread::CNoteLockingThread() : CFifoRequestThread(u"noteLockingThread") {}

bool CNoteLockingThread::CanContinue() const
{
    // A closing database still lets the releases through (ReleaseLocksAndClean
    // waits for them); the rest is skipped then.
    return CBaseController::GetOpenNoteDatabase() != nullptr;
}

void CNoteLockingThread::AddRequest(std::shared_ptr<CNoteLockingRequest> request)
{
    if (!request || !CBaseController::GetOpenNoteDatabase() || IsTerminating())
        return;
    if (IsDatabaseClosing() && request->Kind() != kReleaseRequest)
        return;
    Enqueue(std::move(request));
}

UINT CNoteLockingThread::GetPendingKinds(UINT noteUid) const
{
    UINT kinds = 0;
    ForEachPending([&](const CNoteLockingRequest& request) { kinds |= request.GetKindFor(noteUid); });
    return kinds;
}

void CNoteLockingThread::RunRequest(CNoteLockingRequest& request)
{
    if (!IsDatabaseClosing() || request.Kind() == kReleaseRequest)
        request.Process();
}

}  // namespace qbnotelocking
