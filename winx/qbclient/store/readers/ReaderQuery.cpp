#include "qbclient/store/readers/ReaderQuery.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/values/UidVector.h"

#include "platform/Unicode.h"

#include <string>

CReaderQuery::CReaderQuery(CQBBase& base, const CString& sql)
    : m_base(base), m_hold(base.GetLock()), m_connection(base), m_statement(m_connection, sql)
{
}

void CReaderQuery::FailBind(const CString& what)
{
    m_statement.UpdateErrorText(false);
    throw CDBException(CDBException::CantBindParameter, what);
}

void CReaderQuery::Check(int rc, const CString& what)
{
    if (rc != SQLITE_OK)
        FailBind(what);
}

void CReaderQuery::BindInt(int index, int value, const CString& what)
{
    Check(sqlite3_bind_int(m_statement, index, value), what);
}

void CReaderQuery::BindUInt(int index, UINT value, const CString& what)
{
    Check(BindUInt32(m_statement, index, value), what);
}

void CReaderQuery::BindInt64(int index, LONGLONG value, const CString& what)
{
    Check(sqlite3_bind_int64(m_statement, index, value), what);
}

void CReaderQuery::BindText(int index, const CString& text, const CString& what)
{
    const std::string utf8 = winx::Utf16ToUtf8(text.GetString());
    Check(sqlite3_bind_text(m_statement, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT), what);
}

void CReaderQuery::BindGuidBlob(int index, const GUID& guid, const CString& what)
{
    Check(sqlite3_bind_blob(m_statement, index, &guid, sizeof(GUID), SQLITE_TRANSIENT), what);
}

void CReaderQuery::BindUids(int index, const std::vector<UINT>& uids, const CString& what)
{
    // An empty set is an empty blob, not NULL (a vector without elements may
    // have no storage).
    const int rc = uids.empty() ? sqlite3_bind_zeroblob(m_statement, index, 0)
                                : sqlite3_bind_blob(m_statement, index, uids.data(),
                                                    static_cast<int>(uids.size() * sizeof(UINT)), SQLITE_TRANSIENT);
    Check(rc, what);
}

void CReaderQuery::BindUids(int index, const CUidVector& uids, const CString& what)
{
    BindUids(index, uids.GetUids(), what);
}

void CReaderQuery::BindUidHashSet(int index, const UidHashSet& uids, const CString& what)
{
    Check(::BindUidHashSet(m_statement, index, uids), what);
}

bool CReaderQuery::IsNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

int CReaderQuery::Int(int column) const
{
    return sqlite3_column_int(m_statement, column);
}

UINT CReaderQuery::UInt(int column) const
{
    return ColumnUInt32(m_statement, column);
}

LONGLONG CReaderQuery::Int64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double CReaderQuery::Double(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

CString CReaderQuery::Text(int column) const
{
    CString text;
    m_statement.ColumnText(column, text);
    return text;
}

GUID CReaderQuery::GuidBlob(int column) const
{
    GUID guid{};
    if (!m_statement.ColumnGuid(column, guid))
        guid = GUID{};
    return guid;
}

CString UidText(UINT uid)
{
    CString text;
    text.Format(u"uid=%u", uid);
    return text;
}

CString UidCountText(std::size_t count)
{
    CString text;
    text.Format(u"vuid.size()=%u", static_cast<UINT>(count));
    return text;
}
