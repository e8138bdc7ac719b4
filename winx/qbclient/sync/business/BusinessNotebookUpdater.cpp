#include "qbclient/sync/business/BusinessNotebookUpdater.h"

#include "qbclient/account/AuthTokenProvider.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/api/wire/BufferSerializers.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/ContainerWriters.h"
#include "qbclient/sync/download/StoredPreferences.h"
#include "qbclient/sync/download/RestrictionMasks.h"

namespace qbsync {

using quillbox::orbis::Notebook;
using quillbox::orbis::SharedNotebook;

namespace {

constexpr UINT kDefaultFlag = 0x1;
constexpr UINT kSharedOrPublishedFlag = 0x2;
constexpr UINT kPublishedFlag = 0x4;
constexpr UINT kNotPublishedFlag = 0x8;
constexpr UINT kWorkspaceMemberAfl = 0xA0;
constexpr UINT kWorkspaceNotebookAfl = 0x50;
constexpr UINT kBackingNotebookAfl = 0x10;
constexpr UINT kSharedNotebookAfl = 0x50;
constexpr int32_t kRecipientStatusDefault = 3;

bool IsPublished(const Notebook& notebook)
{
    return notebook.__isset.published && notebook.published;
}

void WriteDateIfChanged(CQBBase& base, CItem& item, AttrDict attribute, bool isSet, int64_t milliseconds)
{
    double date = 0;
    double stored = 0;
    if (!isSet || milliseconds == 0 || !TimestampToDate(milliseconds, date))
        return;
    if (item.GetDateAttr(base.Aid(attribute), stored) && stored == date)
        return;
    SetItemDateAttr(&item, base.Aid(attribute), date);
}

}  // namespace

bool GetPreferenceValue(CQBBase& base, std::string& value)
{
    quillbox::orbis::Preferences preferences;
    if (!LoadStoredPreferences(base, preferences))
        return false;
    const auto found = preferences.preferences.find("quillbox.business.notebook");
    if (found == preferences.preferences.end() || found->second.empty())
        return false;
    value = found->second.front();
    return true;
}

CBusinessNotebookUpdater::CBusinessNotebookUpdater(CQBBase& base) : m_base(base)
{
    GetPreferenceValue(m_base, m_defaultNotebookGuid);
    m_accountUserId = m_base.GetUInt(m_base.GetBaseItemUid(), m_base.Aid(AttrDict::SYNC_USERID));
}

void CBusinessNotebookUpdater::LoadLinkedNotebooks()
{
    CSharedLockGuard hold(&m_base.GetLock());
    std::vector<UINT> notebooks;
    if (!m_base.GetBusinessLinkedNotebooks(notebooks))
        return;
    for (UINT uid : notebooks) {
        GUID shared = GUID_NULL;
        if (m_base.GetGuid(uid, m_base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), shared) && shared != GUID_NULL)
            m_linkedNotebooks[GuidToStdString(shared)] = uid;
    }
}

void CBusinessNotebookUpdater::AddLinkedNotebook(const std::string& sharedNotebookGuid, UINT uid)
{
    if (m_linkedNotebooks.empty())
        LoadLinkedNotebooks();
    m_linkedNotebooks[sharedNotebookGuid] = uid;
}

bool CBusinessNotebookUpdater::HasLinkedNotebook(const std::string& sharedNotebookGuid)
{
    if (m_linkedNotebooks.empty())
        LoadLinkedNotebooks();
    return m_linkedNotebooks.count(sharedNotebookGuid) != 0;
}

CItem* CBusinessNotebookUpdater::UpdateNotebook(CTran& tran, const Notebook& notebook, UINT workspace, UINT)
{
    if (!HasLinkedNotebook(notebook.guid))
        return nullptr;
    CSharedLockGuard hold(&m_base.GetLock());
    CItem* item = tran.GetItem(m_linkedNotebooks[notebook.guid]);
    if (!item)
        return nullptr;
    return UpdateNotebookItem(tran, *item, notebook, workspace);
}

