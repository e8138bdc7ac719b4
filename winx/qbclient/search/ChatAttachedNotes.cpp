#include "qbclient/search/ChatAttachedNotes.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/values/AttrDictionary.h"
#include "qbclient/store/values/UidVector.h"

#include "qbclient/core/threads/Lock.h"

bool GetChatAttachedNotes(CQBBase& base, std::vector<UINT>& notes, bool all)
{
    CSharedLockGuard hold(&base.GetLock());
    CSQLiteConnectionRef connection(base);
    CSQLiteStatement statement(
        connection, all ? u"SELECT DISTINCT a.item_uid FROM attachment_attr a JOIN message_attr m ON a.message_uid = m.uid "
                          u"WHERE a.type = 1 ORDER BY a.item_uid"
                        : u"SELECT DISTINCT a.item_uid FROM attachment_attr a JOIN message_attr m ON a.message_uid = m.uid "
                          u"WHERE a.type = 1 AND (m.sender_id IS NULL OR m.sender_id != ?) ORDER BY a.item_uid");
    if (!all && BindUInt32(statement, 1, base.GetUInt(base.GetBaseItemUid(), base.Aid(AttrDict::SYNC_USERID))) !=
                    SQLITE_OK)
        throw CDBException(CDBException::CantBindParameter, u"sender_id");
    CUidVector attached;
    statement.FetchUidsInto(attached, 0);
    // Notes in the trash of the account's own or another owner's notebooks.
    std::vector<UINT> trash;
    base.GetForwardLinks(trash, base.Aid(AttrDict::DELETED_NOTES), base.Aid(AttrDict::DELETED_NOTES));
    CUidVector deletedLinked;
    std::vector<UINT> linked;
    base.GetForwardLinks(linked, base.Aid(AttrDict::DELETED_LINKED_NOTES), base.Aid(AttrDict::DELETED_LINKED_NOTES));
    deletedLinked.Assign(linked);
    std::vector<UINT> business;
    base.GetDeletedBusinessNotes(business);
    deletedLinked.SubtractList(business);
    attached.SubtractList(trash);
    attached.Subtract(deletedLinked);
    notes.insert(notes.end(), attached.begin(), attached.end());
    return true;
}
