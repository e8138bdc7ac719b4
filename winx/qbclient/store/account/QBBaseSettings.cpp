// CQBBase: the account's bookkeeping on the base item: the sync engine's
// state records, the remembered credentials (sealed with the user's data
// protection, never stored or logged in the clear), the last used items,
// the time zone, usage counters, import configurations and the bootstrap
// information.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/account/AccountQueries.h"
#include "qbclient/store/account/BootstrapProfiles.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/core/xml/XMLDocument.h"
#include "qbclient/core/xml/XMLWriter.h"

#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/Unicode.h"

#include <cstring>
#include <string>

namespace {

// Commit options: no new change sequence number; and with it no commit
// hook and no notifications (0x40 with the hook bits 0x2 and 0x4).
constexpr DWORD kCommitNoCsn = 0x1;
constexpr DWORD kCommitQuietNoCsn = 0x41;
constexpr DWORD kCommitBookkeeping = 0x47;
constexpr UINT kBusinessTarget = 0xFFFFFFFF;

// Runs `change` on the base item of a transaction of its own (loaded, or
// created, under the read hold) and commits it with `options`; false,
// with nothing written, when the item is unavailable or `change` fails.
template <class Change>
bool CommitBaseChange(CQBBase& base, const char16_t* name, DWORD options, Change&& change)
{
    CTran tran(&base, name);
    {
        CSharedLockGuard hold(base.GetLock());
        CItem* item = base.LoadBaseItem(tran);
        if (!item || !change(tran, *item))
            return false;
    }
    return tran.Commit(options);
}

// Seals `size` bytes into the BLOB attribute; no bytes remove every
// attribute of that id. Nothing is stored when sealing fails.
bool StoreSealed(CItem& item, UINT aid, const void* bytes, size_t size)
{
    if (size == 0) {
        item.DeleteAttrs(aid);
        return true;
    }
    std::vector<BYTE> sealed;
    if (!winx::ProtectData(bytes, size, sealed))
        return false;
    return item.SetBlobAttr(aid, sealed.data(), static_cast<UINT>(sealed.size())) != nullptr;
}

bool StoreSealedText(CItem& item, UINT aid, const char16_t* text)
{
    if (!text || !*text)
        return StoreSealed(item, aid, nullptr, 0);
    // The UTF-8 bytes with their terminating zero.
    const std::string utf8 = winx::Utf16ToUtf8(text);
    return StoreSealed(item, aid, utf8.c_str(), utf8.size() + 1);
}

// Opens sealed bytes; a blob that does not open (another user or machine,
// damage, another format) reads as no value.
bool OpenSealed(const BYTE* data, UINT size, std::string& bytes)
{
    bytes.clear();
    std::vector<BYTE> opened;
    if (!data || size == 0 || !winx::UnprotectData(data, size, opened))
        return false;
    bytes.assign(opened.begin(), opened.end());
    return true;
}

// The text of sealed UTF-8 bytes, up to their terminating zero.
bool OpenSealedText(const BYTE* data, UINT size, CString& text)
{
    text.Empty();
    std::string bytes;
    if (!OpenSealed(data, size, bytes))
        return false;
    text = CString(winx::Utf8ToUtf16(std::string_view(bytes.c_str(), strnlen(bytes.c_str(), bytes.size())))
                       .c_str());
    return !text.IsEmpty();
}

bool OpenSealedBuffer(const CBuffer& sealed, CString& text)
{
    return OpenSealedText(sealed.GetData(), sealed.GetSize(), text);
}

bool HasRootNamed(const CXMLDocument& document, const char16_t* name)
{
    const CXMLElement* root = document.GetRoot();
    return root && root->GetName() == name;
}

}  // namespace

// ---- sync-state records ----

bool CQBBase::SetSyncState(const void* data, UINT size)
{
    return CommitBaseChange(*this, u"CQBBase::SetSyncState", kCommitNoCsn, [&](CTran&, CItem& item) {
        item.SetBlobAttr(Aid(AttrDict::SYNC_STATE), data, size);
        return true;
    });
}

