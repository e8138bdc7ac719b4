#include "qbclient/store/sql/SQLiteConnectionRef.h"

#include "qbclient/store/items/Base.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnection.h"
#include "qbclient/store/sql/SQLiteConnectionMgr.h"
#include "qbclient/store/sql/SQLiteStatement.h"

#include "qbclient/core/threads/Lock.h"

#include <sqlite3.h>

CSQLiteConnectionRef::CSQLiteConnectionRef(CBase* base, bool temporary) : m_base(base), m_temporary(temporary)
{
    CSQLiteConnectionMgr& manager = base->GetConnectionMgr();
    m_connection = manager.GetConnection();
    if (m_connection == nullptr) {
        CString error;
        manager.GetLastErrorText(error);
        CString message;
        message.Format(u"\"%s\", error: %s", base->GetDatabasePath(), error.IsEmpty() ? u"unknown" : error.GetString());
        throw CDBException(CDBException::CantGetConnection, message);
    }
    m_connection->AddRef();
}

CSQLiteConnectionRef::~CSQLiteConnectionRef()
{
    // Detaching first, while this holder still keeps the connection alive,
    // is the same as detaching after the release when others remain, and
    // does nothing when this holder was the last.
    if (m_temporary)
        m_connection->Detach();
    m_connection->Release();
}

sqlite3* CSQLiteConnectionRef::GetHandle() const
{
    return m_connection->GetHandle();
}

bool CSQLiteConnectionRef::IsAutocommit() const
{
    return sqlite3_get_autocommit(m_connection->GetHandle()) != 0;
}

const CString& CSQLiteConnectionRef::GetErrorText() const
{
    return m_connection->GetErrorText();
}

void CSQLiteConnectionRef::SetErrorText(const CString& text)
{
    m_connection->SetErrorText(text);
}

bool CSQLiteConnectionRef::Exec(const char16_t* sql)
{
    return ExecUtf8(CString(sql).ToUtf8().c_str());
}

bool CSQLiteConnectionRef::ExecUtf8(const char* sql, int (*callback)(void*, int, char**, char**), void* argument)
{
    char* message = nullptr;
    if (sqlite3_exec(m_connection->GetHandle(), sql, callback, argument, &message) == SQLITE_OK)
        return true;
    m_connection->SetErrorText(CString(message != nullptr ? message : ""));
    sqlite3_free(message);
    return false;
}

namespace {

bool QueryAttrChange(CBase* base, const char16_t* sql, UINT uid, UINT aid, const UINT* afl)
{
    CSharedLockGuard hold(base->GetLock());
    CSQLiteConnectionRef connection(base);
    CSQLiteStatement statement(connection, sql);
    sqlite3_stmt* stmt = statement.Get();
    const bool bound = BindUInt32(stmt, 1, uid) == SQLITE_OK && BindUInt32(stmt, 2, aid) == SQLITE_OK &&
                       (afl == nullptr || BindUInt32(stmt, 3, *afl) == SQLITE_OK);
    if (!bound) {
        statement.UpdateErrorText(false);
        CString message;
        if (afl == nullptr)
            message.Format(u"uid=%u aid=%u", uid, aid);
        else
            message.Format(u"uid=%u aid=%u afl=%08x", uid, aid, *afl);
        throw CDBException(CDBException::CantBindParameter, message);
    }
    return statement.StepRow() && sqlite3_column_int64(stmt, 0) != 0;
}

}  // namespace

bool HasAttrChange(CBase* base, UINT uid, UINT aid)
{
    return QueryAttrChange(base, u"SELECT csn FROM attrs WHERE uid = ? AND aid = ?", uid, aid, nullptr);
}

bool HasAttrChange(CBase* base, UINT uid, UINT aid, UINT afl)
{
    return QueryAttrChange(base, u"SELECT csn FROM attrs WHERE uid = ? AND aid = ? AND afl = ?", uid, aid, &afl);
}
