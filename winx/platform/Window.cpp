#include "platform/Window.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Thread.h"
#include "platform/WindowDirectory.h"
#include "platform/WindowIpc.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace {

using SteadyClock = std::chrono::steady_clock;

// A thread that has not looked at its queue for this long, and is not
// waiting in it, counts as hung (SMTO_ABORTIFHUNG).
constexpr auto kHungAfter = std::chrono::seconds(5);

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

// The caret-blink timer of the system: like mouse moves and paints, it does
// not count as activity for the idle passes.
constexpr UINT kSystemCaretTimer = 0x0118;

HWND HandleFromValue(std::uint32_t value)
{
    return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(value));
}

std::uint32_t ValueFromHandle(HWND window)
{
    return static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(window));
}

// Window class names ignore the case of ASCII letters, as class names are
// ASCII identifiers in practice.
std::u16string ClassKey(std::u16string_view name)
{
    std::u16string key(name);
    for (char16_t& ch : key) {
        if (ch >= u'a' && ch <= u'z')
            ch = static_cast<char16_t>(ch - u'a' + u'A');
    }
    return key;
}

// Which messages a GetMessageW/PeekMessageW call takes.
struct CMessageFilterRange {
    HWND window = nullptr;
    UINT first = 0;
    UINT last = 0;

    bool Takes(HWND target, UINT message) const
    {
        if (window == kThreadMessagesOnly) {
            if (target)
                return false;
        } else if (window && target != window) {
            return false;
        }
        return (first == 0 && last == 0) || (message >= first && message <= last);
    }
    bool TakesQuit() const { return !window || window == kThreadMessagesOnly; }
};

class CThreadQueue;

// A message handed to another thread by SendMessageW, with its answer. The
// answer and `done` are guarded by the sender's queue lock.
struct CSentMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::weak_ptr<CThreadQueue> sender;
    LRESULT result = 0;
    bool done = false;
    bool delivered = false;  // the procedure ran (false: the target went away)
    // A message injected from outside this process's threads: what its
    // parameters point into, and who takes the answer instead of a sender.
    std::shared_ptr<void> keepAlive;
    std::function<void(LRESULT, bool)> answered;
};

// Gives an injected message's answer to whoever took it over.
void TellAnswered(CSentMessage& sent, LRESULT result, bool delivered)
{
    if (auto answered = std::move(sent.answered)) {
        sent.answered = nullptr;
        answered(result, delivered);
    }
}

struct CPostedEntry {
    MSG msg;
    std::function<void()> call;  // a posted call (shows as a WM_NULL thread message)
    bool wake = false;           // a merged wake-up (WM_NULL thread message)
};

struct CTimer {
    HWND window;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC procedure;
    std::uint64_t due;  // platform clock ticks
};

std::uint64_t NowTicks()
{
    return GetTickCount64();
}

UINT ClampElapse(UINT elapse)
{
    return std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
}

// ---------------------------------------------------------------------------
// The message queue of one thread.

class CThreadQueue {
public:
    explicit CThreadQueue(DWORD threadId) : m_threadId(threadId) {}

    DWORD ThreadId() const { return m_threadId; }

