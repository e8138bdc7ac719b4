#pragma once
// CLimitsController: the service's account limits of team-edition accounts
// (service level 3), kept in the note database and refreshed from the user
// store every "LimitsUpdateDays" days; it answers the limit questions of the
// size alerts, the notebook import and the editors' note-size check, with
// the built-in limits wherever nothing usable is stored.
//
// Ownership: process-wide (CSingletonT); keeps no limits in memory.
// Threads: the refresh runs on the user-store client thread in a
// transaction of its own; the getters read on any thread through the note
// database's own locking. The controller holds no lock.

#include "qbclient/api/clients/UserStoreClient.h"

#include "qbclient/store/items/BaseNotificationListener.h"

#include "platform/Types.h"

class CQBBase;

// The user-store call of a refresh; it stores what the service answered.
class CAccountLimitsUpdateDelegate : public qbsync::CUserStoreClientDelegate {
public:
    // The database the answer goes to (the process's note database when
    // null); it must outlive the run.
    explicit CAccountLimitsUpdateDelegate(CQBBase* database = nullptr) : m_database(database) {}
    // False when the call failed, the database is closed or the store or
    // commit failed; nothing is stored then.
    bool Execute(qbsync::CUserStoreClient& client) override;

private:
    CQBBase* m_database;
};

class CLimitsController : public IBaseNotificationListener {
public:
    // The service level whose limits are kept.
    static constexpr int32_t kServiceLevel = 3;

    // Registers with the database controller for its openings.
    CLimitsController();
    virtual ~CLimitsController();
    CLimitsController(const CLimitsController&) = delete;
    CLimitsController& operator=(const CLimitsController&) = delete;

    static CLimitsController* Instance();

    // The stored limit when the database is open and the field is stored
    // and not 0, else the built-in one. Sizes of 2^32 bytes or more read as
    // 0xFFFFFFFF.
    UINT GetMaxNotebooks() const;
    UINT GetMaxNoteSize() const;
    UINT GetMaxResourceSize() const;

    // The note database has been opened (user-interface thread): queues a
    // refresh when the stored one is missing or "LimitsUpdateDays" days or
    // more away from today. True when one was queued.
    void OnBaseOpened() override;
    bool QueueRefreshIfDue();

    // Whether limits refreshed on `updated` (a day number, 0: never) are due
    // on `today` with a period of `periodDays`.
    static bool IsRefreshDue(double updated, double today, DWORD periodDays);
};
