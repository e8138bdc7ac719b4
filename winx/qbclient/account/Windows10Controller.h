#pragma once
// What the program asks of a packaged installation (a Windows Store
// package with its own identity): whether it runs packaged, the platform's
// alert toasts and its badge. This system never runs with a package
// identity, so IsPackaged is false and both platform hooks leave the work
// to their callers.

#include "qbclient/core/lifetime/Singleton.h"

#include "platform/String.h"
#include "platform/Types.h"

class CWindows10Controller : public CSingletonT<CWindows10Controller> {
public:
    CWindows10Controller();
    virtual ~CWindows10Controller() = default;

    // Fixed for the process: the install channel and referral reported to
    // the service depend on it.
    bool IsPackaged() const { return m_isPackaged; }
    // False: the platform showed nothing, and the alert box shows its own
    // window.
    bool ShowAlertToast(const CString& title, const CString& text, const CString& image, const CString& arguments);
    // False: the caller keeps its own badge.
    bool UpdateBadgeCount(UINT unreadCount);

private:
    const bool m_isPackaged;
};