    bool Post(CPostedEntry entry)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return false;
            m_posted.push_back(std::move(entry));
        }
        m_wake.notify_all();
        return true;
    }

    bool PostWake()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return false;
            if (m_wakePending)
                return true;
            m_wakePending = true;
            CPostedEntry entry{};
            entry.msg.message = WM_NULL;
            entry.msg.time = GetTickCount();
            entry.wake = true;
            m_posted.push_back(std::move(entry));
        }
        m_wake.notify_all();
        return true;
    }

    void PostQuit(int exitCode)
    {
        {
            std::lock_guard lock(m_mutex);
            m_quitPending = true;
            m_quitCode = exitCode;
        }
        m_wake.notify_all();
    }

    bool Send(const std::shared_ptr<CSentMessage>& sent)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return false;
            m_sent.push_back(sent);
        }
        m_wake.notify_all();
        return true;
    }

    // Called by the thread that ran a message this queue's thread sent.
    void Complete(CSentMessage& sent, LRESULT result, bool delivered)
    {
        {
            std::lock_guard lock(m_mutex);
            sent.result = result;
            sent.delivered = delivered;
            sent.done = true;
        }
        m_wake.notify_all();
    }

    // Runs every message other threads sent to this (the calling) thread.
    void AnswerSentMessages();

    // Takes (or with remove == false, looks at) the next message the filter
    // takes; false when there is none. A posted call runs here when removed.
    bool Take(MSG& msg, const CMessageFilterRange& filter, bool remove);

    // Waits until Take would find something for the filter, a message was
    // sent to this thread, or the deadline passes; answers nothing itself.
    void Wait(const CMessageFilterRange& filter, std::optional<SteadyClock::time_point> deadline);

    // Waits, as a sender, until the message is answered (or its target went
    // away) or the deadline passes, answering messages sent to this thread
    // meanwhile unless `answerOthers` is false. False when the time ran out.
    bool WaitForAnswer(const CSentMessage& sent, bool answerOthers, std::optional<SteadyClock::time_point> deadline,
                       const std::function<bool()>& keepWaitingPastDeadline);

    bool IsHung()
    {
        std::lock_guard lock(m_mutex);
        return !m_waiting && SteadyClock::now() - m_lastActive > kHungAfter;
    }

    UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!window && (id == 0 || !FindTimer(nullptr, id)))
                id = NewThreadTimerId();
            const std::uint64_t due = NowTicks() + elapse;
            if (CTimer* timer = FindTimer(window, id)) {
                timer->elapse = elapse;
                timer->procedure = procedure;
                timer->due = due;
            } else {
                m_timers.push_back(CTimer{window, id, elapse, procedure, due});
            }
        }
        m_wake.notify_all();
        return id;
    }

    bool KillTimer(HWND window, UINT_PTR id)
    {
        std::lock_guard lock(m_mutex);
        const auto found = std::find_if(m_timers.begin(), m_timers.end(),
                                        [&](const CTimer& t) { return t.window == window && t.id == id; });
        if (found == m_timers.end())
            return false;
        m_timers.erase(found);
        return true;
    }

    bool IsTimerProcedure(HWND window, UINT_PTR id, LPARAM procedure)
    {
        std::lock_guard lock(m_mutex);
        const CTimer* timer = FindTimer(window, id);
        return timer && reinterpret_cast<LPARAM>(timer->procedure) == procedure;
    }

    // Drops the timers of a destroyed window and the messages posted to it.
    void ForgetWindow(HWND window)
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_timers, [window](const CTimer& t) { return t.window == window; });
        std::erase_if(m_posted, [window](const CPostedEntry& e) { return e.msg.hwnd == window; });
    }

    // The thread is ending: later posts and sends fail, and senders still
    // waiting for this thread get 0.
    void Close();

private:
    CTimer* FindTimer(HWND window, UINT_PTR id)
    {
        for (CTimer& timer : m_timers) {
            if (timer.window == window && timer.id == id)
                return &timer;
        }
        return nullptr;
    }

    UINT_PTR NewThreadTimerId()
    {
        do {
            ++m_lastThreadTimerId;
        } while (m_lastThreadTimerId == 0 || FindTimer(nullptr, m_lastThreadTimerId));
        return m_lastThreadTimerId;
    }

    void MarkActive(bool waiting)
    {
        m_lastActive = SteadyClock::now();
        m_waiting = waiting;
    }

    // The first posted entry the filter takes (the lock is held).
    std::deque<CPostedEntry>::iterator FindPosted(const CMessageFilterRange& filter);
    // The due timer the filter takes (the lock is held).
    CTimer* FindDueTimer(const CMessageFilterRange& filter, std::uint64_t now);
    bool HasWork(const CMessageFilterRange& filter, std::uint64_t now);
    // How long a wait may last before the next timer is due.
    std::optional<std::chrono::milliseconds> UntilNextTimer(const CMessageFilterRange& filter, std::uint64_t now) const;

    const DWORD m_threadId;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<CSentMessage>> m_sent;
    std::deque<CPostedEntry> m_posted;
    std::vector<CTimer> m_timers;
    UINT_PTR m_lastThreadTimerId = 0;
    bool m_quitPending = false;
    int m_quitCode = 0;
    bool m_wakePending = false;
    bool m_closed = false;
    bool m_waiting = false;
    SteadyClock::time_point m_lastActive = SteadyClock::now();
};

// ---------------------------------------------------------------------------
// The queues of all threads, by thread id.

class CQueueRegistry {
public:
    static CQueueRegistry& Instance()
    {
        static CQueueRegistry registry;
        return registry;
    }

    void Add(const std::shared_ptr<CThreadQueue>& queue)
    {
        std::lock_guard lock(m_mutex);
        m_queues[queue->ThreadId()] = queue;
    }

