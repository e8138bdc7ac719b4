#pragma once
// The periods in which the program was used: the usage metrics controller
// cuts UTC time into sessions of a fixed length (in days) and numbers them
// (session n covers [n * length, (n + 1) * length) of the UTC day numbers);
// the table usage holds one row per session in which the program ran.
//
// CUsageSessionStore records sessions: a session that begins while the
// database is closed, or before its usage table was checked, stays pending
// (only the latest) and is written once the database is ready. Any thread
// may call it; its lock comes before the database's. CUsageHelper answers the two questions the in-app message rules
// ask: how many sessions fell into the last n local days, and on how many
// of those days the program ran at all.

#include "platform/Types.h"

#include <mutex>

class CQBBase;
class CSQLiteConnectionRef;

class CUsageSessionStore {
public:
    explicit CUsageSessionStore(CQBBase* base) : base(base) {}

    // Checks the table's columns and makes the table again when they differ.
    bool EnsureTable();
    bool CreateTable(CSQLiteConnectionRef& connection);
    // True also when the session was recorded before.
    bool AddSession(UINT session);

    // The database opened: the table is checked and a pending session written.
    void Open();
    // A new session began: it is written at once when it can be, else kept
    // pending for the next open. True only when this call wrote it.
    bool RegisterSession(UINT session);
    // The database closes: forgets the table check and the pending session.
    void Reset();

    bool IsTableReady();
    UINT GetPendingSession();

    CQBBase* base;

private:
    // Under m_lock.
    bool WritePending();

    std::mutex m_lock;
    bool m_tableReady = false;
    UINT m_pendingSession = 0;  // 0: none
};

class CUsageHelper {
public:
    CUsageHelper(CQBBase* base, double sessionLength) : base(base), sessionLength(sessionLength) {}

    // 0 when the database is closed, n is 0 or the query fails.
    UINT GetSessionCountForLastNDays(UINT n);
    // 0 to n; 0 when the database is closed, n is 0 or a query fails.
    UINT GetActiveDaysForLastNDays(UINT n);

    CQBBase* base;
    double sessionLength;

private:
    // The session of a UTC day number.
    UINT SessionOf(double date) const;
    // The UTC day number at which the current local day began.
    static double StartOfToday();
};
