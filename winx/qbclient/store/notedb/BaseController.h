#pragma once
// CBaseController: the process-wide controller of the note database and the
// hub of its change notifications.
//
// Every commit of the database's store reaches the controller on the
// committing thread (it is the store's default transaction callback), which
// collects the created, updated and killed uids by kind into a change set
// (CommitNotification) and queues it as an idle-time call; when the
// user-interface thread is idle the change set is delivered, in list order,
// to each IBaseNotificationListener whose interest mask covers a kind of it.
// Changes that another process made to the same database file arrive as a
// change report (ReportBaseChanges) and are delivered the same way.
//
// The controller also keeps the listeners of its own notifications
// (IBaseControllerNotificationListener) and the names under which listeners
// registered, for diagnostics.
//
// It watches the note database it serves (CQBBase::ICallback): the stages of
// opening run the steps registered for them and tell the listeners that the
// database opened or is closing; progress events become the texts of the
// open-database progress window (IBaseUi); faults the database reports
// become crash reports (IBaseCrashReporter) without ending the program.

#include "qbclient/store/items/BaseHooks.h"
#include "qbclient/store/items/BaseNotificationListener.h"
#include "qbclient/store/items/ListenerList.h"
#include "qbclient/store/items/ListenerNameRegistry.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/items/TranCallback.h"
#include "qbclient/store/notedb/BaseControllerHooks.h"

#include "qbclient/core/lifetime/Singleton.h"

#include "platform/Types.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

class CBase;
class CommitNotification;

class CBaseController : public CSingletonT<CBaseController>, public CQBBase::ICallback, public ITranCallback {
public:
    // The commit flags of a change set that came from another process.
    static constexpr DWORD kReportedChangesFlags = 0x20000;

    CBaseController();
    virtual ~CBaseController();
    CBaseController(const CBaseController&) = delete;
    CBaseController& operator=(const CBaseController&) = delete;

    // ---- the note database ----
    // The note database the controller serves (set once at start-up, null
    // to let go of it): the controller becomes its store's transaction
    // callback, registers its CQBBase::ICallback with it and takes its
    // answers as the change model.
    void SetDatabase(CQBBase* database);
    // A bare item store, without the note database's callbacks and answers
    // (the store's own tools and tests): only the transaction callback.
    void SetDatabase(CBase* store);
    void SetDatabase(std::nullptr_t) { Attach(nullptr, nullptr); }
    CBase* GetDatabase() const { return m_database.load(std::memory_order_acquire); }
    // Null while a bare store (or nothing) is served.
    CQBBase* GetNoteDatabase() const { return m_noteDatabase.load(std::memory_order_acquire); }
    // The note database while it is open, else null.
    static CQBBase* GetOpenNoteDatabase();
    bool IsDatabaseOpen() const;
    // True while the database is being closed.
    bool IsClosing() const { return m_closing.load(std::memory_order_acquire); }
    // Marks the database as closing for the lifetime of the scope; the
    // previous value comes back at its end.
    class CClosingScope {
    public:
        explicit CClosingScope(CBaseController& controller)
            : m_controller(controller), m_previous(controller.m_closing.exchange(true))
        {
        }
        ~CClosingScope() { m_controller.m_closing.store(m_previous); }
        CClosingScope(const CClosingScope&) = delete;
        CClosingScope& operator=(const CClosingScope&) = delete;

    private:
        CBaseController& m_controller;
        bool m_previous;
    };

    // ---- hooks of the layers above (BaseHooks.h); not owned ----
    void SetChangeModel(IBaseChangeModel* model) { m_changeModel.store(model); }
    IBaseChangeModel* GetChangeModel() const { return m_changeModel.load(); }
    void SetChangeReporter(IBaseChangeReporter* reporter) { m_changeReporter.store(reporter); }
    // Null restores the headless answers.
    void SetUi(IBaseUi* ui) { m_ui.store(ui); }
    void SetCrashReporter(IBaseCrashReporter* reporter) { m_crashReporter.store(reporter); }
    // BaseControllerHooks.h; null restores the defaults.
    void SetSyncHooks(IBaseSyncHooks* hooks) { m_syncHooks.store(hooks); }
    void SetAppHooks(IBaseAppHooks* hooks) { m_appHooks.store(hooks); }
    IBaseSyncHooks& SyncHooks() const;
    IBaseAppHooks& AppHooks() const;

