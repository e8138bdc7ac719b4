// CLinkedNotebookDetails: business notebooks made locally, created on the
// service.

#include "qbclient/sync/business/LinkedNotebookDetails.h"

#include "qbclient/account/AuthTokenProvider.h"
#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/app/base/program/LimitsValidator.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/values/UidVector.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/ServiceRecordFillers.h"
#include "qbclient/sync/upload/SyncSendChanges.h"

#include <thrift/TApplicationException.h>

namespace qbsync {

using quillbox::orbis::Notebook;
using quillbox::orbis::OrbisUserException;
using quillbox::orbis::SharedNotebook;

namespace {

constexpr UINT kNameLogLimit = 40;
constexpr UINT kMaxCreateAttempts = 3;
constexpr int32_t kPermissionDenied = 3;
constexpr int32_t kLimitReached = 6;
constexpr int32_t kDataConflict = 10;
// The failure reason of a business at its notebook limit.
constexpr int kNotebookLimitReason = 23;
// Placeholder filled in: details set (0x10000), business bits 0x2040000.
constexpr UINT kSharedNotebookInfoFlags = 0x2050000;
constexpr UINT kUnlimitedSyncPeriod = 0xFFFFFFFF;

CString LogName(CQBBase& base, UINT uid)
{
    return TruncateWithEllipsis(base.GetItemNameString(uid, false), kNameLogLimit);
}

std::string Braced(const GUID& guid)
{
    return "{" + GuidToStdString(guid) + "}";
}

std::string TrimSpaces(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

quillbox::orbis::User BusinessUser()
{
    quillbox::orbis::User user;
    if (CAuthTokenProvider* provider = CAuthTokenProvider::Instance())
        provider->GetBusinessUser(user);
    return user;
}

}  // namespace

bool CLinkedNotebookDetails::CreateMissingSharedNotebooks()
{
    std::vector<UINT> notebooks;
    if (!m_pBase->GetBusinessLinkedNotebooks(notebooks))
        return true;
    std::vector<UINT> placeholders;
    for (UINT uid : notebooks) {
        GUID guid = GUID_NULL;
        if (!m_pBase->GetItemGuid(uid, guid) || guid == GUID_NULL)
            placeholders.push_back(uid);
    }
    if (placeholders.empty())
        return true;
    CSyncLog& log = *GetSyncLog();
    log.AddProgressTotal(static_cast<unsigned>(placeholders.size()));
    for (UINT uid : placeholders) {
        CreateSharedNotebook(uid);
        log.AddProgressDone(1);
    }
    return true;
}

bool CLinkedNotebookDetails::CreateSharedNotebook(UINT uid)
{
    const UINT sharedGuidAid = m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID);
    GUID existing = GUID_NULL;
    if (m_pBase->GetGuid(uid, sharedGuidAid, existing) && existing != GUID_NULL) {
        SyncLogInfo(u"Shared notebook already exists for business notebook \"%s\"", LogName(*m_pBase, uid).GetString());
        SyncLogInfo(u"* guid=%S", Braced(existing).c_str());
        return true;
    }
    CAuthTokenProvider* provider = CAuthTokenProvider::Instance();
    if (!provider || !provider->EnsureAuthenticated(m_pBase)) {
        SyncLogError(u"Could not create shared notebook \"%s\" due to failure to authenticate to business.",
                     LogName(*m_pBase, uid).GetString());
        return false;
    }
    const quillbox::orbis::User user = BusinessUser();
    if (user.username.empty() || user.shardId.empty()) {
        SyncLogError(u"Could not create shared notebook \"%s\" because business authentication was incomplete.",
                     LogName(*m_pBase, uid).GetString());
        return false;
    }
    const UINT csn = m_pBase->GetItemCsn(uid);

    Notebook notebook;
    notebook.__set_name(TrimSpaces(m_pBase->GetItemNameString(uid, false).ToUtf8()));
    CString workspaceName;
    GUID workspaceGuid = GUID_NULL;
    if (const UINT workspace = m_pBase->GetNotebookWorkspace(uid, false);
        workspace != 0 && m_pBase->GetItemGuid(workspace, workspaceGuid) && workspaceGuid != GUID_NULL) {
        notebook.__set_workspaceGuid(GuidToStdString(workspaceGuid));
        workspaceName = m_pBase->GetItemNameString(workspace, false);
    }
    SyncLogInfo(u"Creating shared notebook \"%S\"", notebook.name.c_str());
    if (notebook.__isset.workspaceGuid)
        SyncLogInfo(u"* in workspace \"%s\", guid=%S", workspaceName.GetString(), Braced(workspaceGuid).c_str());