    void Remove(const CThreadQueue& queue)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_queues.find(queue.ThreadId());
        if (found != m_queues.end() && found->second.get() == &queue)
            m_queues.erase(found);
    }

    std::shared_ptr<CThreadQueue> Find(DWORD threadId)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_queues.find(threadId);
        return found == m_queues.end() ? nullptr : found->second;
    }

private:
    std::mutex m_mutex;
    std::unordered_map<DWORD, std::shared_ptr<CThreadQueue>> m_queues;
};

// ---------------------------------------------------------------------------
// Window classes.

struct CWindowClass {
    ATOM atom;
    std::u16string name;
    WNDCLASSEXW info;  // lpszClassName points at `name`
};

class CClassTable {
public:
    static CClassTable& Instance()
    {
        static CClassTable table;
        return table;
    }

    ATOM Register(const WNDCLASSEXW& info)
    {
        std::lock_guard lock(m_mutex);
        std::u16string key = ClassKey(info.lpszClassName);
        if (m_byName.contains(key)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
        const ATOM atom = NextAtom();
        if (atom == 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        auto windowClass = std::make_shared<CWindowClass>();
        windowClass->atom = atom;
        windowClass->name = info.lpszClassName;
        windowClass->info = info;
        windowClass->info.lpszClassName = windowClass->name.c_str();
        m_byName.emplace(std::move(key), windowClass);
        m_byAtom.emplace(atom, std::move(windowClass));
        return atom;
    }

    std::shared_ptr<const CWindowClass> Find(LPCWSTR name)
    {
        if (!name)
            return nullptr;
        std::lock_guard lock(m_mutex);
        if (IS_INTRESOURCE(name)) {
            const auto found = m_byAtom.find(static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name)));
            return found == m_byAtom.end() ? nullptr : found->second;
        }
        const auto found = m_byName.find(ClassKey(name));
        return found == m_byName.end() ? nullptr : found->second;
    }

    void Remove(const CWindowClass& windowClass)
    {
        std::lock_guard lock(m_mutex);
        m_byName.erase(ClassKey(windowClass.name));
        m_byAtom.erase(windowClass.atom);
    }

private:
    // Class atoms share the range of registered names (0xC000 and up).
    ATOM NextAtom()
    {
        for (int tries = 0; tries < 0x4000; ++tries) {
            const ATOM atom = m_nextAtom;
            m_nextAtom = m_nextAtom == 0xFFFF ? 0xC000 : static_cast<ATOM>(m_nextAtom + 1);
            if (!m_byAtom.contains(atom))
                return atom;
        }
        return 0;
    }

    std::mutex m_mutex;
    std::unordered_map<std::u16string, std::shared_ptr<CWindowClass>> m_byName;
    std::unordered_map<ATOM, std::shared_ptr<CWindowClass>> m_byAtom;
    ATOM m_nextAtom = 0xC000;
};

// ---------------------------------------------------------------------------
// Windows. Every field is read and written under the table's lock.

struct CWindowRecord {
    DWORD threadId = 0;
    std::shared_ptr<CThreadQueue> queue;
    std::shared_ptr<const CWindowClass> windowClass;
    WNDPROC procedure = nullptr;
    HINSTANCE instance = nullptr;
    HWND parent = nullptr;
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::u16string text;
    std::vector<BYTE> extraBytes;
    bool destroying = false;
    bool messageOnly = false;  // made with HWND_MESSAGE as its parent
    std::uint64_t serial = 0;  // creation order
};

class CWindowTable {
public:
    static CWindowTable& Instance()
    {
        static CWindowTable table;
        return table;
    }

    HWND Add(std::shared_ptr<CWindowRecord> record)
    {
        std::lock_guard lock(m_mutex);
        const std::uint32_t value = NextValue();
        record->serial = ++m_lastSerial;
        m_windows.emplace(value, std::move(record));
        return HandleFromValue(value);
    }

    // Whether the handle is of a block this process issues from.
    bool IsOwnBlock(HWND window)
    {
        const ULONG_PTR raw = reinterpret_cast<ULONG_PTR>(window);
        if (raw > 0xFFFFFFFFu)
            return false;
        std::lock_guard lock(m_mutex);
        return m_blocks.contains(static_cast<std::uint32_t>(raw) >> 16);
    }

