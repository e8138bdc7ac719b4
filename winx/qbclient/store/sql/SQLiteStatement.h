#pragma once
// CSQLiteStatement: one use of a prepared statement of the calling thread's
// connection, taken from the connection's statement cache and handed back
// (reset, bindings cleared) when the object goes. Binding by position,
// stepping and column reads are SQLite's own; this class adds what the
// store's code repeats: binding by parameter name, fetching uid columns,
// reading typed attribute bytes, and keeping the statement's last error.
//
// A statement that cannot be prepared throws CDBException
// (CantGetStatement); a failed step is recorded on the statement (and
// copied to the connection's error text when it is handed back), never
// thrown.

#include "qbclient/store/sql/StatementCache.h"

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

class CBuffer;
class CMemBlock;
class CSQLiteConnectionRef;
class CUidVector;

// Unsigned 32-bit values (uids, attribute ids and flag words, csns, types)
// are stored as SQLite's 32-bit integers, so values with the top bit set
// are stored negative; every reader and writer of the store goes through
// these two so that the stored form is the same everywhere.
inline int BindUInt32(sqlite3_stmt* statement, int index, UINT value)
{
    return sqlite3_bind_int(statement, index, static_cast<int>(value));
}
inline UINT ColumnUInt32(sqlite3_stmt* statement, int column)
{
    return static_cast<UINT>(sqlite3_column_int(statement, column));
}

// Copies one row's value of a blob or text column straight into the buffer
// through SQLite's incremental blob reads: the bytes are copied once, with
// no intermediate copy of the whole value. False (and `out` emptied) when
// there is no such row or the value is of another type.
bool ReadBlobInto(CSQLiteConnectionRef& connection, const char* table, const char* column, LONGLONG rowid,
                  CBuffer& out);

class CSQLiteStatement {
public:
    // `oneShot`: the statement is not kept in the cache after this use.
    CSQLiteStatement(CSQLiteConnectionRef& connection, const CString& sql, bool oneShot = false);
    CSQLiteStatement(CSQLiteStatement&& other) noexcept;
    ~CSQLiteStatement();
    CSQLiteStatement(const CSQLiteStatement&) = delete;
    CSQLiteStatement& operator=(const CSQLiteStatement&) = delete;
    CSQLiteStatement& operator=(CSQLiteStatement&&) = delete;

    // The statement with the uid bound at `index` (a failed bind throws
    // CantBindParameter "uid=%u"), or the GUID bound as a 16-byte blob
    // ("guid=%s").
    static CSQLiteStatement PrepareWithUid(CSQLiteConnectionRef& connection, const CString& sql, UINT uid, int index);
    static CSQLiteStatement PrepareWithGuid(CSQLiteConnectionRef& connection, const CString& sql, const GUID& guid,
                                            int index);

    sqlite3_stmt* Get() const { return m_entry->GetStatement(); }
    operator sqlite3_stmt*() const { return Get(); }
    CSQLiteConnectionRef& GetConnection() const { return m_connection; }
    CSQLiteStatementCache::Entry* GetEntry() const { return m_entry; }

    // The statement's last error: SQLite's message and extended code.
    const CString& GetErrorText() const { return m_entry->GetErrorText(); }
    // Records the connection's present SQLite error on the statement:
    // replacing the text, or added after ", " unless already there.
    void UpdateErrorText(bool append);

    // ---- binding by name (with its prefix character, as in the text) ----
    // Each is false, binding nothing, when the statement has no parameter of
    // that name, and false after recording SQLite's error when the bind
    // fails. With `nullWhenZero` (`nullWhenEmpty`) a zero value (the empty
    // text, the null GUID) is bound as NULL.
    bool BindInt(const char* name, int value, bool nullWhenZero = false);
    bool BindInt64(const char* name, LONGLONG value, bool nullWhenZero = false);
    bool BindDouble(const char* name, double value, bool nullWhenZero = false);
    bool BindNull(const char* name);
    bool BindText(const char* name, const char16_t* text, bool nullWhenEmpty = false);
    bool BindGuidBlob(const char* name, const GUID& guid, bool nullWhenZero = false);
    // The GUID as braced upper-case text.
    bool BindGuidText(const char* name, const GUID& guid, bool nullWhenZero = false);

    // The vector's uid-set blob (4 bytes per uid) at a position.
    bool BindUidVector(int index, const CUidVector& uids);
    // A UTF-8 text at a position; false after recording SQLite's error.
    bool BindUtf8Text(int index, std::string_view text);

