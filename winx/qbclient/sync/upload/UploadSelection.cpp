// CSyncSendChanges: which items changed since the service last accepted
// them, and which deleted items the service must still expunge.

#include "qbclient/sync/upload/SyncSendChanges.h"

#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/account/AccountQueries.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/sync/base/SyncLog.h"

#include <algorithm>
#include <array>

namespace qbsync {

namespace {

// Attribute bit of a value that is local only and never sent.
constexpr UINT kLocalOnlyAfl = 0x1000;

// Expunge data record kinds and the bytes their fields need.
constexpr UINT kSharedNotebookIdRecord = 1;
constexpr UINT kNotebookGuidRecord = 2;
constexpr size_t kRecordHeaderSize = 8;
constexpr size_t kSharedNotebookIdRecordSize = 24;
constexpr size_t kNotebookGuidRecordSize = 28;

UINT ReadLittleEndian32(const BYTE* bytes)
{
    return static_cast<UINT>(bytes[0]) | (static_cast<UINT>(bytes[1]) << 8) | (static_cast<UINT>(bytes[2]) << 16) |
           (static_cast<UINT>(bytes[3]) << 24);
}

// The first record of `kind` in the data; null when the walk meets a record
// that does not fit the bytes left, or none of that kind.
const BYTE* FindRecord(const BYTE* data, size_t size, UINT kind, size_t fieldsSize)
{
    size_t offset = 0;
    while (size - offset >= kRecordHeaderSize) {
        const BYTE* record = data + offset;
        const size_t length = ReadLittleEndian32(record + 4);
        const size_t left = size - offset;
        if (length < kRecordHeaderSize || length > left)
            return nullptr;
        if (ReadLittleEndian32(record) == kind)
            return length >= fieldsSize ? record : nullptr;
        offset += length;
    }
    return nullptr;
}

std::vector<UINT> ListMembers(CQBBase& base, AttrDict list)
{
    std::vector<UINT> members;
    base.GetForwardLinks(members, base.Aid(list), base.Aid(list));
    return members;
}

CUidVector MemberSet(CQBBase& base, AttrDict list)
{
    CUidVector set;
    set.Assign(ListMembers(base, list));
    return set;
}

// GUID and type of each expunge row the service has not been told of.
std::vector<std::pair<GUID, UINT>> PendingExpungeRows(CQBBase& base)
{
    std::vector<std::pair<GUID, UINT>> rows;
    CSharedLockGuard hold(base.GetLock());
    try {
        CSQLiteConnectionRef connection(&base);
        CSQLiteStatement statement(connection, u"SELECT guid, type, csn FROM expunged_items WHERE type > 0 AND csn > 0");
        while (statement.StepRow()) {
            GUID guid = GUID_NULL;
            if (statement.ColumnGuid(0, guid))
                rows.emplace_back(guid, ColumnUInt32(statement, 1));
        }
    } catch (const CDBException& failure) {
        SyncLogError(u"[SyncSendChanges] Could not read the expunged items: %s", failure.GetText().GetString());
    }
    return rows;
}

}  // namespace

bool ParseExpungedItemData(const BYTE* data, size_t size, ExpungedItemRecord& record)
{
    record = ExpungedItemRecord{};
    if (!data || size < kRecordHeaderSize)
        return false;
    if (const BYTE* found = FindRecord(data, size, kNotebookGuidRecord, kNotebookGuidRecordSize)) {
        record.kind = kNotebookGuidRecord;
        record.businessId = ReadLittleEndian32(found + 8);
        std::memcpy(&record.notebookGuid, found + 12, sizeof(GUID));
        return true;
    }
    if (const BYTE* found = FindRecord(data, size, kSharedNotebookIdRecord, kSharedNotebookIdRecordSize)) {
        record.kind = kSharedNotebookIdRecord;
        record.businessId = ReadLittleEndian32(found + 8);
        ULONGLONG id = 0;
        for (int byte = 7; byte >= 0; --byte)
            id = (id << 8) | found[16 + byte];
        record.sharedNotebookId = static_cast<LONGLONG>(id);
        return true;
    }
    return false;
}

bool CSyncSendChanges::CollectContainerItems(UINT containerUid, CUidVector& out)
{
    std::vector<UINT> contents;
    m_pBase->GetNotebookNotesAndResources(containerUid, contents);
    if (m_pBase->IsInList(containerUid, m_pBase->Aid(AttrDict::LINKED_NOTEBOOKS))) {
        if (m_pBase->IsBusinessNotebook(containerUid)) {
            CSQLiteConnectionRef connection(m_pBase);
            CSQLiteStatement statement(connection, u"SELECT uid FROM tag_attr WHERE business_id IS NOT NULL ORDER BY uid");
            statement.FetchUids(contents, 0);
        } else {
            m_pBase->GetLinks(containerUid, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_TAGS), account::kManyToManyAfl,
                              contents);
        }
    }
    out.InsertAll(contents);
    return !out.IsEmpty();
}

