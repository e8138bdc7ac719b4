// CLinkedNotebookDetails: the notebooks other users share with the account
// (to named recipients or publicly): their records fetched from the
// owner's shard, their details stored on the local linked notebook, and
// their removal when the share is revoked or taken down.

#include "qbclient/sync/business/LinkedNotebookDetails.h"

#include "qbclient/account/AuthTokenProvider.h"
#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/account/AccountQueries.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/notebooks/SyncNotebookProvider.h"

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

namespace qbsync {

using quillbox::orbis::Notebook;
using quillbox::orbis::OrbisNotFoundException;
using quillbox::orbis::OrbisSystemException;
using quillbox::orbis::OrbisUserException;
using quillbox::orbis::SharedNotebook;

namespace {

constexpr UINT kDetailsSetFlag = 0x10000;
constexpr UINT kPublicDetailsFlags = 0x30000;
constexpr UINT kSharedDetailsFlags = 0x50000;
constexpr UINT kDetailsPendingFlag = 0x20000;
constexpr UINT kPublicPendingFlag = 0x40000;
constexpr UINT kKeptRevokedFlag = 0x80000;
constexpr UINT kRecipientSettingsFlag = 0x400000;
constexpr UINT kAlwaysSyncPeriod = 0xFFFFFFFF;
constexpr UINT kUserLinkAfl = 0xD0;
constexpr int32_t kTakenDown = 18;
// REMINDER_NOTIFYINAPP: 0 unset, 1 on, 2 off.
constexpr UINT kInAppUnset = 0;
constexpr UINT kInAppOn = 1;
constexpr UINT kInAppOff = 2;

bool IsRevokedIdentifier(const std::string& identifier)
{
    return identifier == "Notebook.guid" || identifier == "SharedNotebook.id";
}

bool IsUnpublishedIdentifier(const std::string& identifier)
{
    return identifier == "Publishing.uri" || identifier == "LinkedNotebook.uri";
}

template <class Settings>
UINT InAppValue(const Settings& settings)
{
    if (!settings.__isset.reminderNotifyInApp)
        return kInAppUnset;
    return settings.reminderNotifyInApp ? kInAppOn : kInAppOff;
}

}  // namespace

CString CLinkedNotebookDetails::LinkedNotebookLabel(UINT uid)
{
    CString label;
    label.Format(u"\"%s\" shared by %s", m_pBase->GetItemNameString(uid, false).GetString(),
                 m_pBase->GetText(uid, m_pBase->Aid(AttrDict::LINKEDNOTEBOOK_USERNAME)).GetString());
    return label;
}

bool CLinkedNotebookDetails::IsPublicLinkedNotebook(UINT uid)
{
    CQBBase& base = *m_pBase;
    return base.GetText(uid, base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREKEY)).IsEmpty() &&
           base.GetText(uid, base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGLOBALID)).IsEmpty() &&
           !base.GetText(uid, base.Aid(AttrDict::LINKEDNOTEBOOK_URI)).IsEmpty();
}

// Passes a caught service or transport failure to the client's logger of its
// kind; a share the service no longer knows deletes the linked notebook.
// Runs inside a catch block.
bool CLinkedNotebookDetails::HandleNotebookFailure(UINT uid, const CString& label, const char16_t* unknownLine)
{
    try {
        throw;
    } catch (const OrbisNotFoundException& failure) {
        m_pClient->HandleOrbisNotFoundException(failure);
        if (IsRevokedIdentifier(failure.identifier))
            DeleteRevoked(uid, label);
    } catch (const apache::thrift::TException&) {
        m_pClient->ReportServiceFailure();
    } catch (...) {
        SyncLogError(unknownLine, label.GetString());
    }
    return false;
}

bool CLinkedNotebookDetails::GetLinkedNotebookNotebook(UINT uid, Notebook& notebook)
{
    CQBBase& base = *m_pBase;
    GUID guid = GUID_NULL;
    if (!base.IsInList(uid, base.Aid(AttrDict::LINKED_NOTEBOOKS)) || !base.GetItemGuid(uid, guid) || guid == GUID_NULL)
        return false;
    if (IsPublicLinkedNotebook(uid))
        return GetLinkedPublicNotebookNotebook(uid, notebook);
    const CString label = LinkedNotebookLabel(uid);
    SyncLogDebug(u"CLinkedNotebookDetails::GetLinkedNotebookNotebook: %s\n", label.GetString());
    GUID sharedGuid = GUID_NULL;
    if (!base.GetGuidAttr(uid, base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), sharedGuid) ||
        sharedGuid == GUID_NULL)
        return false;
    try {
        m_pClient->getNotebook(notebook, GuidToStdString(sharedGuid));
        return true;
    } catch (...) {
        return HandleNotebookFailure(uid, label, u"Unknown exception: getting notebook for %s");
    }
}