bool CQBBase::SetBusinessSyncState(const void* data, UINT size)
{
    return CommitBaseChange(*this, u"CQBBase::SetBusinessSyncState", kCommitNoCsn, [&](CTran&, CItem& item) {
        item.SetBlobAttr(Aid(AttrDict::BUSINESS_SYNCSTATE), data, size);
        return true;
    });
}

static bool SetItemSyncState(CQBBase& base, const char16_t* name, UINT uid, const void* data, UINT size,
                             DWORD options)
{
    CTran tran(&base, name);
    if (!base.SetSyncStateInTran(tran, uid, data, size))
        return false;
    return tran.Commit(options);
}

bool CQBBase::SetLinkedNotebookSyncState(UINT notebook, const void* data, UINT size)
{
    return SetItemSyncState(*this, u"CQBBase::SetLinkedNotebookSyncState", notebook, data, size, kCommitQuietNoCsn);
}

bool CQBBase::SetWorkspaceSyncState(UINT workspace, const void* data, UINT size)
{
    return SetItemSyncState(*this, u"CQBBase::SetWorkspaceSyncState", workspace, data, size, kCommitQuietNoCsn);
}

bool CQBBase::SetGroupspaceSyncState(UINT groupspace, const void* data, UINT size)
{
    return SetItemSyncState(*this, u"CQBBase::SetGroupspaceSyncState", groupspace, data, size, kCommitQuietNoCsn);
}

bool CQBBase::SetSyncStateInTran(CTran& tran, UINT uid, const void* data, UINT size)
{
    CItem* item = LoadInTran(tran, uid);
    if (!item)
        return false;
    item->SetBlobAttr(Aid(AttrDict::SYNC_STATE), data, size);
    return true;
}

bool CQBBase::SaveSyncStateOfTarget(UINT target, const void* data, UINT size)
{
    if (target == 0)
        return SetSyncState(data, size);
    if (target == kBusinessTarget)
        return SetBusinessSyncState(data, size);
    if (IsInList(target, Aid(AttrDict::LINKED_NOTEBOOKS)))
        return SetLinkedNotebookSyncState(target, data, size);
    if (IsInList(target, Aid(AttrDict::WORKSPACES)))
        return SetWorkspaceSyncState(target, data, size);
    if (IsInList(target, Aid(AttrDict::GROUPSPACES)))
        return SetGroupspaceSyncState(target, data, size);
    return true;  // a target that is gone: nothing to keep
}

bool CQBBase::GetSyncState(CBuffer& data)
{
    return GetBaseItemUid() != 0 && GetBlob(GetBaseItemUid(), Aid(AttrDict::SYNC_STATE), data);
}

// ---- remembered credentials ----

bool CQBBase::SetSyncUserName(const char16_t* name)
{
    return CommitBaseChange(*this, nullptr, 0, [&](CTran&, CItem& item) {
        return StoreSealedText(item, Aid(AttrDict::SYNC_USERNAME), name);
    });
}

bool CQBBase::SetSyncUserNameInTran(CTran& tran, const char16_t* name)
{
    CItem* item = LoadBaseItem(tran);
    return item && StoreSealedText(*item, Aid(AttrDict::SYNC_USERNAME), name);
}

bool CQBBase::SetSyncPassword(const char16_t* password)
{
    return CommitBaseChange(*this, nullptr, 0, [&](CTran&, CItem& item) {
        return StoreSealedText(item, Aid(AttrDict::SYNC_PASSWORD), password);
    });
}

bool CQBBase::SetSyncXAuthTokenInTran(CTran& tran, const std::string& token)
{
    CItem* item = LoadBaseItem(tran);
    return item && StoreSealed(*item, Aid(AttrDict::SYNC_XAUTH_TOKEN), token.data(), token.size());
}

bool CQBBase::GetSyncUserName(CString& name)
{
    name.Empty();
    CBuffer sealed;
    return GetBlob(GetBaseItemUid(), Aid(AttrDict::SYNC_USERNAME), sealed) && OpenSealedBuffer(sealed, name);
}

bool CQBBase::GetSyncPassword(CString& password)
{
    password.Empty();
    CBuffer sealed;
    return GetBlob(GetBaseItemUid(), Aid(AttrDict::SYNC_PASSWORD), sealed) && OpenSealedBuffer(sealed, password);
}

