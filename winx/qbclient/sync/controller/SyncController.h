#pragma once
// CSyncController: the user-interface side owner of synchronisation. It is
// the only object that starts a sync run, it decides when automatic runs are
// due, it receives every callback of the sync engine (run started and
// stopped, status, progress, log lines, rate configuration, sync state,
// conflicts, activity-log entries, authentication questions) and turns them
// into notifications delivered on the user-interface thread or into prompts.
//
// Most operations run on the UI thread; the engine's callbacks arrive on
// the sync pool's threads and reach the UI only through idle-time calls.
// The controller is also the note database's sync hooks: a closing database
// stops the run, the pool and the writer with bounded waits.

#include "qbclient/sync/controller/SyncControllerHooks.h"
#include "qbclient/sync/controller/SyncNotifications.h"
#include "qbclient/sync/controller/SyncPolling.h"

#include "qbclient/account/AuthTokenProviderCallback.h"
#include "qbclient/account/ui/SignInRequests.h"
#include "qbclient/account/bootstrap/BootstrapController.h"
#include "qbclient/core/lifetime/RefCount.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/store/items/BaseNotificationListener.h"
#include "qbclient/store/notedb/BaseControllerHooks.h"
#include "qbclient/sync/base/SyncCallbacks.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/run/SyncClientTask.h"

#include "platform/Handle.h"
#include "platform/Sync.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class CQBBase;

// The service-driven sync period in minutes (from the service's polling
// rate); 15 until the service names one.
extern std::atomic<DWORD> serviceSyncMinutes;
// 1 while a run is under way (the search controller defers its index work).
extern std::atomic<LONG> g_syncRunning;