bool CSyncSendChanges::LoadChangedItems(int scope)
{
    for (CUidVector* list : {&m_changedTags, &m_changedSearches, &m_changedWorkspaces, &m_changedNotebooks,
                             &m_changedNotes, &m_changedResources, &m_skippedItemUids, &m_singleSyncNoteUids})
        list->Clear();
    m_csnMax = 0;
    CUidVector brokenLinkNotes;
    {
        CSharedLockGuard hold(m_pBase->GetLock());
        CUidVector excluded;
        CUidVector container;
        const std::vector<UINT> linkedNotebooks = ListMembers(*m_pBase, AttrDict::LINKED_NOTEBOOKS);
        if (scope == kAccountScope) {
            for (UINT notebook : ListMembers(*m_pBase, AttrDict::NOTEBOOKS)) {
                if (m_pBase->GetNotebookTypeFlags(notebook) & 0x2) {
                    CollectContainerItems(notebook, excluded);
                    excluded.Insert(notebook);
                }
            }
            for (UINT notebook : linkedNotebooks) {
                CollectContainerItems(notebook, container);
                if (m_pBase->IsBusinessNotebook(notebook))
                    container.Insert(notebook);
            }
        } else if (scope == kBusinessScope) {
            CSQLiteConnectionRef connection(m_pBase);
            const LONGLONG business = m_pBase->GetBusinessId();
            CSQLiteStatement workspaces(
                connection, u"SELECT uid FROM workspace_attr WHERE business_id == ? AND is_user_member = 1");
            sqlite3_bind_int64(workspaces, 1, business);
            workspaces.FetchUidsInto(container, 0);
            std::vector<UINT> notebooks;
            CSQLiteStatement businessNotebooks(
                connection, u"SELECT uid FROM notebook_attr WHERE is_linked == 1 AND business_id == ?");
            sqlite3_bind_int64(businessNotebooks, 1, business);
            businessNotebooks.FetchUids(notebooks, 0);
            for (UINT notebook : notebooks) {
                CollectContainerItems(notebook, container);
                container.Insert(notebook);
            }
        } else {
            CollectContainerItems(static_cast<UINT>(scope), container);
        }

        std::array<UINT, 12> nonSending = {
            m_pBase->Aid(AttrDict::USN),
            m_pBase->Aid(AttrDict::SHORTCUT_ITEM),
            m_pBase->Aid(AttrDict::NOTE_RESTRICTIONS),
            m_pBase->Aid(AttrDict::NOTEBOOK_RESTRICTIONS),
            m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_ORBIS_OWNER),
            m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_OWNERLIMITS_NOTESIZEMAX),
            m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_OWNERLIMITS_RESOURCESIZEMAX),
            m_pBase->Aid(AttrDict::ITEM_COLOR),
            m_pBase->Aid(AttrDict::ITEM_STYLE),
            m_pBase->Aid(AttrDict::CONTENT_MD5_AT_LAST_SYNC),
            m_pBase->Aid(AttrDict::TAGS_GUIDS_AT_LAST_SYNC),
            m_pBase->Aid(AttrDict::RESOURCE_IS_DELETED),
        };
        std::sort(nonSending.begin(), nonSending.end());
        const UINT categoryAid = m_pBase->Aid(AttrDict::CATEGORY);
        const UINT categoryOldAid = m_pBase->Aid(AttrDict::CATEGORYOLD);
        const UINT notebookAid = m_pBase->Aid(AttrDict::NOTEBOOK);
        const UINT notebookOldAid = m_pBase->Aid(AttrDict::NOTEBOOKOLD);
        const UINT workspaceLinkAid = m_pBase->Aid(AttrDict::WORKSPACE_NOTEBOOKLINK);
        CUidVector linkedNotes;
        if (scope == kAccountScope) {
            linkedNotes = MemberSet(*m_pBase, AttrDict::LINKED_NOTES);
            linkedNotes.InsertAll(ListMembers(*m_pBase, AttrDict::DELETED_LINKED_NOTES));
        }

        try {
            CSQLiteConnectionRef connection(m_pBase);
            CSQLiteStatement statement(connection,
                                       u"SELECT a.uid, a.aid, a.afl, a.csn, i.type FROM attrs a, items i "
                                       u"WHERE a.csn > 0 AND a.uid = i.uid AND i.type > 0");
            while (statement.StepRow()) {
                const UINT uid = ColumnUInt32(statement, 0);
                const UINT aid = ColumnUInt32(statement, 1);
                const UINT afl = ColumnUInt32(statement, 2);
                const UINT csn = ColumnUInt32(statement, 3);
                const UINT type = ColumnUInt32(statement, 4);
                m_csnMax = std::max(m_csnMax, csn);
                if (excluded.Contains(uid))
                    continue;
                if ((scope == kAccountScope) == container.Contains(uid))
                    continue;
                if ((afl & kLocalOnlyAfl) || std::binary_search(nonSending.begin(), nonSending.end(), aid))
                    continue;
                const UINT kind = type & 0xFF;
                if (type & kSharedNoteTypeFlag) {
                    if (scope == kAccountScope && kind == kNoteKind)
                        m_singleSyncNoteUids.Insert(uid);
                    continue;
                }
                switch (kind) {
                case kNoteKind:
                    if (scope == kAccountScope && linkedNotes.Contains(uid))
                        brokenLinkNotes.Insert(uid);
                    else
                        m_changedNotes.Insert(uid);
                    break;
                case kTagKind:
                    (aid == categoryAid || aid == categoryOldAid ? m_skippedItemUids : m_changedTags).Insert(uid);
                    break;
                case kResourceKind:
                    m_changedResources.Insert(uid);
                    break;
                case kNotebookKind:
                    (aid == notebookAid || aid == notebookOldAid ? m_skippedItemUids : m_changedNotebooks).Insert(uid);
                    break;
                case kSearchKind:
                    if (scope == kAccountScope)
                        m_changedSearches.Insert(uid);
                    break;
                case kWorkspaceKind:
                    (aid == workspaceLinkAid ? m_skippedItemUids : m_changedWorkspaces).Insert(uid);
                    break;
                default:
                    break;
                }
            }
        } catch (const CDBException& failure) {
            SyncLogError(u"[SyncSendChanges] Could not read the changed items: %s", failure.GetText().GetString());
        }
    }
    SyncLogDebug(u"CSyncSendChanges::LoadChangedItems: tags: %u, searches: %u, workspaces: %u, notebooks: %u, notes: %u, resources: %u, csnMax=%u\n",
                 static_cast<UINT>(m_changedTags.GetCount()), static_cast<UINT>(m_changedSearches.GetCount()),
                 static_cast<UINT>(m_changedWorkspaces.GetCount()), static_cast<UINT>(m_changedNotebooks.GetCount()),
                 static_cast<UINT>(m_changedNotes.GetCount()), static_cast<UINT>(m_changedResources.GetCount()),
                 m_csnMax);
    // Notes that claim a linked notebook none holds are repaired now and
    // sent by a later run.
    if (!brokenLinkNotes.IsEmpty())
        RepairNotebookLinks(brokenLinkNotes);
    return AnyChanged();
}