    // The newest top-level window (not a child, not message-only) of the
    // class key (any when null) and title (any when null); null when none.
    HWND FindTopLevel(const std::u16string* classKey, const std::u16string* title)
    {
        std::lock_guard lock(m_mutex);
        std::uint64_t bestSerial = 0;
        HWND best = nullptr;
        for (const auto& [value, record] : m_windows) {
            if (record->parent || record->messageOnly || record->destroying || (record->style & WS_CHILD) ||
                record->serial < bestSerial)
                continue;
            if ((classKey && ClassKey(record->windowClass->name) != *classKey) || (title && record->text != *title))
                continue;
            bestSerial = record->serial;
            best = HandleFromValue(value);
        }
        return best;
    }

    void Remove(HWND window)
    {
        std::lock_guard lock(m_mutex);
        m_windows.erase(ValueFromHandle(window));
    }

    std::shared_ptr<CWindowRecord> Find(HWND window)
    {
        std::lock_guard lock(m_mutex);
        return FindLocked(window);
    }

    // Runs `use` on the window's record under the lock; false when the
    // window does not exist (last error ERROR_INVALID_WINDOW_HANDLE).
    template <class Use>
    bool With(HWND window, Use&& use)
    {
        std::lock_guard lock(m_mutex);
        const std::shared_ptr<CWindowRecord> record = FindLocked(window);
        if (!record) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        use(*record);
        return true;
    }

    // Marks the window as being destroyed; false when it already was.
    bool BeginDestroy(HWND window)
    {
        std::lock_guard lock(m_mutex);
        const std::shared_ptr<CWindowRecord> record = FindLocked(window);
        if (!record || record->destroying)
            return false;
        record->destroying = true;
        return true;
    }

    std::vector<HWND> ChildrenOf(HWND parent)
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::uint32_t> values;
        for (const auto& [value, record] : m_windows) {
            if (record->parent == parent)
                values.push_back(value);
        }
        // In creation order.
        std::sort(values.begin(), values.end(), [this](std::uint32_t a, std::uint32_t b) {
            return m_windows.at(a)->serial < m_windows.at(b)->serial;
        });
        std::vector<HWND> children;
        for (std::uint32_t value : values)
            children.push_back(HandleFromValue(value));
        return children;
    }

    // The thread's windows whose parent (if any) is not the thread's: the
    // roots of the trees it must destroy when it ends.
    std::vector<HWND> RootWindowsOf(DWORD threadId)
    {
        std::lock_guard lock(m_mutex);
        std::vector<HWND> windows;
        for (const auto& [value, record] : m_windows) {
            if (record->threadId != threadId)
                continue;
            const std::shared_ptr<CWindowRecord> parent = FindLocked(record->parent);
            if (!parent || parent->threadId != threadId)
                windows.push_back(HandleFromValue(value));
        }
        return windows;
    }

    bool HasWindowsOfClass(const CWindowClass& windowClass)
    {
        std::lock_guard lock(m_mutex);
        return std::any_of(m_windows.begin(), m_windows.end(),
                           [&](const auto& entry) { return entry.second->windowClass.get() == &windowClass; });
    }

private:
    // Leaves room below for the special values (HWND_MESSAGE and the like).
    static constexpr std::uint32_t kFirstValue = 0x00010000;
    static constexpr std::uint32_t kLastInBlock = 0xFFFE;

    // The next free handle value (the lock is held): from the session's
    // handle blocks, so that handles are unique across processes; without a
    // usable session directory, from the process's own count as before.
    std::uint32_t NextValue()
    {
        for (;;) {
            if (m_block == 0 && !m_withoutBlocks) {
                // Creating a window does not change the caller's last error.
                const DWORD lastError = GetLastError();
                winx::CWindowDirectory* directory = winx::CWindowDirectory::Instance();
                const std::uint16_t block = directory ? directory->AllocateHandleBlock() : 0;
                SetLastError(lastError);
                if (block == 0) {
                    m_withoutBlocks = true;
                } else {
                    m_block = block;
                    m_nextInBlock = 0;
                    m_blocks.insert(block);
                }
            }
            if (m_withoutBlocks)
                break;
            while (m_nextInBlock <= kLastInBlock) {
                const std::uint32_t value = (m_block << 16) | m_nextInBlock;
                m_nextInBlock += 2;
                if (!m_windows.contains(value))
                    return value;
            }
            m_block = 0;  // used up: take another
        }
        std::uint32_t value = 0;
        do {
            m_lastValue += 2;
            value = m_lastValue;
        } while (value < kFirstValue || m_windows.contains(value));
        return value;
    }

    std::shared_ptr<CWindowRecord> FindLocked(HWND window) const
    {
        if (!window)
            return nullptr;
        const ULONG_PTR raw = reinterpret_cast<ULONG_PTR>(window);
        if (raw > 0xFFFFFFFFu)
            return nullptr;
        const auto found = m_windows.find(static_cast<std::uint32_t>(raw));
        return found == m_windows.end() ? nullptr : found->second;
    }

    std::mutex m_mutex;
    std::unordered_map<std::uint32_t, std::shared_ptr<CWindowRecord>> m_windows;
    std::uint32_t m_lastValue = kFirstValue - 2;
    std::uint64_t m_lastSerial = 0;
    std::uint32_t m_block = 0;  // the block handles come from now; 0: none yet
    std::uint32_t m_nextInBlock = 0;
    std::set<std::uint32_t> m_blocks;  // every block this process took
    bool m_withoutBlocks = false;
};

