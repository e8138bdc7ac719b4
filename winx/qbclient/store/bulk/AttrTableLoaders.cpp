#include "qbclient/store/bulk/AttrTableLoaders.h"

#include "qbclient/core/encoding/GuidText.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/ReaderQuery.h"
#include "qbclient/store/values/UidVector.h"

namespace {

constexpr UINT kLinkContactUser = 0x60;

CString Formatted(const char16_t* format, UINT value)
{
    CString text;
    text.Format(format, value);
    return text;
}

// The statement text with the filter pasted in where it has "%s".
CString WithFilter(const char16_t* format, const CString& filter)
{
    CString sql;
    sql.Format(format, filter.GetString());
    return sql;
}

void ReadTag(const CReaderQuery& q, TagInfo& tag)
{
    tag.uid = q.UInt(0);
    tag.parent_uid = q.UInt(1);
    tag.name = q.Text(2);
    tag.date_created = q.Double(3);
    tag.date_updated = q.Double(4);
    tag.item_color = q.IsNull(5) ? -1 : q.Int(5);
    tag.item_style = q.Int(6);
    tag.local_flags = q.UInt(7);
    tag.subtag_count = q.UInt(8);
    tag.note_count = q.UInt(9);
    tag.is_linked = q.Bool(10);
    tag.business_id = q.UInt(11);
}

void ReadAttachment(const CReaderQuery& q, AttachmentInfo& attachment)
{
    attachment.uid = q.UInt(0);
    attachment.message_uid = q.UInt(1);
    attachment.type = q.UInt(2);
    attachment.title = q.Text(3);
    attachment.date_created = q.Double(4);
    attachment.date_updated = q.Double(5);
    attachment.user_id = q.UInt(6);
    attachment.shard_id = q.Text(7);
    attachment.snippet = q.Text(8);
    attachment.dont_sync = q.Bool(9);
    attachment.item_uid = q.UInt(10);
    if (q.IsNull(11) || StringToGuid(q.Text(11).GetString(), attachment.item_guid) == 0)
        attachment.item_guid = GUID_NULL;
}

template <class Record>
void Put(UidRecordSet<Record>& records, std::unique_ptr<Record> record)
{
    const UINT uid = record->uid;
    records.emplace(uid, std::move(record));
}

template <class Record>
void Put(RecordVector<Record>& records, std::unique_ptr<Record> record)
{
    records.push_back(std::move(record));
}

// Rows of uid 0 are left out of shared vectors.
template <class Record, class Read>
bool LoadShared(CReaderQuery& query, SharedRecordVector<Record>& records, Read read)
{
    while (query.Step()) {
        auto record = std::make_shared<Record>();
        read(query, *record);
        if (record->uid != 0)
            records.push_back(std::move(record));
    }
    return !records.empty();
}

void ReadNoteShare(const CReaderQuery& q, CNoteSharedNoteLoader::NoteSharedNoteInfo& share)
{
    share.uid = q.UInt(0);
    share.note_uid = q.UInt(1);
    share.sharer_user_id = q.UInt(2);
    share.recipient_identity_uid = q.UInt(3);
    share.privilege = q.UInt(4);
    share.service_created = q.Double(5);
    share.service_updated = q.Double(6);
    share.service_assigned = q.Double(7);
}

void ReadNotebookShare(const CReaderQuery& q, CSharedNotebookLoader::SharedNotebookInfo& share)
{
    share.uid = q.UInt(0);
    share.notebook_uid = q.UInt(1);
    // The two 64-bit fields take the column's low 32 bits.
    share.id = static_cast<UINT>(q.Int64(2));
    share.user_id = q.UInt(3);
    share.email = q.Text(4);
    share.recipient_identity_id = static_cast<UINT>(q.Int64(5));
    share.service_created = q.Double(6);
    share.service_updated = q.Double(7);
    share.global_id = q.Text(8);
    share.username = q.Text(9);
    share.privilege = q.UInt(10);
    share.sharer_user_id = q.UInt(11);
    share.recipient_username = q.Text(12);
    share.recipient_user_id = q.UInt(13);
    share.service_assigned = q.Double(14);
}

void ReadMembership(const CReaderQuery& q, CWorkspaceMembershipLoader::WorkspaceMembershipInfo& membership)
{
    membership.uid = q.UInt(0);
    membership.workspace_uid = q.UInt(1);
    membership.recipient_type = q.Int(2);
    membership.recipient_id = q.Int64(3);
    membership.sharer_user_id = q.Int(4);
    membership.entity_owner_id = q.Int(5);
    membership.service_created = q.Double(6);
    membership.service_updated = q.Double(7);
    membership.privilege = q.Int(8);
    membership.invitation_count = q.Int(9);
}

}  // namespace

// ---- tags ----