bool CSyncSendChanges::AnyChanged() const
{
    return !m_changedTags.IsEmpty() || !m_changedSearches.IsEmpty() || !m_changedWorkspaces.IsEmpty() ||
           !m_changedNotebooks.IsEmpty() || !m_changedNotes.IsEmpty() || !m_changedResources.IsEmpty();
}

bool CSyncSendChanges::ReadExpungedItemData(const GUID& guid, GUID& notebookGuid, LONGLONG& sharedNotebookId)
{
    notebookGuid = GUID_NULL;
    sharedNotebookId = 0;
    ExpungedItemRecord record;
    {
        CSharedLockGuard hold(m_pBase->GetLock());
        try {
            CSQLiteConnectionRef connection(m_pBase);
            auto statement =
                CSQLiteStatement::PrepareWithGuid(connection, u"SELECT data FROM expunged_items WHERE guid=?", guid, 1);
            if (!statement.StepRow())
                return false;
            const BYTE* data = nullptr;
            UINT size = 0;
            if (!statement.ColumnBlob(0, data, size) || !ParseExpungedItemData(data, size, record))
                return false;
        } catch (const CDBException&) {
            return false;
        }
    }
    if (record.businessId == 0 || record.businessId != m_pBase->GetBusinessId())
        return false;
    notebookGuid = record.notebookGuid;
    sharedNotebookId = record.sharedNotebookId;
    return true;
}

