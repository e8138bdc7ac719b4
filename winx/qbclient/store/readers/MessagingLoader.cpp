#include "qbclient/store/readers/MessagingLoader.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/ReaderQuery.h"

#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/api/wire/StructBuffer.h"

#include <algorithm>

namespace {

CString UidText(const char16_t* format, size_t value)
{
    CString text;
    text.Format(format, static_cast<UINT>(value));
    return text;
}

CString IdText(const CString& id)
{
    CString text;
    text.Format(u"id=%s", id);
    return text;
}

struct SourceName {
    const char16_t* name;
    int type;
};

constexpr SourceName kSources[] = {
    {u"Google", 4}, {u"Email", 4}, {u"Outlook", 4}, {u"SMS", 2},
    {u"Facebook", 3}, {u"Twitter", 5}, {u"LinkedIn", 6},
};

}  // namespace

int ContactTypeFromSource(const CString& source)
{
    for (const SourceName& entry : kSources) {
        if (source == entry.name)
            return entry.type;
    }
    return 0;
}

CString SourceFromContactType(int type)
{
    switch (type) {
    case 2:
        return u"SMS";
    case 3:
        return u"Facebook";
    case 4:
        return u"Email";
    case 5:
        return u"Twitter";
    case 6:
        return u"LinkedIn";
    default:
        return CString();
    }
}

void CMessagingLoader::ReadThread(const CReaderQuery& q, ThreadInfo& thread)
{
    thread.uid = q.UInt(0);
    thread.id = q.Int64(1);
    thread.name = q.Text(2);
    thread.dateCreated = q.Double(3);
    thread.dateUpdated = q.Double(4);
    thread.maxMessageId = q.Int64(5);
    thread.lastReadMessageId = q.Int64(6);
    thread.maxDeletedMessageId = q.Int64(7);
    thread.snippet = q.Text(8);
    thread.messageCount = q.Int(9);
    thread.hasUnread = q.Bool(10);
    thread.isDeleted = q.Bool(11);
    thread.isGroup = q.Bool(12);
}

void CMessagingLoader::ReadMessage(const CReaderQuery& q, MessageInfo& message)
{
    message.uid = q.UInt(0);
    message.threadUid = q.UInt(1);
    message.id = q.Int64(2);
    message.threadId = q.Int64(3);
    message.senderId = q.Int(4);
    message.dateCreated = q.Double(5);
    message.dateUpdated = q.Double(6);
    message.sentDate = q.Double(7);
    message.body = q.Text(8);
    message.isReshare = q.Bool(9);
    message.attachmentsCount = q.Int(10);
    message.specialTag = q.Int(11);
}

void CMessagingLoader::ReadThreadChange(const CReaderQuery& q, ThreadChangeInfo& change)
{
    change.uid = q.UInt(0);
    change.threadUid = q.UInt(1);
    change.id = q.Int64(2);
    change.threadId = q.Int64(3);
    change.userId = q.Int(4);
    change.eventId = q.Int64(5);
    change.type = q.Int(6);
    change.dateCreated = q.Double(7);
    change.dateUpdated = q.Double(8);
    change.changeDate = q.Double(9);
    change.identityId = q.Int64(10);
    change.stringValue = q.Text(11);
}

void CMessagingLoader::ReadContact(const CReaderQuery& q, ContactInfo& contact)
{
    contact.uid = q.UInt(0);
    contact.name = q.Text(1);
    contact.id = q.Text(2);
    contact.type = q.Int(3);
    contact.photoUrl = q.Text(4);
    contact.photoLastUpdated = q.Double(5);
}

namespace {

// Every row of the query as a new record appended to the list.
template <class Record, class Read>
bool ReadAll(CReaderQuery& query, RecordList<Record>& records, Read read)
{
    const size_t before = records.size();
    while (query.Step()) {
        auto record = std::make_unique<Record>();
        read(query, *record);
        records.push_back(std::move(record));
    }
    return records.size() > before;
}

// The one row of the uid, read into a record reset to that uid.
template <class Record, class Read>
bool ReadOne(CQBBase& base, const char16_t* sql, UINT uid, Record& record, Read read)
{
    record = Record(uid);
    CReaderQuery query(base, sql);
    query.BindUInt(1, uid, UidText(u"uid=%u", uid));
    if (!query.Step())
        return false;
    read(query, record);
    return true;
}

}  // namespace