bool CLinkedNotebookDetails::GetLinkedNotebookSharedNotebook(UINT uid, SharedNotebook& sharedNotebook)
{
    CQBBase& base = *m_pBase;
    GUID guid = GUID_NULL;
    if (!base.IsInList(uid, base.Aid(AttrDict::LINKED_NOTEBOOKS)) || !base.GetItemGuid(uid, guid) || guid == GUID_NULL)
        return false;
    const CString label = LinkedNotebookLabel(uid);
    SyncLogDebug(u"CLinkedNotebookDetails::GetLinkedNotebookSharedNotebook: %s\n", label.GetString());
    CString credential = base.GetText(uid, base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREKEY));
    if (credential.IsEmpty())
        credential = base.GetText(uid, base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGLOBALID));
    if (credential.IsEmpty())
        return false;
    try {
        SyncLogInfo(u"Authenticating linked notebook %s", label.GetString());
        quillbox::orbis::AuthenticationResult auth;
        m_pClient->authenticateToSharedNotebook(auth, credential.ToUtf8());
        m_pClient->getSharedNotebookByAuth(sharedNotebook, auth.authenticationToken);
        return true;
    } catch (...) {
        return HandleNotebookFailure(uid, label, u"Unknown exception: getting shared notebook for %s");
    }
}

bool CLinkedNotebookDetails::GetLinkedPublicNotebookNotebook(UINT uid, Notebook& notebook)
{
    CQBBase& base = *m_pBase;
    const CString owner = base.GetText(uid, base.Aid(AttrDict::LINKEDNOTEBOOK_USERNAME));
    const CString uri = base.GetText(uid, base.Aid(AttrDict::LINKEDNOTEBOOK_URI));
    if (owner.IsEmpty() || uri.IsEmpty())
        return false;
    const CString label = LinkedNotebookLabel(uid);
    SyncLogDebug(u"CLinkedNotebookDetails::GetLinkedPublicNotebookNotebook: %s\n", label.GetString());
    int32_t ownerId = 0;
    {
        CSharedLockGuard hold(base.GetLock());
        CTran tran(&base);
        const UINT associated = AssociateUser(tran, owner, uid);
        CItem* item = associated ? tran.GetItem(associated) : nullptr;
        ownerId = static_cast<int32_t>(GetItemUIntAttr(item, base.Aid(AttrDict::USER_ID)));
        if (ownerId == 0 || !CommitSyncTransaction(tran, u"getLinkedPublicNotebookNotebook", 0))
            return false;
    }
    try {
        m_pClient->getPublicNotebook(notebook, ownerId, uri.ToUtf8());
        return true;
    } catch (const OrbisSystemException& failure) {
        if (failure.errorCode != kTakenDown) {
            m_pClient->HandleOrbisSystemException(failure);
            return false;
        }
        if (failure.message == "Country")
            SyncLogInfo(u"Public notebook %s was taken down for this country.", label.GetString());
        else
            SyncLogInfo(u"Public notebook %s was taken down.", label.GetString());
        DeleteRevoked(uid, label);
        return false;
    } catch (const OrbisNotFoundException& failure) {
        if (!IsUnpublishedIdentifier(failure.identifier)) {
            m_pClient->HandleOrbisNotFoundException(failure);
            return false;
        }
        SyncLogInfo(u"Public notebook %s is no longer shared.", label.GetString());
        DeleteRevoked(uid, label);
        return false;
    } catch (...) {
        return HandleNotebookFailure(uid, label, u"Unknown exception: getting notebook for %s");
    }
}

