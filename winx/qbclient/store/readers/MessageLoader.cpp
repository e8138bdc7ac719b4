#include "qbclient/store/readers/MessageLoader.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/ReaderQuery.h"

namespace {

CString ValueText(const char16_t* format, UINT value)
{
    CString text;
    text.Format(format, value);
    return text;
}

CString WithLimit(const char16_t* sql, UINT limit)
{
    CString text = sql;
    if (limit != 0)
        text += u" LIMIT ?";
    return text;
}

}  // namespace

UINT CMessageLoader::GetOwnUserId() const
{
    return m_base->GetAccountUserId();
}

UINT CMessageLoader::CountOf(CReaderQuery& query)
{
    return query.Step() ? query.UInt(0) : 0;
}

bool CMessageLoader::LoadLastThreadChange(UINT thread, ThreadChange& change)
{
    CReaderQuery query(*m_base, u"SELECT T.id, T.uid, T.user_id, T.change_date, T.type, U.full_name FROM threadchange_attr T INNER JOIN user_attr U ON U.id = T.user_id WHERE T.thread_uid = ? ORDER BY T.event_id DESC LIMIT 1");
    query.BindUInt(1, thread, ValueText(u"uidTread=%u", thread));
    if (!query.Step())
        return false;
    change.id = query.Int64(0);
    change.uid = query.UInt(1);
    change.userId = query.Int(2);
    change.changeDate = query.Double(3);
    change.type = query.Int(4);
    change.userFullName = query.Text(5);
    return true;
}

CString CMessageLoader::GetLastMessageBody(UINT thread)
{
    CReaderQuery query(*m_base, u"SELECT body FROM message_attr WHERE (special_tag <> 1 or special_tag is NULL) and thread_uid = ? ORDER BY date_created DESC LIMIT 1");
    query.BindUInt(1, thread, ValueText(u"uidTread=%u", thread));
    return query.Step() ? query.Text(0) : CString();
}

bool CMessageLoader::LoadLastMessage(UINT thread, UINT specialTag, LastMessage& message)
{
    CReaderQuery query(*m_base, u"SELECT id, sender_id, body, date_created FROM message_attr WHERE thread_uid = ? and (special_tag != ? or special_tag is NULL) ORDER BY date_created DESC LIMIT 1");
    query.BindUInt(1, thread, ValueText(u"uidTread=%u", thread));
    query.BindUInt(2, specialTag, ValueText(u"specialTag=%u", specialTag));
    if (!query.Step())
        return false;
    message.id = query.Int64(0);
    message.senderId = query.Int(1);
    message.body = query.Text(2);
    message.dateCreated = query.Double(3);
    return true;
}

bool CMessageLoader::LoadRecentThreadUids(std::vector<UINT>& uids, UINT limit)
{
    CReaderQuery query(*m_base, WithLimit(u"SELECT DISTINCT thread_uid FROM message_attr WHERE thread_id IS NOT NULL ORDER BY date_created DESC",
                                          limit));
    if (limit != 0)
        query.BindUInt(1, limit, ValueText(u"nLimit=%u", limit));
    return query.FetchUids(uids);
}

bool CMessageLoader::LoadThreadAttachmentUids(UINT thread, UINT specialTag, std::vector<UINT>& uids)
{
    CReaderQuery query(*m_base, u"SELECT A.uid FROM attachment_attr A, message_attr M WHERE thread_uid = ? AND A.message_uid = M.uid AND (M.special_tag != ? or M.special_tag is NULL) ORDER BY M.sent_date");
    query.BindUInt(1, thread, ValueText(u"thread_uid=%u", thread));
    query.BindUInt(2, specialTag, ValueText(u"specialTag=%u", specialTag));
    return query.FetchUids(uids);
}

bool CMessageLoader::LoadThreadUids(std::vector<UINT>& uids)
{
    CReaderQuery query(*m_base, u"SELECT uid FROM thread_attr;");
    return query.FetchUids(uids);
}

UINT CMessageLoader::CountThreadMessages(UINT thread)
{
    CReaderQuery query(*m_base, u"SELECT COUNT(DISTINCT uid) from message_attr WHERE thread_uid = ? ");
    query.BindUInt(1, thread, ValueText(u"uidTread=%u", thread));
    return CountOf(query);
}

