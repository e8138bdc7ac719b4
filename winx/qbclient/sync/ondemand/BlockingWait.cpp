#include "qbclient/sync/ondemand/BlockingWait.h"

#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/threads/OnIdleHandler.h"

#include "platform/Thread.h"
#include "platform/Window.h"

#include <algorithm>

namespace qbsync {

bool IsUserInterfaceThread() { return GetCurrentThreadId() == Global::Instance().GetMainThreadId(); }

BlockingWaitResult WaitAnsweringIdleCalls(HANDLE event, DWORD sliceMs, const std::atomic<bool>* cancelled)
{
    const bool answerIdleCalls = IsUserInterfaceThread();
    const HANDLE ending = Global::Instance().GetTerminating().GetEvent();
    for (;;) {
        if (answerIdleCalls) {
            if (COnIdleHandler* idle = CSingletonT<COnIdleHandler>::Peek())
                idle->ExecuteAll();
        }
        const HANDLE events[] = {event, ending};
        const DWORD result = WaitForMultipleObjects(ending ? 2 : 1, events, FALSE, sliceMs);
        if (result == WAIT_OBJECT_0)
            return BlockingWaitResult::Signalled;
        if (result == WAIT_OBJECT_0 + 1)
            return BlockingWaitResult::Ended;
        if (result != WAIT_TIMEOUT)
            return BlockingWaitResult::Ended;  // a wait that cannot work cannot go on either
        if (cancelled && cancelled->load())
            return BlockingWaitResult::Cancelled;
    }
}

CPendingNotesWait::CPendingNotesWait(std::vector<UINT> notes)
    : m_pendingNotes(std::move(notes)),
      m_total(static_cast<UINT>(m_pendingNotes.size())),
      m_doneEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_progress(CreateDownloadProgress())
{
    DownloadProgressRequest request;
    request.owner = GetActiveWindow();
    request.text = kSynchronizingNotesText;
    request.cancelled = &m_cancelled;
    m_progress->Start(request);
    m_progress->SetPosition(0, m_total);
}

CPendingNotesWait::~CPendingNotesWait() { m_progress->Stop(); }

bool CPendingNotesWait::IsWanted(UINT uid) { return !m_cancelled.load() && IsPending(uid); }

bool CPendingNotesWait::IsPending(UINT uid)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return std::find(m_pendingNotes.begin(), m_pendingNotes.end(), uid) != m_pendingNotes.end();
}

void CPendingNotesWait::NoteDone(UINT uid)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = std::find(m_pendingNotes.begin(), m_pendingNotes.end(), uid);
    if (found == m_pendingNotes.end())
        return;
    m_pendingNotes.erase(found);
    m_progress->SetPosition(m_total - static_cast<UINT>(m_pendingNotes.size()), m_total);
    if (m_pendingNotes.empty()) {
        m_succeeded = true;
        SetEvent(m_doneEvent.Get());
    }
}

bool CPendingNotesWait::Succeeded()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_succeeded;
}

}  // namespace qbsync