template <class Container>
bool CTagLoader::LoadInto(CReaderQuery& query, Container& tags)
{
    while (query.Step()) {
        auto tag = std::make_unique<TagInfo>();
        ReadTag(query, *tag);
        Put(tags, std::move(tag));
    }
    return !tags.empty();
}

bool CTagLoader::Load(UINT uid, TagInfo& out)
{
    return LoadRecordByUid(*m_base, u"SELECT * FROM tag_attr WHERE uid = ?", uid, out, ReadTag);
}

bool CTagLoader::LoadAll(UidRecordSet<TagInfo>& tags, const CString& filter)
{
    CReaderQuery query(*m_base, WithFilter(u"SELECT * FROM tag_attr %s", filter));
    return LoadInto(query, tags);
}

bool CTagLoader::LoadAll(RecordVector<TagInfo>& tags, const CString& filter)
{
    CReaderQuery query(*m_base, WithFilter(u"SELECT * FROM tag_attr %s", filter));
    return LoadInto(query, tags);
}

bool CTagLoader::LoadByUids(const CUidVector& uids, UidRecordSet<TagInfo>& tags, const CString& filter)
{
    CReaderQuery query(*m_base, WithFilter(u"SELECT * FROM tag_attr WHERE UIDIN(uid, ?) %s", filter));
    query.BindUids(1, uids, UidCountText(uids.GetCount()));
    return LoadInto(query, tags);
}

bool CTagLoader::LoadByUids(const CUidVector& uids, RecordVector<TagInfo>& tags, const CString& filter)
{
    CReaderQuery query(*m_base, WithFilter(u"SELECT * FROM tag_attr WHERE UIDIN(uid, ?) %s", filter));
    query.BindUids(1, uids, UidCountText(uids.GetCount()));
    return LoadInto(query, tags);
}

bool CTagLoader::LoadByNamePrefix(const CString& prefix, UidRecordSet<TagInfo>& tags, const CString& filter)
{
    CReaderQuery query(*m_base, WithFilter(u"SELECT * FROM tag_attr WHERE name LIKE ? %s ORDER BY NAME", filter));
    query.BindText(1, prefix + u"%", u"pszPrefix=" + prefix);
    return LoadInto(query, tags);
}

bool CTagLoader::LoadByNamePrefix(const CString& prefix, RecordVector<TagInfo>& tags, const CString& filter)
{
    CReaderQuery query(*m_base, WithFilter(u"SELECT * FROM tag_attr WHERE name LIKE ? %s ORDER BY NAME", filter));
    query.BindText(1, prefix + u"%", u"pszPrefix=" + prefix);
    return LoadInto(query, tags);
}

bool CTagLoader::LoadByName(const CString& name, RecordVector<TagInfo>& tags, const CString& filter)
{
    CReaderQuery query(*m_base, WithFilter(u"SELECT * FROM tag_attr WHERE name = ? %s ORDER BY NAME", filter));
    query.BindText(1, name, u"pszTagName=" + name);
    return LoadInto(query, tags);
}

void CTagLoader::BuildFilter(CString& out, int kind, bool isAnd)
{
    out = isAnd ? u"AND " : u"WHERE ";
    switch (kind) {
    case 0:
    case 1:
    case 2: {
        const UINT business = m_base->GetUInt(m_base->GetBaseItemUid(), m_base->Aid(AttrDict::BUSINESS_ID));
        if (business != 0)
            out.AppendFormat(u"(is_linked == 1 AND business_id == %u)", business);
        else
            out += u"(0)";
        break;
    }
    case kFilterLinked:
        out += u"(is_linked == 1)";
        break;
    case kFilterLinkedPersonal:
        out += u"(is_linked == 1 AND (business_id IS NULL OR business_id == 0))";
        break;
    default:
        break;
    }
}

// ---- attachments ----

bool CAttachmentLoader::LoadInto(CReaderQuery& query, UidRecordSet<AttachmentInfo>& attachments)
{
    while (query.Step()) {
        auto attachment = std::make_unique<AttachmentInfo>();
        ReadAttachment(query, *attachment);
        Put(attachments, std::move(attachment));
    }
    return !attachments.empty();
}

bool CAttachmentLoader::LoadAll(UidRecordSet<AttachmentInfo>& attachments)
{
    CReaderQuery query(*m_base, u"SELECT * FROM attachment_attr");
    return LoadInto(query, attachments);
}

bool CAttachmentLoader::LoadByUids(const CUidVector& uids, UidRecordSet<AttachmentInfo>& attachments)
{
    CReaderQuery query(*m_base, u"SELECT * FROM attachment_attr WHERE UIDIN(uid, ?)");
    query.BindUids(1, uids, UidCountText(uids.GetCount()));
    return LoadInto(query, attachments);
}

