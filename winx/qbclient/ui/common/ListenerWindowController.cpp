#include "qbclient/ui/common/ListenerWindowController.h"

#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/ui/common/ListenerWindowHooks.h"

#include <algorithm>

namespace {

// The shutdown's waits for the listener thread.
constexpr DWORD kShutdownWaitMs = 1000;
constexpr int kShutdownWaits = 10;

// What WM_CLOSE's lParam says when the owner itself closes the listener.
constexpr LPARAM kOwnerShutdown = -1;

}  // namespace

CListenerWindowController::CListenerWindowController() : m_window(std::make_unique<CListenerWindow>(this))
{
    QB_LOG_DEBUG(u"CListenerWindowController::ctor: %08x\n", qb::AddressForLog(this));
    m_window->SetName(u"listenerWindowThread");
    m_window->Start(&CListenerWindow::ThreadProc, m_window.get());
}

CListenerWindowController::~CListenerWindowController()
{
    QB_LOG_DEBUG(u"CListenerWindowController::dtor: %08x\n", qb::AddressForLog(this));
    if (const HWND window = m_window->GetWindowHandle())
        SendMessageW(window, WM_CLOSE, 0, kOwnerShutdown);
    bool ended = true;
    if (const HANDLE thread = m_window->GetHandle()) {
        ended = false;
        for (int wait = 0; wait < kShutdownWaits && !ended; ++wait)
            ended = WaitForSingleObject(thread, kShutdownWaitMs) != WAIT_TIMEOUT;
    }
    {
        std::lock_guard lock(m_listenersLock);
        m_listeners.clear();
    }
    if (!ended) {
        // Ending a thread from outside would leave its locks and heap state
        // broken; the object stays for the thread, and the process's exit
        // reclaims both.
        qb::ProcessLogger().Error(u"CListenerWindowController: listener thread did not end");
        static_cast<void>(m_window.release());
    }
}

void CListenerWindowController::AddListener(IListenerWindowNotificationListener* listener)
{
    std::lock_guard lock(m_listenersLock);
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CListenerWindowController::RemoveListener(IListenerWindowNotificationListener* listener)
{
    std::lock_guard lock(m_listenersLock);
    std::erase(m_listeners, listener);
}

HWND CListenerWindowController::GetListenerWindow() const
{
    return m_window->GetWindowHandle();
}

void CListenerWindowController::SetTargetWindow(HWND target)
{
    m_window->SetTargetWindow(target);
}

bool CListenerWindowController::RunNextEntry()
{
    return m_window->RunNextEntry();
}

void CListenerWindowController::OnListenerWindowCreated(CListenerWindow& window)
{
    ListenerWindowHooks().StoreListenerWindow(window.GetWindowHandle());
}

void CListenerWindowController::OnListenerWindowDestroyed(CListenerWindow&) {}

template <class Call>
void CListenerWindowController::NotifyListeners(Call call)
{
    std::lock_guard lock(m_listenersLock);
    for (IListenerWindowNotificationListener* listener : m_listeners)
        call(*listener);
}

void CListenerWindowController::OnReloadAccounts(CListenerWindow&)
{
    NotifyListeners([](IListenerWindowNotificationListener& l) { l.OnReloadAccounts(); });
}

void CListenerWindowController::OnReloadOptions(CListenerWindow&)
{
    NotifyListeners([](IListenerWindowNotificationListener& l) { l.OnReloadOptions(); });
}

void CListenerWindowController::OnTimeChange(CListenerWindow&)
{
    NotifyListeners([](IListenerWindowNotificationListener& l) { l.OnTimeChange(); });
}