bool CMessagingLoader::GetThread(UINT uid, ThreadInfo& thread)
{
    return ReadOne(*m_base, u"SELECT * FROM thread_attr WHERE uid = ?", uid, thread, ReadThread);
}

void CMessagingLoader::FillThreads(ThreadSet& threads)
{
    std::vector<UINT> uids;
    uids.reserve(threads.size());
    for (const auto& thread : threads)
        uids.push_back(thread->uid);
    CReaderQuery query(*m_base, u"SELECT * FROM thread_attr WHERE UIDIN(uid, ?)");
    CString what;
    what.Format(u"vuid=%Iu", threads.size());
    query.BindUids(1, uids, what);
    while (query.Step()) {
        auto found = threads.find(query.UInt(0));
        if (found != threads.end())
            ReadThread(query, **found);
    }
}

bool CMessagingLoader::GetAllThreads(ThreadList& threads)
{
    CReaderQuery query(*m_base, u"SELECT * FROM thread_attr");
    ReadAll(query, threads, ReadThread);
    return !threads.empty();
}

bool CMessagingLoader::GetMessage(UINT uid, MessageInfo& message)
{
    return ReadOne(*m_base, u"SELECT * FROM message_attr WHERE uid = ?", uid, message, ReadMessage);
}

bool CMessagingLoader::GetAllMessages(MessageList& messages)
{
    CReaderQuery query(*m_base, u"SELECT * FROM message_attr");
    ReadAll(query, messages, ReadMessage);
    return !messages.empty();
}

bool CMessagingLoader::GetMessages(const std::vector<UINT>& uids, MessageList& messages, int excludedTag)
{
    bool rows = false;
    {
        CReaderQuery query(*m_base, u"SELECT * FROM message_attr WHERE UIDIN(uid, ?)");
        query.BindUids(1, uids, UidText(u"vuid.size()=%u", uids.size()));
        rows = ReadAll(query, messages, ReadMessage);
    }
    std::erase_if(messages, [excludedTag](const auto& message) { return message->specialTag == excludedTag; });
    return rows;
}

bool CMessagingLoader::GetAllThreadChanges(ThreadChangeList& changes)
{
    CReaderQuery query(*m_base, u"SELECT * FROM threadchange_attr");
    ReadAll(query, changes, ReadThreadChange);
    return !changes.empty();
}

bool CMessagingLoader::GetThreadChanges(const std::vector<UINT>& uids, ThreadChangeList& changes)
{
    CReaderQuery query(*m_base, u"SELECT * FROM threadchange_attr WHERE UIDIN(uid, ?)");
    query.BindUids(1, uids, UidText(u"vuid.size()=%u", uids.size()));
    ReadAll(query, changes, ReadThreadChange);
    return !changes.empty();
}

bool CMessagingLoader::GetThreadChangeIdentityName(UINT threadChange, CString& name, int& userId)
{
    CBuffer bytes;
    if (!m_base->GetBlob(threadChange, m_base->Aid(AttrDict::THREADCHANGE_IDENTITY), bytes))
        return false;
    quillbox::orbis::Identity identity;
    if (!qbsync::ReadStructFromBuffer(identity, bytes) || !identity.__isset.contact)
        return false;
    if (identity.__isset.userId)
        userId = identity.userId;
    const auto& contact = identity.contact;
    if (contact.__isset.name && !contact.name.empty()) {
        name = CString(std::string_view(contact.name));
        return true;
    }
    if (contact.__isset.id) {
        name = CString(std::string_view(contact.id));
        return !contact.id.empty();
    }
    return false;
}

template <class Collection>
void CMessagingLoader::GetAllExtUsers(CReaderQuery& q, Collection& extUsers, UINT flags) const
{
    while (q.Step()) {
        auto extUser = std::make_unique<ExtUserInfo>(q.UInt(0));
        extUser->name = q.Text(1);
        extUser->id = q.Text(2);
        extUser->comment = q.Text(3);
        extUser->source = q.Text(4);
        if ((flags & EXTUSER_LOAD_NO_SOURCE_DATA) == 0) {
            extUser->sourceData = q.Text(5);
            if ((flags & EXTUSER_LOAD_IMAGE) != 0)
                m_base->GetAttrData(extUser->uid, m_base->Aid(AttrDict::EXTUSER_IMAGEDATA), TypedAttrAfl(0, atBlob),
                                    extUser->imageData);
        }
        InsertRecord(extUsers, std::move(extUser));
    }
}

