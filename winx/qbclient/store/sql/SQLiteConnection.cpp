#include "qbclient/store/sql/SQLiteConnection.h"

#include "qbclient/store/sql/SQLiteConnectionMgr.h"

#include <sqlite3.h>

CSQLiteConnection::CSQLiteConnection(CSQLiteConnectionMgr& owner, DWORD generation)
    : m_owner(owner), m_generation(generation), m_statements(*this)
{
}

CSQLiteConnection::~CSQLiteConnection()
{
    m_statements.Clear();
    if (m_handle != nullptr && sqlite3_close(m_handle) != SQLITE_OK) {
        RecordSQLiteError();
        // Something still holds a statement of it: let SQLite close the
        // handle when that goes instead of leaking the file.
        sqlite3_close_v2(m_handle);
    }
}

bool CSQLiteConnection::Open(const std::string& utf8Path)
{
    if (sqlite3_open(utf8Path.c_str(), &m_handle) == SQLITE_OK)
        return true;
    if (m_handle != nullptr) {
        RecordSQLiteError();
        sqlite3_close(m_handle);
        m_handle = nullptr;
    } else {
        m_errorText = u"out of memory (7)";
    }
    return false;
}

CString CSQLiteConnection::DescribeSQLiteError() const
{
    CString text;
    if (m_handle != nullptr)
        text.Format(u"%S (%d)", sqlite3_errmsg(m_handle), sqlite3_extended_errcode(m_handle));
    return text;
}

void CSQLiteConnection::Detach()
{
    m_owner.RemoveConnection(this);
}
