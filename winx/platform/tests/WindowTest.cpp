#include "platform/Window.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Thread.h"
#include "testing/TestWindow.h"
#include "testing/Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using coralink::testing::CTestWindow;
using coralink::testing::kBound;
using coralink::testing::WaitUntil;

// Takes messages of the calling thread until one matches, dispatching the
// others; false when none came within the bound.
bool PumpUntil(const std::function<bool(const MSG&)>& match)
{
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!winx::WaitForThreadMessage(100))
            continue;
        MSG msg;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            continue;
        DispatchMessageW(&msg);
        if (match(msg))
            return true;
    }
    return false;
}

// A thread that runs a message loop with one window, the way a second user
// interface thread does.
class CLoopThread {
public:
    explicit CLoopThread(CTestWindow::Handler handler = {}, CIdleHandler* idle = nullptr) : m_window(std::move(handler))
    {
        std::promise<void> ready;
        auto started = ready.get_future();
        m_thread = std::thread([this, idle, ready = std::move(ready)]() mutable {
            CMessageLoop loop;
            if (idle)
                loop.AddIdleHandler(idle);
            m_window.Create();
            m_threadId = GetCurrentThreadId();
            ready.set_value();
            m_exitCode = loop.Run();
        });
        started.wait();
    }
    ~CLoopThread() { Stop(); }

    int Stop()
    {
        if (m_thread.joinable()) {
            winx::PostCallToThread(m_threadId, [] { PostQuitMessage(0); });
            m_thread.join();
        }
        return m_exitCode;
    }
    void Join() { m_thread.join(); }

    HWND Window() const { return m_window.Handle(); }
    DWORD ThreadId() const { return m_threadId; }
    const CTestWindow& TestWindow() const { return m_window; }
    int ExitCode() const { return m_exitCode; }

private:
    CTestWindow m_window;
    std::thread m_thread;
    DWORD m_threadId = 0;
    int m_exitCode = -1;
};

}  // namespace

TEST(WindowTest, CreationAndDestructionSendTheirMessagesInOrder)
{
    std::vector<std::pair<HWND, UINT>> order;
    CREATESTRUCTW seen{};
    const auto record = [&](HWND window, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_CREATE)
            seen = *reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (message == WM_CREATE || message == WM_DESTROY || message == WM_NCCREATE || message == WM_NCDESTROY)
            order.emplace_back(window, message);
        if (message == WM_NCDESTROY) {
            EXPECT_TRUE(IsWindow(window));  // still valid during its last message
        }
        return std::nullopt;
    };
    CTestWindow parent(record);
    CTestWindow child(record);
    ASSERT_NE(parent.Create(nullptr, u"Parent"), nullptr);
    EXPECT_EQ(seen.lpCreateParams, &parent);
    EXPECT_EQ(seen.x, 1);
    EXPECT_EQ(seen.cy, 4);
    ASSERT_NE(child.Create(parent.Handle()), nullptr);
    EXPECT_EQ(GetParent(child.Handle()), parent.Handle());

    char16_t title[16];
    EXPECT_EQ(GetWindowTextW(parent.Handle(), title, 16), 6);
    EXPECT_EQ(std::u16string(title), u"Parent");
    EXPECT_EQ(GetWindowTextW(parent.Handle(), title, 4), 3);  // cut to fit, terminated
    EXPECT_EQ(std::u16string(title), u"Par");
    char16_t className[32];
    EXPECT_GT(GetClassNameW(parent.Handle(), className, 32), 0);
    EXPECT_EQ(std::u16string(className), u"CoralinkTestWindow");

    const HWND p = parent.Handle();
    const HWND c = child.Handle();
    order.clear();
    ASSERT_TRUE(DestroyWindow(p));
    const std::vector<std::pair<HWND, UINT>> expected = {
        {p, WM_DESTROY}, {c, WM_DESTROY}, {c, WM_NCDESTROY}, {p, WM_NCDESTROY}};
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(IsWindow(p));
    EXPECT_FALSE(IsWindow(c));
    EXPECT_FALSE(DestroyWindow(p));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

    // A new window does not get a handle just given back.
    CTestWindow next;
    ASSERT_NE(next.Create(), nullptr);
    EXPECT_NE(next.Handle(), p);
    EXPECT_NE(next.Handle(), c);
    DestroyWindow(next.Handle());
}

