#include "qbclient/store/account/AccountQueries.h"

#include "qbclient/store/search/NameCompare.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"

#include "qbclient/core/threads/Lock.h"

#include <sqlite3.h>

namespace account {

bool NamesEqual(const CString& stored, const char16_t* name)
{
    return CompareNamesNatural(stored.GetString(), stored.GetLength(), name, -1) == 0;
}

UINT FindNamed(CQBBase& base, const std::vector<UINT>& uids, const char16_t* name)
{
    if (!name)
        return 0;
    for (UINT uid : uids) {
        if (NamesEqual(base.GetItemNameString(uid, false), name))
            return uid;
    }
    return 0;
}

UINT FindNamedInTran(CQBBase& base, CTran& tran, const std::vector<UINT>& uids, const char16_t* name)
{
    if (!name)
        return 0;
    for (UINT uid : uids) {
        CString stored;
        base.GetItemNameInTran(tran, uid, stored, false);
        if (NamesEqual(stored, name))
            return uid;
    }
    return 0;
}

UINT FindListMemberByName(CQBBase& base, AttrDict list, const char16_t* name)
{
    std::vector<UINT> members;
    base.GetForwardLinks(members, base.Aid(list), base.Aid(list));
    return FindNamed(base, members, name);
}

UINT FindListMemberByNameInTran(CQBBase& base, CTran& tran, AttrDict list, const char16_t* name)
{
    std::vector<UINT> members;
    base.GetListMembersInTran(tran, members, base.Aid(list));
    return FindNamedInTran(base, tran, members, name);
}

UINT FirstWithFlag(CQBBase& base, const std::vector<UINT>& uids, UINT flag)
{
    for (UINT uid : uids) {
        if (base.GetUInt(uid, base.Aid(AttrDict::FLAGS)) & flag)
            return uid;
    }
    return 0;
}

namespace {

// Prepares `sql` and binds it; throws on a failed bind.
void Bind(CSQLiteStatement& statement, const Binder& bind, const CString& bindText)
{
    if (bind && bind(statement) != SQLITE_OK) {
        statement.UpdateErrorText(false);
        throw CDBException(CDBException::CantBindParameter, bindText);
    }
}

}  // namespace

bool QueryUids(CQBBase& base, const char16_t* sql, const Binder& bind, const CString& bindText,
               std::vector<UINT>& uids)
{
    CSharedLockGuard hold(base.GetLock());
    CSQLiteConnectionRef connection(&base);
    CSQLiteStatement statement(connection, sql);
    Bind(statement, bind, bindText);
    const size_t before = uids.size();
    while (statement.StepRow()) {
        if (const UINT uid = ColumnUInt32(statement, 0))
            uids.push_back(uid);
    }
    return uids.size() > before;
}

LONGLONG QueryNumber(CQBBase& base, const char16_t* sql, const Binder& bind, const CString& bindText)
{
    CSharedLockGuard hold(base.GetLock());
    CSQLiteConnectionRef connection(&base);
    CSQLiteStatement statement(connection, sql);
    Bind(statement, bind, bindText);
    return statement.StepRow() ? sqlite3_column_int64(statement, 0) : 0;
}

UINT FindUidById(CQBBase& base, const char16_t* sql, LONGLONG id)
{
    std::vector<UINT> uids;
    QueryUids(
        base, sql, [&](sqlite3_stmt* statement) { return sqlite3_bind_int64(statement, 1, id); },
        BindText(u"id=%I64u", static_cast<ULONGLONG>(id)), uids);
    return uids.empty() ? 0 : uids.front();
}

}  // namespace account
