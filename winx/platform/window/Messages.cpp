// The window core: posting, sending and taking messages, and the thread functions of winx.
#include "platform/window/WindowCore.h"

#include "platform/window/WindowIpc.h"

#include <atomic>

using namespace winx::detail;

// ---------------------------------------------------------------------------
// Posting and sending

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!window)
        return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
    const std::shared_ptr<CWindowRecord> record = CWindowTable::Instance().Find(window);
    if (!record) {
        if (!winx::IsHandleOfThisProcess(window))
            return winx::ipc::PostToOtherProcess(window, message, wParam, lParam);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    CPostedEntry entry{};
    entry.msg = MSG{window, message, wParam, lParam, GetTickCount(), POINT{0, 0}};
    if (!record->queue->Post(std::move(entry))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    const std::shared_ptr<CThreadQueue> queue = threadId == GetCurrentThreadId()
                                                    ? CurrentQueue()
                                                    : CQueueRegistry::Instance().Find(threadId);
    CPostedEntry entry{};
    entry.msg = MSG{nullptr, message, wParam, lParam, GetTickCount(), POINT{0, 0}};
    if (!queue || !queue->Post(std::move(entry))) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    CurrentQueue()->PostQuit(exitCode);
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, INFINITE, &result);
    return static_cast<LRESULT>(result);
}

LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            PDWORD_PTR result)
{
    if (result)
        *result = 0;
    const std::shared_ptr<CWindowRecord> record = CWindowTable::Instance().Find(window);
    if (!record) {
        if (window && !winx::IsHandleOfThisProcess(window))
            return winx::ipc::SendToOtherProcess(window, message, wParam, lParam, flags, timeout, result);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LRESULT answer = 0;
    if (record->threadId == GetCurrentThreadId()) {
        answer = CallProcedure(window, message, wParam, lParam);
    } else {
        const std::optional<DWORD> limit = timeout == INFINITE ? std::nullopt : std::optional<DWORD>(timeout);
        if (!SendToOtherThread(record->queue, window, message, wParam, lParam, flags, limit, answer))
            return 0;
    }
    if (result)
        *result = static_cast<DWORD_PTR>(answer);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Taking messages

namespace {

bool IsValidFilterWindow(HWND window)
{
    return !window || window == kThreadMessagesOnly || IsLiveWindow(window);
}

}  // namespace

BOOL GetMessageW(LPMSG message, HWND window, UINT first, UINT last)
{
    if (!message || !IsValidFilterWindow(window)) {
        SetLastError(message ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return -1;
    }
    const CMessageFilterRange filter{window, first, last};
    const std::shared_ptr<CThreadQueue> queue = CurrentQueue();
    while (!queue->Take(*message, filter, true))
        queue->Wait(filter, std::nullopt);
    return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG message, HWND window, UINT first, UINT last, UINT options)
{
    if (!message || !IsValidFilterWindow(window)) {
        SetLastError(message ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const CMessageFilterRange filter{window, first, last};
    return CurrentQueue()->Take(*message, filter, (options & PM_REMOVE) != 0) ? TRUE : FALSE;
}

LRESULT DispatchMessageW(const MSG* message)
{
    if (!message)
        return 0;
    // A timer's procedure is called only for a timer that really has it:
    // a forged WM_TIMER cannot make this call an arbitrary address.
    if (message->message == WM_TIMER && message->lParam &&
        CurrentQueue()->IsTimerProcedure(message->hwnd, message->wParam, message->lParam)) {
        const auto procedure = reinterpret_cast<TIMERPROC>(message->lParam);
        procedure(message->hwnd, WM_TIMER, message->wParam, GetTickCount());
        return 0;
    }
    if (!message->hwnd || !IsOwnWindow(message->hwnd))
        return 0;
    return CallProcedure(message->hwnd, message->message, message->wParam, message->lParam);
}

// ---------------------------------------------------------------------------
// Threads

namespace winx {

void EnsureMessageQueue()
{
    CurrentQueue();
}

bool WaitForThreadMessage(DWORD timeoutMs)
{
    const CMessageFilterRange filter{};
    const std::shared_ptr<CThreadQueue> queue = CurrentQueue();
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    MSG message;
    for (;;) {
        if (queue->Take(message, filter, false))
            return true;
        if (SteadyClock::now() >= deadline)
            return false;
        queue->Wait(filter, deadline);
    }
}

bool PostCallToThread(DWORD threadId, std::function<void()> call)
{
    if (!call)
        return false;
    const std::shared_ptr<CThreadQueue> queue =
        threadId == GetCurrentThreadId() ? CurrentQueue() : CQueueRegistry::Instance().Find(threadId);
    if (!queue)
        return false;
    CPostedEntry entry{};
    entry.msg.message = WM_NULL;
    entry.msg.time = GetTickCount();
    entry.call = std::move(call);
    return queue->Post(std::move(entry));
}

bool WakeThread(DWORD threadId)
{
    const std::shared_ptr<CThreadQueue> queue =
        threadId == GetCurrentThreadId() ? CurrentQueue() : CQueueRegistry::Instance().Find(threadId);
    return queue && queue->PostWake();
}

struct CSentMessageAnswer::CState {
    CThreadAffinity creator;  // the only thread that waits
    std::shared_ptr<CThreadQueue> waiter;
    std::shared_ptr<CSentMessage> sent;
    std::atomic<bool> completed{false};
};

CSentMessageAnswer::CSentMessageAnswer() : m_state(std::make_shared<CState>())
{
    m_state->waiter = CurrentQueue();
    m_state->sent = std::make_shared<CSentMessage>();
    m_state->sent->sender = m_state->waiter;
}

CSentMessageAnswer::~CSentMessageAnswer() = default;
CSentMessageAnswer::CSentMessageAnswer(const CSentMessageAnswer&) = default;
CSentMessageAnswer& CSentMessageAnswer::operator=(const CSentMessageAnswer&) = default;

void CSentMessageAnswer::Complete(LRESULT result, bool delivered)
{
    if (m_state->completed.exchange(true))
        return;
    m_state->waiter->Complete(*m_state->sent, result, delivered);
}

bool CSentMessageAnswer::Wait(bool answerOthers, DWORD timeoutMs)
{
    QB_ASSERT_OWNER_THREAD(m_state->creator);
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    return m_state->waiter->WaitForAnswer(*m_state->sent, answerOthers, deadline, {});
}

LRESULT CSentMessageAnswer::Result() const
{
    return m_state->sent->result;
}

bool CSentMessageAnswer::Delivered() const
{
    return m_state->sent->delivered;
}

bool InjectSentMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::shared_ptr<void> keepAlive,
                       bool abortIfHung, std::function<void(LRESULT result, bool delivered)> answered)
{
    const std::shared_ptr<CWindowRecord> record = CWindowTable::Instance().Find(window);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (abortIfHung && record->queue->IsHung()) {
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    auto sent = std::make_shared<CSentMessage>();
    sent->window = window;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    sent->keepAlive = std::move(keepAlive);
    sent->answered = std::move(answered);
    if (!record->queue->Send(sent)) {
        sent->answered = nullptr;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

bool IsHandleOfThisProcess(HWND window)
{
    return CWindowTable::Instance().IsOwnBlock(window);
}

}  // namespace winx