bool IsLiveWindow(HWND window)
{
    return CWindowTable::Instance().Find(window) != nullptr;
}

// ---------------------------------------------------------------------------
// The calling thread's queue. The thread's windows are destroyed and its
// queue closed when the thread ends.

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
    AnswerSentMessages();
    std::function<void()> call;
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
    if (call)
        call();
    return true;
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
        if (until)
            m_wake.wait_until(lock, *until);
        else
            m_wake.wait(lock);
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
            m_wake.wait_until(lock, *deadline);
        else if (deadline)
            m_wake.wait_for(lock, std::chrono::milliseconds(100));  // re-checking responsiveness
        else
            m_wake.wait(lock);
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

}  // namespace

// ---------------------------------------------------------------------------
// Classes

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass)
{
    if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXW) || !windowClass->lpszClassName ||
        IS_INTRESOURCE(windowClass->lpszClassName) || !*windowClass->lpszClassName || windowClass->cbWndExtra < 0 ||
        windowClass->cbClsExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return CClassTable::Instance().Register(*windowClass);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE)
{
    const std::shared_ptr<const CWindowClass> windowClass = CClassTable::Instance().Find(className);
    if (!windowClass) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (CWindowTable::Instance().HasWindowsOfClass(*windowClass)) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    CClassTable::Instance().Remove(*windowClass);
    return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* windowClass)
{
    const std::shared_ptr<const CWindowClass> found = CClassTable::Instance().Find(className);
    if (!found || !windowClass) {
        SetLastError(found ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *windowClass = found->info;
    return found->atom;
}

// ---------------------------------------------------------------------------
// Windows

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    const std::shared_ptr<const CWindowClass> windowClass = CClassTable::Instance().Find(className);
    if (!windowClass) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    const bool messageOnly = parent == HWND_MESSAGE;
    if (messageOnly) {
        parent = nullptr;
    } else if (parent && !IsLiveWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }

    auto record = std::make_shared<CWindowRecord>();
    record->threadId = GetCurrentThreadId();
    record->queue = CurrentQueue();
    record->windowClass = windowClass;
    record->procedure = windowClass->info.lpfnWndProc;
    record->instance = instance;
    record->parent = parent;
    record->id = reinterpret_cast<LONG_PTR>(menu);
    record->style = style;
    record->exStyle = exStyle;
    record->extraBytes.resize(static_cast<std::size_t>(windowClass->info.cbWndExtra));
    record->messageOnly = messageOnly;
    const HWND window = CWindowTable::Instance().Add(std::move(record));

    CREATESTRUCTW create{};
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parent;
    create.cy = height;
    create.cx = width;
    create.y = y;
    create.x = x;
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = className;
    create.dwExStyle = exStyle;

    if (!CallProcedure(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
        CallProcedure(window, WM_NCDESTROY, 0, 0);
        CWindowTable::Instance().Remove(window);
        return nullptr;
    }
    if (CallProcedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    // A top-level window of a class that takes messages from other processes
    // becomes visible to them.
    if (!parent && !messageOnly && !(style & WS_CHILD)) {
        std::u16string title;
        if (CWindowTable::Instance().With(window, [&](CWindowRecord& r) { title = r.text; }))
            winx::ipc::OnTopLevelWindowCreated(window, windowClass->name, title, GetCurrentThreadId());
    }
    return window;
}

namespace {

// WM_DESTROY goes to a window before its children are destroyed,
// WM_NCDESTROY after them, so each parent outlives its children.
void DestroyTree(HWND window, const std::shared_ptr<CThreadQueue>& queue)
{
    SendMessageW(window, WM_DESTROY, 0, 0);
    for (HWND child : CWindowTable::Instance().ChildrenOf(window)) {
        if (const std::shared_ptr<CWindowRecord> record = CWindowTable::Instance().Find(child);
            record && CWindowTable::Instance().BeginDestroy(child))
            DestroyTree(child, record->queue);
    }
    SendMessageW(window, WM_NCDESTROY, 0, 0);
    winx::ipc::OnWindowDestroyed(window);
    CWindowTable::Instance().Remove(window);
    queue->ForgetWindow(window);
}

}  // namespace

BOOL DestroyWindow(HWND window)
{
    const std::shared_ptr<CWindowRecord> record = CWindowTable::Instance().Find(window);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (record->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A second call while the window is being destroyed (from its own
    // WM_DESTROY, say) has nothing left to do.
    if (CWindowTable::Instance().BeginDestroy(window))
        DestroyTree(window, record->queue);
    return TRUE;
}

namespace {

// A window of another process that published it, when the handle is not one
// of this process's.
std::optional<winx::PublishedWindow> OtherProcessWindow(HWND window)
{
    if (!window || winx::IsHandleOfThisProcess(window))
        return std::nullopt;
    return winx::ipc::FindOtherProcessWindow(window);
}

}  // namespace

BOOL IsWindow(HWND window)
{
    return IsLiveWindow(window) || OtherProcessWindow(window) ? TRUE : FALSE;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName)
{
    std::optional<std::u16string> name;
    if (className && IS_INTRESOURCE(className)) {
        // A class atom is this process's own: only its windows can match.
        const std::shared_ptr<const CWindowClass> windowClass = CClassTable::Instance().Find(className);
        if (!windowClass)
            return nullptr;
        name = windowClass->name;
    } else if (className) {
        name = className;
    }
    std::optional<std::u16string> title;
    if (windowName)
        title = windowName;
    const std::optional<std::u16string> key = name ? std::optional(ClassKey(*name)) : std::nullopt;
    if (HWND own = CWindowTable::Instance().FindTopLevel(key ? &*key : nullptr, title ? &*title : nullptr))
        return own;
    if (className && IS_INTRESOURCE(className))
        return nullptr;
    return winx::ipc::FindOtherProcessWindowByClass(name ? &*name : nullptr, title ? &*title : nullptr);
}

HWND GetParent(HWND window)
{
    HWND parent = nullptr;
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) { parent = r.parent; });
    return parent;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId)
{
    DWORD threadId = 0;
    if (!CWindowTable::Instance().With(window, [&](CWindowRecord& r) { threadId = r.threadId; })) {
        const std::optional<winx::PublishedWindow> other = OtherProcessWindow(window);
        if (!other)
            return 0;
        if (processId)
            *processId = other->processId;
        return other->threadId;
    }
    if (processId)
        *processId = GetCurrentProcessId();
    return threadId;
}

namespace {

// The word a Get/SetWindowLongPtrW index names; null for a bad index.
LONG_PTR* WindowWord(CWindowRecord& record, int index, LONG_PTR& scratch)
{
    switch (index) {
    case GWLP_USERDATA:
        return &record.userData;
    case GWLP_ID:
        return &record.id;
    default:
        break;
    }
    if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= record.extraBytes.size()) {
        std::memcpy(&scratch, record.extraBytes.data() + index, sizeof scratch);
        return &scratch;
    }
    return nullptr;
}

}  // namespace

LONG_PTR GetWindowLongPtrW(HWND window, int index)
{
    LONG_PTR value = 0;
    bool valid = true;
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
        switch (index) {
        case GWLP_WNDPROC:
            value = reinterpret_cast<LONG_PTR>(r.procedure);
            return;
        case GWLP_HINSTANCE:
            value = reinterpret_cast<LONG_PTR>(r.instance);
            return;
        case GWLP_HWNDPARENT:
            value = reinterpret_cast<LONG_PTR>(r.parent);
            return;
        case GWL_STYLE:
            value = static_cast<LONG_PTR>(r.style);
            return;
        case GWL_EXSTYLE:
            value = static_cast<LONG_PTR>(r.exStyle);
            return;
        default:
            break;
        }
        LONG_PTR scratch = 0;
        if (const LONG_PTR* word = WindowWord(r, index, scratch))
            value = *word;
        else
            valid = false;
    });
    if (!valid)
        SetLastError(ERROR_INVALID_INDEX);
    return value;
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value)
{
    LONG_PTR previous = 0;
    bool valid = true;
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) {
        switch (index) {
        case GWLP_WNDPROC:
            previous = reinterpret_cast<LONG_PTR>(r.procedure);
            r.procedure = reinterpret_cast<WNDPROC>(value);
            return;
        case GWL_STYLE:
            previous = static_cast<LONG_PTR>(r.style);
            r.style = static_cast<DWORD>(value);
            return;
        case GWL_EXSTYLE:
            previous = static_cast<LONG_PTR>(r.exStyle);
            r.exStyle = static_cast<DWORD>(value);
            return;
        default:
            break;
        }
        LONG_PTR scratch = 0;
        LONG_PTR* word = WindowWord(r, index, scratch);
        if (!word) {
            valid = false;
            return;
        }
        previous = *word;
        *word = value;
        if (word == &scratch)
            std::memcpy(r.extraBytes.data() + index, &scratch, sizeof scratch);
    });
    if (!valid)
        SetLastError(ERROR_INVALID_INDEX);
    return previous;
}

