#pragma once
// CSQLiteConnection: one open SQLite connection of an item store, used by
// one thread (see SQLiteConnectionMgr.h), shared by reference count between
// the manager's map, the thread's slot and the holders of the moment
// (CSQLiteConnectionRef). The last reference closes it.

#include "qbclient/store/sql/StatementCache.h"

#include "qbclient/core/lifetime/RefCount.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <string>

struct sqlite3;
class CSQLiteConnectionMgr;

class CSQLiteConnection : public CRefCount<CSQLiteConnection> {
public:
    // `generation` is the manager's generation of the database path the
    // connection is opened on.
    CSQLiteConnection(CSQLiteConnectionMgr& owner, DWORD generation);

    // Opens the file (UTF-8 path); on failure the error text holds SQLite's
    // message and extended code.
    bool Open(const std::string& utf8Path);

    sqlite3* GetHandle() const { return m_handle; }
    CSQLiteConnectionMgr& GetOwner() const { return m_owner; }
    DWORD GetGeneration() const { return m_generation; }
    CSQLiteStatementCache& GetStatementCache() { return m_statements; }

    // The connection's last error.
    const CString& GetErrorText() const { return m_errorText; }
    void SetErrorText(CString text) { m_errorText = std::move(text); }
    // SQLite's present message and extended code, "<message> (<code>)".
    CString DescribeSQLiteError() const;
    // Sets the error text to DescribeSQLiteError().
    void RecordSQLiteError() { m_errorText = DescribeSQLiteError(); }

    // Takes this connection away from the calling thread and out of the
    // manager's map (the references those held are dropped).
    void Detach();

private:
    friend class CRefCount<CSQLiteConnection>;
    // Finalizes the cached statements and closes the handle.
    ~CSQLiteConnection() override;

    sqlite3* m_handle = nullptr;
    CString m_errorText;
    CSQLiteConnectionMgr& m_owner;
    const DWORD m_generation;
    CSQLiteStatementCache m_statements;
};
