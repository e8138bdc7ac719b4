#include "qbclient/store/readers/GroupspaceLoaders.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/ReaderQuery.h"

#include <cstring>

namespace {

CString NamedUidText(const char16_t* format, UINT uid)
{
    CString text;
    text.Format(format, uid);
    return text;
}

// The members of a groupspace joined by their recipient id to the user of
// that service id; the name is the user's full name, else the name of one of
// the user's identities. Its tabs are part of the statement's cache key.
constexpr const char16_t* kMemberContactsSql =
    u"SELECT B.uid, A.service_created, B.contact_name, A.privilege, B.contact_photo_url FROM "
    u"groupspacemembership_attr A LEFT JOIN ( \tSELECT X.uid, IFNULL(X.full_name, Y.contact_name) AS "
    u"contact_name, X.id AS id, Y.contact_photo_url \tFROM user_attr X \tLEFT JOIN \t( \t\tSELECT "
    u"IFNULL(MAX(contact_name), MAX(contact_id)) AS contact_name, user_id ,contact_type, contact_photo_url "
    u"\t\tFROM identity_attr \t\tGROUP BY user_id \t) Y \tON X.id = Y.user_id ) B ON B.id = A.recipient_id "
    u"WHERE A.groupspace_uid = ? ORDER BY ";

}  // namespace

// ---- CGroupspaceMembershipLoader ----

int CGroupspaceMembershipLoader::GroupspaceMembershipInfo::GetPrivilegeLevel() const
{
    switch (privilege) {
    case 2:
        return 3;
    case 3:
        return 1;
    default:
        return 5;
    }
}

void CGroupspaceMembershipLoader::ReadRows(CReaderQuery& q, MembershipVector& memberships)
{
    while (q.Step()) {
        auto membership = std::make_shared<GroupspaceMembershipInfo>();
        membership->uid = q.UInt(0);
        membership->groupspaceUid = q.UInt(1);
        membership->recipientType = q.Int(2);
        membership->recipientId = q.Int64(3);
        membership->sharerUserId = q.Int(4);
        membership->entityOwnerId = q.Int(5);
        membership->serviceCreated = q.Double(6);
        membership->serviceUpdated = q.Double(7);
        membership->privilege = q.Int(8);
        membership->invitationCount = q.Int(9);
        if (membership->uid != 0)
            memberships.push_back(std::move(membership));
    }
}

bool CGroupspaceMembershipLoader::LoadMemberships(UINT groupspace, MembershipVector& memberships, UINT)
{
    CReaderQuery query(*m_base, u"SELECT * FROM groupspacemembership_attr WHERE groupspace_uid = ? ");
    query.BindUInt(1, groupspace, NamedUidText(u"uidGroupspace=%u", groupspace));
    ReadRows(query, memberships);
    return !memberships.empty();
}

bool CGroupspaceMembershipLoader::LoadMyMembership(UINT groupspace, GroupspaceMembershipInfo& membership, UINT)
{
    CReaderQuery query(*m_base,
                       u"SELECT * FROM groupspacemembership_attr WHERE groupspace_uid = ? AND recipient_id =  ? ");
    query.BindUInt(1, groupspace, NamedUidText(u"uidGroupspace=%u", groupspace));
    const UINT own = m_base->GetAccountUserId();
    query.BindUInt(2, own, NamedUidText(u"aidSyncUserId=%u", own));
    MembershipVector found;
    ReadRows(query, found);
    if (found.size() != 1)
        return false;
    membership = *found.front();
    return true;
}

bool CGroupspaceMembershipLoader::LoadMemberContacts(UINT groupspace, std::vector<MemberContactInfo>& members,
                                                     int order)
{
    if (groupspace == 0)
        return false;
    CSharedLockGuard hold(m_base->GetLock());
    CString sql = kMemberContactsSql;
    if (order == ORDER_BY_SERVICE_CREATED)
        sql += u"A.service_created";
    else if (order == ORDER_BY_CONTACT_NAME)
        sql += u"B.contact_name";
    else
        return false;
    CReaderQuery query(*m_base, sql);
    query.BindUInt(1, groupspace, NamedUidText(u"uidGroupspace=%u", groupspace));
    while (query.Step()) {
        MemberContactInfo member;
        member.userUid = query.UInt(0);
        member.serviceCreated = query.Double(1);
        member.contactName = query.Text(2);
        member.privilege = query.Int(3);
        member.photoUrl = query.Text(4);
        members.push_back(std::move(member));
    }
    return !members.empty();
}