bool CAttachmentLoader::LoadByItemGuid(const GUID& guid, UidRecordSet<AttachmentInfo>& attachments)
{
    CString text;
    text.Format(u"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<UINT>(guid.Data1),
                static_cast<UINT>(guid.Data2), static_cast<UINT>(guid.Data3), guid.Data4[0], guid.Data4[1],
                guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    CReaderQuery query(*m_base, u"SELECT * FROM attachment_attr WHERE item_guid = ? ORDER BY uid");
    CString what;
    what.Format(u"guid=%S", text.ToUtf8().c_str());
    query.BindText(1, text, what);
    return LoadInto(query, attachments);
}

// ---- note shares ----

bool CNoteSharedNoteLoader::LoadForNote(UINT note, Vector& shares)
{
    if (note == 0)
        return false;
    CReaderQuery query(*m_base, u"SELECT * FROM notesharednote_attr WHERE note_uid = ?");
    query.BindUInt(1, note, Formatted(u"uidNote=%u", note));
    return LoadShared(query, shares, ReadNoteShare);
}

bool CNoteSharedNoteLoader::LoadForNoteAndCurrentUser(UINT note, Vector& shares)
{
    if (note == 0)
        return false;
    CQBBase& base = *m_base;
    const UINT userId = base.GetUInt(base.GetBaseItemUid(), base.Aid(AttrDict::SYNC_USERID));
    // Not signed in: no user id, and no user item may stand for one.
    const UINT user = userId ? base.FindUserByUserId(userId) : 0;
    if (user == 0)
        return false;
    std::vector<UINT> identities;
    {
        CSharedLockGuard hold(base.GetLock());
        CTran tran(&base);
        CItem* item = tran.GetItem(user);
        if (item)
            item->GetLinks(base.Aid(AttrDict::CONTACT_USER), kLinkContactUser, identities);
    }
    std::erase_if(identities, [&](UINT identity) { return !base.IsInList(identity, base.Aid(AttrDict::IDENTITIES)); });
    if (identities.empty())
        return false;
    CString sql(u"SELECT * FROM notesharednote_attr WHERE note_uid = ? AND recipient_identity_uid IN (");
    for (size_t i = 0; i < identities.size(); ++i)
        sql += i == 0 ? u"?" : u", ?";
    sql += u")";
    CReaderQuery query(base, sql);
    query.BindUInt(1, note, Formatted(u"uidNote=%u", note));
    for (size_t i = 0; i < identities.size(); ++i)
        query.BindUInt(static_cast<int>(i + 2), identities[i],
                       Formatted(u"recipient_identity_uid IN (... %u ...)", identities[i]));
    return LoadShared(query, shares, ReadNoteShare);
}

bool CNoteSharedNoteLoader::HasMoreThanOneShare(UINT note)
{
    if (note == 0)
        return false;
    CReaderQuery query(*m_base, u"SELECT COUNT(*) FROM notesharednote_attr WHERE note_uid = ?");
    query.BindUInt(1, note, Formatted(u"uidNote=%u", note));
    return query.Step() && query.Int(0) > 1;
}

bool CNoteSharedNoteLoader::HasPrivilegeIn(UINT note, UINT first, UINT last)
{
    Vector shares;
    LoadForNoteAndCurrentUser(note, shares);
    return std::any_of(shares.begin(), shares.end(),
                       [&](const auto& share) { return share->privilege >= first && share->privilege <= last; });
}

bool CNoteSharedNoteLoader::HasPrivilegeLevel2Or3(UINT note)
{
    return HasPrivilegeIn(note, 2, 3);
}

bool CNoteSharedNoteLoader::HasPrivilegeLevel3(UINT note)
{
    return HasPrivilegeIn(note, 3, 3);
}

// ---- notebook shares and memberships ----

bool CSharedNotebookLoader::LoadForNotebook(UINT notebook, Vector& shares)
{
    CReaderQuery query(*m_base, u"SELECT * FROM sharednotebook_attr WHERE notebook_uid == ?");
    query.BindUInt(1, notebook, Formatted(u"uidNotebook=%u", notebook));
    return LoadShared(query, shares, ReadNotebookShare);
}

bool CSharedNotebookLoader::LoadForNotebookAndRecipient(UINT notebook, UINT recipientUserId, Vector& shares)
{
    CReaderQuery query(*m_base,
                       u"SELECT * FROM sharednotebook_attr WHERE notebook_uid == ? AND recipient_user_id == ?");
    query.BindUInt(1, notebook, Formatted(u"uidNotebook=%u", notebook));
    query.BindUInt(2, recipientUserId, Formatted(u"recipientUserId=%u", recipientUserId));
    return LoadShared(query, shares, ReadNotebookShare);
}

bool CWorkspaceMembershipLoader::LoadForWorkspace(UINT workspace, Vector& memberships)
{
    CReaderQuery query(*m_base, WithFilter(u"SELECT * FROM workspacemembership_attr WHERE workspace_uid = ? %s",
                                           CString()));
    query.BindUInt(1, workspace, Formatted(u"uidWorkspace=%u", workspace));
    return LoadShared(query, memberships, ReadMembership);
}