namespace {

// Copies text into a caller's buffer of `room` units with its terminator,
// cut to fit; returns the units copied without the terminator.
int CopyText(const std::u16string& text, LPWSTR buffer, int room)
{
    if (!buffer || room <= 0)
        return 0;
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(room - 1));
    std::memcpy(buffer, text.data(), count * sizeof(char16_t));
    buffer[count] = u'\0';
    return static_cast<int>(count);
}

bool IsOwnWindow(HWND window)
{
    DWORD threadId = 0;
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) { threadId = r.threadId; });
    return threadId == GetCurrentThreadId();
}

}  // namespace

int GetClassNameW(HWND window, LPWSTR name, int room)
{
    std::u16string className;
    if (!CWindowTable::Instance().With(window, [&](CWindowRecord& r) { className = r.windowClass->name; })) {
        const std::optional<winx::PublishedWindow> other = OtherProcessWindow(window);
        if (!other)
            return 0;
        className = other->className;
    }
    return CopyText(className, name, room);
}

BOOL SetWindowTextW(HWND window, LPCWSTR text)
{
    if (!IsLiveWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR text, int room)
{
    // Another thread's window is read directly, so that asking for a title
    // never waits on a busy thread.
    if (IsOwnWindow(window))
        return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(std::max(room, 0)),
                                             reinterpret_cast<LPARAM>(text)));
    std::u16string stored;
    if (!CWindowTable::Instance().With(window, [&](CWindowRecord& r) { stored = r.text; }))
        return 0;
    return CopyText(stored, text, room);
}

