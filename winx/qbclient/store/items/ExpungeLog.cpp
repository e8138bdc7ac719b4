// CBase: the rows of the expunge log that sync reads and clears.

#include "qbclient/store/items/Base.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/DBTransaction.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"

bool CBase::HasPendingExpunge(const GUID& guid)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    try {
        CSQLiteConnectionRef connection(this);
        auto statement = CSQLiteStatement::PrepareWithGuid(
            connection, u"SELECT * FROM expunged_items WHERE guid=? AND csn > 0", guid, 1);
        return statement.StepRow();
    } catch (const CDBException&) {
        return false;
    }
}

bool CBase::DeleteExpungeRecords(const std::vector<GUID>& guids)
{
    if (guids.empty())
        return true;
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    bool allDeleted = true;
    try {
        CSQLiteConnectionRef connection(this);
        CDBTransaction transaction(connection);
        transaction.Begin();
        for (const GUID& guid : guids) {
            auto statement =
                CSQLiteStatement::PrepareWithGuid(connection, u"DELETE FROM expunged_items WHERE guid=?", guid, 1);
            if (!statement.StepDone()) {
                CBaseLastError::SetError(BaseError::CANT_DELETE_FROM_EXPUNGED_ITEMS);
                allDeleted = false;
            }
        }
        return transaction.Commit() && allDeleted;
    } catch (const CDBException&) {
        CBaseLastError::SetError(BaseError::CANT_DELETE_FROM_EXPUNGED_ITEMS);
        return false;
    }
}
