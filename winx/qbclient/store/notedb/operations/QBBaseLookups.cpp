// CQBBase: tags found by name (personal ones, and those of a linked or
// business notebook), the account's business notebooks, and the service
// shard and user under which a notebook's notes live.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/account/AccountQueries.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/items/Tran.h"

#include <sqlite3.h>

namespace {

constexpr UINT kNotebookTagsAfl = 0xD0;

}  // namespace

UINT CQBBase::FindTagByName(const char16_t* name)
{
    if (!name)
        return 0;
    return account::FindListMemberByName(*this, AttrDict::CATEGORIES, name);
}

UINT CQBBase::FindTagByNameInTran(CTran& tran, const char16_t* name)
{
    if (!name)
        return 0;
    return account::FindListMemberByNameInTran(*this, tran, AttrDict::CATEGORIES, name);
}

UINT CQBBase::FindNotebookTagByNameInTran(CTran& tran, UINT notebook, const char16_t* name)
{
    if (!name)
        return 0;
    std::vector<UINT> candidates;
    if (IsBusinessNotebookInTran(tran, notebook)) {
        // The business's tags: linked tags that belong to no linked notebook.
        std::vector<UINT> linkedTags;
        GetListMembersInTran(tran, linkedTags, Aid(AttrDict::LINKED_TAGS));
        for (UINT tag : linkedTags) {
            if (!IsLinkedNotebookTagInTran(tran, tag))
                candidates.push_back(tag);
        }
    } else {
        GetLinksInTran(tran, notebook, Aid(AttrDict::LINKEDNOTEBOOK_TAGS), kNotebookTagsAfl, candidates);
    }
    return account::FindNamedInTran(*this, tran, candidates, name);
}

bool CQBBase::GetBusinessLinkedNotebooks(std::vector<UINT>& notebooks)
{
    const UINT business = GetBusinessId();
    if (business == 0)
        return false;
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    CSQLiteStatement statement(connection,
                               u"SELECT uid FROM notebook_attr WHERE is_linked == 1 AND business_id == ?");
    if (sqlite3_bind_int64(statement, 1, business) != SQLITE_OK) {
        statement.UpdateErrorText(false);
        throw CDBException(CDBException::CantBindParameter, u"retrieving business notebooks");
    }
    const size_t before = notebooks.size();
    while (statement.StepRow()) {
        if (const UINT uid = ColumnUInt32(statement, 0))
            notebooks.push_back(uid);
    }
    return notebooks.size() > before;
}

bool CQBBase::GetNotebookShardAndUser(UINT notebook, CString& shard, UINT& userId)
{
    // The same reads through a transaction that is never committed.
    CReadHold hold(*this);
    CTran tran(this);
    if (hold.Held())
        return GetNotebookShardAndUserInTran(tran, notebook, shard, userId);
    shard.Empty();
    userId = 0;
    return false;
}

bool CQBBase::GetNotebookShardAndUserInTran(CTran& tran, UINT notebook, CString& shard, UINT& userId)
{
    shard.Empty();
    userId = 0;
    CItem* item = LoadInTran(tran, notebook);
    CItem* base = LoadBaseItem(tran);
    if (ItemIsLinkedNotebook(item)) {
        shard = GetItemTextAttr(item, Aid(AttrDict::LINKEDNOTEBOOK_SHARDID));
        userId = GetItemUIntAttr(item, Aid(AttrDict::LINKEDNOTEBOOK_USERID));
        if (shard.IsEmpty() || userId == 0) {
            shard = GetItemTextAttr(base, Aid(AttrDict::BUSINESS_SHARDID));
            userId = GetItemUIntAttr(base, Aid(AttrDict::BUSINESS_USERID));
        }
    } else {
        shard = GetItemTextAttr(base, Aid(AttrDict::SYNC_SHARDID));
        userId = GetItemUIntAttr(base, Aid(AttrDict::SYNC_USERID));
    }
    return !shard.IsEmpty() && userId != 0;
}
