#pragma once
// CDBTransaction: a scoped SQL transaction on the calling thread's
// connection.
//
// Begin opens it only when the connection is not inside one already; an
// inner scope then does nothing and the outermost decides. The usual
// pattern is Begin, the work, Commit on success; every other way out rolls
// back in the destructor (or commits, for an owner that set commit-on-exit).
// A failing BEGIN, COMMIT or ROLLBACK throws CDBException; the destructor
// swallows its own failure.
//
// The store's transactions write, and other processes write the same file:
// Begin takes SQLite's write lock at once (BEGIN IMMEDIATE), so that a
// writer that finds it taken waits in the busy handler, in turn with the
// other writers, instead of reading first and then being refused the
// upgrade to a writer at once.

#include "platform/String.h"

class CSQLiteConnectionRef;

class CDBTransaction {
public:
    explicit CDBTransaction(CSQLiteConnectionRef& connection) : m_connection(connection) {}
    ~CDBTransaction();
    CDBTransaction(const CDBTransaction&) = delete;
    CDBTransaction& operator=(const CDBTransaction&) = delete;

    // True when this call opened a transaction; false, doing nothing, inside
    // an open one.
    bool Begin(const char16_t* sql = kBeginWrite);

    static constexpr const char16_t* kBeginWrite = u"BEGIN IMMEDIATE";
    // True when this object's transaction was committed; false when it has
    // none, failed before, or was already rolled back (by SQLite after an
    // error, or by a ROLLBACK elsewhere).
    bool Commit();
    // The same for rolling back.
    bool Rollback();

    bool IsActive() const { return m_active; }
    bool HasFailed() const { return m_failed; }
    void SetCommitOnExit(bool commit) { m_commitOnExit = commit; }

private:
    // The connection's error text, or the given fallback when it is empty.
    CString ErrorText(const char16_t* fallback) const;

    CSQLiteConnectionRef& m_connection;
    bool m_active = false;
    bool m_failed = false;
    bool m_commitOnExit = false;
};
