#pragma once
// CListenerWindowController: owns the listener window and its thread
// (ListenerWindow.h), and passes the window's reload notifications on to
// the listeners registered with it.
//
// A process-wide controller (CSingletonT), made in the application's fixed
// start-up order and destroyed at exit. Construction starts the thread
// "listenerWindowThread"; destruction closes the window, waits for the
// thread (ten one-second waits) and drops what is still queued. A thread
// that has not ended by then is not killed: the line "CListenerWindowController:
// listener thread did not end" is logged and the window object is kept
// alive for it, so nothing it still touches is freed under it.
//
// Threads: AddListener, RemoveListener, SetTargetWindow and GetListenerWindow
// from any thread; RunNextEntry on the user-interface thread. The listeners
// are called on the listener thread, under the list lock: they must be safe
// to call from there, and must not add or remove listeners from inside.

#include "platform/Sync.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/ui/common/ListenerWindow.h"

#include <memory>
#include <vector>

// Notifications the listener window passes on (slot order kept).
class IListenerWindowNotification {
public:
    virtual void OnReloadOptions() = 0;
    virtual void OnReloadAccounts() = 0;
    virtual void OnTimeChange() = 0;

protected:
    ~IListenerWindowNotification() = default;
};

class IListenerWindowNotificationListener : public IListenerWindowNotification {
protected:
    ~IListenerWindowNotificationListener() = default;
};

class CListenerWindowController : public CSingletonT<CListenerWindowController>, public IListenerWindowCallback {
public:
    CListenerWindowController();
    virtual ~CListenerWindowController();
    CListenerWindowController(const CListenerWindowController&) = delete;
    CListenerWindowController& operator=(const CListenerWindowController&) = delete;

    // Borrowed: a listener stays registered until it removes itself. A
    // listener already registered is not added twice.
    void AddListener(IListenerWindowNotificationListener* listener);
    void RemoveListener(IListenerWindowNotificationListener* listener);

    // The listener window's handle (null until it exists).
    HWND GetListenerWindow() const;
    // The window queued work goes to; null clears it.
    void SetTargetWindow(HWND target);
    // See CListenerWindow::RunNextEntry.
    bool RunNextEntry();

    // IListenerWindowCallback (listener thread).
    void OnListenerWindowCreated(CListenerWindow& window) override;
    void OnListenerWindowDestroyed(CListenerWindow& window) override;
    void OnReloadAccounts(CListenerWindow& window) override;
    void OnReloadOptions(CListenerWindow& window) override;
    void OnTimeChange(CListenerWindow& window) override;

private:
    template <class Call>
    void NotifyListeners(Call call);

    std::unique_ptr<CListenerWindow> m_window;
    CCriticalSection m_listenersLock;
    std::vector<IListenerWindowNotificationListener*> m_listeners;
};
