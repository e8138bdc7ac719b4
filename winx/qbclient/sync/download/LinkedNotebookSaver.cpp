#include "qbclient/sync/download/LinkedNotebookSaver.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/NoteSaver.h"

namespace qbsync {

using quillbox::orbis::LinkedNotebook;

namespace {

constexpr UINT kNameLogLimit = 40;
// Every restriction bit but the lowest, until the notebook's own arrive.
constexpr UINT kNewLinkedNotebookRestrictions = 0xFFFFFFFE;
constexpr UINT kUnlimitedSyncPeriod = 0xFFFFFFFF;
constexpr UINT kBusinessLinkFlags = 0x50000;

void SetOrRemoveText(CItem& item, UINT aid, bool isSet, const std::string& value)
{
    if (isSet)
        SetItemTextAttr(&item, aid, CString(std::string_view(value)));
    else
        item.DeleteAttrs(aid);
}

std::string BracedGuid(const GUID& guid)
{
    return "{" + GuidToStdString(guid) + "}";
}

}  // namespace

CItem* CLinkedNotebookSaver::Save(CTran& tran, const LinkedNotebook& notebook)
{
    CSharedLockGuard hold(&m_base.GetLock());
    const GUID guid = notebook.__isset.guid ? ParseGuid(notebook.guid) : GUID_NULL;
    CItem* item = guid != GUID_NULL ? tran.GetItemByGuid(guid) : nullptr;
    if (!item && notebook.__isset.sharedNotebookGlobalId && !notebook.sharedNotebookGlobalId.empty())
        item = FindUnsyncedMatch(tran, notebook.sharedNotebookGlobalId);
    const UINT list = m_base.Aid(AttrDict::LINKED_NOTEBOOKS);
    if (item && !ItemIsInList(item, list, list)) {
        if (!tran.KillItem(item))
            return nullptr;
        item = nullptr;
    }
    if (!item) {
        item = Create(tran, notebook, guid);
        if (!item)
            return nullptr;
    } else {
        bool justLinked = false;
        if (item->HasNullGuid() && guid != GUID_NULL) {
            if (!tran.ChangeItemGuid(item, guid))
                return nullptr;
            justLinked = true;
        }
        const CString name(std::string_view(notebook.shareName));
        const CString oldName = m_base.GetLoadedItemNameString(item, false);
        if (oldName != name) {
            SyncLogInfo(u"[LinkedNotebookSaver] Renaming local linked notebook \"%s\" to \"%s\".", oldName.GetString(),
                        name.GetString());
            item->SetTextAttr(0, name);
        }
        const UINT businessId = m_base.GetBusinessId();
        const CString logName = TruncateWithEllipsis(name, kNameLogLimit);
        if (businessId != 0 && notebook.__isset.businessId && static_cast<UINT>(notebook.businessId) == businessId) {
            // One of the account's own business notebooks: the business
            // phase keeps it; only the account link's USN is taken.
            SyncLogInfo(u"[LinkedNotebookSaver] Ignoring update for business notebook \"%s\" via account linked "
                        u"notebook.",
                        logName.GetString());
            SyncLogInfo(u"* guid=%S", BracedGuid(item->GetGuid()).c_str());
            SyncLogInfo(u"* businessId=%u", businessId);
            if (notebook.__isset.updateSequenceNum)
                SetItemUIntAttr(item, m_base.Aid(AttrDict::USN), static_cast<UINT>(notebook.updateSequenceNum));
            if (justLinked) {
                SetItemUIntAttr(item, m_base.Aid(AttrDict::SYNC_PERIOD), kUnlimitedSyncPeriod);
                m_base.ModifyItemFlags(item, m_base.Aid(AttrDict::FLAGS), 0, kBusinessLinkFlags);
            }
            return item;
        }
        SyncLogInfo(u"[LinkedNotebookSaver] Updating local linked notebook \"%s\"", logName.GetString());
        SyncLogInfo(u"* guid=%S", BracedGuid(item->GetGuid()).c_str());
        if (notebook.__isset.businessId && notebook.businessId != 0)
            SyncLogInfo(u"* businessId=%u", static_cast<UINT>(notebook.businessId));
    }
    WriteAttributes(tran, *item, notebook);
    m_savedUids.Insert(item->GetUid());
    return item;
}

CItem* CLinkedNotebookSaver::FindUnsyncedMatch(CTran& tran, const std::string& globalId)
{
    std::vector<UINT> members;
    m_base.GetForwardLinksInTran(tran, members, m_base.GetBaseItemUid(), m_base.Aid(AttrDict::LINKED_NOTEBOOKS));
    for (UINT uid : members) {
        CItem* candidate = tran.GetItem(uid);
        if (!candidate || !candidate->HasNullGuid())
            continue;
        const std::string stored =
            GetItemTextAttr(candidate, m_base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGLOBALID)).ToUtf8();
        if (stored.empty())
            continue;
        GUID sharedGuid = GUID_NULL;
        if (stored == globalId ||
            (GetItemGuidAttr(candidate, m_base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), sharedGuid) &&
             sharedGuid != GUID_NULL && GuidToStdString(sharedGuid) == stored))
            return candidate;
    }
    return nullptr;
}

