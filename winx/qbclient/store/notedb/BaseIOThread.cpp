// CBaseIOThread: the queue and the life of the database I/O thread.

#include "qbclient/store/notedb/BaseIOThread.h"

#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"

#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/text/MessageText.h"

#include "platform/Error.h"
#include "platform/Thread.h"

#include <cstdint>

namespace {

constexpr DWORD kIdleWakeMs = 1000;

unsigned AddressText(const void* object)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object));
}

bool ApplicationTerminating()
{
    return Global::Instance().GetTerminating().IsSet();
}

}  // namespace

CBaseIOThread::CBaseIOThread()
{
    QB_LOG_DEBUG(u"CBaseIOThread::ctor: %08x", AddressText(this));
    if (CBaseController* controller = CBaseController::Instance())
        controller->AddListener(this, u"BaseIOThread", BASE_INTEREST_OPENED | BASE_INTEREST_CLOSING);
}

CBaseIOThread::~CBaseIOThread()
{
    QB_LOG_DEBUG(u"CBaseIOThread::dtor: %08x", AddressText(this));
    if (CBaseController* controller = CBaseController::Peek())
        controller->RemoveListener(this);
    Stop();
    // A thread that outlived the bounded wait is waited for by m_thread's
    // destructor: it uses this object until it ends.
    {
        CCriticalSectionScope scope(m_queueLock);
        m_stopThread = true;
        ReleaseQueued();
    }
    if (m_wakeEvent.IsValid())
        SetEvent(m_wakeEvent.Get());
    m_thread.Stop();
}

size_t CBaseIOThread::GetQueueCount() const
{
    CCriticalSectionScope scope(m_queueLock);
    return m_queue.size();
}

void CBaseIOThread::ReleaseQueued()
{
    while (!m_queue.empty()) {
        CBaseIOThreadTask* task = m_queue.front();
        m_queue.pop_front();
        task->Complete();
    }
}

bool CBaseIOThread::AddTask(CBaseIOThreadTask* task)
{
    if (!task)
        return false;
    CBaseController* controller = CBaseController::Peek();
    auto closing = [controller] { return controller && controller->IsClosing(); };
    if (closing())
        return false;
    {
        CCriticalSectionScope scope(m_queueLock);
        // Stop empties the queue under this lock while the database closes:
        // a task let in after that would start a thread and a connection
        // that the close then waits for in vain.
        if (closing())
            return false;
        task->AddRef();
        m_queue.push_back(task);
        if (m_threadActive) {
            SetEvent(m_wakeEvent.Get());
            return true;
        }
    }
    std::lock_guard lifecycle(m_lifecycleLock);
    CCriticalSectionScope scope(m_queueLock);
    if (m_threadActive) {
        SetEvent(m_wakeEvent.Get());
        return true;
    }
    if (m_queue.empty())
        return true;  // a Stop came between and cancelled the task
    return StartThread();
}

bool CBaseIOThread::StartThread()
{
    if (!m_wakeEvent.IsValid())
        m_wakeEvent.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    m_stopThread = false;
    // An earlier thread has decided to end under the queue lock and needs
    // nothing more from this object but its last steps.
    m_thread.Stop();
    m_thread.SetName(u"baseIOThread");
    if (!m_wakeEvent.IsValid() || !m_thread.Start(&ThreadProc, this)) {
        CString message;
        GetErrorText(message, GetLastError());
        QB_LOG_DEBUG(u"CBaseIOThread::AddTask: can't create thread, error: %s", message.GetString());
        return false;
    }
    m_threadActive = true;
    return true;
}

void CBaseIOThread::Stop()
{
    std::lock_guard lifecycle(m_lifecycleLock);
    {
        CCriticalSectionScope scope(m_queueLock);
        ReleaseQueued();
    }
    if (!m_thread.IsRunning())
        return;
    QB_LOG_DEBUG(u"CBaseIOThread::Stop: m_bStopThread=%d", m_stopThread.load() ? 1 : 0);
    m_stopThread = true;
    SetEvent(m_wakeEvent.Get());
    if (m_thread.IsCurrentThread())
        return;
    const DWORD timeout = m_stopTimeoutMs.load();
    if (WaitForSingleObject(m_thread.GetHandle(), timeout) != WAIT_OBJECT_0) {
        qb::ProcessLogger().Error(u"CBaseIOThread::Stop: tid=%04x still runs a task after %u ms; not waiting longer",
                                  m_thread.GetThreadId(), timeout);
        return;
    }
}

DWORD CBaseIOThread::ThreadProc(void* self)
{
    return static_cast<CBaseIOThread*>(self)->Run();
}

void CBaseIOThread::Serve()
{
    for (;;) {
        CBaseIOThreadTask* task = nullptr;
        {
            CCriticalSectionScope scope(m_queueLock);
            if (!m_queue.empty()) {
                task = m_queue.front();
                m_queue.pop_front();
            } else if (m_stopThread || ApplicationTerminating()) {
                m_threadActive = false;
                return;
            }
        }
        if (task) {
            task->Run();
            task->Complete();
            continue;
        }
        WaitForSingleObject(m_wakeEvent.Get(), kIdleWakeMs);
    }
}

DWORD CBaseIOThread::Run()
{
    QB_LOG_DEBUG(u"CBaseIOThread::Run: STARTING tid=%04x", GetCurrentThreadId());
    try {
        const CBaseController* controller = CBaseController::Peek();
        CBase* database = controller ? controller->GetDatabase() : nullptr;
        if (!database)
            throw CDBException(CDBException::CantGetConnection, u"no database");
        // Detached from the thread when dropped: the connection closes with
        // the thread's end, so that a closing database does not wait for it.
        CSQLiteConnectionRef connection(database, true);
        Serve();
    } catch (const CDBException& e) {
        // Without a connection no task can run: they are released as
        // cancelled, and the next AddTask tries again with a new thread.
        qb::ProcessLogger().Error(u"CBaseIOThread::Run: %s", e.GetText().GetString());
        CCriticalSectionScope scope(m_queueLock);
        ReleaseQueued();
        m_threadActive = false;
    }
    QB_LOG_DEBUG(u"CBaseIOThread::Run: FINISHED tid=%04x", GetCurrentThreadId());
    return 0;
}