bool CLinkedNotebookDetails::SetLinkedNotebookDetails(UINT uid)
{
    if (IsPublicLinkedNotebook(uid))
        return SetLinkedPublicNotebookDetails(uid);
    SharedNotebook shared;
    if (!GetLinkedNotebookSharedNotebook(uid, shared))
        return false;
    CQBBase& base = *m_pBase;
    CSharedLockGuard hold(base.GetLock());
    CTran tran(&base);
    CItem* notebook = tran.GetItem(uid);
    if (!notebook)
        return false;
    base.ModifyItemFlags(notebook, base.Aid(AttrDict::FLAGS), kDetailsPendingFlag, kSharedDetailsFlags);
    notebook->SetUIntAttr(base.Aid(AttrDict::SYNC_PERIOD), kAlwaysSyncPeriod);
    if (shared.__isset.id)
        notebook->SetLongAttr(base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKID), shared.id);
    if (shared.__isset.notebookGuid) {
        const GUID sharedGuid = ParseGuid(shared.notebookGuid);
        notebook->SetGuidAttr(base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), &sharedGuid);
    }
    if (shared.__isset.recipientSettings) {
        const auto& settings = shared.recipientSettings;
        const UINT emailAid = base.Aid(AttrDict::REMINDER_NOTIFYEMAIL);
        const UINT inAppAid = base.Aid(AttrDict::REMINDER_NOTIFYINAPP);
        if (settings.__isset.reminderNotifyEmail && !HasAttrChange(&base, uid, emailAid))
            notebook->SetUIntAttr(emailAid, settings.reminderNotifyEmail ? 1 : 0);
        if (!HasAttrChange(&base, uid, inAppAid))
            notebook->SetUIntAttr(inAppAid, InAppValue(settings));
        base.ModifyItemFlags(notebook, base.Aid(AttrDict::FLAGS), 0, kRecipientSettingsFlag);
    }
    SetMembers(tran, uid, shared);
    return CommitSyncTransaction(tran, u"setLinkedNotebookDetails", 0);
}

bool CLinkedNotebookDetails::SetLinkedPublicNotebookDetails(UINT uid)
{
    CQBBase& base = *m_pBase;
    {
        CSharedLockGuard hold(base.GetLock());
        CTran tran(&base);
        CItem* notebook = tran.GetItem(uid);
        if (!notebook)
            return false;
        base.ModifyItemFlags(notebook, base.Aid(AttrDict::FLAGS), kPublicPendingFlag, kPublicDetailsFlags);
        notebook->SetUIntAttr(base.Aid(AttrDict::SYNC_PERIOD), kAlwaysSyncPeriod);
        AssociateUser(tran, base.GetText(uid, base.Aid(AttrDict::LINKEDNOTEBOOK_USERNAME)), uid);
        if (!CommitSyncTransaction(tran, u"setLinkedPublicNotebookDetails", 0))
            return false;
    }
    Notebook published;
    if (!GetLinkedPublicNotebookNotebook(uid, published) || !published.__isset.guid)
        return true;
    const GUID sharedGuid = ParseGuid(published.guid);
    CSharedLockGuard hold(base.GetLock());
    CTran tran(&base);
    CItem* notebook = tran.GetItem(uid);
    if (!notebook)
        return false;
    notebook->SetGuidAttr(base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), &sharedGuid);
    return CommitSyncTransaction(tran, u"setLinkedPublicNotebookDetails", 0);
}

bool CLinkedNotebookDetails::DeleteRevokedLinkedNotebook(UINT uid)
{
    return DeleteRevoked(uid, LinkedNotebookLabel(uid));
}

bool CLinkedNotebookDetails::DeleteRevoked(UINT uid, const CString& label)
{
    CQBBase& base = *m_pBase;
    if (base.IsBusinessNotebook(uid))
        SyncLogInfo(u"Deleting revoked business notebook %s", label.GetString());
    else
        SyncLogInfo(u"Deleting revoked linked notebook %s", label.GetString());
    CSharedLockGuard hold(base.GetLock());
    CTran tran(&base);
    // A note that could not be rescued must not go down with the notebook.
    const bool rescued = RescueNotes(tran, uid);
    if (!rescued || !base.DeleteNotebookWithNotesInTran(tran, uid, nullptr)) {
        if (CItem* notebook = tran.GetItem(uid))
            base.ModifyItemFlags(notebook, base.Aid(AttrDict::FLAGS), 0, kKeptRevokedFlag);
    }
    return CommitSyncTransaction(tran, u"deleteRevokedLinkedNotebook", 0);
}

