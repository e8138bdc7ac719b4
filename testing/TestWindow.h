#pragma once
// CTestWindow: a window for tests whose messages go to a handler and are
// recorded, in the order its procedure saw them.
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

// Created with a pointer to this object as its creation parameter, which the
// procedure keeps in GWLP_USERDATA. The class is registered once per process.
class CTestWindow {
public:
    using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

    explicit CTestWindow(Handler handler = {}) : m_handler(std::move(handler)) {}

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
        m_window = CreateWindowExW(0, ClassName(), name, parent ? WS_CHILD : WS_OVERLAPPED, 1, 2, 3, 4, parent,
                                   nullptr, nullptr, this);
        return m_window;
    }

    HWND Handle() const { return m_window; }

    std::vector<UINT> Messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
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
            self->m_messages.push_back(message);
        }
        if (self->m_handler) {
            if (const std::optional<LRESULT> answer = self->m_handler(window, message, wParam, lParam))
                return *answer;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    Handler m_handler;
    HWND m_window = nullptr;
    mutable std::mutex m_mutex;
    std::vector<UINT> m_messages;
};

}  // namespace coralink::testing