TEST(WindowTest, ProcedureCanRefuseCreation)
{
    struct Case {
        UINT refusedAt;
        LRESULT answer;
        std::vector<UINT> expected;
    };
    const Case cases[] = {
        {WM_NCCREATE, FALSE, {WM_NCCREATE, WM_NCDESTROY}},
        {WM_CREATE, -1, {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    };
    for (const Case& c : cases) {
        CTestWindow window([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message == c.refusedAt)
                return c.answer;
            return std::nullopt;
        });
        EXPECT_EQ(window.Create(), nullptr);
        EXPECT_EQ(window.Messages(), c.expected);
    }
}

TEST(WindowTest, ClassesAndWindowWords)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"coralinktestwindow";  // the same name in another case
    CTestWindow::ClassName();
    EXPECT_EQ(RegisterClassExW(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);

    CTestWindow window;
    const HWND hwnd = window.Create();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_FALSE(UnregisterClassW(CTestWindow::ClassName(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);

    DWORD processId = 0;
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, &processId), GetCurrentThreadId());
    EXPECT_EQ(processId, GetCurrentProcessId());

    // The class's extra words, then an index past them.
    EXPECT_EQ(SetWindowLongPtrW(hwnd, sizeof(LONG_PTR), 1234), 0);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, sizeof(LONG_PTR)), 1234);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, 0), 0);
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(hwnd, 2 * sizeof(LONG_PTR)), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);

    // Subclassing: the new procedure sees messages first and passes the rest on.
    static WNDPROC s_previous = nullptr;
    static int s_seen;
    s_seen = 0;
    const WNDPROC subclass = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER + 1) {
            ++s_seen;
            return 77;
        }
        return CallWindowProcW(s_previous, w, m, wp, lp);
    };
    s_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclass)));
    EXPECT_NE(s_previous, nullptr);
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 0, 0), 77);
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 2, 0, 0), 0);
    EXPECT_EQ(s_seen, 1);
    EXPECT_TRUE(window.Received(WM_USER + 2));
    EXPECT_FALSE(window.Received(WM_USER + 1));

    EXPECT_TRUE(SetWindowTextW(hwnd, u"renamed"));
    EXPECT_EQ(GetWindowTextLengthW(hwnd), 7);

    // WM_CLOSE's default answer destroys the window.
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(WindowTest, SendMessageToAnotherThreadReturnsTheProcedureResult)
{
    // A window on this thread, which the other thread calls back while this
    // thread waits for its answer.
    CTestWindow local([](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_USER + 11)
            return 5;
        return std::nullopt;
    });
    ASSERT_NE(local.Create(), nullptr);

    std::atomic<DWORD> ranOn{0};
    CLoopThread other([&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_USER + 10) {
            ranOn = GetCurrentThreadId();
            const LRESULT back = SendMessageW(local.Handle(), WM_USER + 11, 0, 0);
            return static_cast<LRESULT>(wParam) + lParam + back;
        }
        return std::nullopt;
    });

    EXPECT_EQ(SendMessageW(other.Window(), WM_USER + 10, 20, 22), 47);
    EXPECT_EQ(ranOn.load(), other.ThreadId());
    EXPECT_NE(ranOn.load(), GetCurrentThreadId());
    EXPECT_TRUE(local.Received(WM_USER + 11));

    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutW(other.Window(), WM_USER + 10, 1, 2, SMTO_NORMAL, 10000, &result), 0);
    EXPECT_EQ(result, 8u);

    // A thread's windows go when it ends, and its queue with them.
    const HWND window = other.Window();
    const DWORD threadId = other.ThreadId();
    other.Stop();
    EXPECT_TRUE(other.TestWindow().Received(WM_DESTROY));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostThreadMessageW(threadId, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
    DestroyWindow(local.Handle());
}