CItem* CLinkedNotebookSaver::Create(CTran& tran, const LinkedNotebook& notebook, const GUID& guid)
{
    const CString name(std::string_view(notebook.shareName));
    CItem* item = m_base.CreateLinkedNotebookItem(tran, name, guid == GUID_NULL ? nullptr : &guid);
    if (!item)
        return nullptr;
    SyncLogInfo(u"[LinkedNotebookSaver] Creating local linked notebook \"%s\"",
                TruncateWithEllipsis(name, kNameLogLimit).GetString());
    SyncLogInfo(u"* guid=%S", BracedGuid(item->GetGuid()).c_str());
    if (notebook.__isset.businessId && notebook.businessId != 0)
        SyncLogInfo(u"* businessId=%u", static_cast<UINT>(notebook.businessId));
    SetItemUIntAttr(item, m_base.Aid(AttrDict::NOTEBOOK_RESTRICTIONS), kNewLinkedNotebookRestrictions);
    SetItemUIntAttr(item, m_base.Aid(AttrDict::NOTEBOOK_TEAMSHARED), 1);
    SetItemUIntAttr(item, m_base.Aid(AttrDict::NOTEBOOK_FULLSYNC), SyncContext().m_incompleteSync.load() ? 1 : 0);
    return item;
}

void CLinkedNotebookSaver::WriteAttributes(CTran& tran, CItem& item, const LinkedNotebook& notebook)
{
    if (notebook.__isset.updateSequenceNum)
        SetItemUIntAttr(&item, m_base.Aid(AttrDict::USN), static_cast<UINT>(notebook.updateSequenceNum));
    if (notebook.__isset.username) {
        SetItemTextAttr(&item, m_base.Aid(AttrDict::LINKEDNOTEBOOK_USERNAME),
                        CString(std::string_view(notebook.username)));
        EnsureLocalUser(tran, notebook.username);
    }
    if (notebook.__isset.shardId)
        SetItemTextAttr(&item, m_base.Aid(AttrDict::LINKEDNOTEBOOK_SHARDID), CString(std::string_view(notebook.shardId)));
    if (notebook.__isset.sharedNotebookGlobalId)
        SetItemTextAttr(&item, m_base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGLOBALID),
                        CString(std::string_view(notebook.sharedNotebookGlobalId)));
    SetOrRemoveText(item, m_base.Aid(AttrDict::LINKEDNOTEBOOK_URI), notebook.__isset.uri, notebook.uri);
    SetOrRemoveText(item, m_base.Aid(AttrDict::LINKEDNOTEBOOK_NOTESTOREURL), notebook.__isset.noteStoreUrl,
                    notebook.noteStoreUrl);
    SetOrRemoveText(item, m_base.Aid(AttrDict::NOTEBOOK_STACK), notebook.__isset.stack, notebook.stack);
    if (notebook.__isset.businessId)
        SetItemUIntAttr(&item, m_base.Aid(AttrDict::LINKEDNOTEBOOK_BUSINESSID), static_cast<UINT>(notebook.businessId));
    else
        item.DeleteAttrs(m_base.Aid(AttrDict::LINKEDNOTEBOOK_BUSINESSID));
}

void CLinkedNotebookSaver::EnsureLocalUser(CTran& tran, const std::string& username)
{
    if (username.empty())
        return;
    const CString name{std::string_view(username)};
    if (m_base.FindUserByNameInTran(tran, name) == 0)
        m_base.CreateUserItem(tran, name);
}

}  // namespace qbsync
