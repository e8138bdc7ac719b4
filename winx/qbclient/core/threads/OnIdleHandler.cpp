#include "qbclient/core/threads/OnIdleHandler.h"

#include "qbclient/core/diagnostics/Logger.h"

#include "platform/Thread.h"

#include <vector>

COnIdleHandler::COnIdleHandler() : m_pending(this)
{
    QB_LOG_DEBUG(u"COnIdleHandler::ctor: %08x\n", static_cast<DWORD>(reinterpret_cast<UINT_PTR>(this)));
}

COnIdleHandler::~COnIdleHandler()
{
    QB_LOG_DEBUG(u"COnIdleHandler::dtor: %08x\n", static_cast<DWORD>(reinterpret_cast<UINT_PTR>(this)));
    m_pending.ReleaseAll();
}

int COnIdleHandler::QueueDPC(COnIdleDPC* call)
{
    if (!call)
        return 0;
    call->AddRef();
    m_pending.Append(call);

    std::vector<DWORD> drainers;
    {
        std::lock_guard<std::mutex> lock(m_drainersMutex);
        for (const auto& [threadId, count] : m_drainers)
            drainers.push_back(threadId);
    }
    for (DWORD threadId : drainers)
        winx::WakeThread(threadId);
    return 0;
}

void COnIdleHandler::AddDrainingThread(DWORD threadId)
{
    std::lock_guard<std::mutex> lock(m_drainersMutex);
    ++m_drainers[threadId];
}

void COnIdleHandler::RemoveDrainingThread(DWORD threadId)
{
    std::lock_guard<std::mutex> lock(m_drainersMutex);
    auto found = m_drainers.find(threadId);
    if (found != m_drainers.end() && --found->second == 0)
        m_drainers.erase(found);
}

void COnIdleHandler::OnQueued(CDeferredProcCallList*, CDeferredProcCall*) {}

void COnIdleHandler::OnDequeued(CDeferredProcCallList*, CDeferredProcCall*) {}

bool QueueOnIdle(COnIdleDPC* call)
{
    if (!call)
        return false;
    if (COnIdleHandler* handler = CSingletonT<COnIdleHandler>::Instance()) {
        handler->QueueDPC(call);
        return true;
    }
    const CString name = call->GetName();
    qb::ProcessLogger().Error(u"QueueOnIdle: %s dropped after shutdown\n", name.GetString());
    // The caller handed over a call nobody holds yet: one reference taken and
    // given back deletes it.
    call->AddRef();
    call->Release();
    return false;
}

bool QueueOnIdle(std::function<void()> function, CString name)
{
    return QueueOnIdle(new COnIdleLambda(std::move(name), std::move(function)));
}

COnIdleDrain::COnIdleDrain(HANDLE skipWhenSignalled)
    : m_skipEvent(skipWhenSignalled), m_loop(CMessageLoop::Current()), m_threadId(GetCurrentThreadId())
{
    winx::EnsureMessageQueue();
    if (m_loop)
        m_loop->AddIdleHandler(this);
    if (COnIdleHandler* handler = CSingletonT<COnIdleHandler>::Instance())
        handler->AddDrainingThread(m_threadId);
}

COnIdleDrain::~COnIdleDrain()
{
    if (COnIdleHandler* handler = CSingletonT<COnIdleHandler>::Peek())
        handler->RemoveDrainingThread(m_threadId);
    if (m_loop)
        m_loop->RemoveIdleHandler(this);
}

BOOL COnIdleDrain::OnIdle()
{
    if (m_skipEvent && WaitForSingleObject(m_skipEvent, 0) == WAIT_OBJECT_0)
        return FALSE;
    // Peek, not Instance: the handler exists whenever something was queued,
    // and an idle pass after shutdown must not ask for it again.
    if (COnIdleHandler* handler = CSingletonT<COnIdleHandler>::Peek())
        handler->ExecuteAll();
    return FALSE;
}