bool CSyncSendChanges::LoadExpungedItems()
{
    for (CGuidSet* set : {&m_expungedTags, &m_expungedSearches, &m_expungedWorkspaces, &m_expungedNotebooks,
                          &m_expungedNotes, &m_expungedResources})
        set->clear();
    const std::vector<std::pair<GUID, UINT>> rows = PendingExpungeRows(*m_pBase);
    for (const auto& [guid, type] : rows) {
        switch (type) {
        case kNoteKind: m_expungedNotes.insert(guid); break;
        case kTagKind: m_expungedTags.insert(guid); break;
        case kResourceKind: m_expungedResources.insert(guid); break;
        case kNotebookKind: {
            GUID notebookGuid = GUID_NULL;
            LONGLONG sharedNotebookId = 0;
            // A business notebook named by its service GUID is the
            // business pass's to expunge.
            if (!ReadExpungedItemData(guid, notebookGuid, sharedNotebookId) || notebookGuid == GUID_NULL)
                m_expungedNotebooks.insert(guid);
            break;
        }
        case kSearchKind: m_expungedSearches.insert(guid); break;
        case kWorkspaceKind: m_expungedWorkspaces.insert(guid); break;
        default: break;
        }
    }
    SyncLogDebug(u"CSyncSendChanges::LoadExpungedItems: tags: %u, searches: %u, workspaces: %u, notebooks: %u, notes: %u, resources: %u\n",
                 static_cast<UINT>(m_expungedTags.size()), static_cast<UINT>(m_expungedSearches.size()),
                 static_cast<UINT>(m_expungedWorkspaces.size()), static_cast<UINT>(m_expungedNotebooks.size()),
                 static_cast<UINT>(m_expungedNotes.size()), static_cast<UINT>(m_expungedResources.size()));
    return !(m_expungedTags.empty() && m_expungedSearches.empty() && m_expungedWorkspaces.empty() &&
             m_expungedNotebooks.empty() && m_expungedNotes.empty() && m_expungedResources.empty());
}

bool CSyncSendChanges::LoadExpungedBusinessItems()
{
    for (CGuidSet* set : {&m_expungedTags, &m_expungedSearches, &m_expungedWorkspaces, &m_expungedNotebooks,
                          &m_expungedNotes, &m_expungedResources})
        set->clear();
    const std::vector<std::pair<GUID, UINT>> rows = PendingExpungeRows(*m_pBase);
    for (const auto& [guid, type] : rows) {
        GUID notebookGuid = GUID_NULL;
        LONGLONG sharedNotebookId = 0;
        if (type == kNotebookKind && ReadExpungedItemData(guid, notebookGuid, sharedNotebookId))
            m_expungedNotebooks.insert(guid);
        else if (type == kWorkspaceKind)
            m_expungedWorkspaces.insert(guid);
    }
    SyncLogDebug(u"CSyncSendChanges::LoadExpungedBusinessItems: workspaces: %u, notebooks: %u\n",
                 static_cast<UINT>(m_expungedWorkspaces.size()), static_cast<UINT>(m_expungedNotebooks.size()));
    return !m_expungedWorkspaces.empty() || !m_expungedNotebooks.empty();
}

}  // namespace qbsync
