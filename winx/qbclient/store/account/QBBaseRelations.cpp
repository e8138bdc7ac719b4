// CQBBase: small relations of resources and messages (the note of an
// alternate resource, a message's attachment, the attachments of an item
// GUID), the usable linked notebooks and a note's content digest.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/account/AccountQueries.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/values/Attr.h"

#include "qbclient/core/threads/Lock.h"

#include "platform/Com.h"
#include "platform/Unicode.h"

#include <algorithm>
#include <cstring>
#include <sqlite3.h>

using account::kAttachmentOfAfl;
using account::kOneAfl;

namespace {

constexpr UINT kUnavailableNotebookFlag = 0x80000;
constexpr UINT kAccessBits = 0x60000;
constexpr UINT kNoAccess = 0x20000;
constexpr size_t kMd5Size = 16;

}  // namespace

bool CQBBase::AddLinksInTran(CTran& tran, UINT uid, UINT aid, UINT afl, const std::vector<UINT>& targets)
{
    if (targets.empty())
        return true;
    CReadHold hold(*this);
    CItem* item = hold.Held() ? tran.GetItem(uid) : nullptr;
    return item && tran.AddLinks(item, aid, afl, targets.data(), static_cast<UINT>(targets.size())) != nullptr;
}

bool CQBBase::RemoveLinksInTran(CTran& tran, UINT uid, UINT aid, UINT afl, const std::vector<UINT>& targets)
{
    if (targets.empty())
        return true;
    CReadHold hold(*this);
    CItem* item = hold.Held() ? tran.GetItem(uid) : nullptr;
    return item && tran.RemoveLinkTargets(item, aid, afl, targets.data(), static_cast<UINT>(targets.size()));
}

UINT CQBBase::GetAltResourceTarget(UINT resource)
{
    return GetFirstLink(resource, Aid(AttrDict::ALT_RESOURCE), kOneAfl);
}

UINT CQBBase::GetItemAltResourceTarget(const CItem* resource)
{
    return GetFirstItemLink(resource, Aid(AttrDict::ALT_RESOURCE), kOneAfl);
}

UINT CQBBase::GetNoteOfAltResource(UINT resource)
{
    const UINT original = GetAltResourceTarget(resource);
    return original != 0 ? GetResourceNote(original) : 0;
}

UINT CQBBase::GetNoteOfAltResourceInTran(CTran& tran, const CItem* resource)
{
    const UINT original = GetItemAltResourceTarget(resource);
    return original != 0 ? GetFirstItemLink(LoadInTran(tran, original), Aid(AttrDict::RESOURCE), kOneAfl) : 0;
}

UINT CQBBase::GetMessageAttachment(UINT message)
{
    return GetFirstLink(message, Aid(AttrDict::MESSAGE_ATTACHMENT), kAttachmentOfAfl);
}

UINT CQBBase::GetItemMessageAttachment(const CItem* message)
{
    const CAttr* first = message ? message->FindAttr(Aid(AttrDict::MESSAGE_ATTACHMENT)) : nullptr;
    if (!first || first->GetAfl() != kAttachmentOfAfl)
        return 0;
    return GetFirstItemLink(message, Aid(AttrDict::MESSAGE_ATTACHMENT), kAttachmentOfAfl);
}

bool CQBBase::GetAttachmentUids(const GUID& itemGuid, std::vector<UINT>& attachments)
{
    // attachment_attr.item_guid holds the GUID without braces; the braced
    // form would never match.
    const std::string text = winx::Utf16ToUtf8(winx::GuidToString(itemGuid, false).GetString());
    return account::QueryUids(
        *this, u"SELECT uid FROM attachment_attr WHERE item_guid = ? ORDER BY uid",
        [&](sqlite3_stmt* statement) {
            return sqlite3_bind_text(statement, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        },
        account::BindText(u"attachment item guid %S", text.c_str()), attachments);
}

bool CQBBase::GetActiveLinkedNotebooks(std::vector<UINT>& notebooks)
{
    std::vector<UINT> linked;
    GetForwardLinks(linked, Aid(AttrDict::LINKED_NOTEBOOKS), Aid(AttrDict::LINKED_NOTEBOOKS));
    std::erase_if(linked, [&](UINT notebook) {
        const UINT flags = GetFlags(notebook, Aid(AttrDict::FLAGS));
        return (flags & kUnavailableNotebookFlag) || (flags & kAccessBits) == kNoAccess;
    });
    std::sort(linked.begin(), linked.end());
    notebooks.insert(notebooks.end(), linked.begin(), linked.end());
    return !linked.empty();
}

bool CQBBase::GetItemContentMd5(const CItem* note, BYTE digest[16])
{
    if (!note)
        return false;
    if (CAttr* stored = note->GetAttrs().FindByKey(Aid(AttrDict::CONTENT_MD5), TypedAttrAfl(0, atBlob));
        stored && stored->GetSize() == kMd5Size) {
        std::memcpy(digest, stored->GetData(), kMd5Size);
        return true;
    }
    CAttr* content = note->FindAttr(Aid(AttrDict::CONTENT));
    if (!content || content->GetSize() == 0)
        return false;
    const AttrDigest computed = content->GetMD5();
    std::memcpy(digest, computed.data(), kMd5Size);
    return true;
}

bool CQBBase::GetNoteContentMd5(UINT note, BYTE digest[16])
{
    CSharedLockGuard hold(GetLock());
    CTran tran(this);  // read only, never committed
    return GetItemContentMd5(tran.GetItem(note), digest);
}
