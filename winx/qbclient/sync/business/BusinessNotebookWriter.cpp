#include "qbclient/sync/business/BusinessNotebookWriter.h"

#include "qbclient/sync/base/AuthTokenProvider.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/BlockProfile.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/business/BusinessNotebookUpdater.h"
#include "qbclient/sync/download/WriterBatch.h"

namespace qbsync {

using quillbox::orbis::Notebook;

namespace {

constexpr UINT kBackingNotebookAfl = 0x10;
constexpr UINT kPlaceholderFlagsCleared = 0x20000;
constexpr UINT kPlaceholderFlagsSet = 0x2000000 | 0x40000 | 0x10000;
constexpr UINT kUnlimitedSyncPeriod = 0xFFFFFFFF;
constexpr int32_t kRecipientStatusInList = 2;
constexpr int32_t kRecipientStatusDefault = 3;

// The user's own share of the notebook, when it lists one.
const quillbox::orbis::SharedNotebook* UsersShare(const Notebook& notebook, UINT userId)
{
    if (!notebook.__isset.sharedNotebooks)
        return nullptr;
    for (const auto& share : notebook.sharedNotebooks) {
        if (share.__isset.recipientUserId && static_cast<UINT>(share.recipientUserId) == userId)
            return &share;
    }
    return nullptr;
}

}  // namespace

CSyncBusinessNotebookWriterTask::CSyncBusinessNotebookWriterTask(CQBBase* base, void* context,
                                                                 std::vector<Notebook> notebooks,
                                                                 std::map<std::string, UINT> workspaces)
    : CSyncBaseWriterTask(base, context, u"businessNotebookWriterTask"),
      m_notebooks(std::move(notebooks)),
      m_workspaces(std::move(workspaces))
{
}

bool CSyncBusinessNotebookWriterTask::Execute()
{
    SyncLogDebug(u"CSyncBusinessNotebookWriterTask::Execute: %u notebook(s)\n", static_cast<UINT>(m_notebooks.size()));
    return WriteNotebooks();
}

bool CSyncBusinessNotebookWriterTask::BindBackingNotebook(CTran& tran, CBusinessNotebookUpdater& updater,
                                                          const Notebook& notebook, UINT space, AttrDict link)
{
    if (space == 0)
        return true;
    CSharedLockGuard hold(&m_pBase->GetLock());
    const UINT backing = m_pBase->GetFirstLinkInTran(tran, space, m_pBase->Aid(link), kBackingNotebookAfl);
    if (backing == 0)
        return true;
    const UINT sharedAid = m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID);
    GUID shared = GUID_NULL;
    if (m_pBase->GetGuidInTran(tran, backing, sharedAid, shared) && shared != GUID_NULL)
        return true;
    if (!m_pBase->SetGuidInTran(tran, backing, sharedAid, ParseGuid(notebook.guid))) {
        SyncLogError(u"[BusinessNotebookWriter] Failed to set linked notebook shared notebook guid for \"%S\", uid=%u",
                     notebook.name.c_str(), backing);
        return false;
    }
    updater.AddLinkedNotebook(notebook.guid, backing);
    return true;
}

bool CSyncBusinessNotebookWriterTask::WriteNotebooks()
{
    const UINT count = static_cast<UINT>(m_notebooks.size());
    CString prefix;
    prefix.Format(u"CSyncBusinessNotebookWriterTask::WriteNotebooks: %u notebook(s) written in ", count);
    CString announcement;
    announcement.Format(u"[BusinessNotebookWriter] Synchronizing %u business %s", count,
                        Plural(count, u"notebook", u"notebooks").GetString());
    CBusinessNotebookUpdater updater(*m_pBase);
    return StoreBatch(*this, prefix, m_notebooks, announcement, u"writeBusinessNotebooks", updater.GetUpdatedUids(),
                      [&](CTran& tran, const Notebook& notebook) {
                          const int32_t status = notebook.__isset.recipientSettings &&
                                                         notebook.recipientSettings.__isset.recipientStatus
                                                     ? notebook.recipientSettings.recipientStatus
                                                     : 0;
                          if (status != kRecipientStatusInList && status != kRecipientStatusDefault)
                              SyncLogWarning(u"[BusinessNotebookWriter] Business notebook \"%S\" is not in my list.",
                                             notebook.name.c_str());
                          const auto workspace = m_workspaces.find(notebook.guid);
                          const auto groupspace = m_groupspaces.find(notebook.guid);
                          const UINT workspaceUid = workspace != m_workspaces.end() ? workspace->second : 0;
                          const UINT groupspaceUid = groupspace != m_groupspaces.end() ? groupspace->second : 0;
                          if (!BindBackingNotebook(tran, updater, notebook, workspaceUid,
                                                   AttrDict::WORKSPACE_BACKINGNOTEBOOK) ||
                              !BindBackingNotebook(tran, updater, notebook, groupspaceUid,
                                                   AttrDict::GROUPSPACE_BACKINGNOTEBOOK))
                              return false;
                          if (updater.HasLinkedNotebook(notebook.guid)) {
                              if (updater.UpdateNotebook(tran, notebook, workspaceUid, groupspaceUid))
                                  return true;
                              SyncLogError(u"Failed to save business notebook \"%S\"", notebook.name.c_str());
                              return false;
                          }
                          CItem* placeholder = CreateLinkedNotebookPlaceholder(tran, notebook);
                          if (!placeholder) {
                              // clang-format off
                              SyncLogError(u"[BusinessNotebookWriter] Failed to create a linked notebook placeholder for business notebook \"%S\"", notebook.name.c_str());
                              // clang-format on
                              return false;
                          }
                          if (!updater.UpdateNotebookItem(tran, *placeholder, notebook, workspaceUid)) {
                              CSharedLockGuard hold(&m_pBase->GetLock());
                              (void)tran.KillItem(placeholder);
                              SyncLogError(u"[BusinessNotebookWriter] Failed to save business notebook \"%S\"",
                                           notebook.name.c_str());
                              return false;
                          }
                          updater.AddLinkedNotebook(notebook.guid, placeholder->GetUid());
                          return true;
                      });
}