    // ---- stepping ----
    // One step; true when a row is ready. A result other than a row or done
    // is recorded on the statement.
    bool StepRow();
    // One step; true only when the statement finished.
    bool StepDone();

    // Step to the end, appending the column of every row: FetchUids and
    // FetchUidsInto skip 0, FetchInts keeps it. A failed step is recorded
    // and ends the walk. True when the output is not empty afterwards.
    bool FetchUids(std::vector<UINT>& uids, int column);
    bool FetchUidsInto(CUidVector& uids, int column);
    bool FetchInts(std::vector<int>& values, int column);

    // ---- typed column reads of the current row ----
    // Each is false for NULL or an empty value, and for a size other than
    // the type's.
    bool ColumnUInt(int column, UINT& value) const;       // exactly 4 bytes
    bool ColumnDate(int column, double& value) const;     // exactly 8 bytes
    bool ColumnLong(int column, LONGLONG& value) const;   // exactly 8 bytes
    bool ColumnGuid(int column, GUID& guid) const;        // exactly 16 bytes
    // The bytes as SQLite holds them, valid until the next step.
    bool ColumnBlob(int column, const BYTE*& data, UINT& size) const;
    // A copy of the bytes (the buffer's size is reset first).
    bool ColumnBuffer(int column, CBuffer& buffer) const;
    // A copy of the bytes in a mapped memory block of their size.
    bool ColumnMapping(int column, CMemBlock& block) const;
    // The UTF-8 bytes as UTF-16 (the output is emptied first).
    bool ColumnText(int column, CString& text) const;
    bool ColumnTextBuffer(int column, CBuffer& text) const;
    // The bytes without trailing NUL bytes (only NULs give "" and true).
    bool ColumnString8(int column, std::string& text) const;

private:
    // The parameter's position, 0 when the statement has none of that name.
    int ParameterIndex(const char* name) const;
    // Records a failed bind and returns false; true for SQLITE_OK.
    bool CheckBind(int rc);

    CSQLiteConnectionRef& m_connection;
    bool m_oneShot;
    CSQLiteStatementCache::Entry* m_entry;
};

// A statement over the attrs table that knows the columns of its result:
// data is column 0; aid, afl and csn are column numbers or -1.
class CAttrStatement : public CSQLiteStatement {
public:
    // "SELECT data, aid, afl, csn FROM attrs WHERE uid = ? ORDER BY aid, afl";
    // without `withData` the first column is NULL, so that stepping over a
    // large value never reads its bytes.
    static CAttrStatement PrepareItem(CSQLiteConnectionRef& connection, UINT uid, bool withData = true);
    // "SELECT data, afl, csn FROM attrs WHERE uid = ? AND aid = ? ORDER BY afl"
    static CAttrStatement PrepareAll(CSQLiteConnectionRef& connection, UINT uid, UINT aid);
    // "SELECT data, csn FROM attrs WHERE uid = ? AND aid = ? AND afl = ?"
    static CAttrStatement PrepareOne(CSQLiteConnectionRef& connection, UINT uid, UINT aid, UINT afl);

    CAttrStatement(CAttrStatement&&) noexcept = default;

    int GetAidColumn() const { return m_aidColumn; }
    int GetAflColumn() const { return m_aflColumn; }
    int GetCsnColumn() const { return m_csnColumn; }

    // One step; true when a row is ready (a failure is recorded).
    bool Step() { return StepRow(); }

    // The data column's bytes of the current row.
    bool GetDataColumn(const BYTE*& data, UINT& size) const { return ColumnBlob(0, data, size); }
    // 0 when the statement does not return the column.
    UINT GetAid() const { return m_aidColumn < 0 ? 0 : ColumnUInt32(Get(), m_aidColumn); }
    UINT GetAfl() const { return m_aflColumn < 0 ? 0 : ColumnUInt32(Get(), m_aflColumn); }
    UINT GetCsn() const { return m_csnColumn < 0 ? 0 : ColumnUInt32(Get(), m_csnColumn); }

private:
    CAttrStatement(CSQLiteConnectionRef& connection, const CString& sql, int aidColumn, int aflColumn,
                   int csnColumn)
        : CSQLiteStatement(connection, sql), m_aidColumn(aidColumn), m_aflColumn(aflColumn), m_csnColumn(csnColumn)
    {
    }

    int m_aidColumn;
    int m_aflColumn;
    int m_csnColumn;
};
