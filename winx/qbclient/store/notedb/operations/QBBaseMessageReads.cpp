// CQBBase: the reads of thread changes, threads and message attachments
// that the chat tables and views share.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/values/Attr.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/items/Tran.h"

#include "qbclient/core/threads/Lock.h"

#include <cstring>
#include <vector>

namespace {

// The attachment keeps the back link 0x20 to its message.
constexpr UINT kAttachmentBackAfl = 0x20;
// The link flags of a value without its index and kind bits.
constexpr UINT kLinkEndMask = 0xFFFF & ~(MULTI | REVMULTI);
constexpr UINT kThreadChangeThreadAfl = 0xA0;

}  // namespace

LONGLONG CQBBase::GetThreadChangeThreadId(UINT threadChange)
{
    const UINT thread = GetFirstLink(threadChange, Aid(AttrDict::THREADCHANGE_THREAD), kThreadChangeThreadAfl);
    return thread ? GetLong(thread, Aid(AttrDict::THREAD_ID)) : 0;
}

LONGLONG CQBBase::GetThreadChangeThreadIdInTran(CTran& tran, UINT threadChange)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return 0;
    const UINT thread =
        GetFirstItemLink(tran.GetItem(threadChange), Aid(AttrDict::THREADCHANGE_THREAD), kThreadChangeThreadAfl);
    return thread ? GetItemLongAttr(tran.GetItem(thread), Aid(AttrDict::THREAD_ID)) : 0;
}

CString CQBBase::GetThreadSnippet(const CItem* thread)
{
    return GetItemTextAttr(thread, Aid(AttrDict::THREAD_SNIPPET));
}

// The back link carries the index of the message's slot that lists the
// attachment, so any index counts: reading only the first slot would lose
// the message of every attachment after the first.
UINT CQBBase::GetMessageOfAttachment(UINT attachment)
{
    CSharedLockGuard hold(&GetLock());
    CSQLiteConnectionRef connection(*this);
    auto statement = CAttrStatement::PrepareAll(connection, attachment, Aid(AttrDict::MESSAGE_ATTACHMENT));
    while (statement.Step()) {
        if ((statement.GetAfl() & kLinkEndMask) != kAttachmentBackAfl)
            continue;
        const BYTE* data = nullptr;
        UINT size = 0;
        UINT message = 0;
        if (statement.GetDataColumn(data, size) && size >= sizeof message)
            std::memcpy(&message, data, sizeof message);
        return message;
    }
    return 0;
}

UINT CQBBase::GetLoadedMessageOfAttachment(const CItem* attachment)
{
    if (!attachment)
        return 0;
    const UINT aid = Aid(AttrDict::MESSAGE_ATTACHMENT);
    for (const auto& value : attachment->GetAttrs()) {
        if (value->GetAid() == aid && value->GetType() == atLink &&
            (value->GetAfl() & kLinkEndMask) == kAttachmentBackAfl) {
            auto* link = static_cast<CLinkAttr*>(value.get());
            return link->GetCount() > 0 ? link->GetUidAt(0) : 0;
        }
    }
    return 0;
}

UINT CQBBase::GetAttachmentItemUid(const CItem* attachment)
{
    return GetFirstItemLink(attachment, Aid(AttrDict::ATTACHMENT_ITEM), 0x90);
}

CString CQBBase::GetAttachmentShardId(const CItem* attachment)
{
    return GetItemTextAttr(attachment, Aid(AttrDict::ATTACHMENT_SHARDID));
}

CString CQBBase::GetAttachmentSnippet(const CItem* attachment)
{
    return GetItemTextAttr(attachment, Aid(AttrDict::ATTACHMENT_SNIPPET));
}
