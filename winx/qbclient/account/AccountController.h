#pragma once
// CAccountController: tells interested windows when a commit changed one of
// the account-wide values on the note database's base item (the user's full
// name, privilege level and photo, the business id, name and role).
//
// Commits happen on any thread; the controller gathers the change flags
// they set and reports their union once per idle pass of the thread that
// created it (the user-interface thread). Changes of a database that is
// closing are dropped.
//
// Ownership: process-wide (CSingletonT), created on first use; it watches
// the process's note database for its whole life.
// Threads: OnBaseTranCommitted on the committing thread, touching only the
// pending flags under their lock; listeners are called from OnIdle only,
// under the listener list's own lock and never under the flags lock.

#include "qbclient/store/items/ListenerList.h"
#include "qbclient/store/notedb/QBBase.h"

#include "platform/String.h"
#include "platform/Types.h"
#include "platform/Window.h"

#include <mutex>

class CItem;

// Change flags of OnAccountInfoChanged.
enum AccountInfoFlags : DWORD {
    kUserFullNameChanged = 0x1,
    kUserPrivilegeLevelChanged = 0x2,
    kBusinessIdChanged = 0x100,
    kBusinessNameChanged = 0x200,
    kBusinessUserRoleChanged = 0x400,
    kUserPhotoImageChanged = 0x1000,
};

// "none" for 0; else the names of the set flags in table order, separated
// by a blank, and any remaining bits as "0x%04x".
CString AccountInfoFlagsToString(DWORD flags);

class IAccountNotificationListener {
public:
    virtual void OnAccountInfoChanged(DWORD flags) = 0;

protected:
    ~IAccountNotificationListener() = default;
};

class CAccountController : public CQBBase::ICallback, public CIdleHandler {
public:
    // Watches `database` (the process's note database when null) and adds
    // its idle handler to the calling thread's message loop, when it has one.
    explicit CAccountController(CQBBase* database = nullptr);
    virtual ~CAccountController();
    CAccountController(const CAccountController&) = delete;
    CAccountController& operator=(const CAccountController&) = delete;

    // The process's controller, created on first use.
    static CAccountController* Instance();

    void AddListener(IAccountNotificationListener* listener);
    void RemoveListener(IAccountNotificationListener* listener);

    // ---- the note database (CQBBase::ICallback) ----
    void OnBaseUpgrade(CTran* tran, bool* deny) override;
    void OnBaseClosing(CQBBase* base) override;
    void OnBaseTranCommitted(CTran* tran, DWORD commitFlags) override;

    // ---- the idle pass (user-interface thread) ----
    BOOL OnIdle() override;

    // Whether the commit wrote or removed the attribute (id and type) of the
    // item.
    static bool WasAttributeChanged(const CItem& item, UINT aid, UINT type);

private:
    CQBBase* m_database;
    CMessageLoop* m_messageLoop;

    std::mutex m_flagsLock;
    DWORD m_pendingFlags = 0;

    CListenerList<IAccountNotificationListener> m_listeners;
};