TEST(WindowTest, SendMessageTimeoutGivesUpOnABusyThread)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> busy{false};
    std::atomic<int> lateAnswers{0};
    CLoopThread other([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_USER + 1) {
            busy = true;
            released.wait();
        }
        if (message == WM_USER + 2)
            ++lateAnswers;
        return std::nullopt;
    });
    ASSERT_TRUE(PostMessageW(other.Window(), WM_USER + 1, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return busy.load(); }));

    DWORD_PTR result = 99;
    EXPECT_EQ(SendMessageTimeoutW(other.Window(), WM_USER + 2, 0, 0, SMTO_NORMAL, 20, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(result, 0u);

    // The message is still delivered once the thread reads its queue again.
    release.set_value();
    EXPECT_TRUE(WaitUntil([&] { return lateAnswers.load() == 1; }));
}

TEST(WindowTest, PostedMessagesComeInOrderAndPeekCanLeaveThem)
{
    CTestWindow first;
    CTestWindow second;
    ASSERT_NE(first.Create(), nullptr);
    ASSERT_NE(second.Create(), nullptr);

    ASSERT_TRUE(PostMessageW(first.Handle(), WM_USER + 1, 1, 0));
    ASSERT_TRUE(PostMessageW(second.Handle(), WM_USER + 2, 2, 0));
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP + 3, 3, 0));
    ASSERT_TRUE(PostMessageW(first.Handle(), WM_COMMAND, 4, 0));
    PostQuitMessage(9);  // comes after everything posted
    ASSERT_TRUE(PostMessageW(second.Handle(), WM_USER + 5, 5, 0));

    MSG msg;
    // Looking does not take.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);

    // Filters by window, by thread messages only, and by message range.
    ASSERT_TRUE(PeekMessageW(&msg, second.Handle(), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(msg.hwnd, nullptr);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 4u);

    // The rest in posting order, then the quit message with its code.
    std::vector<WPARAM> order;
    while (GetMessageW(&msg, nullptr, 0, 0))
        order.push_back(msg.wParam);
    EXPECT_EQ(order, (std::vector<WPARAM>{1, 5}));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 9u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

    // Messages posted to a window that is destroyed before they are taken go with it.
    ASSERT_TRUE(PostMessageW(first.Handle(), WM_USER + 6, 6, 0));
    const HWND gone = first.Handle();
    DestroyWindow(gone);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PostMessageW(gone, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(GetMessageW(&msg, gone, 0, 0), -1);
    DestroyWindow(second.Handle());
}

TEST(WindowTest, TimersFireOnTheirWindowsThread)
{
    CTestWindow window;
    ASSERT_NE(window.Create(), nullptr);
    const HWND hwnd = window.Handle();

    EXPECT_EQ(SetTimer(hwnd, 7, 1, nullptr), 7u);
    ASSERT_TRUE(PumpUntil([&](const MSG& m) { return m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == 7; }));
    EXPECT_TRUE(window.Received(WM_TIMER));
    EXPECT_TRUE(KillTimer(hwnd, 7));
    EXPECT_FALSE(KillTimer(hwnd, 7));

    // A thread timer with a procedure, which DispatchMessageW calls.
    static std::atomic<int> s_ticks;
    s_ticks = 0;
    const TIMERPROC tick = [](HWND, UINT, UINT_PTR, DWORD) { ++s_ticks; };
    const UINT_PTR threadTimer = SetTimer(nullptr, 0, 1, tick);
    ASSERT_NE(threadTimer, 0u);
    ASSERT_TRUE(PumpUntil([&](const MSG& m) { return m.message == WM_TIMER && m.wParam == threadTimer; }));
    EXPECT_EQ(s_ticks.load(), 1);
    EXPECT_TRUE(KillTimer(nullptr, threadTimer));

    // A WM_TIMER that no timer made never calls the address it carries.
    ASSERT_TRUE(PostMessageW(hwnd, WM_TIMER, 99, reinterpret_cast<LPARAM>(tick)));
    ASSERT_TRUE(PumpUntil([&](const MSG& m) { return m.message == WM_TIMER && m.wParam == 99; }));
    EXPECT_EQ(s_ticks.load(), 1);

    // A timer set on another thread's window fires on that thread.
    std::atomic<DWORD> firedOn{0};
    CLoopThread other([&](HWND w, UINT message, WPARAM id, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_TIMER && id == 3) {
            KillTimer(w, 3);
            firedOn = GetCurrentThreadId();
        }
        return std::nullopt;
    });
    EXPECT_EQ(SetTimer(other.Window(), 3, 1, nullptr), 3u);
    ASSERT_TRUE(WaitUntil([&] { return firedOn.load() != 0; }));
    EXPECT_EQ(firedOn.load(), other.ThreadId());
    DestroyWindow(hwnd);
}