UINT CMessageLoader::CountThreadMessagesWithoutTag(UINT thread)
{
    CReaderQuery query(*m_base, u"SELECT COUNT(DISTINCT uid) from message_attr WHERE thread_uid = ? AND (special_tag <> 1 or special_tag is NULL)");
    query.BindUInt(1, thread, ValueText(u"uidTread=%u", thread));
    return CountOf(query);
}

bool CMessageLoader::LoadRecentSenders(UINT thread, std::vector<int>& senders, UINT maxCount, bool excludeSelf)
{
    CReaderQuery query(*m_base, WithLimit(u"SELECT sender_id FROM message_attr WHERE thread_uid = ? AND sender_id != ? GROUP BY sender_id ORDER BY MAX(sent_date) DESC",
                                          maxCount));
    query.BindUInt(1, thread, ValueText(u"thread_uid=%u", thread));
    const UINT excluded = excludeSelf ? GetOwnUserId() : 0;
    query.BindUInt(2, excluded, ValueText(u"senderId=%u", excluded));
    if (maxCount != 0)
        query.BindUInt(3, maxCount, ValueText(u"maxCount=%u", maxCount));
    return query.FetchInts(senders);
}

UINT CMessageLoader::CountThreadAttachments(UINT thread, UINT specialTag)
{
    CReaderQuery query(*m_base, u"SELECT count(distinct A.item_guid) FROM attachment_attr A, message_attr M WHERE thread_uid = ? AND A.message_uid = M.uid AND (M.special_tag != ? or M.special_tag is NULL)");
    query.BindUInt(1, thread, ValueText(u"thread_uid=%u", thread));
    query.BindUInt(2, specialTag, ValueText(u"specialTag=%u", specialTag));
    return CountOf(query);
}

bool CMessageLoader::FindThreadsByName(const CString& name, std::vector<UINT>& uids)
{
    uids.clear();
    CReaderQuery query(*m_base, u"SELECT uid FROM thread_attr WHERE name=?");
    CString what;
    what.Format(u"name=%s", name);
    query.BindText(1, name, what);
    return query.FetchUids(uids);
}

UINT CMessageLoader::CountUnreadThreads(UINT specialTag)
{
    CReaderQuery query(*m_base, u"SELECT COUNT(DISTINCT TA.id) FROM thread_attr TA, message_attr MA  WHERE TA.id = MA.thread_id  AND MA.sender_id != ?  AND (TA.max_deleted_message_id IS NULL OR MA.id > TA.max_deleted_message_id)  AND (TA.last_read_message_id IS NULL OR MA.id > TA.last_read_message_id)  AND (MA.special_tag != ? or MA.special_tag is NULL)");
    const UINT own = GetOwnUserId();
    query.BindUInt(1, own, ValueText(u"idSender=%u", own));
    query.BindUInt(2, specialTag, ValueText(u"specialTag=%u", specialTag));
    return CountOf(query);
}

bool CMessageLoader::HasUnreadMessages(UINT thread, UINT specialTag)
{
    CReaderQuery query(*m_base, u"SELECT * from message_attr WHERE thread_uid = ? AND id > ? AND sender_id != ? and (special_tag != ? or special_tag is NULL) LIMIT 1");
    const LONGLONG lastRead = m_base->GetLong(thread, m_base->Aid(AttrDict::THREAD_LASTREADMESSAGEID));
    const UINT own = GetOwnUserId();
    query.BindUInt(1, thread, ValueText(u"uidTread=%u", thread));
    CString what;
    what.Format(u"idLastRead=%I64d", lastRead);
    query.BindInt64(2, lastRead, what);
    query.BindUInt(3, own, ValueText(u"idSender=%u", own));
    query.BindUInt(4, specialTag, ValueText(u"specialTag=%u", specialTag));
    return query.Step();
}

bool CMessageLoader::LoadLatestMessageUids(std::vector<UINT>& uids, UINT maxCount)
{
    CReaderQuery query(*m_base, WithLimit(u"SELECT uid FROM message_attr ORDER BY sent_date DESC", maxCount));
    if (maxCount != 0)
        query.BindUInt(1, maxCount, ValueText(u"maxCount=%u", maxCount));
    return query.FetchUids(uids);
}

bool CMessageLoader::GetLatestMessageUid(UINT& uid)
{
    std::vector<UINT> uids;
    if (!LoadLatestMessageUids(uids, 1))
        return false;
    uid = uids.front();
    return true;
}
