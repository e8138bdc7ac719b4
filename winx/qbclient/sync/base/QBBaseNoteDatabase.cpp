#include "qbclient/sync/base/QBBaseNoteDatabase.h"

#include "qbclient/core/threads/Lock.h"

#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"

namespace qbsync {

CString CQBBaseNoteDatabase::GetBusinessName()
{
    return m_base.GetText(m_base.GetBaseItemUid(), m_base.Aid(AttrDict::BUSINESS_NAME));
}

UINT CQBBaseNoteDatabase::GetBusinessId()
{
    return m_base.GetUInt(m_base.GetBaseItemUid(), m_base.Aid(AttrDict::BUSINESS_ID));
}

CString CQBBaseNoteDatabase::GetItemNameString(UINT uid, bool uidWhenEmpty)
{
    return m_base.GetItemNameString(uid, uidWhenEmpty);
}

CString CQBBaseNoteDatabase::GetLinkedNotebookUserName(UINT notebookUid)
{
    return m_base.GetText(notebookUid, m_base.Aid(AttrDict::LINKEDNOTEBOOK_USERNAME));
}

CString CQBBaseNoteDatabase::GetLinkedNotebookShardId(UINT notebookUid)
{
    return m_base.GetText(notebookUid, m_base.Aid(AttrDict::LINKEDNOTEBOOK_SHARDID));
}

bool CQBBaseNoteDatabase::IsBusinessNotebook(UINT notebookUid)
{
    const UINT business = GetBusinessId();
    return business != 0 && m_base.IsInList(notebookUid, m_base.Aid(AttrDict::LINKED_NOTEBOOKS)) &&
           m_base.GetUInt(notebookUid, m_base.Aid(AttrDict::BUSINESS_ID)) == business;
}

bool CQBBaseNoteDatabase::GetAttachmentShardId(const GUID& itemGuid, CString& shardId)
{
    shardId.Empty();
    if (!m_base.IsOpen())
        return false;
    std::vector<UINT> records;
    try {
        CSharedLockGuard hold(&m_base.GetLock());
        CSQLiteConnectionRef connection(&m_base);
        CSQLiteStatement statement = CSQLiteStatement::PrepareWithGuid(
            connection, u"SELECT uid FROM attachment_attr WHERE item_guid = ? ORDER BY uid", itemGuid, 1);
        statement.FetchUids(records, 0);
    } catch (const CDBException&) {
        return false;
    }
    if (records.empty())
        return false;
    shardId = m_base.GetText(records.front(), m_base.Aid(AttrDict::ATTACHMENT_SHARDID));
    return !shardId.IsEmpty();
}

CString CQBBaseNoteDatabase::GetSyncUserName()
{
    return m_base.GetText(m_base.GetBaseItemUid(), m_base.Aid(AttrDict::SYNC_USERNAME));
}

bool QueryUids(CQBBase& base, const char16_t* sql, const std::vector<UINT>& parameters, std::vector<UINT>& uids)
{
    uids.clear();
    if (!base.IsOpen())
        return false;
    try {
        CSharedLockGuard hold(&base.GetLock());
        CSQLiteConnectionRef connection(&base);
        CSQLiteStatement statement(connection, sql);
        for (size_t i = 0; i < parameters.size(); ++i) {
            if (BindUInt32(statement, static_cast<int>(i + 1), parameters[i]) != SQLITE_OK)
                return false;
        }
        for (;;) {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE)
                return true;
            if (rc != SQLITE_ROW) {
                uids.clear();
                return false;
            }
            uids.push_back(ColumnUInt32(statement, 0));
        }
    } catch (const CDBException&) {
        uids.clear();
        return false;
    }
}

UINT FindLinkedNotebookByShare(CQBBase& base, const GUID& share)
{
    if (share == GUID_NULL)
        return 0;
    std::vector<UINT> notebooks;
    base.GetForwardLinks(notebooks, base.Aid(AttrDict::LINKED_NOTEBOOKS), base.Aid(AttrDict::LINKED_NOTEBOOKS));
    for (UINT notebook : notebooks) {
        GUID guid = GUID_NULL;
        if (base.GetGuid(notebook, base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), guid) && guid == share)
            return notebook;
    }
    return 0;
}

}  // namespace qbsync
