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

#include "qbclient/store/BaseHooks.h"
#include "qbclient/store/BaseNotificationListener.h"
#include "qbclient/store/ListenerList.h"
#include "qbclient/store/ListenerNameRegistry.h"
#include "qbclient/store/TranCallback.h"

#include "qbclient/core/Singleton.h"

#include "platform/Types.h"

#include <atomic>
#include <cstddef>
#include <vector>

class CBase;
class CommitNotification;

class CBaseController : public CSingletonT<CBaseController>, public ITranCallback {
public:
    // The commit flags of a change set that came from another process.
    static constexpr DWORD kReportedChangesFlags = 0x20000;

    CBaseController();
    virtual ~CBaseController();
    CBaseController(const CBaseController&) = delete;
    CBaseController& operator=(const CBaseController&) = delete;

    // ---- the note database ----
    // The database object the controller serves (set once at start-up, null
    // to let go of it); the controller becomes its store's transaction
    // callback.
    void SetDatabase(CBase* database);
    CBase* GetDatabase() const { return m_database.load(std::memory_order_acquire); }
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

    // ---- ITranCallback ----
    void OnTranCommitting(CTran* transaction, DWORD commitFlags) override;
    void OnTranProgress(CTran* transaction, UINT done, UINT total, UINT reserved) override;
    // Builds the commit's change set and queues it on the idle handler.
    void OnTranCommitted(CTran* transaction, DWORD commitFlags) override;
    void OnCommitFailed(CTran* transaction, DWORD failCode, DWORD_PTR callerValue) override;

private:
    // Adds the commit's resource's note to the notes' updated uids unless
    // the transaction created, changed or killed that note itself.
    void AddNoteOfResource(CTran& transaction, CItem& resource, CommitNotification& notification);
    void DeliverChanges(IBaseNotificationListener& listener, const CommitNotification& notification);

    std::atomic<bool> m_closing{false};
    std::atomic<CBase*> m_database{nullptr};
    std::atomic<IBaseChangeModel*> m_changeModel{nullptr};
    std::atomic<IBaseChangeReporter*> m_changeReporter{nullptr};
    CListenerList<IBaseNotificationListener> m_baseListeners;
    CListenerNameRegistry m_listenerNames;
    CListenerList<IBaseControllerNotificationListener> m_controllerListeners;
};