int GetWindowTextLengthW(HWND window)
{
    if (IsOwnWindow(window))
        return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
    int length = 0;
    CWindowTable::Instance().With(window, [&](CWindowRecord& r) { length = static_cast<int>(r.text.size()); });
    return length;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto setText = [window](LPCWSTR text) {
        std::u16string value = text && !IS_INTRESOURCE(text) ? std::u16string(text) : std::u16string();
        const std::u16string title = value;
        if (CWindowTable::Instance().With(window, [&](CWindowRecord& r) { r.text = std::move(value); }))
            winx::ipc::OnWindowTextChanged(window, title);
    };
    switch (message) {
    case WM_NCCREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        setText(create ? create->lpszName : nullptr);
        return TRUE;
    }
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SETTEXT:
        setText(reinterpret_cast<LPCWSTR>(lParam));
        return TRUE;
    case WM_GETTEXT: {
        std::u16string text;
        CWindowTable::Instance().With(window, [&](CWindowRecord& r) { text = r.text; });
        return CopyText(text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)));
    }
    case WM_GETTEXTLENGTH: {
        LRESULT length = 0;
        CWindowTable::Instance().With(window, [&](CWindowRecord& r) { length = static_cast<LRESULT>(r.text.size()); });
        return length;
    }
    case WM_QUERYENDSESSION:
        return TRUE;
    default:
        return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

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

