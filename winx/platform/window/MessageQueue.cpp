// The window core: the message queue of each thread and sent messages between threads.
#include "platform/window/WindowCore.h"

#include "platform/window/WindowIpc.h"

namespace winx::detail {

// ---------------------------------------------------------------------------
// The calling thread's queue. The thread's windows are destroyed and its
// queue closed when the thread ends.

namespace {

class CQueueOwner {
public:
    ~CQueueOwner()
    {
        if (!m_queue)
            return;
        for (HWND window : CWindowTable::Instance().RootWindowsOf(m_queue->ThreadId()))
            DestroyWindow(window);
        m_queue->Close();
        CQueueRegistry::Instance().Remove(*m_queue);
    }

    const std::shared_ptr<CThreadQueue>& Queue()
    {
        if (!m_queue) {
            m_queue = std::make_shared<CThreadQueue>(GetCurrentThreadId());
            CQueueRegistry::Instance().Add(m_queue);
        }
        return m_queue;
    }

private:
    std::shared_ptr<CThreadQueue> m_queue;
};

CQueueOwner& ThreadQueueOwner()
{
    thread_local CQueueOwner owner;
    return owner;
}

}  // namespace

std::shared_ptr<CThreadQueue> CurrentQueue()
{
    return ThreadQueueOwner().Queue();
}

// Runs the window's procedure on the calling thread.
LRESULT CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC procedure = nullptr;
    if (!CWindowTable::Instance().With(window, [&](CWindowRecord& r) { procedure = r.procedure; }))
        return 0;
    return procedure ? procedure(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

// Answers a message another thread sent; the sender is told even when the
// procedure throws.
void RunSentMessage(const std::shared_ptr<CSentMessage>& sent)
{
    struct CAnswer {
        const std::shared_ptr<CSentMessage>& sent;
        LRESULT result = 0;
        bool delivered = false;
        ~CAnswer()
        {
            if (const std::shared_ptr<CThreadQueue> sender = sent->sender.lock())
                sender->Complete(*sent, result, delivered);
            TellAnswered(*sent, result, delivered);
        }
    } answer{sent};
    if (IsLiveWindow(sent->window)) {
        answer.result = CallProcedure(sent->window, sent->message, sent->wParam, sent->lParam);
        answer.delivered = true;
    }
}

void CThreadQueue::AnswerSentMessages()
{
    for (;;) {
        std::shared_ptr<CSentMessage> sent;
        {
            std::lock_guard lock(m_mutex);
            MarkActive(false);
            if (m_sent.empty())
                return;
            sent = std::move(m_sent.front());
            m_sent.pop_front();
        }
        RunSentMessage(sent);
    }
}

std::deque<CPostedEntry>::iterator CThreadQueue::FindPosted(const CMessageFilterRange& filter)
{
    for (auto it = m_posted.begin(); it != m_posted.end();) {
        // A message posted to a window destroyed meanwhile is dropped.
        if (it->msg.hwnd && !IsLiveWindow(it->msg.hwnd)) {
            it = m_posted.erase(it);
            continue;
        }
        if (filter.Takes(it->msg.hwnd, it->msg.message))
            return it;
        ++it;
    }
    return m_posted.end();
}

CTimer* CThreadQueue::FindDueTimer(const CMessageFilterRange& filter, std::uint64_t now)
{
    std::erase_if(m_timers, [](const CTimer& t) { return t.window && !IsLiveWindow(t.window); });
    CTimer* earliest = nullptr;
    for (CTimer& timer : m_timers) {
        if (timer.due <= now && filter.Takes(timer.window, WM_TIMER) && (!earliest || timer.due < earliest->due))
            earliest = &timer;
    }
    return earliest;
}

bool CThreadQueue::HasWork(const CMessageFilterRange& filter, std::uint64_t now)
{
    return !m_sent.empty() || FindPosted(filter) != m_posted.end() || (m_quitPending && filter.TakesQuit()) ||
           (!m_input.empty() && filter.TakesInput()) ||
           FindWindowToPaint(m_threadId, [&](HWND window) { return filter.Takes(window, WM_PAINT); }) ||
           FindDueTimer(filter, now) != nullptr;
}

std::optional<std::chrono::milliseconds> CThreadQueue::UntilNextTimer(const CMessageFilterRange& filter,
                                                                      std::uint64_t now) const
{
    std::optional<std::chrono::milliseconds> wait;
    for (const CTimer& timer : m_timers) {
        if (!filter.Takes(timer.window, WM_TIMER))
            continue;
        const auto left = std::chrono::milliseconds(timer.due > now ? timer.due - now : 0);
        if (!wait || left < *wait)
            wait = left;
    }
    return wait;
}

bool CThreadQueue::Take(MSG& msg, const CMessageFilterRange& filter, bool remove)
{
    for (;;) {
        AnswerSentMessages();
        std::function<void()> call;
        std::optional<CInputEvent> input;
        {
            std::lock_guard lock(m_mutex);
            MarkActive(false);
            if (const auto posted = FindPosted(filter); posted != m_posted.end()) {
                msg = posted->msg;
                if (remove) {
                    call = std::move(posted->call);
                    if (posted->wake)
                        m_wakePending = false;
                    m_posted.erase(posted);
                }
            } else if (m_quitPending && filter.TakesQuit()) {
                msg = MSG{};
                msg.message = WM_QUIT;
                msg.wParam = static_cast<WPARAM>(m_quitCode);
                msg.time = GetTickCount();
                if (remove)
                    m_quitPending = false;
            } else if (!m_input.empty() && filter.TakesInput()) {
                if (!remove) {
                    // A look only: the message is made when it is taken.
                    msg = MSG{};
                    msg.message = m_input.front().type == INPUT_MOUSE ? WM_MOUSEMOVE : WM_KEYDOWN;
                    msg.time = m_input.front().time;
                    return true;
                }
                input = m_input.front();
                m_input.pop_front();
            } else if (const HWND painted = FindWindowToPaint(
                           m_threadId, [&](HWND window) { return filter.Takes(window, WM_PAINT); })) {
                msg = MSG{};
                msg.hwnd = painted;
                msg.message = WM_PAINT;
                msg.time = GetTickCount();
            } else if (CTimer* timer = FindDueTimer(filter, NowTicks())) {
                msg = MSG{};
                msg.hwnd = timer->window;
                msg.message = WM_TIMER;
                msg.wParam = timer->id;
                msg.lParam = reinterpret_cast<LPARAM>(timer->procedure);
                msg.time = GetTickCount();
                if (remove)
                    timer->due = NowTicks() + timer->elapse;
            } else {
                return false;
            }
        }
        if (input) {
            // Made outside the lock: hit testing and activation send
            // messages. Input that gives no message is gone; look again.
            if (MakeInputMessage(*input, msg))
                return true;
            continue;
        }
        if (call)
            call();
        return true;
    }
}

void CThreadQueue::Wait(const CMessageFilterRange& filter, std::optional<SteadyClock::time_point> deadline)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const std::uint64_t now = NowTicks();
        if (HasWork(filter, now) || (deadline && SteadyClock::now() >= *deadline))
            break;
        MarkActive(true);
        std::optional<SteadyClock::time_point> until = deadline;
        if (const auto timerWait = UntilNextTimer(filter, now)) {
            const auto timerDeadline = SteadyClock::now() + *timerWait;
            if (!until || timerDeadline < *until)
                until = timerDeadline;
        }
        Sleep(lock, until);
    }
    MarkActive(false);
}