// ---- CNotebookGroupspaceNotebookLoader ----

void CNotebookGroupspaceNotebookLoader::ReadRow(const CReaderQuery& q, NotebookGroupspaceNotebookInfo& record)
{
    record.uid = q.UInt(0);
    record.groupspaceUid = q.UInt(1);
    record.notebookUid = q.UInt(2);
    record.notebookGuid = q.GuidBlob(3);
    record.active = q.Bool(4);
    record.createUserId = q.UInt(5);
    record.updateUserId = q.UInt(6);
    record.hasExternalUser = q.Bool(7);
}

bool CNotebookGroupspaceNotebookLoader::LoadByNotebook(UINT notebook, NotebookGroupspaceNotebookInfo& record)
{
    CReaderQuery query(*m_base, u"SELECT * FROM notebookgroupspacenotebook_attr WHERE notebook_uid = ?");
    record = NotebookGroupspaceNotebookInfo{};
    record.uid = notebook;
    query.BindUInt(1, notebook, NamedUidText(u"notebook_uid=%u", notebook));
    if (!query.Step())
        return false;
    ReadRow(query, record);
    return true;
}

// ---- CNoteGroupspaceNoteLoader ----

void CNoteGroupspaceNoteLoader::ReadRow(const CReaderQuery& q, NoteGroupspaceNoteInfo& record)
{
    record.uid = q.UInt(0);
    record.groupspaceUid = q.UInt(1);
    record.notebookUid = q.UInt(2);
    record.notebookGuid = q.GuidBlob(3);
    record.noteUid = q.UInt(4);
    record.noteGuid = q.GuidBlob(5);
    record.active = q.Bool(6);
    record.needUpdate = q.Bool(7);
    record.updateUserId = q.UInt(8);
    record.updateTimestamp = q.Double(9);
    record.hasExternalUser = q.Bool(10);
    record.externalUserCount = q.Int(11);
}

void CNoteGroupspaceNoteLoader::ReadRows(CReaderQuery& query, NoteVector& records)
{
    while (query.Step()) {
        auto record = std::make_shared<NoteGroupspaceNoteInfo>();
        ReadRow(query, *record);
        if (record->uid != 0)
            records.push_back(std::move(record));
    }
}

bool CNoteGroupspaceNoteLoader::LoadByNote(UINT note, NoteGroupspaceNoteInfo& record)
{
    CReaderQuery query(*m_base, u"SELECT * FROM notegroupspacenote_attr WHERE note_uid = ?");
    record = NoteGroupspaceNoteInfo(note);
    query.BindUInt(1, note, NamedUidText(u"note_uid=%u", note));
    if (!query.Step())
        return false;
    ReadRow(query, record);
    return true;
}

bool CNoteGroupspaceNoteLoader::LoadByNoteGuid(const GUID& note, NoteGroupspaceNoteInfo& record)
{
    CReaderQuery query(*m_base, u"SELECT * FROM notegroupspacenote_attr WHERE note_guid = ?");
    record = NoteGroupspaceNoteInfo(0);
    UINT firstBits = 0;
    std::memcpy(&firstBits, &note, sizeof(firstBits));
    query.BindGuidBlob(1, note, NamedUidText(u"note_guid=%u", firstBits));
    if (!query.Step())
        return false;
    ReadRow(query, record);
    return true;
}

bool CNoteGroupspaceNoteLoader::LoadByNotebook(UINT notebook, NoteVector& records)
{
    CReaderQuery query(*m_base, u"SELECT * FROM notegroupspacenote_attr WHERE notebook_uid = ? ");
    query.BindUInt(1, notebook, NamedUidText(u"notebook_uid=%u", notebook));
    ReadRows(query, records);
    return !records.empty();
}
