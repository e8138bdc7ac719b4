#pragma once
// CRecordingWindow: a test window of its own class that records the
// messages it gets (window, message, wParam, lParam) and otherwise answers
// as DefWindowProcW does, unless a handler answers first. Shared by the
// window core's tests.

#include "platform/Window.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace winx::testing {

struct CRecorded {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class CRecordingWindow {
public:
    using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

    // Registers the class `className` (once per name in the process) with
    // these class styles and background.
    CRecordingWindow(const char16_t* className, UINT classStyle = 0, HBRUSH background = nullptr)
        : m_className(className)
    {
        WNDCLASSEXW info{};
        info.cbSize = sizeof info;
        info.style = classStyle;
        info.lpfnWndProc = &CRecordingWindow::Procedure;
        info.hbrBackground = background;
        info.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        info.lpszClassName = className;
        RegisterClassExW(&info);
    }
    ~CRecordingWindow()
    {
        if (IsWindow(m_window))
            DestroyWindow(m_window);
    }
    CRecordingWindow(const CRecordingWindow&) = delete;
    CRecordingWindow& operator=(const CRecordingWindow&) = delete;

    HWND Create(DWORD style, int x, int y, int width, int height, HWND parent = nullptr, DWORD exStyle = 0)
    {
        m_window = CreateWindowExW(exStyle, m_className.c_str(), u"recording", style, x, y, width, height, parent,
                                   nullptr, nullptr, this);
        return m_window;
    }

    HWND Handle() const { return m_window; }
    void SetHandler(Handler handler) { m_handler = std::move(handler); }

    const std::vector<CRecorded>& Recorded() const { return m_recorded; }
    void Clear() { m_recorded.clear(); }
    // The messages recorded, in order, leaving out those not in `only`
    // (empty: none left out).
    std::vector<UINT> Messages(const std::vector<UINT>& only = {}) const
    {
        std::vector<UINT> messages;
        for (const CRecorded& r : m_recorded) {
            if (only.empty() || std::find(only.begin(), only.end(), r.message) != only.end())
                messages.push_back(r.message);
        }
        return messages;
    }
    // The last record of a message, if any.
    std::optional<CRecorded> Last(UINT message) const
    {
        for (auto it = m_recorded.rbegin(); it != m_recorded.rend(); ++it) {
            if (it->message == message)
                return *it;
        }
        return std::nullopt;
    }

private:
    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<CRecordingWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self)
            return DefWindowProcW(window, message, wParam, lParam);
        self->m_recorded.push_back(CRecorded{window, message, wParam, lParam});
        if (self->m_handler) {
            if (const std::optional<LRESULT> answer = self->m_handler(window, message, wParam, lParam))
                return *answer;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    std::u16string m_className;
    HWND m_window = nullptr;
    Handler m_handler;
    std::vector<CRecorded> m_recorded;
};

// Takes and dispatches (after translating) every message the thread has now.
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

// A mouse event at a screen point (a move there first).
inline INPUT MouseAt(POINT screen, DWORD flags)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    // The primary monitor of the null display is 1280 x 1024.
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

}  // namespace winx::testing