bool CLinkedNotebookDetails::RescueNotes(CTran& tran, UINT uid)
{
    CQBBase& base = *m_pBase;
    // The notes in the notebook and those of it in the trash, as stored.
    std::vector<UINT> notes;
    base.CBase::GetLinks(uid, base.Aid(AttrDict::NOTEBOOK), account::kReverseOneAfl, notes);
    base.CBase::GetLinks(uid, base.Aid(AttrDict::NOTEBOOKOLD), account::kReverseOneAfl, notes);
    std::vector<UINT> kept;
    for (UINT note : notes) {
        GUID guid = GUID_NULL;
        if (!base.GetItemGuid(note, guid) || guid == GUID_NULL || base.IsNoteModified(note))
            kept.push_back(note);
    }
    if (kept.empty())
        return true;
    CSyncNotebookProvider* provider = CSyncNotebookProvider::Instance();
    const UINT unsynced = provider ? provider->GetUnsyncedNotesNotebook(base, tran) : 0;
    if (unsynced == 0) {
        SyncLogError(u"Unable to create unsynced notebook.");
        return false;
    }
    bool movedAll = true;
    for (UINT note : kept) {
        CItem* item = tran.GetItem(note);
        if (!item || !base.MoveNoteToNotebook(tran, item, unsynced, nullptr)) {
            // Names as this transaction sees them: the notebook may be new.
            SyncLogError(u"Unable to move note \"%s\" to notebook \"%s\"",
                         (item ? base.GetLoadedItemNameString(item, false) : base.GetItemNameString(note, false))
                             .GetString(),
                         base.GetLoadedItemNameString(tran.GetItem(unsynced), false).GetString());
            movedAll = false;
        }
    }
    return movedAll;
}

void CLinkedNotebookDetails::FillUserIdentity(CItem& user, const CString& name)
{
    CQBBase& base = *m_pBase;
    quillbox::orbis::PublicUserInfo info;
    CAuthTokenProvider* provider = CAuthTokenProvider::Instance();
    if (provider && provider->GetPublicUserInfo(name.ToUtf8(), info)) {
        user.SetUIntAttr(base.Aid(AttrDict::USER_ID), static_cast<UINT>(info.userId));
        user.SetTextAttr(base.Aid(AttrDict::USER_SHARDID), CString(std::string_view(info.shardId)));
    } else {
        user.SetUIntAttr(base.Aid(AttrDict::USER_ID), 0);
        user.SetTextAttr(base.Aid(AttrDict::USER_SHARDID), u"");
    }
}

CItem* CLinkedNotebookDetails::FindOrCreateUser(CTran& tran, int32_t userId, const CString& name, bool create)
{
    CQBBase& base = *m_pBase;
    CSharedLockGuard hold(base.GetLock());
    UINT found = userId != 0 ? base.FindUserByUserIdInTran(tran, static_cast<UINT>(userId))
                             : (name.IsEmpty() ? 0 : base.FindUserByNameInTran(tran, name));
    bool lookedUp = false;
    if (found == 0 && userId == 0 && !name.IsEmpty()) {
        quillbox::orbis::PublicUserInfo info;
        CAuthTokenProvider* provider = CAuthTokenProvider::Instance();
        if (provider && provider->GetPublicUserInfo(name.ToUtf8(), info) && info.userId != 0) {
            found = base.FindUserByUserIdInTran(tran, static_cast<UINT>(info.userId));
            lookedUp = found != 0;
        }
    }
    CItem* user = found ? tran.GetItem(found) : nullptr;
    if (!user && create && !name.IsEmpty())
        user = base.CreateUserItem(tran, name);
    if (!user)
        return nullptr;
    if (lookedUp)
        user->SetTextAttr(0, name);  // the item name
    if (GetItemUIntAttr(user, base.Aid(AttrDict::USER_ID)) == 0 && !name.IsEmpty())
        FillUserIdentity(*user, name);
    return user;
}

UINT CLinkedNotebookDetails::AssociateUser(CTran& tran, const CString& name, UINT uid)
{
    CQBBase& base = *m_pBase;
    CItem* user = FindOrCreateUser(tran, 0, name, true);
    if (!user)
        return 0;
    if (!base.AddLinksInTran(tran, uid, base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKUSERS), kUserLinkAfl,
                             {user->GetUid()}))
        return 0;
    return user->GetUid();
}