CItem* CBusinessNotebookUpdater::UpdateNotebookItem(CTran& tran, CItem& item, const Notebook& notebook, UINT workspace)
{
    CSharedLockGuard hold(&m_base.GetLock());
    const CString name(std::string_view(notebook.name));
    const CString oldName = m_base.GetLoadedItemNameString(&item, false);
    if (oldName != name) {
        SyncLogInfo(u"Renaming local business notebook \"%s\" to \"%s\".", oldName.GetString(), name.GetString());
        item.SetTextAttr(0, name);
    }
    SyncLogInfo(u"Updating local business notebook \"%s\"", name.GetString());
    SyncLogInfo(u"* guid=%S", notebook.guid.c_str());

    const UINT flags = m_base.Aid(AttrDict::FLAGS);
    const bool isDefault = (notebook.__isset.recipientSettings && notebook.recipientSettings.__isset.recipientStatus &&
                            notebook.recipientSettings.recipientStatus == kRecipientStatusDefault) ||
                           (!m_defaultNotebookGuid.empty() && notebook.guid == m_defaultNotebookGuid);
    m_base.ModifyItemFlags(&item, flags, kDefaultFlag, isDefault ? kDefaultFlag : 0);
    m_base.ModifyItemFlags(&item, flags, kSharedOrPublishedFlag | kPublishedFlag | kNotPublishedFlag,
                           IsPublished(notebook) ? kPublishedFlag : kNotPublishedFlag);

    if (notebook.__isset.restrictions) {
        const UINT restrictionsAid = m_base.Aid(AttrDict::NOTEBOOK_RESTRICTIONS);
        const UINT old = GetItemUIntAttr(&item, restrictionsAid);
        const UINT mask = NotebookRestrictionsToMask(notebook.restrictions);
        if (old != mask || !item.FindAttr(restrictionsAid)) {
            SyncLogInfo(u"* restrictions: 0x%X -> 0x%X", old, mask);
            SetItemUIntAttr(&item, restrictionsAid, mask);
        }
        const UINT moveAid = m_base.Aid(AttrDict::CANMOVETOCONTAINERSTATUS);
        const auto& move = notebook.restrictions.canMoveToContainerRestrictions;
        if (notebook.restrictions.__isset.canMoveToContainerRestrictions && move.__isset.canMoveToContainer) {
            const int32_t value = static_cast<int32_t>(move.canMoveToContainer);
            const UINT status = value >= 1 && value <= 3 ? static_cast<UINT>(value) : 0;
            const UINT previous = GetItemUIntAttr(&item, moveAid);
            if (previous != status)
                SyncLogInfo(u"* canMoveToContainer: 0x%X -> 0x%X", previous, status);
            SetItemUIntAttr(&item, moveAid, status);
        } else {
            SyncLogInfo(u"* canMoveToContainer: cleared");
            SetItemUIntAttr(&item, moveAid, 0);
        }
    }
    WriteDateIfChanged(m_base, item, AttrDict::DATE_CREATED, notebook.__isset.serviceCreated, notebook.serviceCreated);
    WriteDateIfChanged(m_base, item, AttrDict::DATE_UPDATED, notebook.__isset.serviceUpdated, notebook.serviceUpdated);

    const UINT ownerAid = m_base.Aid(AttrDict::BUSINESSNOTEBOOK_OWNERDISPLAYNAME);
    std::string owner;
    if (notebook.__isset.contact)
        owner = notebook.contact.__isset.name ? notebook.contact.name
                                              : notebook.contact.__isset.username ? notebook.contact.username : "";
    if (owner.empty())
        item.DeleteAttrs(ownerAid);
    else if (const CString text{std::string_view(owner)}; GetItemTextAttr(&item, ownerAid) != text)
        SetItemTextAttr(&item, ownerAid, text);

    UpdateWorkspace(tran, item, notebook, workspace);

    if (notebook.__isset.sharedNotebooks)
        WriteSharedNotebookItems(m_base, tran, item, notebook,
                                 [&](CTran& t, const SharedNotebook& share) { CreateOrUpdateLocalUser(t, share); });
    else
        WriteSharedNotebookItems(m_base, tran, item, notebook, {});
    StoreNotebookStruct(m_base, tran, item.GetUid(), notebook);

    const bool teamShared = IsTeamShared(tran, item, notebook);
    CSyncContext& context = SyncContext();
    const bool fullSync = teamShared ? context.m_fullSyncTeamShared.load() : context.m_fullSyncMyWork.load();
    GUID shared = GUID_NULL;
    if (GetItemGuidAttr(&item, m_base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), shared)) {
        bool keep = false;
        if (HasLinkedNotebook(GuidToStdString(shared))) {
            const bool others = IsSharedWithOthers(tran, m_linkedNotebooks[GuidToStdString(shared)]);
            const bool theirs = others ? context.m_fullSyncTeamShared.load() : context.m_fullSyncMyWork.load();
            keep = others == teamShared || (!theirs && !fullSync);
        }
        if (!keep)
            SetItemUIntAttr(&item, m_base.Aid(AttrDict::NOTEBOOK_FULLSYNC), fullSync ? 1 : 0);
    }
    m_updatedUids.push_back(item.GetUid());
    return &item;
}

