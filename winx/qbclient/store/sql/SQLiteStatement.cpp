#include "qbclient/store/sql/SQLiteStatement.h"

#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnection.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/values/UidVector.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/encoding/GuidText.h"
#include "qbclient/core/buffers/MemBlock.h"
#include "qbclient/core/encoding/Utf8.h"

#include <cstring>

namespace {

CSQLiteStatementCache::Entry* TakeEntry(CSQLiteConnectionRef& connection, const CString& sql)
{
    CSQLiteStatementCache::Entry* entry = connection->GetStatementCache().Acquire(sql);
    if (entry == nullptr) {
        const CString& error = connection.GetErrorText();
        CString message;
        message.Format(u"\"%s\", error: %s", sql, error.IsEmpty() ? u"unknown" : error.GetString());
        throw CDBException(CDBException::CantGetStatement, message);
    }
    entry->Take();
    return entry;
}

[[noreturn]] void ThrowBindFailure(const CString& message)
{
    throw CDBException(CDBException::CantBindParameter, message);
}

}  // namespace

CSQLiteStatement::CSQLiteStatement(CSQLiteConnectionRef& connection, const CString& sql, bool oneShot)
    : m_connection(connection), m_oneShot(oneShot), m_entry(TakeEntry(connection, sql))
{
}

CSQLiteStatement::CSQLiteStatement(CSQLiteStatement&& other) noexcept
    : m_connection(other.m_connection), m_oneShot(other.m_oneShot), m_entry(std::exchange(other.m_entry, nullptr))
{
}

CSQLiteStatement::~CSQLiteStatement()
{
    if (m_entry == nullptr)
        return;
    sqlite3_stmt* statement = m_entry->GetStatement();
    if (sqlite3_reset(statement) != SQLITE_OK)
        UpdateErrorText(true);
    if (sqlite3_clear_bindings(statement) != SQLITE_OK)
        UpdateErrorText(true);
    m_entry->HandBack();
    if (!m_entry->GetErrorText().IsEmpty())
        m_connection.SetErrorText(m_entry->GetErrorText());
    CSQLiteStatementCache& cache = m_entry->GetCache();
    CSQLiteStatementCache::Entry* entry = std::exchange(m_entry, nullptr);
    if (entry->Release() > 0 && m_oneShot)
        cache.Remove(entry);
}

CSQLiteStatement CSQLiteStatement::PrepareWithUid(CSQLiteConnectionRef& connection, const CString& sql, UINT uid,
                                                  int index)
{
    CSQLiteStatement statement(connection, sql);
    if (BindUInt32(statement, index, uid) != SQLITE_OK) {
        statement.UpdateErrorText(false);
        CString message;
        message.Format(u"uid=%u", uid);
        ThrowBindFailure(message);
    }
    return statement;
}

CSQLiteStatement CSQLiteStatement::PrepareWithGuid(CSQLiteConnectionRef& connection, const CString& sql,
                                                   const GUID& guid, int index)
{
    CSQLiteStatement statement(connection, sql);
    if (sqlite3_bind_blob(statement, index, &guid, sizeof(GUID), SQLITE_TRANSIENT) != SQLITE_OK) {
        statement.UpdateErrorText(false);
        CString text;
        FormatGuidInto(guid, text);
        CString message;
        message.Format(u"guid=%s", text);
        ThrowBindFailure(message);
    }
    return statement;
}

void CSQLiteStatement::UpdateErrorText(bool append)
{
    const CString error = m_connection->DescribeSQLiteError();
    if (append)
        m_entry->AppendErrorText(error);
    else
        m_entry->SetErrorText(error);
}

int CSQLiteStatement::ParameterIndex(const char* name) const
{
    return name == nullptr ? 0 : sqlite3_bind_parameter_index(Get(), name);
}

bool CSQLiteStatement::CheckBind(int rc)
{
    if (rc == SQLITE_OK)
        return true;
    UpdateErrorText(false);
    return false;
}

bool CSQLiteStatement::BindInt(const char* name, int value, bool nullWhenZero)
{
    const int index = ParameterIndex(name);
    if (index == 0)
        return false;
    return CheckBind(value == 0 && nullWhenZero ? sqlite3_bind_null(Get(), index) : sqlite3_bind_int(Get(), index, value));
}

bool CSQLiteStatement::BindInt64(const char* name, LONGLONG value, bool nullWhenZero)
{
    const int index = ParameterIndex(name);
    if (index == 0)
        return false;
    return CheckBind(value == 0 && nullWhenZero ? sqlite3_bind_null(Get(), index)
                                                : sqlite3_bind_int64(Get(), index, value));
}

