#pragma once
// The window core's own records, shared by the files of platform/window/ and
// by nothing else: thread queues, window classes and the window table.
//
// Ownership: each table is a process-wide object made on first use. A
// thread's queue is owned by the thread (CurrentQueue makes it) and shared
// with the windows it owns. Every field of a window record is read and
// written under the window table's lock.

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Thread.h"
#include "platform/Window.h"
#include "platform/window/WindowDirectory.h"
#include "platform/GdiDc.h"
#include "platform/GdiRegion.h"
#include "platform/threads/WaitPump.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace winx::detail {

using SteadyClock = std::chrono::steady_clock;

// A thread that has not looked at its queue for this long, and is not
// waiting in it, counts as hung (SMTO_ABORTIFHUNG).
inline constexpr auto kHungAfter = std::chrono::seconds(5);

inline const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

inline HWND HandleFromValue(std::uint32_t value)
{
    return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(value));
}

inline std::uint32_t ValueFromHandle(HWND window)
{
    return static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(window));
}

// Window class names ignore the case of ASCII letters, as class names are
// ASCII identifiers in practice.
inline std::u16string ClassKey(std::u16string_view name)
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

    // Whether input may be taken for this filter: it is known only once the
    // input is made into a message, so only filters for any window and a
    // range that holds input messages take it.
    bool TakesInput() const
    {
        if (window)
            return false;
        return (first == 0 && last == 0) || (first <= kLastInputMessage && last >= kFirstInputMessage);
    }
    // The range of key (WM_KEYDOWN first) and mouse (WM_MOUSEHWHEEL last)
    // messages.
    static constexpr UINT kFirstInputMessage = 0x0100;
    static constexpr UINT kLastInputMessage = 0x020E;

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
inline void TellAnswered(CSentMessage& sent, LRESULT result, bool delivered)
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

// Pointer or key input waiting in a thread's queue, as it entered; the
// thread makes the window message of it when it takes it.
struct CInputEvent {
    DWORD type = 0;    // INPUT_MOUSE or INPUT_KEYBOARD
    DWORD flags = 0;   // MOUSEEVENTF_* (one event each) or KEYEVENTF_*
    POINT point{0, 0};  // the pointer on the screen
    DWORD data = 0;    // wheel delta or X button
    WORD key = 0;      // virtual key
    WORD scan = 0;     // scan code, or the UTF-16 unit of VK_PACKET
    DWORD time = 0;
    // A message the input method made for the focus window (keyboard
    // input), in its place among the keys; 0: a key.
    UINT imeMessage = 0;
    WPARAM imeWParam = 0;
    LPARAM imeLParam = 0;
};

struct CTimer {
    HWND window;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC procedure;
    std::uint64_t due;  // platform clock ticks
};

inline std::uint64_t NowTicks()
{
    return GetTickCount64();
}

inline UINT ClampElapse(UINT elapse)
{
    return std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
}

// ---------------------------------------------------------------------------
// The message queue of one thread.

class CThreadQueue {
public:
    explicit CThreadQueue(DWORD threadId) : m_threadId(threadId) {}

    DWORD ThreadId() const { return m_threadId; }