void CBusinessNotebookUpdater::UpdateWorkspace(CTran& tran, CItem& item, const Notebook& notebook, UINT workspace)
{
    const UINT link = m_base.Aid(AttrDict::WORKSPACE_NOTEBOOKLINK);
    if (workspace != 0 && m_base.IsInList(workspace, m_base.Aid(AttrDict::WORKSPACES))) {
        if (CItem* space = tran.GetItem(workspace)) {
            const UINT target = item.GetUid();
            tran.AddLink(space, link, kWorkspaceNotebookAfl, target);
            (void)tran.SetLinks(space, m_base.Aid(AttrDict::WORKSPACE_BACKINGNOTEBOOK), kBackingNotebookAfl, &target, 1);
        }
    } else if (notebook.__isset.workspaceGuid && !notebook.workspaceGuid.empty()) {
        const GUID guid = ParseGuid(notebook.workspaceGuid);
        CItem* space = tran.GetItemByGuid(guid);
        if (!space) {
            space = m_base.CreateWorkspaceItem(tran, u"", &guid);
            if (space)
                SetItemUIntAttr(space, m_base.Aid(AttrDict::WORKSPACE_BUSINESSID), m_base.GetBusinessId());
        }
        if (space) {
            const UINT target = space->GetUid();
            (void)tran.SetLinks(&item, link, kWorkspaceMemberAfl, &target, 1);
        }
    } else if (GetItemLinkCount(&item, link, kWorkspaceMemberAfl) != 0) {
        tran.RemoveLink(&item, link, kWorkspaceMemberAfl);
    }
    SetItemBoolAttr(&item, m_base.Aid(AttrDict::NOTEBOOK_INWORKSPACE), notebook.__isset.inWorkspace && notebook.inWorkspace);
}

bool CBusinessNotebookUpdater::IsTeamShared(CTran& tran, CItem& item, const Notebook& notebook)
{
    bool teamShared = IsPublished(notebook);
    if (!teamShared) {
        std::vector<UINT> shares;
        GetItemLinkAttr(&item, m_base.Aid(AttrDict::SHAREDNOTEBOOK), kSharedNotebookAfl, shares);
        if (shares.size() >= 2) {
            for (UINT uid : shares) {
                const CItem* share = tran.GetItem(uid);
                if (share && GetItemLongAttr(share, 0) != 0 &&
                    GetItemUIntAttr(share, m_base.Aid(AttrDict::SHAREDNOTEBOOK_RECIPIENTUSERID)) != m_accountUserId) {
                    teamShared = true;
                    break;
                }
            }
        }
    }
    SetItemUIntAttr(&item, m_base.Aid(AttrDict::NOTEBOOK_TEAMSHARED), teamShared ? 1 : 0);
    return teamShared;
}

bool CBusinessNotebookUpdater::IsSharedWithOthers(CTran& tran, UINT linkedNotebook)
{
    const CItem* item = tran.GetItem(linkedNotebook);
    if (!item)
        return false;
    if (GetItemUIntAttr(item, m_base.Aid(AttrDict::FLAGS)) & kPublishedFlag)
        return true;
    std::vector<UINT> shares;
    GetItemLinkAttr(item, m_base.Aid(AttrDict::SHAREDNOTEBOOK), kSharedNotebookAfl, shares);
    for (UINT uid : shares) {
        const CItem* share = tran.GetItem(uid);
        if (share && GetItemUIntAttr(share, m_base.Aid(AttrDict::SHAREDNOTEBOOK_USERID)) != m_accountUserId)
            return true;
    }
    return false;
}

void CBusinessNotebookUpdater::CreateOrUpdateLocalUser(CTran& tran, const SharedNotebook& sharedNotebook)
{
    if (!sharedNotebook.__isset.recipientUsername || sharedNotebook.recipientUsername.empty())
        return;
    const CString name{std::string_view(sharedNotebook.recipientUsername)};
    CSharedLockGuard hold(&m_base.GetLock());
    CItem* user = nullptr;
    if (sharedNotebook.__isset.recipientUserId) {
        if (const UINT uid = m_base.FindUserByUserIdInTran(tran, static_cast<UINT>(sharedNotebook.recipientUserId))) {
            user = tran.GetItem(uid);
            if (user && m_base.GetLoadedItemNameString(user, false) != name)
                user->SetTextAttr(0, name);
        }
    }
    if (!user) {
        if (const UINT uid = m_base.FindUserByNameInTran(tran, name))
            user = tran.GetItem(uid);
    }
    bool created = false;
    if (!user) {
        SyncLogInfo(u"Creating local user \"%s\"", name.GetString());
        user = m_base.CreateUserItem(tran, name);
        created = true;
        if (!user)
            return;
    }
    const UINT idAid = m_base.Aid(AttrDict::USER_ID);
    if (GetItemUIntAttr(user, idAid) != 0)
        return;
    if (!created)
        SyncLogInfo(u"Updating local user \"%s\"", name.GetString());
    UINT userId = 0;
    if (sharedNotebook.__isset.recipientUserId) {
        userId = static_cast<UINT>(sharedNotebook.recipientUserId);
    } else if (const auto provider = std::dynamic_pointer_cast<CAuthTokenProvider>(GetAuthTokenProvider())) {
        quillbox::orbis::PublicUserInfo info;
        if (provider->GetPublicUserInfo(sharedNotebook.recipientUsername, info))
            userId = static_cast<UINT>(info.userId);
    }
    if (userId == 0)
        return;
    SetItemUIntAttr(user, idAid, userId);
    double now = 0;
    if (!created && TimestampToDate(CurrentTimestamp(), now))
        SetItemDateAttr(user, m_base.Aid(AttrDict::DATE_UPDATED), now);
}

}  // namespace qbsync