bool CSQLiteStatement::BindDouble(const char* name, double value, bool nullWhenZero)
{
    const int index = ParameterIndex(name);
    if (index == 0)
        return false;
    return CheckBind(value == 0.0 && nullWhenZero ? sqlite3_bind_null(Get(), index)
                                                  : sqlite3_bind_double(Get(), index, value));
}

bool CSQLiteStatement::BindNull(const char* name)
{
    const int index = ParameterIndex(name);
    if (index == 0)
        return false;
    return CheckBind(sqlite3_bind_null(Get(), index));
}

bool CSQLiteStatement::BindText(const char* name, const char16_t* text, bool nullWhenEmpty)
{
    const int index = ParameterIndex(name);
    if (index == 0)
        return false;
    if ((text == nullptr || text[0] == 0) && nullWhenEmpty)
        return CheckBind(sqlite3_bind_null(Get(), index));
    const std::string utf8 = CString(text).ToUtf8();
    return CheckBind(sqlite3_bind_text(Get(), index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
}

bool CSQLiteStatement::BindUtf8Text(int index, std::string_view text)
{
    return CheckBind(sqlite3_bind_text(Get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
}

bool CSQLiteStatement::BindGuidBlob(const char* name, const GUID& guid, bool nullWhenZero)
{
    const int index = ParameterIndex(name);
    if (index == 0)
        return false;
    if (guid == GUID_NULL && nullWhenZero)
        return CheckBind(sqlite3_bind_null(Get(), index));
    return CheckBind(sqlite3_bind_blob(Get(), index, &guid, sizeof(GUID), SQLITE_TRANSIENT));
}

bool CSQLiteStatement::BindGuidText(const char* name, const GUID& guid, bool nullWhenZero)
{
    const int index = ParameterIndex(name);
    if (index == 0)
        return false;
    if (guid == GUID_NULL && nullWhenZero)
        return CheckBind(sqlite3_bind_null(Get(), index));
    std::string text;
    FormatGuidAnsi(guid, text);
    return CheckBind(sqlite3_bind_text(Get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
}

bool CSQLiteStatement::BindUidVector(int index, const CUidVector& uids)
{
    // An empty set is an empty blob, not NULL.
    const int rc = uids.IsEmpty() ? sqlite3_bind_zeroblob(Get(), index, 0)
                                  : sqlite3_bind_blob(Get(), index, uids.GetBlobData(),
                                                      static_cast<int>(uids.GetBlobSize()), SQLITE_TRANSIENT);
    return CheckBind(rc);
}

bool CSQLiteStatement::StepRow()
{
    const int rc = sqlite3_step(Get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        UpdateErrorText(false);
    return false;
}

bool CSQLiteStatement::StepDone()
{
    const int rc = sqlite3_step(Get());
    if (rc == SQLITE_DONE)
        return true;
    if (rc != SQLITE_ROW)
        UpdateErrorText(false);
    return false;
}

bool CSQLiteStatement::FetchUids(std::vector<UINT>& uids, int column)
{
    while (StepRow()) {
        if (const UINT uid = ColumnUInt32(Get(), column); uid != 0)
            uids.push_back(uid);
    }
    return !uids.empty();
}

bool CSQLiteStatement::FetchUidsInto(CUidVector& uids, int column)
{
    while (StepRow()) {
        if (const UINT uid = ColumnUInt32(Get(), column); uid != 0)
            uids.Insert(uid);
    }
    return !uids.IsEmpty();
}

bool CSQLiteStatement::FetchInts(std::vector<int>& values, int column)
{
    while (StepRow())
        values.push_back(sqlite3_column_int(Get(), column));
    return !values.empty();
}

bool CSQLiteStatement::ColumnBlob(int column, const BYTE*& data, UINT& size) const
{
    const void* bytes = sqlite3_column_blob(Get(), column);
    const int count = sqlite3_column_bytes(Get(), column);
    if (bytes == nullptr || count <= 0)
        return false;
    data = static_cast<const BYTE*>(bytes);
    size = static_cast<UINT>(count);
    return true;
}

namespace {

template <class T>
bool ReadFixedSize(const CSQLiteStatement& statement, int column, T& value)
{
    const BYTE* data = nullptr;
    UINT size = 0;
    if (!statement.ColumnBlob(column, data, size) || size != sizeof(T))
        return false;
    std::memcpy(&value, data, sizeof(T));
    return true;
}

}  // namespace

bool CSQLiteStatement::ColumnUInt(int column, UINT& value) const
{
    return ReadFixedSize(*this, column, value);
}

bool CSQLiteStatement::ColumnDate(int column, double& value) const
{
    return ReadFixedSize(*this, column, value);
}

bool CSQLiteStatement::ColumnLong(int column, LONGLONG& value) const
{
    return ReadFixedSize(*this, column, value);
}

bool CSQLiteStatement::ColumnGuid(int column, GUID& guid) const
{
    return ReadFixedSize(*this, column, guid);
}

bool CSQLiteStatement::ColumnBuffer(int column, CBuffer& buffer) const
{
    buffer.SetSize(0);
    const BYTE* data = nullptr;
    UINT size = 0;
    return ColumnBlob(column, data, size) && buffer.Append(data, size);
}

bool CSQLiteStatement::ColumnMapping(int column, CMemBlock& block) const
{
    const BYTE* data = nullptr;
    UINT size = 0;
    return ColumnBlob(column, data, size) && block.Create(size, false) && block.Write(data, size, 0);
}

bool CSQLiteStatement::ColumnText(int column, CString& text) const
{
    text.Empty();
    const BYTE* data = nullptr;
    UINT size = 0;
    if (!ColumnBlob(column, data, size))
        return false;
    AppendUtf8ToString(reinterpret_cast<const char*>(data), size, text);
    return true;
}

bool CSQLiteStatement::ColumnTextBuffer(int column, CBuffer& text) const
{
    text.SetSize(0);
    const BYTE* data = nullptr;
    UINT size = 0;
    if (!ColumnBlob(column, data, size))
        return false;
    Utf8ToWideText(reinterpret_cast<const char*>(data), size, text);
    return true;
}

bool CSQLiteStatement::ColumnString8(int column, std::string& text) const
{
    const BYTE* data = nullptr;
    UINT size = 0;
    if (!ColumnBlob(column, data, size))
        return false;
    while (size > 0 && data[size - 1] == 0)
        --size;
    text.assign(reinterpret_cast<const char*>(data), size);
    return true;
}

CAttrStatement CAttrStatement::PrepareItem(CSQLiteConnectionRef& connection, UINT uid, bool withData)
{
    CAttrStatement statement(connection,
                             withData ? u"SELECT data, aid, afl, csn FROM attrs WHERE uid = ? ORDER BY aid, afl"
                                      : u"SELECT NULL, aid, afl, csn FROM attrs WHERE uid = ? ORDER BY aid, afl",
                             1, 2, 3);
    if (BindUInt32(statement, 1, uid) != SQLITE_OK) {
        statement.UpdateErrorText(false);
        CString message;
        message.Format(u"uid=%u", uid);
        ThrowBindFailure(message);
    }
    return statement;
}

CAttrStatement CAttrStatement::PrepareAll(CSQLiteConnectionRef& connection, UINT uid, UINT aid)
{
    CAttrStatement statement(connection, u"SELECT data, afl, csn FROM attrs WHERE uid = ? AND aid = ? ORDER BY afl", -1,
                             1, 2);
    if (BindUInt32(statement, 1, uid) != SQLITE_OK || BindUInt32(statement, 2, aid) != SQLITE_OK) {
        statement.UpdateErrorText(false);
        CString message;
        message.Format(u"uid=%u aid=%u", uid, aid);
        ThrowBindFailure(message);
    }
    return statement;
}

CAttrStatement CAttrStatement::PrepareOne(CSQLiteConnectionRef& connection, UINT uid, UINT aid, UINT afl)
{
    CAttrStatement statement(connection, u"SELECT data, csn FROM attrs WHERE uid = ? AND aid = ? AND afl = ?", -1, -1,
                             1);
    if (BindUInt32(statement, 1, uid) != SQLITE_OK || BindUInt32(statement, 2, aid) != SQLITE_OK ||
        BindUInt32(statement, 3, afl) != SQLITE_OK) {
        statement.UpdateErrorText(false);
        CString message;
        message.Format(u"uid=%u aid=%u afl=%08x", uid, aid, afl);
        ThrowBindFailure(message);
    }
    return statement;
}

bool ReadBlobInto(CSQLiteConnectionRef& connection, const char* table, const char* column, LONGLONG rowid,
                  CBuffer& out)
{
    out.SetSize(0);
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(connection.GetHandle(), "main", table, column, rowid, 0, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return false;
    }
    const int size = sqlite3_blob_bytes(blob);
    BYTE* room = out.GetWritePointer(static_cast<UINT>(size));
    const bool read = (room || size == 0) && sqlite3_blob_read(blob, room, size, 0) == SQLITE_OK;
    sqlite3_blob_close(blob);
    if (!read)
        out.SetSize(0);
    return read;
}