UINT CLinkedNotebookDetails::AssociateUserWithNotebook(const CString& name, UINT uid)
{
    CSharedLockGuard hold(m_pBase->GetLock());
    CTran tran(m_pBase);
    const UINT user = AssociateUser(tran, name, uid);
    return user != 0 && CommitSyncTransaction(tran, u"associateUserWithNotebook", 0) ? user : 0;
}

void CLinkedNotebookDetails::SetMembers(CTran& tran, UINT uid, const SharedNotebook& shared)
{
    CQBBase& base = *m_pBase;
    CSharedLockGuard hold(base.GetLock());
    if (CItem* owner = FindOrCreateUser(tran, 0, CString(std::string_view(shared.username)), true))
        owner->SetTextAttr(base.Aid(AttrDict::USER_EMAIL),
                           shared.__isset.email ? CString(std::string_view(shared.email)) : CString());
    if (!shared.__isset.notebookGuid)
        return;
    quillbox::orbis::ShareRelationships shares;
    try {
        m_pClient->getNotebookShares(shares, shared.notebookGuid);
    } catch (...) {
        HandleNotebookFailure(0, LinkedNotebookLabel(uid), u"Unknown exception: getting notebook shares for %s");
        return;
    }
    const double now = GetCurrentUtcDate();
    for (const auto& member : shares.memberships) {
        CItem* user = FindOrCreateUser(tran, member.recipientUserId, CString(), false);
        if (!user)
            continue;
        if (!base.AddLinksInTran(tran, uid, base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKUSERS), kUserLinkAfl,
                                 {user->GetUid()}))
            continue;
        if (user->GetState() != CItem::stateCreated)
            user->SetDateAttr(base.Aid(AttrDict::DATE_UPDATED), now);
        if (GetItemUIntAttr(user, base.Aid(AttrDict::USER_ID)) == 0)
            FillUserIdentity(*user, base.GetItemNameString(user->GetUid(), false));
        user->SetTextAttr(base.Aid(AttrDict::USER_FULLNAME), CString(std::string_view(member.displayName)));
    }
}

void CLinkedNotebookDetails::ApplyNotebookRecipientSettings(CTran&, CItem& notebook, const Notebook& service)
{
    if (!service.__isset.recipientSettings)
        return;
    CQBBase& base = *m_pBase;
    const auto& settings = service.recipientSettings;
    const UINT uid = notebook.GetUid();
    const UINT emailAid = base.Aid(AttrDict::REMINDER_NOTIFYEMAIL);
    const UINT inAppAid = base.Aid(AttrDict::REMINDER_NOTIFYINAPP);
    bool changed = false;
    if (settings.__isset.reminderNotifyEmail && !HasAttrChange(&base, uid, emailAid) &&
        (GetItemUIntAttr(&notebook, emailAid) != 0) != settings.reminderNotifyEmail) {
        notebook.SetUIntAttr(emailAid, settings.reminderNotifyEmail ? 1 : 0);
        changed = true;
    }
    if (!HasAttrChange(&base, uid, inAppAid)) {
        const UINT stored = GetItemUIntAttr(&notebook, inAppAid);
        UINT wanted = stored;
        if (!settings.__isset.reminderNotifyInApp)
            wanted = kInAppUnset;
        else if (stored == kInAppOn && !settings.reminderNotifyInApp)
            wanted = kInAppOff;
        else if (stored == kInAppOff && settings.reminderNotifyInApp)
            wanted = kInAppOn;
        if (wanted != stored) {
            notebook.SetUIntAttr(inAppAid, wanted);
            changed = true;
        }
    }
    if (changed)
        base.ModifyItemFlags(&notebook, base.Aid(AttrDict::FLAGS), 0, kRecipientSettingsFlag);
    const UINT stackAid = base.Aid(AttrDict::NOTEBOOK_STACK);
    const CString stored = GetItemTextAttr(&notebook, stackAid);
    if (!settings.__isset.stack) {
        if (!stored.IsEmpty())
            notebook.DeleteAttrs(stackAid);
    } else if (CString stack(std::string_view(settings.stack)); stack != stored) {
        notebook.SetTextAttr(stackAid, stack);
    }
}

}  // namespace qbsync