bool CThreadQueue::WaitForAnswer(const CSentMessage& sent, bool answerOthers,
                                 std::optional<SteadyClock::time_point> deadline,
                                 const std::function<bool()>& keepWaitingPastDeadline)
{
    for (;;) {
        if (answerOthers)
            AnswerSentMessages();
        std::unique_lock lock(m_mutex);
        if (sent.done)
            return true;
        if (answerOthers && !m_sent.empty())
            continue;
        if (deadline && SteadyClock::now() >= *deadline) {
            lock.unlock();
            if (!keepWaitingPastDeadline || !keepWaitingPastDeadline())
                return false;
            lock.lock();
        }
        MarkActive(true);
        if (deadline && SteadyClock::now() < *deadline)
            Sleep(lock, *deadline);
        else if (deadline)
            Sleep(lock, SteadyClock::now() + std::chrono::milliseconds(100));  // re-checking responsiveness
        else
            Sleep(lock, std::nullopt);
        MarkActive(false);
    }
}

void CThreadQueue::Close()
{
    std::deque<std::shared_ptr<CSentMessage>> unanswered;
    std::deque<CPostedEntry> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        unanswered.swap(m_sent);
        dropped.swap(m_posted);
        m_input.clear();
        m_timers.clear();
    }
    for (const auto& sent : unanswered) {
        if (const std::shared_ptr<CThreadQueue> sender = sent->sender.lock())
            sender->Complete(*sent, 0, false);
        TellAnswered(*sent, 0, false);
    }
    // The posted calls are destroyed here, outside the lock, without running.
}

// Sends to a window of another thread; see SendMessageTimeoutW.
bool SendToOtherThread(const std::shared_ptr<CThreadQueue>& target, HWND window, UINT message, WPARAM wParam,
                       LPARAM lParam, UINT flags, std::optional<DWORD> timeout, LRESULT& result)
{
    if ((flags & SMTO_ABORTIFHUNG) && target->IsHung()) {
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    const std::shared_ptr<CThreadQueue> self = CurrentQueue();
    auto sent = std::make_shared<CSentMessage>();
    sent->window = window;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    sent->sender = self;
    if (!target->Send(sent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    std::optional<SteadyClock::time_point> deadline;
    if (timeout)
        deadline = SteadyClock::now() + std::chrono::milliseconds(*timeout);
    std::function<bool()> keepWaiting;
    if (flags & SMTO_NOTIMEOUTIFNOTHUNG)
        keepWaiting = [&target] { return !target->IsHung(); };
    if (!self->WaitForAnswer(*sent, !(flags & SMTO_BLOCK), deadline, keepWaiting)) {
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    // `done` was seen under this thread's queue lock, after the answer was
    // written under it.
    if (!sent->delivered) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    result = sent->result;
    return true;
}


}  // namespace winx::detail
