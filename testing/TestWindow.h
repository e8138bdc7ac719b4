#pragma once
// CTestWindow: a window for tests whose messages go to a handler and are
// recorded (with their parameters), in the order its procedure saw them.
// The default class is a plain one; a test may name a class of its own with
// class styles and a background brush. Beside it, the helpers that window
// tests share: pumping the thread's messages and making input events.
//
// Ownership: the test owns the object; the window it creates holds a
// borrowed pointer to it (in GWLP_USERDATA), so the object outlives the
// window. Threads: created and destroyed on the thread that owns the window;
// Messages and Received may be read from any thread.

#include "platform/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace coralink::testing {

// A message as the procedure saw it.
struct CRecordedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A window class of a test's own.
struct CTestWindowClass {
    const char16_t* name;
    UINT style = 0;
    HBRUSH background = nullptr;
};

// Created with a pointer to this object as its creation parameter, which the
// procedure keeps in GWLP_USERDATA. The class is registered once per process.
class CTestWindow {
public:
    using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

    explicit CTestWindow(Handler handler = {}) : m_handler(std::move(handler)) {}
    // Registers the class when no class of that name is registered yet.
    explicit CTestWindow(const CTestWindowClass& windowClass, Handler handler = {})
        : m_handler(std::move(handler)), m_className(windowClass.name)
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = windowClass.style;
        wc.lpfnWndProc = &CTestWindow::Procedure;
        wc.cbWndExtra = 2 * sizeof(LONG_PTR);
        wc.hbrBackground = windowClass.background;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = windowClass.name;
        RegisterClassExW(&wc);
    }
    ~CTestWindow()
    {
        if (m_window && IsWindow(m_window) && GetWindowThreadProcessId(m_window, nullptr) == GetCurrentThreadId())
            DestroyWindow(m_window);
    }
    CTestWindow(const CTestWindow&) = delete;
    CTestWindow& operator=(const CTestWindow&) = delete;

    static const char16_t* ClassName()
    {
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &CTestWindow::Procedure;
            wc.cbWndExtra = 2 * sizeof(LONG_PTR);
            wc.lpszClassName = u"CoralinkTestWindow";
            return RegisterClassExW(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        return u"CoralinkTestWindow";
    }

    HWND Create(HWND parent = nullptr, const char16_t* name = u"test")
    {
        return Create(parent ? WS_CHILD : WS_OVERLAPPED, 1, 2, 3, 4, parent, 0, name);
    }
    HWND Create(DWORD style, int x, int y, int width, int height, HWND parent = nullptr, DWORD exStyle = 0,
                const char16_t* name = u"test")
    {
        m_window = CreateWindowExW(exStyle, m_className ? m_className : ClassName(), name, style, x, y, width, height,
                                   parent, nullptr, nullptr, this);
        return m_window;
    }

    HWND Handle() const { return m_window; }
    void SetHandler(Handler handler) { m_handler = std::move(handler); }

    // Every message, or only those in `only`.
    std::vector<UINT> Messages(const std::vector<UINT>& only = {}) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<UINT> messages;
        for (const CRecordedMessage& r : m_recorded) {
            if (only.empty() || std::find(only.begin(), only.end(), r.message) != only.end())
                messages.push_back(r.message);
        }
        return messages;
    }

    std::vector<CRecordedMessage> Recorded() const
    {
        std::lock_guard lock(m_mutex);
        return m_recorded;
    }

    // The last time a message came, if it did.
    std::optional<CRecordedMessage> Last(UINT message) const
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_recorded.rbegin(); it != m_recorded.rend(); ++it) {
            if (it->message == message)
                return *it;
        }
        return std::nullopt;
    }

    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_recorded.clear();
    }

    bool Received(UINT message) const
    {
        const std::vector<UINT> messages = Messages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

private:
    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<CTestWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self)
            return DefWindowProcW(window, message, wParam, lParam);
        {
            std::lock_guard lock(self->m_mutex);
            self->m_recorded.push_back(CRecordedMessage{window, message, wParam, lParam});
        }
        if (self->m_handler) {
            if (const std::optional<LRESULT> answer = self->m_handler(window, message, wParam, lParam))
                return *answer;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    Handler m_handler;
    const char16_t* m_className = nullptr;
    HWND m_window = nullptr;
    mutable std::mutex m_mutex;
    std::vector<CRecordedMessage> m_recorded;
};

// Takes, translates and dispatches every message the thread has now (up to
// a quit message, which it leaves taken).
inline void PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// A pointer event at a screen point of the null display's 1280 x 1024
// monitor (a move there first).
inline INPUT MouseAt(POINT screen, DWORD flags)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>((static_cast<long long>(screen.x) * 65536 + 1279) / 1280);
    input.mi.dy = static_cast<LONG>((static_cast<long long>(screen.y) * 65536 + 1023) / 1024);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | flags;
    return input;
}

inline INPUT Key(WORD virtualKey, bool up = false)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

}  // namespace coralink::testing
