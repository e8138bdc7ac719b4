#include "qbclient/sync/messaging/MessageFillers.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"

namespace qbsync {

namespace {

constexpr UINT kNotebookAttachment = 2;
constexpr UINT kNoteAttachment = 1;

// The field's setter when it is unset and the local text is not empty.
template <class Setter>
void FillText(bool isSet, const CString& value, Setter&& set)
{
    if (!isSet && !value.IsEmpty())
        set(value.ToUtf8());
}

// Only blanks are trimmed: tabs and line breaks at the ends are content.
std::string TrimBlanks(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

bool FillMessageAttachment(CQBBase& base, UINT attachment, quillbox::orbis::MessageAttachment& result)
{
    GUID guid = GUID_NULL;
    if (!result.__isset.guid && base.GetGuid(attachment, base.Aid(AttrDict::ATTACHMENT_GUID), guid) && guid != GUID_NULL)
        result.__set_guid(GuidToStdString(guid));
    FillText(result.__isset.shardId, base.GetText(attachment, base.Aid(AttrDict::ATTACHMENT_SHARDID)),
             [&](const std::string& text) { result.__set_shardId(text); });
    if (!result.__isset.type) {
        const UINT type = base.GetUInt(attachment, base.Aid(AttrDict::ATTACHMENT_TYPE));
        result.__set_type(static_cast<int32_t>(type == kNotebookAttachment ? kNotebookAttachment : kNoteAttachment));
    }
    FillText(result.__isset.title, base.GetItemLabel(attachment),
             [&](const std::string& text) { result.__set_title(text); });
    FillText(result.__isset.snippet, base.GetText(attachment, base.Aid(AttrDict::ATTACHMENT_SNIPPET)),
             [&](const std::string& text) { result.__set_snippet(text); });
    FillText(result.__isset.noteStoreUrl, base.GetText(attachment, base.Aid(AttrDict::ATTACHMENT_NOTESTOREURL)),
             [&](const std::string& text) { result.__set_noteStoreUrl(text); });
    if (!result.__isset.userId) {
        if (const UINT userId = base.GetUInt(attachment, base.Aid(AttrDict::ATTACHMENT_USERID)))
            result.__set_userId(static_cast<int32_t>(userId));
    }
    return true;
}

bool AddMessageAttachments(CQBBase& base, UINT message, quillbox::orbis::Message& result)
{
    CSharedLockGuard hold(base.GetLock());
    std::vector<UINT> attachments;
    if (!base.GetMessageAttachments(message, attachments))
        return false;
    for (UINT attachment : attachments) {
        quillbox::orbis::MessageAttachment filled;
        FillMessageAttachment(base, attachment, filled);
        result.attachments.push_back(std::move(filled));
    }
    return true;
}

bool FillMessageFromLocal(CQBBase& base, UINT message, quillbox::orbis::Message& result)
{
    CSharedLockGuard hold(base.GetLock());
    int64_t id = 0;
    int64_t threadId = 0;
    UINT senderId = 0;
    double sentDate = 0;
    std::string body;
    bool reshare = false;
    UINT attachmentCount = 0;
    UINT specialTag = 0;
    try {
        CSQLiteConnectionRef connection(&base);
        CSQLiteStatement statement(connection,
                                   u"SELECT id, thread_id, sender_id, sent_date, body, is_reshare, attachments_count, "
                                   u"special_tag FROM message_attr WHERE uid = ?");
        if (BindUInt32(statement, 1, message) != SQLITE_OK || !statement.StepRow())
            return false;
        id = sqlite3_column_int64(statement, 0);
        threadId = sqlite3_column_int64(statement, 1);
        senderId = ColumnUInt32(statement, 2);
        sentDate = sqlite3_column_double(statement, 3);
        if (const unsigned char* text = sqlite3_column_text(statement, 4))
            body = reinterpret_cast<const char*>(text);
        reshare = sqlite3_column_int(statement, 5) != 0;
        attachmentCount = ColumnUInt32(statement, 6);
        specialTag = ColumnUInt32(statement, 7);
    } catch (const CDBException&) {
        return false;
    }
    if (!result.__isset.id && id)
        result.__set_id(id);
    if (!result.__isset.senderId && senderId)
        result.__set_senderId(static_cast<int32_t>(senderId));
    if (!result.__isset.messageThreadId && threadId)
        result.__set_messageThreadId(threadId);
    if (!result.__isset.sentAt && sentDate != 0)
        result.__set_sentAt(DateToTimestamp(sentDate));
    if (!result.__isset.reshareMessage && reshare)
        result.__set_reshareMessage(true);
    if (!result.__isset.body && !body.empty())
        result.__set_body(TrimBlanks(body));
    if (!result.__isset.attachments && attachmentCount) {
        AddMessageAttachments(base, message, result);
        result.__isset.attachments = true;
    }
    if (!result.__isset.specialTag && specialTag)
        result.__set_specialTag(static_cast<int32_t>(specialTag));
    return true;
}

}  // namespace qbsync