bool CQBBase::GetSyncUserNameInTran(CTran& tran, CString& name)
{
    name.Empty();
    CItem* item = LoadBaseItem(tran);
    CAttr* value = item ? item->GetAttrs().FindByKey(Aid(AttrDict::SYNC_USERNAME), TypedAttrAfl(0, atBlob)) : nullptr;
    if (!value)
        return false;
    CBuffer copy;
    copy.SetBytes(value->GetData(), value->GetSize());
    return OpenSealedBuffer(copy, name);
}

bool CQBBase::GetAuthToken(std::string& token)
{
    token.clear();
    CBuffer sealed;
    return GetBlob(GetBaseItemUid(), Aid(AttrDict::SYNC_XAUTH_TOKEN), sealed) &&
           OpenSealed(sealed.GetData(), sealed.GetSize(), token) && !token.empty();
}

bool CQBBase::HasAuthToken()
{
    std::string token;
    return IsOpen() && GetAuthToken(token);
}

void CQBBase::GetSyncShardIdInTran(CString& shard, CTran& tran)
{
    shard = GetItemTextAttr(LoadBaseItem(tran), Aid(AttrDict::SYNC_SHARDID));
}

// ---- last used items ----

bool CQBBase::SetLastModeInTran(CTran& tran, UINT mode)
{
    return SetItemUIntAttr(LoadBaseItem(tran), Aid(AttrDict::LASTMODE), mode);
}

// The base item's link names exactly `target`; 0 removes it.
static bool SetBaseLinkTarget(CQBBase& base, CTran& tran, CItem* item, UINT aid, UINT afl, UINT target)
{
    if (!item)
        return false;
    if (target != 0)
        return base.SetLinksOfItemInTran(tran, item, aid, afl, {target});
    if (item->GetLinkCount(aid, afl) != 0) {
        CSharedLockGuard hold(base.GetLock());
        tran.RemoveLink(item, aid, afl);
    }
    return true;
}

bool CQBBase::SetLastNoteInTran(CTran& tran, UINT note, UINT index)
{
    return SetBaseLinkTarget(*this, tran, LoadBaseItem(tran), Aid(AttrDict::LASTNOTE),
                             account::IndexedAfl(index, account::kPlainLinkAfl), note);
}

bool CQBBase::SetLastNotebookInTran(CTran& tran, UINT notebook, UINT index)
{
    return SetBaseLinkTarget(*this, tran, LoadBaseItem(tran), Aid(AttrDict::LASTNOTEBOOK),
                             account::IndexedAfl(index, account::kPlainLinkAfl), notebook);
}

bool CQBBase::SetLastNotebook(UINT notebook, UINT index)
{
    CTran tran(this);
    return SetLastNotebookInTran(tran, notebook, index) && tran.Commit(kCommitBookkeeping);
}

bool CQBBase::SetClipNotebook(UINT notebook)
{
    CTran tran(this);
    return SetBaseLinkTarget(*this, tran, LoadBaseItem(tran), Aid(AttrDict::CLIPNOTEBOOK), account::kPlainLinkAfl,
                             notebook) &&
           tran.Commit(kCommitBookkeeping);
}

bool CQBBase::HasLastMode()
{
    return GetBaseItemUid() != 0 && HasAttr(GetBaseItemUid(), Aid(AttrDict::LASTMODE));
}

// ---- time zone and usage ----

bool CQBBase::UpdateTimeZoneInfoInTran(CTran& tran)
{
    TIME_ZONE_INFORMATION info{};
    if (GetTimeZoneInformation(&info) == TIME_ZONE_ID_INVALID)
        return false;
    CBuffer stored;
    if (GetBlob(GetBaseItemUid(), Aid(AttrDict::TIMEZONE_INFO), stored) && stored.GetSize() == sizeof(info) &&
        std::memcmp(stored.GetData(), &info, sizeof(info)) == 0)
        return false;
    CItem* item = LoadBaseItem(tran);
    return item && item->SetBlobAttr(Aid(AttrDict::TIMEZONE_INFO), &info, sizeof(info)) != nullptr;
}

