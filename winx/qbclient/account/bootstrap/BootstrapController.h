#pragma once
// CBootstrapController: which service the client talks to.
//
// The controller keeps the process's service profiles and the active one,
// from the first moment of start-up. The list comes, freshest first, from
// the service (a request on the loader thread, BootstrapLoader.h), from the
// copy stored in the open note database, from the copy saved at the last
// exit (option "LastBootstrapInfo"), from "BootstrapInfo.xml" beside the
// program or compiled in, or from the one built-in profile. How fresh the
// held list is is its load state. Whenever the list or the active profile
// changes, the listeners are told.
//
// Settings read: the registry values "BootstrapServerUrl" and
// "BootstrapServerLanguage" of the options key (read directly, never
// written), the options "LastBootstrapInfo", "LastLogin",
// "LastClientVersion" and "SyncServiceUrl", and the command-line flag
// /NoLastLogin. The default host is the built-in profile's; a database
// name without '#' stands for the legacy host, the value "LegacyServiceHost"
// of the options key's sub-key "Bootstrap" (default "app.quillbox.com").
//
// Ownership: process-wide (CSingletonT), created at start-up after the
// database controller and before the sync controller; its destructor saves
// the list into "LastBootstrapInfo" and stops the loader thread. While it
// lives it fills the log report header's load state and profiles (the
// report provider "bootstrap", AppLogViewerModel.h).
// Threads: every operation may be called from any thread unless noted. One
// lock guards the list, the active index, the load state and the current
// request; reads copy under it and logging and listener calls happen after
// it is left. The listener list has a lock of its own, held while the
// listeners run (on the thread that made the change: the loader thread for
// requests without caller). The controller's lock may be held while a
// request is queued, never the other way round.

#include "qbclient/account/bootstrap/BootstrapLoader.h"

#include "qbclient/app/base/identity/BootstrapProfile.h"

#include "qbclient/store/account/BootstrapProfiles.h"
#include "qbclient/store/items/BaseNotificationListener.h"
#include "qbclient/store/items/ListenerList.h"

#include "qbclient/core/lifetime/Singleton.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <memory>
#include <mutex>
#include <vector>

struct AppLogReportFacts;

// Load states, freshest last.
enum BootstrapLoadState : UINT {
    kBootstrapUnknown = 0,
    kBootstrapLoadedDefault = 1,
    kBootstrapLoadedBundled = 2,
    kBootstrapLoadedLastUsed = 3,
    kBootstrapLoadedDatabase = 4,
    kBootstrapLoadedFresh = 5,
};

class IBootstrapNotificationListener {
public:
    // Reasons of OnBootstrapInfoChanged.
    enum Reason : int {
        kListReplaced = 0,        // the load state stayed the same
        kListAndStateChanged = 1,
        kActiveProfileChanged = 2,
    };
    virtual void OnBootstrapInfoChanged(int reason) = 0;

protected:
    ~IBootstrapNotificationListener() = default;
};

class CBootstrapController : public IBaseControllerNotificationListener,
                             public IBaseNotificationListener,
                             public IBootstrapControllerLoaderDelegateCallback {
public:
    // The command-line flag word's /NoLastLogin.
    static constexpr DWORD kCmdLineNoLastLogin = 0x1000;

    // Loads the saved, packaged or built-in list and registers with the
    // database controller (user-interface thread).
    CBootstrapController();
    virtual ~CBootstrapController();
    CBootstrapController(const CBootstrapController&) = delete;
    CBootstrapController& operator=(const CBootstrapController&) = delete;

    // The process's controller, created on first use; it also becomes the
    // source of the active profile's name (BootstrapProfile.h).
    static CBootstrapController* Instance();

    // Copies the list and its active index; returns the load state.
    UINT GetBootstrapInfo(CBootstrapProfiles& info) const;
    // Replaces the list. Fresh profiles (state 5) keep the profile that was
    // active when the held list was at least "last used".
    void SetBootstrapInfo(const CBootstrapProfiles& info, UINT loadState);
    // True when the active profile changed.
    bool SetActiveProfile(const CString& name);
    CString GetActiveProfileName() const;
    // The active profile's service host: where the macro queries go.
    CString GetActiveServiceHost() const;
    UINT GetLoadState() const;
    CString GetLoadStateName() const;
    // "unknown" ... "loadedFresh"; other values as "%d".
    static CString LoadStateToString(UINT loadState);

    // The host to ask for profiles: "BootstrapServerUrl" when that value
    // exists (even empty), else "SyncServiceUrl" when set, else the default
    // host. Read afresh at every call.
    static CString GetBootstrapServerUrl();
    // The language sent with the request; decided once per process.
    static CString GetBootstrapServerLanguage();
    // Forgets the decided language (tests change the locale).
    static void ResetBootstrapServerLanguage();
    // The default service host (the built-in profile's) and the legacy host
    // that a database name without '#' stands for.
    static CString GetDefaultServiceHost();
    static CString GetLegacyServiceHost();

    // Fresh profiles for a waiting caller (blocks up to `timeoutMs`;
    // 0xFFFFFFFF waits without limit). True when `info` holds them; the
    // held list does not change (the caller adopts them with
    // SetBootstrapInfo(info, 5)).
    bool GetFreshBootstrapInfo(CBootstrapProfiles& info, DWORD timeoutMs);
    // The start-up refresh: true when a request was started.
    bool RefreshBootstrapInfo();

    // Listeners add and remove themselves; no duplicates.
    void AddListener(IBootstrapNotificationListener* listener);
    void RemoveListener(IBootstrapNotificationListener* listener);

    // ---- the database controller's notifications (user-interface thread) ----
    void OnBaseControllerBaseOpened() override;
    void OnBaseClosing() override;

    // The finish of a request without caller (loader thread).
    void OnLoaderDelegateFinished(CBootstrapControllerLoaderDelegate& request) override;

    // The request running for the controller (tests).
    bool HasCurrentRequest() const;

private:
    class BootstrapControllerLoaderDelegateCallback;

    // Steps of construction.
    bool LoadSavedList();
    // The log report header's load state and profiles (a copy of the list).
    void FillReportFacts(AppLogReportFacts& facts) const;
    bool LoadPackagedList();

    // Queues a new request as the current one; under m_lock.
    void StartRequestLocked(const CString& address, IBootstrapControllerLoaderDelegateCallback* callback);
    void NotifyListeners(int reason);
    void LogActiveProfileSet(const CString& listText, UINT loadState);
    // The host of the open database's name.
    static CString GetDatabaseHost(const CString& databaseName);

    mutable std::mutex m_lock;
    CBootstrapProfiles m_info;
    UINT m_loadState = kBootstrapUnknown;
    CRefCountPtr<CBootstrapControllerLoaderDelegate> m_currentRequest;

    CListenerList<IBootstrapNotificationListener> m_listeners;

    std::shared_ptr<const IBootstrapProfileSource> m_profileSource;
    bool m_registeredWithDatabase = false;

    // Last: destroyed (stopped) first, while the members it reports to live.
    CBootstrapLoaderThread m_loaderThread;
};
