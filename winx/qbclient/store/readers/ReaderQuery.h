#pragma once
// CReaderQuery: one run of a reader's query over the typed attribute tables,
// the pattern every loader of this folder shares.
//
// Construction takes a shared hold on the store's lock, the calling
// thread's connection and the cached statement for the SQL text; the
// destructor hands them back in the reverse order (statement, connection,
// hold), also when an exception passes. A bind that fails records SQLite's
// error on the statement and throws CDBException (CantBindParameter) with
// the text that names the parameter; a step that fails is recorded on the
// statement and ends the rows, never thrown. Columns map as the readers
// want them: NULL gives 0, 0.0 or the empty text.
//
// Used on any thread; the lock counts holds per thread, so a reader may call
// another reader (or an attribute read of the note database) inside its run.

#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/sql/SqlFunctions.h"

#include "qbclient/core/threads/Lock.h"

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <cstddef>
#include <vector>

class CQBBase;
class CUidVector;

class CReaderQuery {
public:
    CReaderQuery(CQBBase& base, const CString& sql);
    CReaderQuery(const CReaderQuery&) = delete;
    CReaderQuery& operator=(const CReaderQuery&) = delete;

    // ---- binding by position; `what` names the parameter in the
    // exception's text ----
    void BindInt(int index, int value, const CString& what);
    void BindUInt(int index, UINT value, const CString& what);
    void BindInt64(int index, LONGLONG value, const CString& what);
    // UTF-8 text with its byte length, copied by SQLite.
    void BindText(int index, const CString& text, const CString& what);
    // The GUID as its 16 bytes, copied by SQLite.
    void BindGuidBlob(int index, const GUID& guid, const CString& what);
    // The uids as one blob of 4 bytes each, in the order given (UIDIN wants
    // them ascending), copied by SQLite.
    void BindUids(int index, const std::vector<UINT>& uids, const CString& what);
    void BindUids(int index, const CUidVector& uids, const CString& what);
    // The set travels to UIDIN2 as a typed pointer; it must outlive the run.
    void BindUidHashSet(int index, const UidHashSet& uids, const CString& what);

    // ---- stepping ----
    // True when a row is ready; a failed step is recorded and reads as the
    // end of the rows.
    bool Step() { return m_statement.StepRow(); }
    // Steps to the end, appending column 0 of every row (0 skipped);
    // true when the output is not empty afterwards.
    bool FetchUids(std::vector<UINT>& uids) { return m_statement.FetchUids(uids, 0); }
    bool FetchInts(std::vector<int>& values) { return m_statement.FetchInts(values, 0); }

    // ---- columns of the current row ----
    bool IsNull(int column) const;
    int Int(int column) const;
    UINT UInt(int column) const;
    LONGLONG Int64(int column) const;
    double Double(int column) const;
    // True when the value is not 0.
    bool Bool(int column) const { return Int(column) != 0; }
    CString Text(int column) const;
    // A 16-byte blob as a GUID; any other size gives the null GUID.
    GUID GuidBlob(int column) const;

    CSQLiteStatement& GetStatement() { return m_statement; }
    CSQLiteConnectionRef& GetConnection() { return m_connection; }
    CQBBase& GetBase() const { return m_base; }

private:
    [[noreturn]] void FailBind(const CString& what);
    void Check(int rc, const CString& what);

    CQBBase& m_base;
    CSharedLockGuard m_hold;
    CSQLiteConnectionRef m_connection;
    CSQLiteStatement m_statement;
};

// The bind-failure texts the readers share.
CString UidText(UINT uid);                // "uid=%u"
CString UidCountText(std::size_t count);  // "vuid.size()=%u"

// A single-row reader by uid: under the read hold the record is reset to a
// fresh record of that uid (so a missing row leaves nothing stale), then
// `read` (query, record) fills it from the row. True when a row came.
template <class Record, class Read>
bool LoadRecordByUid(CQBBase& base, const char16_t* sql, UINT uid, Record& record, Read read)
{
    CReaderQuery query(base, sql);
    record = Record(uid);
    query.BindUInt(1, uid, UidText(uid));
    if (!query.Step())
        return false;
    read(query, record);
    return true;
}