BOOL TranslateMessage(const MSG*)
{
    return FALSE;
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
// Timers

UINT_PTR SetTimer(HWND window, UINT_PTR timerId, UINT elapse, TIMERPROC timerProc)
{
    elapse = ClampElapse(elapse);
    if (!window)
        return CurrentQueue()->SetTimer(nullptr, timerId, elapse, timerProc);
    const std::shared_ptr<CWindowRecord> record = CWindowTable::Instance().Find(window);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    record->queue->SetTimer(window, timerId, elapse, timerProc);
    return timerId != 0 ? timerId : 1;
}

BOOL KillTimer(HWND window, UINT_PTR timerId)
{
    std::shared_ptr<CThreadQueue> queue;
    if (!window) {
        queue = CurrentQueue();
    } else if (const std::shared_ptr<CWindowRecord> record = CWindowTable::Instance().Find(window)) {
        queue = record->queue;
    } else {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return queue->KillTimer(window, timerId) ? TRUE : FALSE;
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

// ---------------------------------------------------------------------------
// CMessageLoop

namespace {

thread_local CMessageLoop* t_currentLoop = nullptr;

template <class T>
BOOL AddUnique(std::vector<T*>& list, T* item)
{
    if (!item || std::find(list.begin(), list.end(), item) != list.end())
        return FALSE;
    list.push_back(item);
    return TRUE;
}

template <class T>
BOOL RemoveItem(std::vector<T*>& list, T* item)
{
    const auto found = std::find(list.begin(), list.end(), item);
    if (found == list.end())
        return FALSE;
    list.erase(found);
    return TRUE;
}

template <class T>
bool Contains(const std::vector<T*>& list, T* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

CMessageLoop::CMessageLoop() : m_outer(t_currentLoop)
{
    t_currentLoop = this;
    winx::EnsureMessageQueue();
}

CMessageLoop::~CMessageLoop()
{
    if (t_currentLoop == this)
        t_currentLoop = m_outer;
}

CMessageLoop* CMessageLoop::Current()
{
    return t_currentLoop;
}

BOOL CMessageLoop::AddMessageFilter(CMessageFilter* filter)
{
    QB_ASSERT_OWNER_THREAD(m_affinity);
    return AddUnique(m_filters, filter);
}

BOOL CMessageLoop::RemoveMessageFilter(CMessageFilter* filter)
{
    QB_ASSERT_OWNER_THREAD(m_affinity);
    return RemoveItem(m_filters, filter);
}

BOOL CMessageLoop::AddIdleHandler(CIdleHandler* handler)
{
    QB_ASSERT_OWNER_THREAD(m_affinity);
    return AddUnique(m_idleHandlers, handler);
}

BOOL CMessageLoop::RemoveIdleHandler(CIdleHandler* handler)
{
    QB_ASSERT_OWNER_THREAD(m_affinity);
    return RemoveItem(m_idleHandlers, handler);
}

int CMessageLoop::Run()
{
    QB_ASSERT_OWNER_THREAD(m_affinity);
    bool doIdle = true;
    int passCount = 0;
    for (;;) {
        while (doIdle && !PeekMessageW(&m_msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(passCount++))
                doIdle = false;
        }
        const BOOL got = GetMessageW(&m_msg, nullptr, 0, 0);
        if (got == -1)
            continue;
        if (!got)
            break;
        if (!PreTranslateMessage(&m_msg)) {
            TranslateMessage(&m_msg);
            DispatchMessageW(&m_msg);
        }
        if (IsIdleMessage(&m_msg)) {
            doIdle = true;
            passCount = 0;
        }
    }
    return static_cast<int>(m_msg.wParam);
}

BOOL CMessageLoop::IsIdleMessage(const MSG* message)
{
    switch (message->message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
    case WM_PAINT:
    case kSystemCaretTimer:
        return FALSE;
    default:
        return TRUE;
    }
}

BOOL CMessageLoop::OnIdle(int)
{
    // A snapshot, so that a handler may add or remove handlers; one removed
    // during the pass is not asked any more.
    const std::vector<CIdleHandler*> handlers = m_idleHandlers;
    BOOL wantsMore = FALSE;
    for (CIdleHandler* handler : handlers) {
        if (Contains(m_idleHandlers, handler) && handler->OnIdle())
            wantsMore = TRUE;
    }
    return wantsMore;
}

BOOL CMessageLoop::PreTranslateMessage(MSG* message)
{
    const std::vector<CMessageFilter*> filters = m_filters;
    for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
        if (Contains(m_filters, *it) && (*it)->PreTranslateMessage(message))
            return TRUE;
    }
    return FALSE;
}