TEST(WindowTest, TimersFollowThePlatformClock)
{
    winx::CManualClock clock;
    winx::CClockOverride useClock(clock);
    CTestWindow window;
    ASSERT_NE(window.Create(), nullptr);
    ASSERT_EQ(SetTimer(window.Handle(), 1, 1000, nullptr), 1u);

    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    clock.Advance(999);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    clock.Advance(1);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // still due after a look
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

    // A posted message goes before a due timer; a late timer fires once.
    clock.Advance(5000);
    ASSERT_TRUE(PostMessageW(window.Handle(), WM_USER, 0, 0));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

    // Setting the same timer again restarts it; destroying the window ends it.
    clock.Advance(600);
    ASSERT_EQ(SetTimer(window.Handle(), 1, 1000, nullptr), 1u);
    clock.Advance(600);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(window.Handle());
    clock.Advance(1000);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

namespace {

// A loop that records the pass counts of its idle passes.
class CRecordingLoop : public CMessageLoop {
public:
    std::vector<int> passes;

protected:
    BOOL OnIdle(int passCount) override
    {
        passes.push_back(passCount);
        return CMessageLoop::OnIdle(passCount);
    }
};

class CScriptedIdle : public CIdleHandler {
public:
    explicit CScriptedIdle(std::function<BOOL(int call)> script) : m_script(std::move(script)) {}
    BOOL OnIdle() override { return m_script(++m_calls); }
    int Calls() const { return m_calls; }

private:
    std::function<BOOL(int)> m_script;
    int m_calls = 0;
};

class CSwallowingFilter : public CMessageFilter {
public:
    explicit CSwallowingFilter(UINT message) : m_message(message) {}
    BOOL PreTranslateMessage(MSG* message) override { return message->message == m_message; }

private:
    UINT m_message;
};

}  // namespace

TEST(WindowTest, LoopRunsIdlePassesAndEndsWithTheQuitValue)
{
    CRecordingLoop loop;
    EXPECT_EQ(CMessageLoop::Current(), &loop);
    CScriptedIdle* idlePointer = nullptr;
    std::vector<int> idleCallsAt;  // idle calls seen by each handled message

    CTestWindow window([&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_MOUSEMOVE) {
            idleCallsAt.push_back(idlePointer->Calls());
            // Nothing else is queued now: the loop must wait for the timer
            // without an idle pass, as a mouse move is no reason for one.
            SetTimer(hwnd, 1, 10, nullptr);
        }
        if (message == WM_TIMER) {
            KillTimer(hwnd, 1);
            idleCallsAt.push_back(idlePointer->Calls());
            PostMessageW(hwnd, WM_USER + 5, 0, 0);  // swallowed by the filter
        }
        return std::nullopt;
    });
    ASSERT_NE(window.Create(), nullptr);

    CScriptedIdle idle([&](int call) -> BOOL {
        switch (call) {
        case 1:
            return TRUE;  // more to do: a second pass follows at once
        case 2:
            PostMessageW(window.Handle(), WM_MOUSEMOVE, 0, 0);
            return FALSE;
        default:
            PostQuitMessage(42);
            return FALSE;
        }
    });
    idlePointer = &idle;
    CSwallowingFilter filter(WM_USER + 5);
    ASSERT_TRUE(loop.AddIdleHandler(&idle));
    EXPECT_FALSE(loop.AddIdleHandler(&idle));
    ASSERT_TRUE(loop.AddMessageFilter(&filter));

    EXPECT_EQ(loop.Run(), 42);
    EXPECT_EQ(idleCallsAt, (std::vector<int>{2, 2}));
    EXPECT_EQ(idle.Calls(), 3);
    EXPECT_EQ(loop.passes, (std::vector<int>{0, 1, 0}));
    EXPECT_FALSE(window.Received(WM_USER + 5));
    EXPECT_TRUE(loop.RemoveMessageFilter(&filter));
    EXPECT_TRUE(loop.RemoveIdleHandler(&idle));
    EXPECT_FALSE(loop.RemoveIdleHandler(&idle));
    DestroyWindow(window.Handle());
}

TEST(WindowTest, AnotherThreadWakesTheLoopAndPostsCalls)
{
    std::atomic<int> passes{0};
    CScriptedIdle idle([&](int) -> BOOL {
        ++passes;
        return FALSE;
    });
    CLoopThread ui({}, &idle);
    ASSERT_TRUE(WaitUntil([&] { return passes.load() >= 1; }));

    // The loop waits now; a wake makes it run an idle pass again.
    const int before = passes.load();
    ASSERT_TRUE(winx::WakeThread(ui.ThreadId()));
    ASSERT_TRUE(WaitUntil([&] { return passes.load() > before; }));

    // Calls run on the loop's thread, in order with posted messages.
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<DWORD> ranOn{0};
    ASSERT_TRUE(winx::PostCallToThread(ui.ThreadId(), [&] {
        std::lock_guard lock(mutex);
        order.push_back(1);
        ranOn = GetCurrentThreadId();
    }));
    ASSERT_TRUE(PostMessageW(ui.Window(), WM_USER + 2, 0, 0));
    ASSERT_TRUE(winx::PostCallToThread(ui.ThreadId(), [&] {
        std::lock_guard lock(mutex);
        order.push_back(ui.TestWindow().Received(WM_USER + 2) ? 3 : -3);
        PostQuitMessage(17);
    }));
    ui.Join();
    EXPECT_EQ(ui.ExitCode(), 17);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
    EXPECT_EQ(ranOn.load(), ui.ThreadId());

    // A thread without a queue cannot be woken or called.
    EXPECT_FALSE(winx::WakeThread(ui.ThreadId()));
    EXPECT_FALSE(winx::PostCallToThread(ui.ThreadId(), [] {}));
}
