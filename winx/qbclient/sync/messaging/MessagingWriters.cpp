#include "qbclient/sync/messaging/MessagingWriters.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/api/wire/StructBuffer.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/BlockProfile.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/WriterBatch.h"

#include <algorithm>

namespace qbsync {

using quillbox::orbis::Identity;
using quillbox::orbis::Message;
using quillbox::orbis::MessageAttachment;
using quillbox::orbis::MessageThreadChange;
using quillbox::orbis::UserThread;

namespace {

constexpr UINT kListBackLink = 0xA0;
constexpr UINT kItemLink = 0x90;
constexpr UINT kParticipantLink = 0xD0;
constexpr UINT kAttachmentLink = 0x10;
constexpr UINT kGroupThreadFlag = 0x2;
constexpr UINT kReshareFlag = 0x1;
constexpr UINT kNameLimit = 40;
constexpr UINT kActiveThreads = 0;
constexpr UINT kDeletedThreads = 1;

CString Utf16(const std::string& text)
{
    return CString{std::string_view(text)};
}

// The name for log lines: cut to 40 characters, the uid when empty.
CString LogName(const CItem& item)
{
    CString name = GetItemTextAttr(&item, 0);
    if (name.IsEmpty())
        name.Format(u"%u", item.GetUid());
    return TruncateWithEllipsis(name, kNameLimit);
}

bool InList(CQBBase& base, const CItem& item, AttrDict list)
{
    return item.GetLinkCount(base.Aid(list), kListBackLink) != 0;
}

void SetName(CItem& item, const CString& name)
{
    if (GetItemTextAttr(&item, 0) != name)
        item.SetTextAttr(0, name.GetString());
}

void SetText(CItem& item, UINT aid, bool isSet, const std::string& value)
{
    const CString text = isSet ? Utf16(value) : CString();
    if (GetItemTextAttr(&item, aid) != text)
        item.SetTextAttr(aid, text.GetString());
}

void SetUInt(CItem& item, UINT aid, UINT value)
{
    if (GetItemUIntAttr(&item, aid) != value || !item.FindAttr(aid))
        item.SetUIntAttr(aid, value);
}

void SetLong(CItem& item, UINT aid, std::int64_t value)
{
    if (GetItemLongAttr(&item, aid) != value || !item.FindAttr(aid))
        item.SetLongAttr(aid, value);
}

// A message id mark: only ever raised while the field is set, 0 without it.
void RaiseMark(CItem& item, UINT aid, bool isSet, std::int64_t value)
{
    if (!isSet)
        SetLong(item, aid, 0);
    else if (value > GetItemLongAttr(&item, aid) || !item.FindAttr(aid))
        item.SetLongAttr(aid, std::max<std::int64_t>(value, GetItemLongAttr(&item, aid)));
}

void SetDate(CItem& item, UINT aid, bool isSet, std::int64_t timestamp)
{
    double date = 0;
    if (isSet)
        TimestampToDate(timestamp, date);
    double stored = 0;
    if (!item.GetDateAttr(aid, stored) || stored != date)
        item.SetDateAttr(aid, date);
}

void SetFlag(CQBBase& base, CItem& item, UINT bit, bool on)
{
    const bool stored = (GetItemUIntAttr(&item, base.Aid(AttrDict::FLAGS)) & bit) != 0;
    if (stored != on)
        base.ModifyItemFlags(&item, base.Aid(AttrDict::FLAGS), on ? 0 : bit, on ? bit : 0);
}

void Touch(CQBBase& base, CItem& item)
{
    item.SetDateAttr(base.Aid(AttrDict::DATE_UPDATED), GetCurrentUtcDate());
}

// The item of the map's uid in the transaction; null with `failed` when it
// is known but cannot be loaded, null without when it is gone from its list
// (then killed) or unknown.
CItem* KnownItem(CQBBase& base, CTran& tran, UINT uid, std::initializer_list<AttrDict> lists, bool& failed)
{
    failed = false;
    if (!uid)
        return nullptr;
    CItem* item = tran.GetItem(uid);
    if (!item) {
        failed = true;
        return nullptr;
    }
    if (std::any_of(lists.begin(), lists.end(), [&](AttrDict list) { return InList(base, *item, list); }))
        return item;
    if (!tran.KillItem(item))
        failed = true;
    return nullptr;
}

// The service's unnamed fields: MessageThread 2 participant identity ids,
// 3 snippet, 4 maximum message id, 6 name, 8 group flag; UserThread 2
// last-read message id, 3 maximum deleted message id; MessageThreadChange
// 3 thread id, 4 user id of the changer, 5 change time, 6 event id, 7 text.
bool IsDeletedThread(const UserThread& thread)
{
    const std::int64_t maxMessage = thread.thread.__isset.field4 ? thread.thread.field4 : 0;
    const std::int64_t maxDeleted = thread.__isset.field3 ? thread.field3 : 0;
    return maxDeleted >= maxMessage;
}

}  // namespace

// ---- ServiceIdMap --------------------------------------------------------------------

bool ServiceIdMap::Load(CQBBase& base, CTran& tran)
{
    CSharedLockGuard hold(base.GetLock());
    std::vector<UINT> members;
    for (AttrDict list : m_lists)
        base.GetListMembersInTran(tran, members, base.Aid(list));
    const UINT idAid = base.Aid(m_idAttribute);
    for (const UINT uid : members) {
        const CItem* member = tran.GetItem(uid);
        if (member && member->FindAttr(idAid))
            m_ids[GetItemLongAttr(member, idAid)] = uid;
    }
    return !m_ids.empty();
}

UINT ServiceIdMap::Find(std::int64_t id) const
{
    const auto found = m_ids.find(id);
    return found == m_ids.end() ? 0 : found->second;
}

CString ThreadChangeItemName(const MessageThreadChange& change)
{
    const char16_t* word = u"NOT SET";
    if (change.__isset.changeType) {
        switch (change.changeType) {
        case 1: word = u"PARTICIPANT_ADDED"; break;
        case 2: word = u"PARTICIPANT_REMOVED"; break;
        case 3: word = u"MESSAGE_THREAD_RENAMED"; break;
        default: word = u"UNKNOWN"; break;
        }
    }
    CString name;
    name.Format(u"change.id=%I64d type=%s", static_cast<long long>(change.id), word);
    return name;
}

// ---- ThreadSaver ---------------------------------------------------------------------

ThreadSaver::ThreadSaver(CQBBase& base)
    : m_base(base),
      m_threads({AttrDict::ACTIVE_THREADS, AttrDict::DELETED_THREADS}, AttrDict::THREAD_ID),
      m_identities({AttrDict::IDENTITIES}, AttrDict::IDENTITY_ID)
{
}

CItem* ThreadSaver::SaveThread(CTran& tran, const UserThread& thread)
{
    CSharedLockGuard hold(m_base.GetLock());
    if (m_threads.IsEmpty())
        m_threads.Load(m_base, tran);
    const std::int64_t id = thread.thread.id;
    const bool deleted = IsDeletedThread(thread);
    bool failed = false;
    CItem* item =
        KnownItem(m_base, tran, m_threads.Find(id), {AttrDict::ACTIVE_THREADS, AttrDict::DELETED_THREADS}, failed);
    if (failed)
        return nullptr;
    if (item) {
        const bool inDeleted = InList(m_base, *item, AttrDict::DELETED_THREADS);
        if (inDeleted != deleted && !m_base.MoveThreadToList(tran, item, deleted ? kDeletedThreads : kActiveThreads))
            return nullptr;
        Touch(m_base, *item);
        SetThreadAttributes(tran, *item, thread);
        SyncLogInfo(u"[ThreadSaver] Updating local thread \"%s\"", LogName(*item).GetString());
    } else {
        item = m_base.CreateThreadItem(tran, u"", nullptr, deleted ? kDeletedThreads : kActiveThreads);
        if (!item)
            return nullptr;
        item->SetLongAttr(m_base.Aid(AttrDict::THREAD_ID), id);
        SetThreadAttributes(tran, *item, thread);
        m_threads.Set(GetItemLongAttr(item, m_base.Aid(AttrDict::THREAD_ID)), item->GetUid());
        SyncLogInfo(u"[ThreadSaver] Creating local thread \"%s\"", LogName(*item).GetString());
    }
    SyncLogInfo(u"* id=%I64u", static_cast<unsigned long long>(id));
    m_saved.push_back(item->GetUid());
    return item;
}

void ThreadSaver::SetThreadAttributes(CTran& tran, CItem& item, const UserThread& thread)
{
    const auto& t = thread.thread;
    SetName(item, t.__isset.field6 ? Utf16(t.field6) : CString());
    SetText(item, m_base.Aid(AttrDict::THREAD_SNIPPET), t.__isset.field3, t.field3);
    SetFlag(m_base, item, kGroupThreadFlag, t.__isset.field8 && t.field8);
    RaiseMark(item, m_base.Aid(AttrDict::THREAD_MAXMESSAGEID), t.__isset.field4, t.field4);
    RaiseMark(item, m_base.Aid(AttrDict::THREAD_MAXDELETEDMESSAGEID), thread.__isset.field3, thread.field3);
    RaiseMark(item, m_base.Aid(AttrDict::THREAD_LASTREADMESSAGEID), thread.__isset.field2, thread.field2);
    SetParticipants(tran, item, t.field2);
}

void ThreadSaver::SetParticipants(CTran& tran, CItem& item, const std::vector<std::int64_t>& identityIds)
{
    if (m_identities.IsEmpty())
        m_identities.Load(m_base, tran);
    const UINT participantsAid = m_base.Aid(AttrDict::THREAD_PARTICIPANTS);
    const UINT userAid = m_base.Aid(AttrDict::CONTACT_USER);
    std::vector<UINT> former;
    item.GetLinks(participantsAid, kParticipantLink, former);
    std::vector<UINT> formerContacts;
    for (UINT uid : former) {
        const CItem* participant = tran.GetItem(uid);
        if (participant && InList(m_base, *participant, AttrDict::CONTACTS))
            formerContacts.push_back(uid);
    }
    std::vector<UINT> participants;
    for (const std::int64_t id : identityIds) {
        UINT uid = m_identities.Find(id);
        if (!uid) {
            CItem* stub = m_base.CreateIdentityItem(tran, u"");
            if (!stub)
                continue;
            stub->SetLongAttr(m_base.Aid(AttrDict::IDENTITY_ID), id);
            m_identities.Set(id, stub->GetUid());
            participants.push_back(stub->GetUid());
            SyncLogInfo(u"[ThreadSaver] Created identity stub with id=%I64u", static_cast<unsigned long long>(id));
            continue;
        }
        participants.push_back(uid);
        CItem* identity = tran.GetItem(uid);
        if (!identity)
            continue;
        const UINT target = m_base.GetFirstLinkInTran(tran, uid, userAid, kItemLink);
        if (target) {
            const CItem* user = tran.GetItem(target);
            if (!user || !InList(m_base, *user, AttrDict::EXTUSERS))
                continue;
        }
        const UINT userId = GetItemUIntAttr(identity, m_base.Aid(AttrDict::IDENTITY_USERID));
        UINT user = userId ? m_base.FindUserByUserIdInTran(tran, userId) : 0;
        // An identity that never had a user takes the one of the contact it
        // replaces as a participant.
        if (!user && !target && !formerContacts.empty()) {
            if (const UINT contact = MatchingContact(uid, formerContacts))
                user = m_base.GetFirstLinkInTran(tran, contact, userAid, kItemLink);
        }
        if (user)
            (void)m_base.SetLinksOfItemInTran(tran, identity, userAid, kItemLink, {user});
    }
    for (UINT contact : formerContacts)
        (void)tran.KillItemByUid(contact);
    (void)m_base.SetLinksOfItemInTran(tran, &item, participantsAid, kParticipantLink, participants);
}

UINT ThreadSaver::MatchingContact(UINT identity, const std::vector<UINT>& contacts)
{
    try {
        CSQLiteConnectionRef connection(&m_base);
        CSQLiteStatement statement(connection,
                                   u"SELECT CA.uid FROM contact_attr CA, identity_attr IA WHERE CA.type = IA.contact_type AND CA.id = IA.contact_id AND IA.uid = ? AND UIDIN(CA.uid, ?)");
        CUidVector candidates;
        candidates.Assign(contacts);
        if (BindUInt32(statement, 1, identity) != SQLITE_OK || !statement.BindUidVector(2, candidates))
            return 0;
        return statement.StepRow() ? ColumnUInt32(statement, 0) : 0;
    } catch (const CDBException&) {
        return 0;
    }
}

// ---- MessageSaver --------------------------------------------------------------------

MessageSaver::MessageSaver(CQBBase& base)
    : m_base(base),
      m_messages({AttrDict::MESSAGES}, AttrDict::MESSAGE_ID),
      m_threads({AttrDict::ACTIVE_THREADS, AttrDict::DELETED_THREADS}, AttrDict::THREAD_ID)
{
}

CItem* MessageSaver::SaveMessage(CTran& tran, const Message& message)
{
    CSharedLockGuard hold(m_base.GetLock());
    if (m_messages.IsEmpty())
        m_messages.Load(m_base, tran);
    if (m_threads.IsEmpty())
        m_threads.Load(m_base, tran);
    bool failed = false;
    CItem* item = KnownItem(m_base, tran, m_messages.Find(message.id), {AttrDict::MESSAGES}, failed);
    if (failed)
        return nullptr;
    if (item) {
        Touch(m_base, *item);
        SetMessageAttributes(tran, *item, message);
        SyncLogInfo(u"[MessageSaver] Updating local message \"%s\"", LogName(*item).GetString());
    } else {
        item = m_base.CreateMessageItem(tran, u"");
        if (!item)
            return nullptr;
        item->SetLongAttr(m_base.Aid(AttrDict::MESSAGE_ID), message.id);
        SetMessageAttributes(tran, *item, message);
        m_messages.Set(GetItemLongAttr(item, m_base.Aid(AttrDict::MESSAGE_ID)), item->GetUid());
        SyncLogInfo(u"[MessageSaver] Creating local message \"%s\"", LogName(*item).GetString());
    }
    SyncLogInfo(u"* id=%I64u", static_cast<unsigned long long>(message.id));
    const UINT thread = m_base.GetFirstLinkInTran(tran, item->GetUid(), m_base.Aid(AttrDict::MESSAGE_THREAD), kItemLink);
    if (CItem* threadItem = thread ? tran.GetItem(thread) : nullptr) {
        const UINT maxAid = m_base.Aid(AttrDict::THREAD_MAXMESSAGEID);
        if (message.id > GetItemLongAttr(threadItem, maxAid))
            threadItem->SetLongAttr(maxAid, message.id);
    }
    m_saved.push_back(item->GetUid());
    return item;
}

CItem* MessageSaver::SaveSentMessage(CTran& tran, UINT messageUid, const Message& message)
{
    CSharedLockGuard hold(m_base.GetLock());
    CItem* item = tran.GetItem(messageUid);
    if (!item)
        return nullptr;
    item->SetLongAttr(m_base.Aid(AttrDict::MESSAGE_ID), message.id);
    SetMessageAttributes(tran, *item, message);
    m_saved.push_back(messageUid);
    return item;
}

void MessageSaver::SetMessageAttributes(CTran& tran, CItem& item, const Message& message)
{
    if (message.__isset.messageThreadId) {
        if (const UINT thread = m_threads.Find(message.messageThreadId))
            (void)m_base.SetLinksOfItemInTran(tran, &item, m_base.Aid(AttrDict::MESSAGE_THREAD), kItemLink, {thread});
    }
    SetUInt(item, m_base.Aid(AttrDict::MESSAGE_SENDERID), message.__isset.senderId ? message.senderId : 0);
    SetDate(item, m_base.Aid(AttrDict::MESSAGE_SENTDATE), message.__isset.sentAt, message.sentAt);
    if (message.__isset.reshareMessage)
        SetFlag(m_base, item, kReshareFlag, message.reshareMessage);
    SetName(item, message.__isset.body ? Utf16(message.body) : CString());
    SetUInt(item, m_base.Aid(AttrDict::MESSAGE_SPECIAL_TAG), message.__isset.specialTag ? message.specialTag : 0);

    std::vector<UINT> current;
    m_base.GetMessageAttachments(item.GetUid(), current);
    std::vector<UINT> attachments;
    size_t next = 0;
    for (const MessageAttachment& attachment : message.attachments) {
        CItem* attachmentItem = nullptr;
        while (!attachmentItem && next < current.size())
            attachmentItem = tran.GetItem(current[next++]);
        if (!attachmentItem)
            attachmentItem = m_base.CreateAttachmentItem(tran, u"");
        if (!attachmentItem)
            continue;
        SetAttachmentAttributes(tran, *attachmentItem, attachment);
        attachments.push_back(attachmentItem->GetUid());
    }
    (void)m_base.SetMessageAttachmentsInTran(tran, &item, attachments);
}

void MessageSaver::SetAttachmentAttributes(CTran& tran, CItem& item, const MessageAttachment& attachment)
{
    const UINT guidAid = m_base.Aid(AttrDict::ATTACHMENT_GUID);
    const UINT linkAid = m_base.Aid(AttrDict::ATTACHMENT_ITEM);
    const GUID guid = attachment.__isset.guid ? ParseGuid(attachment.guid) : GUID_NULL;
    GUID stored = GUID_NULL;
    if (!GetItemGuidAttr(&item, guidAid, stored) || stored != guid)
        item.SetGuidAttr(guidAid, &guid);
    const CItem* target = guid != GUID_NULL ? tran.GetItemByGuid(guid) : nullptr;
    if (target)
        (void)m_base.SetLinksOfItemInTran(tran, &item, linkAid, kItemLink, {target->GetUid()});
    else
        (void)m_base.SetLinksOfItemInTran(tran, &item, linkAid, kItemLink, {});
    SetText(item, m_base.Aid(AttrDict::ATTACHMENT_SHARDID), attachment.__isset.shardId, attachment.shardId);
    const int32_t type = attachment.__isset.type ? attachment.type : 0;
    SetUInt(item, m_base.Aid(AttrDict::ATTACHMENT_TYPE), type == 1 || type == 2 ? static_cast<UINT>(type) : 0);
    SetName(item, attachment.__isset.title ? Utf16(attachment.title) : CString());
    SetText(item, m_base.Aid(AttrDict::ATTACHMENT_SNIPPET), attachment.__isset.snippet && !attachment.snippet.empty(),
            attachment.snippet);
    SetText(item, m_base.Aid(AttrDict::ATTACHMENT_NOTESTOREURL),
            attachment.__isset.noteStoreUrl && !attachment.noteStoreUrl.empty(), attachment.noteStoreUrl);
    SetUInt(item, m_base.Aid(AttrDict::ATTACHMENT_USERID),
            attachment.__isset.userId ? static_cast<UINT>(attachment.userId) : 0);
}

// ---- ThreadChangeSaver ---------------------------------------------------------------

ThreadChangeSaver::ThreadChangeSaver(CQBBase& base)
    : m_base(base),
      m_changes({AttrDict::THREAD_CHANGES}, AttrDict::THREADCHANGE_ID),
      m_threads({AttrDict::ACTIVE_THREADS, AttrDict::DELETED_THREADS}, AttrDict::THREAD_ID)
{
}

CItem* ThreadChangeSaver::SaveThreadChange(CTran& tran, const MessageThreadChange& change)
{
    CSharedLockGuard hold(m_base.GetLock());
    if (m_changes.IsEmpty())
        m_changes.Load(m_base, tran);
    if (m_threads.IsEmpty())
        m_threads.Load(m_base, tran);
    bool failed = false;
    CItem* item = KnownItem(m_base, tran, m_changes.Find(change.id), {AttrDict::THREAD_CHANGES}, failed);
    if (failed)
        return nullptr;
    if (item) {
        Touch(m_base, *item);
        SetThreadChangeAttributes(tran, *item, change);
        SyncLogInfo(u"Updating thread change \"%s\"", LogName(*item).GetString());
    } else {
        item = m_base.CreateThreadChangeItem(tran, ThreadChangeItemName(change).GetString());
        if (!item)
            return nullptr;
        item->SetLongAttr(m_base.Aid(AttrDict::THREADCHANGE_ID), change.id);
        SetThreadChangeAttributes(tran, *item, change);
        m_changes.Set(GetItemLongAttr(item, m_base.Aid(AttrDict::THREADCHANGE_ID)), item->GetUid());
        SyncLogInfo(u"Creating theard change \"%s\"", LogName(*item).GetString());
    }
    SyncLogInfo(u"* id=%I64u", static_cast<unsigned long long>(change.id));
    m_saved.push_back(item->GetUid());
    return item;
}

void ThreadChangeSaver::SetThreadChangeAttributes(CTran& tran, CItem& item, const MessageThreadChange& change)
{
    if (change.__isset.changeType)
        item.SetUIntAttr(m_base.Aid(AttrDict::THREADCHANGE_TYPE), static_cast<UINT>(change.changeType));
    if (change.__isset.field3) {
        if (const UINT thread = m_threads.Find(change.field3))
            (void)m_base.SetLinksOfItemInTran(tran, &item, m_base.Aid(AttrDict::THREADCHANGE_THREAD), kListBackLink,
                                              {thread});
    }
    SetUInt(item, m_base.Aid(AttrDict::THREADCHANGE_USERID), change.__isset.field4 ? static_cast<UINT>(change.field4) : 0);
    SetDate(item, m_base.Aid(AttrDict::THREADCHANGE_DATE), change.__isset.field5, change.field5);
    if (change.__isset.field6)
        SetLong(item, m_base.Aid(AttrDict::THREADCHANGE_EVENTID), change.field6);
    SetText(item, m_base.Aid(AttrDict::THREADCHANGE_STRING), change.__isset.field7 && !change.field7.empty(),
            change.field7);
    if (change.__isset.identity) {
        SetLong(item, m_base.Aid(AttrDict::THREADCHANGE_IDENTITYID), change.identity.id);
        CBuffer blob;
        if (WriteStructToBuffer(change.identity, blob))
            (void)m_base.SetBlobWithDateInTran(tran, item.GetUid(), m_base.Aid(AttrDict::THREADCHANGE_IDENTITY), blob);
    }
}

// ---- the writer tasks ----------------------------------------------------------------

CSyncThreadWriterTask::CSyncThreadWriterTask(CQBBase* base, void* context, std::vector<UserThread> threads)
    : CSyncBaseWriterTask(base, context, u"threadWriterTask"), m_threads(std::move(threads))
{
}

bool CSyncThreadWriterTask::Execute()
{
    SyncLogDebug(u"CSyncThreadWriterTask::Execute: %u thread(s)\n", static_cast<UINT>(m_threads.size()));
    return WriteThreads();
}

bool CSyncThreadWriterTask::WriteThreads()
{
    const UINT count = static_cast<UINT>(m_threads.size());
    CString prefix;
    prefix.Format(u"CSyncThreadWriterTask::WriteThreads: %u thread(s) written in ", count);
    CString announcement;
    announcement.Format(u"Synchronizing %u message %s", count, Plural(count, u"thread", u"threads").GetString());
    ThreadSaver saver(*m_pBase);
    return StoreBatch(*this, prefix, m_threads, announcement, u"writeThreads", saver.GetSavedUids(),
                      [&](CTran& tran, const UserThread& thread) {
                          if (!saver.SaveThread(tran, thread))
                              SyncLogError(u"Failed to save thread \"%S\"", thread.thread.field3.c_str());
                          return true;
                      });
}

CSyncMessageWriterTask::CSyncMessageWriterTask(CQBBase* base, void* context, std::vector<Message> messages)
    : CSyncBaseWriterTask(base, context, u"messageWriterTask"), m_messages(std::move(messages))
{
}

bool CSyncMessageWriterTask::Execute()
{
    SyncLogDebug(u"CSyncMessageWriterTask::Execute: %u message(s)\n", static_cast<UINT>(m_messages.size()));
    return WriteMessages();
}

bool CSyncMessageWriterTask::WriteMessages()
{
    const UINT count = static_cast<UINT>(m_messages.size());
    CString prefix;
    prefix.Format(u"CSyncMessageWriterTask::WriteMessages: %u message(s) written in ", count);
    CString announcement;
    announcement.Format(u"Synchronizing %u %s", count, Plural(count, u"message", u"messages").GetString());
    MessageSaver saver(*m_pBase);
    return StoreBatch(*this, prefix, m_messages, announcement, u"writeMessages", saver.GetSavedUids(),
                      [&](CTran& tran, const Message& message) {
                          if (!saver.SaveMessage(tran, message))
                              SyncLogError(u"Failed to save message \"%S\"", message.body.c_str());
                          return true;
                      });
}

CSyncThreadChangeWriterTask::CSyncThreadChangeWriterTask(CQBBase* base, void* context,
                                                         std::vector<MessageThreadChange> changes)
    : CSyncBaseWriterTask(base, context, u"threadChangeWriterTask"), m_changes(std::move(changes))
{
}

bool CSyncThreadChangeWriterTask::Execute()
{
    SyncLogDebug(u"CSyncThreadChangeWriterTask::Execute: %u thread change(s)\n", static_cast<UINT>(m_changes.size()));
    return WriteThreadChanges();
}

bool CSyncThreadChangeWriterTask::WriteThreadChanges()
{
    const UINT count = static_cast<UINT>(m_changes.size());
    CString prefix;
    prefix.Format(u"CSyncThreadChangeWriterTask::WriteThreadChanges: %u thread changes(s) written in ", count);
    CString announcement;
    announcement.Format(u"Synchronizing %u %s", count, Plural(count, u"thread change", u"thread changes").GetString());
    ThreadChangeSaver saver(*m_pBase);
    return StoreBatch(*this, prefix, m_changes, announcement, u"writeThreadChanges", saver.GetSavedUids(),
                      [&](CTran& tran, const MessageThreadChange& change) {
                          if (!saver.SaveThreadChange(tran, change))
                              SyncLogError(u"Failed to save thread change \"%S\"", change.field7.c_str());
                          return true;
                      });
}

CSyncIdentityWriterTask::CSyncIdentityWriterTask(CQBBase* base, void* context, std::vector<Identity> identities)
    : CSyncBaseWriterTask(base, context, u"identityWriterTask"), m_identities(std::move(identities))
{
}

bool CSyncIdentityWriterTask::Execute()
{
    SyncLogDebug(u"CSyncIdentityWriterTask::Execute: %u identity(ies)\n", static_cast<UINT>(m_identities.size()));
    return WriteIdentities();
}

bool CSyncIdentityWriterTask::WriteIdentities()
{
    const UINT count = static_cast<UINT>(m_identities.size());
    CString prefix;
    prefix.Format(u"CSyncIdentityWriterTask::WriteIdentities: %u identity(ies) written in ", count);
    CString announcement;
    announcement.Format(u"Synchronizing %u %s", count, Plural(count, u"identity", u"identities").GetString());
    CIdentitySaver saver(*m_pBase);
    return StoreBatch(*this, prefix, m_identities, announcement, u"writeIdentities", saver.GetSavedUids(),
                      [&](CTran& tran, const Identity& identity) {
                          if (!saver.SaveIdentity(tran, identity))
                              SyncLogError(u"Failed to save identity \"%S\"", identity.contact.name.c_str());
                          return true;
                      });
}

// ---- the message expunge -------------------------------------------------------------

CSyncMessageExpungeWriterTask::CSyncMessageExpungeWriterTask(CQBBase* base, void* context)
    : CSyncBaseWriterTask(base, context, u"messageExpungeWriterTask")
{
}

bool CSyncMessageExpungeWriterTask::ExpungeDeletedMessages()
{
    std::vector<UINT> threads;
    {
        CSharedLockGuard hold(m_pBase->GetLock());
        CTran tran(m_pBase);  // read only
        m_pBase->GetListMembersInTran(tran, threads, m_pBase->Aid(AttrDict::ACTIVE_THREADS));
        m_pBase->GetListMembersInTran(tran, threads, m_pBase->Aid(AttrDict::DELETED_THREADS));
    }
    if (threads.empty())
        return true;
    std::vector<UINT> messages;
    for (UINT thread : threads)
        CollectDeletedMessages(thread, messages);
    return ExpungeMessages(messages);
}

void CSyncMessageExpungeWriterTask::CollectDeletedMessages(UINT thread, std::vector<UINT>& messages)
{
    CSharedLockGuard hold(m_pBase->GetLock());
    const std::int64_t maxDeleted = m_pBase->GetLong(thread, m_pBase->Aid(AttrDict::THREAD_MAXDELETEDMESSAGEID));
    if (maxDeleted == 0)
        return;
    CSQLiteConnectionRef connection(m_pBase);
    // A message not sent yet has no service id and is never covered.
    CSQLiteStatement statement(connection,
                               u"SELECT uid FROM message_attr WHERE thread_uid = ? AND id <= ? AND id IS NOT NULL AND id != 0");
    if (BindUInt32(statement, 1, thread) != SQLITE_OK)
        throw CDBException(CDBException::CantBindParameter, CString(winx::FormatWideArgs(u"uidThread=%u", thread)));
    if (sqlite3_bind_int64(statement, 2, maxDeleted) != SQLITE_OK)
        throw CDBException(CDBException::CantBindParameter,
                           CString(winx::FormatWideArgs(u"maxDeletedMessageId=%I64u", static_cast<unsigned long long>(maxDeleted))));
    while (statement.StepRow())
        messages.push_back(ColumnUInt32(statement, 0));
}

bool CSyncMessageExpungeWriterTask::ExpungeMessages(const std::vector<UINT>& messages)
{
    if (messages.empty())
        return true;
    const UINT count = static_cast<UINT>(messages.size());
    CString prefix;
    prefix.Format(u"CSyncMessageExpungeWriterTask::ExpungeMessages: %u message(s) expunged in ", count);
    CBlockProfile profile(prefix, u"\n");
    CTran tran(m_pBase);
    SyncLogInfo(u"Expunging %u %s", count, Plural(count, u"message", u"messages").GetString());
    {
        CSharedLockGuard hold(m_pBase->GetLock());
        for (UINT message : messages)
            (void)tran.KillItemByUid(message);
    }
    if (!Commit(tran, u"expungeMessages", 0))
        return false;
    m_writtenUids.InsertAll(messages);
    return true;
}

}  // namespace qbsync
