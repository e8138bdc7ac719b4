#pragma once
// CMaterialDataBaseController: the queue through which files and note
// resources enter the material library, stored one task after another on
// the material database thread.
//
// A process-wide singleton. It listens to the note database controller
// under "MaterialInsertToDb": the queue is enabled while the note database
// is open and disabled (its thread stopped) while it is closed. The thread
// is the material library's (SetWorker); without one no task is taken.
//
// Threads: tasks are queued and the database notifications arrive on the
// user-interface thread; the controller's state is kept under its own lock
// so that a worker's owner may register it from elsewhere.

#include "qbclient/materials/MaterialInsertTask.h"

#include "qbclient/store/items/BaseNotificationListener.h"

#include "qbclient/core/lifetime/Singleton.h"

#include <memory>
#include <mutex>

class CMaterialDataBaseController : public CSingletonT<CMaterialDataBaseController>, public IBaseNotificationListener {
public:
    CMaterialDataBaseController();
    virtual ~CMaterialDataBaseController();
    CMaterialDataBaseController(const CMaterialDataBaseController&) = delete;
    CMaterialDataBaseController& operator=(const CMaterialDataBaseController&) = delete;

    // Shares the worker (null lets go of it, stopping it first); a new
    // worker starts with the controller's enabled flag.
    void SetWorker(std::shared_ptr<IMaterialInsertWorker> worker);

    // Queues a copy of the task, starting the worker when it is not
    // running. False, with nothing queued, without a worker, while the
    // queue is disabled, or for a task without files and resources.
    bool AddInsertTask(const MaterialInsertTask& task);
    bool IsEnabled() const;

    void OnBaseOpened() override;
    void OnBaseClosing() override;

private:
    mutable std::mutex m_lock;
    bool m_enabled = false;
    std::shared_ptr<IMaterialInsertWorker> m_worker;
};