class CSyncController : public CSingletonT<CSyncController>,
                        public IBaseNotificationListener,
                        public IBaseControllerNotificationListener,
                        public IBootstrapNotificationListener,
                        public ISyncPollingNotificationListener,
                        public qbsync::IAuthTokenProviderCallback,
                        public qbsync::ISyncUsageMetricsCallback,
                        public qbsync::ISyncActivityLogCallback,
                        public qbsync::ISyncStateCallback,
                        public qbsync::ISyncConflictCallback,
                        public qbsync::ISyncRateConfigCallback,
                        public qbsync::ISyncClientTaskCallback,
                        public qbsync::ISyncLogCallback,
                        public IBaseSyncHooks,
                        public ISyncSignInService {
public:
    static constexpr const char16_t* kRateConfigFileName = u".syncRateConfig.json";
    // How long a closing database waits for the run, the pool and the
    // writer before it goes on with a log line.
    static constexpr DWORD kCloseWaitMs = 60000;

    // `database` is the account's note database the runs work on; null
    // takes the database controller's open note database at each use.
    explicit CSyncController(CQBBase* database = nullptr);
    virtual ~CSyncController();
    CSyncController(const CSyncController&) = delete;
    CSyncController& operator=(const CSyncController&) = delete;

    // The UI layer's answers (not owned); null restores the headless ones.
    void SetHooks(ISyncControllerHooks* hooks) { m_hooks.store(hooks); }
    ISyncControllerHooks& Hooks() const;

    // ---- runs and schedule (UI thread) ----
    // Starts a run; false when one is active (nothing changes) or the run
    // could not be made.
    bool StartSync(DWORD flags);
    bool IsSyncRunning() const;
    bool CanStartAutoSync();
    bool GetNextAutoSyncTime(double& when);
    bool RequestAutoSync(DWORD flags);
    bool SyncIfLinkedNotebook(UINT notebookUid, DWORD flags);
    // Stops the active run and waits for it, running the idle-time calls
    // meanwhile; false when no run was active. `timeoutMs` bounds the wait
    // (INFINITE: until the run ends).
    bool StopSyncAndWait(DWORD timeoutMs = INFINITE);
    void ConfigureSyncContext();
    CString GetServiceHost() const;
    void SetServiceHost(const CString& host) override;
    void ResetForClosedDatabase();

    int GetStatus() const { return m_status.load(); }
    int GetLastError() const { return m_lastError.load(); }

    // ---- listeners (any thread; called on the UI thread) ----
    void AddListener(ISyncNotificationListener* listener);
    void RemoveListener(ISyncNotificationListener* listener);

    // ---- the instant note sync (any thread) ----
    // A single note is being synced: a run starting meanwhile waits for it,
    // so the two never write the same notes at once.
    void OnNoteSyncStarted() { ResetEvent(m_noteSyncIdle.Get()); }
    void OnNoteSyncFinished() { SetEvent(m_noteSyncIdle.Get()); }

    // ---- credentials ----
    // The user name up to its first '#', and the password.
    void SetCredentials(const CString& userName, const CString& password) override;
    CString GetUserName() const;
    bool HasPassword() const;
    bool IsAuthDeclined() const { return m_authDeclined.load(); }

    // ---- signing in and out (UI thread) ----
    // Signs in through the service, with the second-factor loop; the
    // remembered account then holds a one-way verifier of the password.
    bool SignInWithPassword(const CString& userName, const CString& host, int kind,
                            const CString& password) override;
    CString GetContextHost() override;
    bool RemoveSavedCredentials(const CString& userName);
    bool UpdateUserVault(const quillbox::orbis::User& user);
    void ResetSignIn();
    void RevokeSession();
    // "Password update needed", the remembered password forgotten, then the
    // reset-password page; true when the page opened.
    bool ShowPasswordExpiredFor(const CString& userName);
    // After a run failed with error 6 or 14: true when settled here (a
    // notice shown and the account's termination queued).
    bool HandleAuthTokenExpired();
    bool TerminateAccount(bool removeDatabase);
    // Signs the user out because the device's access expired; from other
    // threads through the UI thread, waited for when `wait`.
    void ForceSignOut(bool wait);
    // A copy (0600, in the private data folder) of a database that holds
    // changes the service never got; its path, or empty when none was made.
    static CString BackupDatabaseWithUnsentChanges(CQBBase& base, const CString& databasePath);

    // ---- repair and dumps ----
    bool RepairUnsyncableNotes();
    bool SetItemAttrCsn(UINT uid, UINT aid, UINT csn);

    // IBaseNotificationListener
    void OnBaseOpened() override {}
    void OnBaseClosing() override;
    // IBaseControllerNotificationListener
    void OnBaseControllerBaseOpened() override;
    void OnBaseControllerBaseFullyOpened() override;
    // IBootstrapNotificationListener
    void OnBootstrapInfoChanged(int reason) override;
    // The polling thread reported changes.
    void OnSyncPollingChangesExist() override;

    // qbsync::IAuthTokenProviderCallback
    bool OnAuthTokenProviderAuthenticationUsername(CQBBase* database, std::string& userName,
                                                   bool& supportsTwoFactor) override;
    bool OnAuthTokenProviderAuthenticationPassword(CQBBase* database, const std::string& userName,
                                                   std::string& password) override;
    bool OnAuthTokenProviderAuthenticationSSO(CQBBase* database, const std::string& userName,
                                              std::string& ssoToken) override;
    bool OnAuthTokenProviderAuthenticationOneTimeCode(CQBBase* database, const std::string& pendingToken,
                                                      const std::string& deliveryHint,
                                                      std::string& oneTimeCode) override;
    bool OnAuthTokenProviderBusinessSecurityLogin(CQBBase* database, std::string& businessToken) override;
    void OnAuthTokenProviderBusinessRemoved(CQBBase* database) override;
    void OnAuthTokenProviderUserUpdated(CQBBase* database, const quillbox::orbis::User& user) override;
    bool OnAuthTokenProviderOpenIdCredentials(CQBBase*, CString&, CString&) override { return false; }
    bool OnAuthTokenProviderConfirmOpenIdUserCreation(CQBBase* database, const CString& accountName) override;
    void OnAuthTokenProviderOpenIdAssociated(CQBBase* database, bool succeeded) override;

    // The one-time code of a second factor: on the UI thread through the
    // prompt hook, on any other thread through a requestor that the UI
    // thread answers (a termination ends the wait as a refusal).
    bool AskOneTimeCode(const CString& pendingToken, const CString& deliveryHint, CString& code);

    // The business's additional sign-in step: asked at most once per state
    // of the provider (a refusal is kept unless `force`); from other
    // threads through the UI thread. True when its page was launched.
    bool BusinessSecurityLogin(bool force);
    // Opens the business security login page signed in: the address holds a
    // digest of the session, so it reaches the browser through a private
    // redirect file and is logged without its query.
    bool LaunchBusinessSecurityLoginPage();
    // The browser came back from the page.
    void CompleteBusinessSecurityLogin(bool succeeded);

    // qbsync engine callbacks
    void GetUsageMetricsSession(std::int32_t& count) override;
    void AddActivityLogEntry(const ActivityLogEntry& entry) override;
    void OnSyncStateReceived(const quillbox::orbis::SyncState* state) override;
    void OnSyncConflict(const quillbox::orbis::Note& note) override;
    bool OnSyncRateConfigChanged(const quillbox::orbis::ClientSyncRateConfig& config) override;
    void OnSyncClientTaskStarted(qbsync::CSyncClientTask* task) override;
    void OnSyncClientTaskStopped(qbsync::CSyncClientTask* task) override;
    void Log(int level, const char16_t* text) override;
    void SetStatusAndLog(int status, int level, const char16_t* text) override;
    void SetStatus(int status) override;
    void SetProgress(std::uintptr_t syncLogValue, unsigned done, unsigned total) override;
    void Dump(const char16_t* name, const char16_t* data) override;
    int GetLogLevel() override;

    // IBaseSyncHooks (a closing database quiesces sync)
    void StopAndWait() override;
    void StopThreadPool() override;
    void WaitForWriters() override;
    void SetLargeResourceThreshold(ULONGLONG bytes) override;
    void OnDatabaseClosed() override;
    void RunOpenConversions(CQBBase& base) override;
    UINT GetUnsyncedNotesNotebook(CQBBase& base, CTran& tran) override;

private:
    CQBBase* Database() const;
    bool IsDatabaseOpen() const;
    bool LoadRateConfigOverride(const quillbox::orbis::ClientSyncRateConfig& config);
    void LogRateConfig(const char16_t* heading);
    void LogRunResult(const SyncRunSummary& summary, const char16_t* statusText);
    // Runs `call` for each listener on the UI thread (queued from others).
    template <class Call>
    void Notify(const char16_t* name, Call call);
    CRefCountPtr<qbsync::CSyncClientTask> ActiveTask() const;
    // Stores a status and tells the listeners when it changed.
    void UpdateStatus(int status);
    bool IsUiThread() const;

    CQBBase* const m_database;
    std::atomic<ISyncControllerHooks*> m_hooks{nullptr};

    std::atomic<int> m_status{0};
    std::atomic<int> m_lastError{0};
    std::atomic<unsigned> m_progressDone{0};
    std::atomic<unsigned> m_progressTotal{0};

    // Signalled while no single note is being synced.
    winx::CHandle m_noteSyncIdle{CreateEventW(nullptr, TRUE, TRUE, nullptr)};

    mutable std::mutex m_taskLock;
    CRefCountPtr<qbsync::CSyncClientTask> m_activeTask;

    // The user's credentials and the declined flag, shared with the token
    // provider's threads.
    mutable std::mutex m_credentialsLock;
    CString m_username;
    CString m_password;
    std::atomic<bool> m_authDeclined{false};

    bool m_rateConfigOverride = false;
    std::mutex m_rateConfigLock;
    double m_rateConfigFileTime = 0;
    std::atomic<double> m_runStartTime{0};

    std::recursive_mutex m_listenersLock;
    std::vector<ISyncNotificationListener*> m_listeners;

    // Tells the database controller how each run ended (an e-mail change,
    // the out-of-memory alert).
    class CBaseControllerSyncListener : public ISyncNotificationListener {
    public:
        void OnSyncFinished(DWORD flags, const SyncRunSummary* summary) override;
    };
    CBaseControllerSyncListener m_baseControllerListener;
};
