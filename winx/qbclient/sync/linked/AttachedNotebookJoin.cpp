#include "qbclient/sync/linked/AttachedNotebookJoin.h"

#include "qbclient/api/clients/TokenProviderAccess.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/LinkedNotebookSaver.h"
#include "qbclient/core/diagnostics/Logger.h"

#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

#include <cstdint>

namespace qbsync {

using namespace quillbox::orbis;

namespace {

CString BracedUpperGuid(const GUID& guid)
{
    CString text;
    text.Format(u"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2, guid.Data3,
                guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
    return text;
}

}  // namespace

CAttachedNotebookHelperDelegate::CAttachedNotebookHelperDelegate(CQBBase* base, const MessageAttachment& attachment,
                                                                 bool authenticateOnly)
    : m_pBase(base), m_attachment(attachment), m_bAuthenticateOnly(authenticateOnly)
{
    SyncLogDebug(u"CAttachedNotebookHelperDelegate::ctor: %08x\n", qb::AddressForLog(this));
}

bool CAttachedNotebookHelperDelegate::Execute(CNoteStoreClient& client)
{
    m_pClient = &client;
    try {
        client.CreateNoteStoreClient(m_attachment.shardId, false);
        const GUID guid = ParseGuid(m_attachment.guid);
        SyncLogInfo(u"Authenticating to shared notebook \"%s\" on \"%S\"", BracedUpperGuid(guid).GetString(),
                    m_attachment.shardId.c_str());
        AuthenticationResult auth;
        client.authenticateToSharedNotebook(auth, m_attachment.guid);
        if (m_bAuthenticateOnly)
            return true;
        return CreateLinkedNotebook(auth);
    } catch (const apache::thrift::TException&) {
        client.ReportServiceFailure();
    }
    return false;
}

bool CAttachedNotebookHelperDelegate::CreateLinkedNotebook(const AuthenticationResult& auth)
{
    SharedNotebook shared;
    m_pClient->getSharedNotebookByAuth(shared, auth.authenticationToken);
    m_pClient->CreateNoteStoreClient(AccountUser().shardId, false);

    LinkedNotebook linked;
    linked.__set_shareName(m_attachment.title);
    if (auth.__isset.user && !auth.user.username.empty())
        linked.__set_username(auth.user.username);
    else if (auth.__isset.publicUserInfo && auth.publicUserInfo.__isset.field4)
        linked.__set_username(auth.publicUserInfo.field4);  // the public user name
    linked.__set_shardId(m_attachment.shardId);
    linked.__set_sharedNotebookGlobalId(shared.globalId);
    if (shared.__isset.recipientSettings && shared.recipientSettings.__isset.stack)
        linked.__set_stack(shared.recipientSettings.stack);

    const char* problem = nullptr;
    if (linked.username.empty())
        problem = "Error creating linked notebook \"%S\". Authentication did not return required user information.";
    else if (linked.shardId.empty())
        problem = "Error creating linked notebook \"%S\". Shard ID is not set.";
    else if (linked.sharedNotebookGlobalId.empty())
        problem = "Error creating linked notebook \"%S\". Global ID is not set.";
    if (problem) {
        SyncLogError(CString(problem).GetString(), linked.shareName.c_str());
        return false;
    }
    SyncLogInfo(u"Creating linked notebook \"%S\"", linked.shareName.c_str());
    m_pClient->createLinkedNotebook(linked);
    SyncLogInfo(u"* guid={%S}", linked.guid.c_str());
    return SaveNotebookSharedViaMessaging(linked, shared);
}

bool CAttachedNotebookHelperDelegate::SaveNotebookSharedViaMessaging(const LinkedNotebook& linked,
                                                                     const SharedNotebook& shared)
{
    CQBBase& base = *m_pBase;
    CSharedLockGuard hold(base.GetLock());
    CTran tran(&base);
    CItem* item = CLinkedNotebookSaver(base).Save(tran, linked);
    if (!item)
        return false;
    m_createdNotebookUid = item->GetUid();
    item->SetUIntAttr(base.Aid(AttrDict::SHAREDVIAMESSAGING), 1);
    if (shared.__isset.id)
        item->SetLongAttr(base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKID), shared.id);
    if (shared.__isset.notebookGuid) {
        const GUID notebookGuid = ParseGuid(shared.notebookGuid);
        item->SetGuidAttr(base.Aid(AttrDict::LINKEDNOTEBOOK_SHAREDNOTEBOOKGUID), &notebookGuid);
    }
    return CommitSyncTransaction(tran, u"saveNotebookSharedViaMessaging", 0);
}

JoinResult JoinAttachedNotebook(CQBBase* base, const MessageAttachment& attachment, bool authenticateOnly)
{
    CRefCountPtr<CAttachedNotebookHelperDelegate> delegate(
        new CAttachedNotebookHelperDelegate(base, attachment, authenticateOnly));
    CQBBaseNoteDatabase database(*base);
    CNoteStoreClient client;
    JoinResult result;
    if (client.Connect(&database, delegate.Get(), attachment.shardId)) {
        result.joined = true;
        result.notebookUid = delegate->GetCreatedNotebookUid();
    } else {
        result.status = client.GetLastErrorKind();
    }
    return result;
}

}  // namespace qbsync