    // ---- opening and closing (user-interface thread) ----
    // Open flags of OpenDatabase.
    static constexpr DWORD kOpenMoveFromPreviousLocation = 0x1;
    static constexpr DWORD kOpenSkipFolderWarnings = 0x2;
    // Opens the account's database "<databases folder>/<name>.lnb" (closing
    // an open one first); true when it is open. Without a note database
    // served, the controller makes and owns one.
    bool OpenDatabase(const CString& name, DWORD flags);
    // Closes the open database after quiescing every other user of it;
    // false when none was open.
    bool CloseBase();
    // A name that can never name a database file: empty, or holding a path
    // separator, "..", or a control character. Such names are refused
    // whether or not a file of that name exists.
    static bool IsUnsafeDatabaseName(const CString& name);
    // The databases folder (created), a separator, the name and ".lnb".
    static CString GetDatabasePath(const CString& name);
    bool TryGetDatabaseName(CString& name) const;
    CString GetDatabaseName() const;
    // The database name up to its first "#".
    bool TryGetAccountName(CString& name) const;
    CString GetAccountName() const;
    CString GetAccountDisplayName() const;
    // For the log: path, size, drive type and free space; remembers the
    // size at open. Empty while no database is open.
    CString DescribeOpenDatabase();
    // Path, size and the change since the open.
    CString DescribeClosingDatabase() const;
    // The steps run once at the close: before (closing) and after (closed)
    // the file is closed.
    class ICloseDelegate {
    public:
        virtual ~ICloseDelegate() = default;
        virtual void Run(CQBBase& base) = 0;
    };
    void AddClosingDelegate(std::shared_ptr<ICloseDelegate> delegate);
    void AddClosedDelegate(std::shared_ptr<ICloseDelegate> delegate);
    // Logs and tells the user that the database at `path` failed to open.
    void ReportDatabaseOpenError(const CString& path, DWORD code);
    // After a sync run: a changed account e-mail renews the title; a run
    // that ended for lack of memory (result 8) raises "SyncFailOOMAlert".
    void OnSyncFinished(DWORD syncResult);

    // ---- finalizing the opened database (BaseControllerFinalize.cpp) ----
    void FinalizeOpenDatabase();
    bool RelocateUnsyncedNotes();
    bool ExtractBusinessSharedNotebooks();
    // Rebuilds every attribute table, then opens the database again.
    bool ReindexAttributes();
    // The optimizer's phases (flags skip them) and an optional vacuum.
    bool OptimizeDatabase(DWORD optimizerFlags, bool vacuum);

    // ---- commit failure reports (BaseCommitFailures.cpp) ----
    void ReportBaseReadOnly(const CString& path);
    void ReportLimitCheckError(UINT callerValue, UINT limitCode, const CString& errorText);
    bool IsLimitReportShown() const { return m_limitReportShown.load(); }

    // ---- the database files (BaseDatabaseFiles.cpp) ----
    // Moves the program's local folders to another data folder; true when
    // every folder was copied.
    bool MoveDataFolder(const CString& sourceFolder, const CString& targetFolder, const CString& databaseName,
                        HWND owner);
    // Moves the files of a database found only in the previous default
    // location; true when that location became the data folder again.
    bool MoveFilesToNewDefaultLocation(const CString& databasePath);
    bool DeleteDatabaseFiles(const CString& databasePath, HWND owner);
    bool ListDatabaseFiles(std::vector<CString>& list, bool namesOnly);

    // ---- steps run once at a stage of opening ----
    // Each list holds one reference to each step until its stage comes (the
    // next open); a step added again before then stays in once. The lists
    // are used on the thread that opens the database.
    class IOpenDelegate {
    public:
        virtual ~IOpenDelegate() = default;
        // An opening step that answers false refuses the open; an opened
        // step that answers false keeps the opened notifications back.
        virtual bool Run(CQBBase& base) = 0;
    };
    void AddOpeningDelegate(std::shared_ptr<IOpenDelegate> delegate);
    void AddOpenedDelegate(std::shared_ptr<IOpenDelegate> delegate);

    // ---- listeners ----
    // Sets the interest mask and the name; true when the listener was
    // appended, false when it was registered already.
    bool AddListener(IBaseNotificationListener* listener, const char16_t* name, DWORD interestMask);
    // True when the listener was registered. A listener removed during a
    // delivery gets no further call of it.
    bool RemoveListener(IBaseNotificationListener* listener);
    bool AddControllerListener(IBaseControllerNotificationListener* listener);
    bool RemoveControllerListener(IBaseControllerNotificationListener* listener);
    // Snapshots of the lists, in list order (the caller holds the list's
    // section).
    std::vector<IBaseNotificationListener*> BaseNotificationListenersVector();
    std::vector<IBaseControllerNotificationListener*> BaseControllerNotificationListenersVector();
    CListenerNameRegistry& GetListenerNames() { return m_listenerNames; }

