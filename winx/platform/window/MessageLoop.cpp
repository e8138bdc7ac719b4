// The window core: the message loop with filters and idle handlers.
#include "platform/Window.h"

#include <algorithm>
#include <vector>

// ---------------------------------------------------------------------------
// CMessageLoop

namespace {

// The caret-blink timer of the system: like mouse moves and paints, it does
// not count as activity for the idle passes.
constexpr UINT kSystemCaretTimer = 0x0118;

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