bool CQBBase::UpdateTimeZoneInfo()
{
    CTran tran(this);
    return UpdateTimeZoneInfoInTran(tran) && tran.Commit(0);
}

bool CQBBase::SetUsageMetrics(UINT sessionCount, UINT lastSession)
{
    return CommitBaseChange(*this, nullptr, 0, [&](CTran&, CItem& item) {
        return SetItemUIntAttr(&item, Aid(AttrDict::USAGEMETRICS_SESSIONCOUNT), sessionCount) &&
               SetItemUIntAttr(&item, Aid(AttrDict::USAGEMETRICS_LASTSESSION), lastSession);
    });
}

bool CQBBase::GetUsageMetrics(UINT& sessionCount, UINT& lastSession)
{
    sessionCount = GetUInt(GetBaseItemUid(), Aid(AttrDict::USAGEMETRICS_SESSIONCOUNT));
    lastSession = GetUInt(GetBaseItemUid(), Aid(AttrDict::USAGEMETRICS_LASTSESSION));
    return true;
}

// ---- XML texts: import configurations and bootstrap information ----

bool CQBBase::SetItemXmlText(CTran&, const CXMLDocument& document, CItem* item, UINT aid, UINT index)
{
    CString text;
    if (!item || !document.ToString(text, kXMLWritePretty) || text.IsEmpty())
        return false;
    return SetItemText(item, aid, text, index);
}

bool CQBBase::LoadXmlTextAttr(CXMLDocument& document, UINT uid, UINT aid, UINT index)
{
    CBuffer stored;
    if (!GetAttrData(uid, aid, TypedAttrAfl(index, atText), stored))
        return false;
    // The stored UTF-8 without its terminating zero.
    const char* text = reinterpret_cast<const char*>(stored.GetData());
    return text && document.LoadUtf8(text, strnlen(text, stored.GetSize()), kXMLLoadDropIndentation);
}

static bool SetImportConfig(CQBBase& base, const CXMLDocument& document, const char16_t* rootName, UINT aid)
{
    if (!HasRootNamed(document, rootName))
        return false;
    return CommitBaseChange(base, nullptr, kCommitBookkeeping, [&](CTran& tran, CItem& item) {
        return base.SetItemXmlText(tran, document, &item, aid, 0);
    });
}

static bool LoadImportConfig(CQBBase& base, CXMLDocument& document, const char16_t* rootName, UINT aid)
{
    document.Clear();
    return base.LoadXmlTextAttr(document, base.GetBaseItemUid(), aid, 0) && HasRootNamed(document, rootName);
}

bool CQBBase::SetFolderImportConfig(const CXMLDocument& document)
{
    return SetImportConfig(*this, document, u"FolderImport", Aid(AttrDict::FOLDERIMPORTCONFIG));
}

bool CQBBase::SetScanImportConfig(const CXMLDocument& document)
{
    return SetImportConfig(*this, document, u"ScanImport", Aid(AttrDict::SCANIMPORTCONFIG));
}

bool CQBBase::LoadFolderImportConfig(CXMLDocument& document)
{
    return LoadImportConfig(*this, document, u"FolderImport", Aid(AttrDict::FOLDERIMPORTCONFIG));
}

bool CQBBase::LoadScanImportConfig(CXMLDocument& document)
{
    return LoadImportConfig(*this, document, u"ScanImport", Aid(AttrDict::SCANIMPORTCONFIG));
}

bool CQBBase::SaveBootstrapInfo(const CBootstrapProfiles& profiles)
{
    CXMLDocument document;
    if (!profiles.SaveToXml(document))
        return false;
    return CommitBaseChange(*this, nullptr, kCommitBookkeeping, [&](CTran& tran, CItem& item) {
        return SetItemXmlText(tran, document, &item, Aid(AttrDict::BOOTSTRAPINFO), 0);
    });
}

bool CQBBase::LoadBootstrapInfo(CBootstrapProfiles& profiles)
{
    CXMLDocument document;
    return LoadXmlTextAttr(document, GetBaseItemUid(), Aid(AttrDict::BOOTSTRAPINFO), 0) &&
           profiles.LoadFromXml(document);
}
