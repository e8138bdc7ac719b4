#include "qbclient/store/sql/DBTransaction.h"

#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnection.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"

#include <optional>
#include <string_view>

CDBTransaction::~CDBTransaction()
{
    try {
        if (m_commitOnExit)
            Commit();
        else
            Rollback();
    } catch (const CDBException&) {
        // Already recorded on the connection.
    }
    // A COMMIT that failed (busy, disk full) leaves SQLite's transaction
    // open; kept open, every later scope on this connection would run inside
    // it and nothing would be written again.
    if (m_failed && m_active && !m_connection.IsAutocommit())
        m_connection.Exec(u"ROLLBACK");
}

CString CDBTransaction::ErrorText(const char16_t* fallback) const
{
    const CString& error = m_connection.GetErrorText();
    return error.IsEmpty() ? CString(fallback) : error;
}

bool CDBTransaction::Begin(const char16_t* sql)
{
    if (!m_connection.IsAutocommit())
        return false;
    std::optional<CSQLiteConnection::CWriteLockRequest> request;
    if (std::u16string_view(sql) == kBeginWrite)
        request.emplace(*m_connection.GetConnection());
    if (m_connection.Exec(sql)) {
        m_active = true;
        return true;
    }
    m_failed = true;
    CString message;
    message.Format(u"CDBTransaction::Begin: %s", m_connection.GetErrorText());
    throw CDBException(CDBException::CantBeginTransaction, message);
}

bool CDBTransaction::Commit()
{
    if (!m_active || m_failed)
        return false;
    // SQLite ends a transaction by itself after some errors (a full disk, an
    // I/O error, a constraint with ON CONFLICT ROLLBACK): the work is gone,
    // and reporting a commit would lose it silently.
    if (m_connection.IsAutocommit()) {
        m_active = false;
        m_failed = true;
        return false;
    }
    if (m_connection.Exec(u"COMMIT")) {
        m_active = false;
        return true;
    }
    m_failed = true;
    CString message;
    message.Format(u"%s (commit)", ErrorText(u"error unknown"));
    throw CDBException(CDBException::CantCommitTransaction, message);
}

bool CDBTransaction::Rollback()
{
    if (!m_active || m_failed)
        return false;
    m_active = false;
    if (m_connection.IsAutocommit() || m_connection.Exec(u"ROLLBACK"))
        return true;
    m_failed = true;
    CString message;
    message.Format(u"%s (rollback)", ErrorText(u"error unknown"));
    throw CDBException(CDBException::CantRollbackTransaction, message);
}