bool CMessagingLoader::GetExtUsersById(const CString& id, ExtUserList& extUsers, UINT flags)
{
    CReaderQuery query(*m_base, u"SELECT * FROM extUser_attr WHERE id = ?");
    query.BindText(1, id, IdText(id));
    GetAllExtUsers(query, extUsers, flags);
    return !extUsers.empty();
}

bool CMessagingLoader::GetExtUsersByIdOrComment(const CString& text, ExtUserList& extUsers, UINT flags)
{
    CReaderQuery query(*m_base, u"SELECT * FROM extUser_attr WHERE id = ? OR comment = ?");
    query.BindText(1, text, IdText(text));
    CString what;
    what.Format(u"source=%s", text);
    query.BindText(2, text, what);
    GetAllExtUsers(query, extUsers, flags);
    return !extUsers.empty();
}

bool CMessagingLoader::GetExtUsersWithoutUser(ExtUserSet& extUsers, UINT flags)
{
    CReaderQuery query(*m_base, u"SELECT extUser_attr.* FROM extUser_attr LEFT OUTER JOIN user_attr ON extUser_attr.comment = user_attr.email WHERE user_attr.id IS NULL");
    GetAllExtUsers(query, extUsers, flags);
    return !extUsers.empty();
}

bool CMessagingLoader::GetUsersOfIdentities(const std::vector<UINT>& identities, std::vector<UINT>& users)
{
    CReaderQuery query(*m_base, u"SELECT U.uid FROM identity_attr I, user_attr U WHERE I.user_id IS NOT NULL AND I.user_id != 0 AND U.id = I.user_id AND UIDIN(I.uid, ?)");
    query.BindUids(1, identities, u"identities vuid");
    return query.FetchUids(users);
}

bool CMessagingLoader::GetBlockedIdentities(std::map<int, UINT>& blocked)
{
    CReaderQuery query(*m_base, u"SELECT user_id, uid FROM identity_attr WHERE user_id > 0 AND blocked > 0 AND NOT deactivated > 0");
    while (query.Step())
        blocked[query.Int(0)] = query.UInt(1);
    return !blocked.empty();
}

UINT CMessagingLoader::FindContactOfIdentity(UINT identity, const std::vector<UINT>& contacts)
{
    if (identity == 0 || contacts.empty())
        return 0;
    CReaderQuery query(*m_base, u"SELECT CA.uid FROM contact_attr CA, identity_attr IA WHERE CA.type = IA.contact_type AND CA.id = IA.contact_id AND IA.uid = ? AND UIDIN(CA.uid, ?)");
    query.BindUInt(1, identity, UidText(u"identity uid=%u", identity));
    query.BindUids(2, contacts, u"contacts vuid");
    return query.Step() ? query.UInt(0) : 0;
}

bool CMessagingLoader::GetContact(UINT uid, ContactInfo& contact)
{
    return ReadOne(*m_base, u"SELECT * FROM contact_attr WHERE uid = ?", uid, contact, ReadContact);
}

bool CMessagingLoader::SortUsers(std::vector<UINT>& uids, int key, bool descending)
{
    if (uids.size() < 2)
        return true;
    // The ORDER BY term comes from this fixed table only.
    static constexpr const char16_t* kTerms[] = {u"id", u"name", u"email", u"full_name",
                                                 u"coalesce(full_name, name)", u"is_business", u"business_title"};
    if (key < 1 || key > static_cast<int>(std::size(kTerms)))
        return false;
    std::sort(uids.begin(), uids.end());
    CString sql;
    sql.Format(u"SELECT uid FROM user_attr WHERE UIDIN(uid, ?) ORDER BY %s", kTerms[key - 1]);
    if (descending)
        sql += u" DESC";
    CReaderQuery query(*m_base, sql);
    query.BindUids(1, uids, u"sorting vuid");
    std::vector<UINT> sorted;
    if (!query.FetchUids(sorted))
        return false;
    uids = std::move(sorted);
    return true;
}

bool CMessagingLoader::GetContactsByIdAndType(const CString& id, int type, ContactList& contacts)
{
    CReaderQuery query(*m_base, u"SELECT * FROM contact_attr WHERE id = ? AND type = ?");
    query.BindText(1, id, IdText(id));
    CString what;
    what.Format(u"type=%u", static_cast<UINT>(type));
    query.BindInt(2, type, what);
    ReadAll(query, contacts, ReadContact);
    return !contacts.empty();
}