    // ---- deliveries (user-interface thread) ----
    // A change set: nothing while the database is not open.
    void DeliverCommitNotification(const CommitNotification& notification);
    // OnBaseOpened / OnBaseClosing to the listeners that asked for them.
    void DeliverBaseOpened();
    void DeliverBaseClosing();
    void DeliverControllerBaseOpened();
    void DeliverControllerBaseFullyOpened();

    // ---- changes of other processes ----
    // A change report's payload (BaseChangeReport.h) becomes a change set of
    // the uids that still belong to a list of their kind. Nothing while no
    // database is open or when the report is about another database.
    void ReportBaseChanges(const BYTE* payload, size_t size);
    // The other side: reports this process's changes of one kind to the main
    // program through the registered reporter. False without a reporter, an
    // open database or its identity.
    bool SendBaseChanges(UINT reportKind, const std::vector<UINT>& uids);

    // ---- CQBBase::ICallback (on the thread that opens, closes or commits) ----
    // Logs; the controller never refuses an upgrade.
    void OnBaseUpgrade(CTran* tran, bool* deny) override;
    // Runs the opening steps; the first that answers false refuses the open.
    void OnBaseOpening(CQBBase* base, bool* deny) override;
    // Runs the opened steps, then tells the controller listeners and the
    // base listeners (mask bit 0) that the database opened.
    void OnBaseOpened(CQBBase* base) override;
    // Tells the base listeners (mask bit 1) that the database is closing.
    void OnBaseClosing(CQBBase* base) override;
    void OnBaseQuotaExceeded(CQBBase* base) override;
    void OnBaseTranCommitted(CTran* tran, DWORD commitFlags) override;
    // A fault of kind 1 is reported once per user, of kind 2 twice; other
    // kinds are only logged. The count is kept in the options' registry key.
    void OnBaseException(CTran* tran, DWORD commitFlags, const char16_t* message, DWORD kind) override;
    // The progress text of a stage of opening.
    void OnBaseEvent(const char16_t* name, const char16_t* detail) override;

    // ---- ITranCallback ----
    void OnTranCommitting(CTran* transaction, DWORD commitFlags) override;
    void OnTranProgress(CTran* transaction, UINT done, UINT total, UINT reserved) override;
    // Builds the commit's change set and queues it on the idle handler.
    void OnTranCommitted(CTran* transaction, DWORD commitFlags) override;
    void OnCommitFailed(CTran* transaction, DWORD failCode, DWORD_PTR callerValue) override;

private:
    CQBBase& NoteDatabaseToOpen();
    bool OpenNoteDatabase(const CString& path);
    bool ConfirmFolderLocation(const CString& folder);
    void ClearExpungedItemsOfOtherInstallation(CQBBase& base);
    void Attach(CBase* store, CQBBase* noteDatabase);
    IBaseUi& Ui() const;
    // The path of the transaction's store, else of the served database.
    CString StorePath(CTran* tran) const;
    // Adds the commit's resource's note to the notes' updated uids unless
    // the transaction created, changed or killed that note itself.
    void AddNoteOfResource(CTran& transaction, CItem& resource, CommitNotification& notification);
    void DeliverChanges(IBaseNotificationListener& listener, const CommitNotification& notification);

    std::atomic<bool> m_closing{false};
    std::atomic<CBase*> m_database{nullptr};
    std::atomic<IBaseChangeModel*> m_changeModel{nullptr};
    std::atomic<CQBBase*> m_noteDatabase{nullptr};
    std::atomic<IBaseChangeReporter*> m_changeReporter{nullptr};
    std::atomic<IBaseUi*> m_ui{nullptr};
    std::atomic<IBaseCrashReporter*> m_crashReporter{nullptr};
    std::vector<std::shared_ptr<IOpenDelegate>> m_openingDelegates;
    std::vector<std::shared_ptr<IOpenDelegate>> m_openedDelegates;
    std::vector<std::shared_ptr<ICloseDelegate>> m_closingDelegates;
    std::vector<std::shared_ptr<ICloseDelegate>> m_closedDelegates;
    std::atomic<IBaseSyncHooks*> m_syncHooks{nullptr};
    std::atomic<IBaseAppHooks*> m_appHooks{nullptr};
    std::unique_ptr<CQBBase> m_ownedDatabase;
    std::atomic<bool> m_limitReportShown{false};
    ULONGLONG m_sizeAtOpen = 0;
    CString m_accountEmail;
    CListenerList<IBaseNotificationListener> m_baseListeners;
    CListenerNameRegistry m_listenerNames;
    CListenerList<IBaseControllerNotificationListener> m_controllerListeners;
};