    // Queues input; a pointer move right after another replaces it.
    bool PostInput(const CInputEvent& event)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return false;
            const bool isMove = event.type == INPUT_MOUSE && event.flags == MOUSEEVENTF_MOVE;
            if (isMove && !m_input.empty() && m_input.back().type == INPUT_MOUSE &&
                m_input.back().flags == MOUSEEVENTF_MOVE)
                m_input.back() = event;
            else
                m_input.push_back(event);
        }
        WakeWaiter();
        return true;
    }

    bool Post(CPostedEntry entry)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return false;
            m_posted.push_back(std::move(entry));
        }
        WakeWaiter();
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
        WakeWaiter();
        return true;
    }

    void PostQuit(int exitCode)
    {
        {
            std::lock_guard lock(m_mutex);
            m_quitPending = true;
            m_quitCode = exitCode;
        }
        WakeWaiter();
    }

    bool Send(const std::shared_ptr<CSentMessage>& sent)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return false;
            m_sent.push_back(sent);
        }
        WakeWaiter();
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
        WakeWaiter();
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

    // Wakes a waiting thread to look again (at paints, say).
    void Notify() { WakeWaiter(); }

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
        WakeWaiter();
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

    // Wakes the thread where it waits: on its condition, or in its pump.
    void WakeWaiter()
    {
        std::shared_ptr<IWaitPump> pump;
        {
            std::lock_guard lock(m_mutex);
            pump = m_pump;
        }
        m_wake.notify_all();
        if (pump)
            pump->Wake();
    }

    // Sleeps until woken or `until` (the lock is held, and held again on
    // return); a thread with a wait pump runs it meanwhile.
    void Sleep(std::unique_lock<std::mutex>& lock, std::optional<SteadyClock::time_point> until)
    {
        m_pump = ThreadWaitPump();
        if (m_pump) {
            const std::shared_ptr<IWaitPump> pump = m_pump;
            lock.unlock();
            pump->Pump(until);
            lock.lock();
        } else if (until) {
            m_wake.wait_until(lock, *until);
        } else {
            m_wake.wait(lock);
        }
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
    std::shared_ptr<IWaitPump> m_pump;  // the thread's, seen when it last slept
    std::deque<std::shared_ptr<CSentMessage>> m_sent;
    std::deque<CPostedEntry> m_posted;
    std::deque<CInputEvent> m_input;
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

class CClassTable;
// The classes of the system's own controls (Controls.cpp).
void RegisterSystemControlClasses(CClassTable& table);

class CClassTable {
public:
    static CClassTable& Instance()
    {
        static CClassTable table;
        return table;
    }

    CClassTable() { RegisterSystemControlClasses(*this); }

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

    // Where it is: the window rectangle in its parent's client coordinates
    // for a child, in screen coordinates otherwise; the client rectangle in
    // window coordinates (the window's top-left corner is 0, 0).
    RECT rect{0, 0, 0, 0};
    RECT client{0, 0, 0, 0};
    // The place among its siblings: the smaller, the higher.
    std::int64_t zKey = 0;
    // What must be painted, in client coordinates, and whether the
    // background is to be erased and the frame drawn first.
    winx::CRegion update;
    bool erasePending = false;
    bool framePending = false;
    // SetWindowRgn's region in window coordinates; none: the rectangle.
    std::optional<winx::CRegion> shape;
    // The constant opacity of a layered window.
    BYTE alpha = 255;
    // Where a maximized window goes back to.
    std::optional<RECT> restoreRect;
    // The backing store of a top-level window (null for children).
    std::shared_ptr<winx::CSurface> surface;

    bool IsChild() const { return (style & WS_CHILD) && parent; }
    bool IsVisible() const { return (style & WS_VISIBLE) != 0; }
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

public:
    // Runs `use` with the table locked; `use` may call FindLocked and
    // ForEachLocked, and must not call anything that locks the table again
    // or sends messages.
    template <class Use>
    auto Locked(Use&& use)
    {
        std::lock_guard lock(m_mutex);
        return use();
    }

    template <class Visit>
    void ForEachLocked(Visit&& visit) const
    {
        for (const auto& [value, record] : m_windows)
            visit(HandleFromValue(value), *record);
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

private:
    std::mutex m_mutex;
    std::unordered_map<std::uint32_t, std::shared_ptr<CWindowRecord>> m_windows;
    std::uint32_t m_lastValue = kFirstValue - 2;
    std::uint64_t m_lastSerial = 0;
    std::uint32_t m_block = 0;  // the block handles come from now; 0: none yet
    std::uint32_t m_nextInBlock = 0;
    std::set<std::uint32_t> m_blocks;  // every block this process took
    bool m_withoutBlocks = false;
};

inline bool IsLiveWindow(HWND window)
{
    return CWindowTable::Instance().Find(window) != nullptr;
}

// The calling thread's queue, made on first use; the thread's windows are
// destroyed and its queue closed when the thread ends.
std::shared_ptr<CThreadQueue> CurrentQueue();

// Runs the window's procedure on the calling thread (0 for a window that is
// gone).
LRESULT CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Sends to a window of another thread; see SendMessageTimeoutW.
bool SendToOtherThread(const std::shared_ptr<CThreadQueue>& target, HWND window, UINT message, WPARAM wParam,
                       LPARAM lParam, UINT flags, std::optional<DWORD> timeout, LRESULT& result);

// Whether the window is one of the calling thread's.
bool IsOwnWindow(HWND window);

// ---- The tree (Position.cpp) ---------------------------------------------

// The top-level window a window belongs to (itself for a top-level one);
// null for a window that is gone.
HWND TopLevelOf(HWND window);
// The window's top-left corner in its top-level window's coordinates, and
// its client area's.
POINT WindowOffsetInTop(HWND window);
POINT ClientOffsetInTop(HWND window);
// The window's top-left corner on the screen.
POINT WindowScreenOrigin(HWND window);
// The window and all its ancestors have WS_VISIBLE.
bool IsShownOnScreen(HWND window);
// The children of `parent` (null: the top-level windows), top first.
std::vector<HWND> ChildrenTopFirst(HWND parent);
// What of the window may be painted, in its top-level window's coordinates:
// the client area (or with `whole`, the window rectangle) within its shape
// and its ancestors' client areas, without the upper siblings of every
// WS_CLIPSIBLINGS window on the way up and, with WS_CLIPCHILDREN, without
// its own visible children.
CRegion PaintableRegion(HWND window, bool whole, bool clipChildren = true);
// The default position and size of a window made with CW_USEDEFAULT.
RECT DefaultWindowRect(DWORD style, bool child, int x, int y, int width, int height);
// Gives a new window its z-order place (and a top-level one its backing store).
void PlaceNewWindow(HWND window);

// ---- Activation (Focus.cpp) ------------------------------------------------

// A window of the calling thread is about to go: it loses activation and
// focus first.
void OnWindowDestroying(HWND window);
HWND ActivateOnThisThread(HWND window);

// ---- Painting (Paint.cpp) ---------------------------------------------------

// Adds to the update regions (client coordinates of `window`; null: all of
// it) and wakes the window's thread.
void InvalidateWindow(HWND window, const CRegion* area, bool erase, bool frame, bool allChildren);
// The first visible window of the thread that has something to paint,
// parents first; null when none.
HWND FindWindowToPaint(DWORD threadId, const std::function<bool(HWND)>& filterTakes);
// Hands a top-level window's changed area (window coordinates) to the
// display.
void PresentWindow(HWND topLevel, const RECT& dirty);

// ---- The frame (NonClient.cpp, ModalLoop.cpp) -----------------------------

// The frame's thickness on each side for the styles (the caption counted
// in the top).
RECT FrameInsets(DWORD style, DWORD exStyle);
// The default answers of the frame messages.
LRESULT DefaultNcCalcSize(HWND window, WPARAM wParam, LPARAM lParam);
LRESULT DefaultNcHitTest(HWND window, POINT screen);
// The window's answer to WM_GETMINMAXINFO, from the defaults of its monitor.
MINMAXINFO QueryMinMaxInfo(HWND window);
void DefaultNcPaint(HWND window, bool active);
void RunMoveSizeLoop(HWND window, UINT edge, POINT start);

// ---- Input (Input.cpp) -----------------------------------------------------

// Makes the window message of an input event on the thread that takes it
// (hit testing, activation and WM_SETCURSOR on the way); false when the
// event gives no message (no window under it, or eaten by activation).
bool MakeInputMessage(const CInputEvent& event, MSG& msg);
// The thread keyboard input goes to from now on (the one that activated a
// window last).
void SetKeyboardThread(DWORD threadId);

// Copies text into a caller's buffer of `room` units with its terminator,
// cut to fit; returns the units copied without the terminator.
int CopyText(const std::u16string& text, LPWSTR buffer, int room);

}  // namespace winx::detail