CItem* CSyncBusinessNotebookWriterTask::CreateLinkedNotebookPlaceholder(CTran& tran, const Notebook& notebook)
{
    SyncLogDebug(u"CSyncBusinessNotebookWriterTask::CreateLinkedNotebookPlaceholder: notebook \"%S\"",
                 notebook.name.c_str());
    GUID own = GUID_NULL;
    if (FAILED(CoCreateGuid(&own))) {
        SyncLogError(u"[BusinessNotebookWriter] Failed to generate GUID for a linked notebook placeholder.");
        return nullptr;
    }
    CSharedLockGuard hold(&m_pBase->GetLock());
    CItem* item = m_pBase->CreateLinkedNotebookItem(tran, CString(std::string_view(notebook.name)), &own);
    if (!item) {
        SyncLogError(u"[BusinessNotebookWriter] Failed to create a linked notebook placeholder, error %s",
                     CBaseLastError::GetErrorText().GetString());
        return nullptr;
    }
    const auto aid = [&](AttrDict attribute) { return m_pBase->Aid(attribute); };
    const UINT base = m_pBase->GetBaseItemUid();
    SetItemTextAttr(item, aid(AttrDict::LINKEDNOTEBOOK_SHARDID), m_pBase->GetText(base, aid(AttrDict::BUSINESS_SHARDID)));
    SetItemUIntAttr(item, aid(AttrDict::LINKEDNOTEBOOK_BUSINESSID), m_pBase->GetBusinessId());
    if (notebook.__isset.updateSequenceNum)
        SetItemUIntAttr(item, aid(AttrDict::USN), static_cast<UINT>(notebook.updateSequenceNum));
    m_pBase->ModifyItemFlags(item, aid(AttrDict::FLAGS), kPlaceholderFlagsCleared, kPlaceholderFlagsSet);
    SetItemUIntAttr(item, aid(AttrDict::SYNC_PERIOD), kUnlimitedSyncPeriod);
    const quillbox::orbis::SharedNotebook* share =
        UsersShare(notebook, m_pBase->GetUInt(base, aid(AttrDict::SYNC_USERID)));
    if (share && share->__isset.globalId)
        SetItemTextAttr(item, aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGLOBALID),
                        CString(std::string_view(share->globalId)));
    const UINT sharedGuidAid = aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID);
    if (share && share->__isset.notebookGuid)
        m_pBase->SetItemGuidAttr(item, sharedGuidAid, ParseGuid(share->notebookGuid));
    else if (!item->FindAttr(sharedGuidAid))
        m_pBase->SetItemGuidAttr(item, sharedGuidAid, ParseGuid(notebook.guid));
    if (share && share->__isset.id)
        SetItemLongAttr(item, aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKID), share->id);
    if (const auto provider = GetAuthTokenProvider()) {
        quillbox::orbis::User user;
        provider->GetAccountUser(user);
        const UINT usernameAid = aid(AttrDict::LINKEDNOTEBOOK_USERNAME);
        if (!user.username.empty() && GetItemTextAttr(item, usernameAid).IsEmpty())
            SetItemTextAttr(item, usernameAid, CString(std::string_view(user.username)));
    }
    return item;
}

}  // namespace qbsync