    for (UINT attempt = 1; attempt <= kMaxCreateAttempts; ++attempt) {
        try {
            Notebook answer = notebook;
            m_pClient->createNotebook(answer);
            notebook = answer;
            break;
        } catch (const OrbisUserException& failure) {
            if (failure.errorCode == kDataConflict && failure.parameter == "Notebook.name") {
                SyncLogInfo(u"Shared notebook name conflict \"%S\"", notebook.name.c_str());
                notebook.__set_name(MakeNumberedName(CString(std::string_view(notebook.name)), attempt + 1,
                                                     CLimitsValidator::GetNotebookNameLenMax())
                                        .ToUtf8());
            } else if (failure.errorCode == kPermissionDenied && failure.parameter == "authenticationToken" &&
                       notebook.__isset.workspaceGuid) {
                SyncLogWarning(u"Unable to create shared notebook \"%S\" in workspace \"%s\" because the workspace is "
                               u"no longer accessible",
                               notebook.name.c_str(), workspaceName.GetString());
                notebook.workspaceGuid.clear();
                notebook.__isset.workspaceGuid = false;
            } else if (failure.errorCode == kLimitReached && failure.parameter == "Notebook") {
                m_pClient->SetLastErrorKind(kNotebookLimitReason);
                throw CSyncException(SYNC_EXCEPTION_CANNOT_GO_ON);
            } else {
                throw;
            }
        }
    }
    SyncLogInfo(u"* guid={%S}", notebook.guid.c_str());
    const bool recorded = notebook.__isset.sharedNotebooks && !notebook.sharedNotebooks.empty()
                              ? SetSharedNotebookInfo(uid, notebook.sharedNotebooks.front())
                              : SetSharedNotebookInfoFromNotebook(uid, notebook);
    if (!recorded || !UpdateRecipientSettings(uid))
        return false;
    // Changes made meanwhile keep their numbers and are still sent.
    CUidVector item;
    item.Insert(uid);
    m_pBase->ResetAttrCsn(item, csn);
    return true;
}

bool CLinkedNotebookDetails::SetSharedNotebookInfoFromNotebook(UINT uid, const Notebook& notebook)
{
    const quillbox::orbis::User user = BusinessUser();
    GUID own = GUID_NULL;
    if (FAILED(CoCreateGuid(&own))) {
        SyncLogError(u"Failed to generate GUID for a linked notebook placeholder.");
        return false;
    }
    CTran tran(m_pBase);
    CItem* item = tran.GetItem(uid);
    if (!item || !tran.ChangeItemGuid(item, own))
        return false;
    if (!notebook.__isset.guid || notebook.guid.empty()) {
        SyncLogError(u"Error: notebook GUID is not set");
        return false;
    }
    const GUID shared = ParseGuid(notebook.guid);
    if (!m_pBase->SetItemGuidAttr(item, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), shared)) {
        SyncLogError(u"Error: Unable to set linked notebook shared notebook GUID");
        return false;
    }
    if (notebook.__isset.updateSequenceNum)
        SetItemUIntAttr(item, m_pBase->Aid(AttrDict::USN), static_cast<UINT>(notebook.updateSequenceNum));
    SetItemUIntAttr(item, m_pBase->Aid(AttrDict::SYNC_PERIOD), kUnlimitedSyncPeriod);
    SetItemTextAttr(item, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_USERNAME), CString(std::string_view(user.username)));
    SetItemTextAttr(item, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_SHARDID), CString(std::string_view(user.shardId)));
    m_pBase->ModifyItemFlags(item, m_pBase->Aid(AttrDict::FLAGS), 0, kSharedNotebookInfoFlags);
    return CommitSyncTransaction(tran, u"newBusinessNotebookSharedNotebookInfo", 0);
}

bool CLinkedNotebookDetails::SetSharedNotebookInfo(UINT uid, const SharedNotebook& sharedNotebook)
{
    const quillbox::orbis::User user = BusinessUser();
    CTran tran(m_pBase);
    CItem* item = tran.GetItem(uid);
    if (!item)
        return false;
    if (!sharedNotebook.__isset.id || sharedNotebook.id == 0) {
        SyncLogError(u"Error: shared notebook id is not set");
        return false;
    }
    if (!sharedNotebook.__isset.globalId || sharedNotebook.globalId.empty()) {
        SyncLogError(u"Error: shared notebook globalId is not set");
        return false;
    }
    if (!sharedNotebook.__isset.notebookGuid) {
        SyncLogError(u"Error: shared notebook GUID is not set");
        return false;
    }
    const GUID shared = ParseGuid(sharedNotebook.notebookGuid);
    if (shared == GUID_NULL) {
        SyncLogError(u"Error: shared notebook GUID is NULL");
        return false;
    }
    SetItemLongAttr(item, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKID), sharedNotebook.id);
    SetItemTextAttr(item, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGLOBALID),
                    CString(std::string_view(sharedNotebook.globalId)));
    m_pBase->SetItemGuidAttr(item, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), shared);
    SetItemTextAttr(item, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_USERNAME), CString(std::string_view(user.username)));
    SetItemTextAttr(item, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_SHARDID), CString(std::string_view(user.shardId)));
    return CommitSyncTransaction(tran, u"newBusinessNotebookSharedNotebookInfo", 0);
}

bool CLinkedNotebookDetails::UpdateRecipientSettings(UINT uid)
{
    GUID shared = GUID_NULL;
    if (!m_pBase->GetGuid(uid, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), shared) || shared == GUID_NULL)
        return false;
    quillbox::orbis::NotebookRecipientSettings settings;
    if (!FillRecipientSettingsFromLocal(*m_pBase, settings, uid))
        return false;
    SyncLogInfo(u"Updating business notebook recipient settings for \"%s\"",
                m_pBase->GetItemNameString(uid, false).GetString());
    SyncLogInfo(u"* guid=%S", Braced(shared).c_str());
    try {
        Notebook answer;
        m_pClient->setNotebookRecipientSettings(answer, GuidToStdString(shared), settings);
        return true;
    } catch (const OrbisUserException& failure) {
        m_pClient->HandleOrbisUserException(failure);
    } catch (const quillbox::orbis::OrbisSystemException& failure) {
        m_pClient->HandleOrbisSystemException(failure);
    } catch (const quillbox::orbis::OrbisNotFoundException& failure) {
        m_pClient->HandleOrbisNotFoundException(failure);
    } catch (const apache::thrift::protocol::TProtocolException& failure) {
        m_pClient->HandleTProtocolException(failure);
    } catch (const apache::thrift::transport::TTransportException& failure) {
        m_pClient->HandleTTransportException(failure);
    } catch (const apache::thrift::TException& failure) {
        m_pClient->HandleTException(failure);
    } catch (...) {
        SyncLogError(u"Unknown exception while updating business notebook recipient settings");
    }
    return false;
}

}  // namespace qbsync
