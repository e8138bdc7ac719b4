#include "qbclient/api/UtilityStoreClient.h"

#include "qbclient/api/ReplyCheckProtocol.h"
#include "qbclient/api/ServiceExceptionReport.h"
#include "qbclient/api/SyncErrorRecording.h"
#include "qbclient/api/TimedCall.h"
#include "qbclient/api/TokenProviderAccess.h"
#include "qbclient/api/TransportPool.h"

#include "qbclient/sync/base/NoteDatabase.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncErrorKind.h"
#include "qbclient/sync/base/SyncErrorList.h"
#include "qbclient/sync/base/SyncLog.h"

using apache::thrift::TException;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::transport::TTransportException;
using apache::thrift::transport::TWinINetHttpClient;
using namespace quillbox::orbis;

namespace qbsync {

namespace {

constexpr TimedCallNames kNames{u"CUtilityStoreClient", u"UtilityStore"};

class CRunEndNotice {
public:
    CRunEndNotice(IUtilityStoreClientCallback* callback, CUtilityStoreClient& client,
                  CUtilityStoreClientDelegate& delegate)
        : m_callback(callback), m_client(client), m_delegate(delegate)
    {
    }
    ~CRunEndNotice()
    {
        if (m_callback)
            m_callback->OnRunEnd(m_client, m_delegate);
    }
    CRunEndNotice(const CRunEndNotice&) = delete;
    CRunEndNotice& operator=(const CRunEndNotice&) = delete;

private:
    IUtilityStoreClientCallback* m_callback;
    CUtilityStoreClient& m_client;
    CUtilityStoreClientDelegate& m_delegate;
};

CString Quoted(const CString& text)
{
    return u"\"" + text + u"\"";
}

CString FormatLine(const char16_t* format, const CString& argument)
{
    CString line;
    line.Format(format, argument.GetString());
    return line;
}

}  // namespace

CUtilityStoreClient::CUtilityStoreClient(IUtilityStoreClientCallback* callback) : m_pCallback(callback) {}

CUtilityStoreClient::~CUtilityStoreClient()
{
    ReleaseClient();
}

template <class Call>
decltype(auto) CUtilityStoreClient::Timed(const char16_t* wrapper, Call&& call)
{
    const std::shared_ptr<apache::thrift::protocol::TProtocol> protocol =
        m_pClient ? m_pClient->getOutputProtocol() : nullptr;
    return TimedServiceCall(m_profile, kNames, wrapper, wrapper, protocol, std::forward<Call>(call));
}

std::string CUtilityStoreClient::GetServiceHost() const
{
    return m_strHost.empty() ? SyncContext().GetHost() : m_strHost;
}

void CUtilityStoreClient::CreateUtilityStoreClient(const std::string& shardId, bool force)
{
    SyncLogDebug(u"CUtilityStoreClient::CreateUtilityStoreClient: shardId=%S\n", shardId.c_str());
    if (m_pClient && !force && m_strShardId == shardId) {
        SyncLogDebug(u"CUtilityStoreClient::CreateUtilityStoreClient: reusing utility store for shardId=%S\n",
                     shardId.c_str());
        return;
    }
    ReleaseClient();
    CSyncContext& context = SyncContext();
    const std::string host = GetServiceHost();
    const std::string path = shardId.empty() ? "/utility" : JoinUrlPath(JoinUrlPath("/shard", shardId), "utility");
    auto transport = TransportProvider().Get(host, path, context.GetPort());
    auto client = std::make_shared<UtilityClient>(CreateOrbisClientProtocol(transport));
    transport->shortTimeouts_ = m_bShortTimeouts;
    if (!transport->isOpen()) {
        if (context.IsVerboseLogging())
            SyncLogInfo(u"Connecting to %S%S", host.c_str(), path.c_str());
        transport->open();
    }
    m_pTransport = std::move(transport);
    m_pClient = std::move(client);
    m_strShardId = shardId;
}

void CUtilityStoreClient::CreateUtilityStoreClientForShard(const std::string& shardId, bool force)
{
    if (shardId.empty())
        ThrowLocalUserException(kOrbisDataRequired, "local: CreateUtilityStoreClient.shardId");
    CreateUtilityStoreClient(shardId, force);
}

void CUtilityStoreClient::ReleaseClient()
{
    m_pClient.reset();
    m_pTransport.reset();
}

bool CUtilityStoreClient::Connect(INoteDatabase* database, CUtilityStoreClientDelegate* delegate, std::string shardId)
{
    const std::string host = GetServiceHost();
    SyncLogDebug(u"CUtilityStoreClient::Connect: %S\n", host.c_str());
    CBlockProfile runProfile(true);
    runProfile.Start(u"CUtilityStoreClient::Connect: executed in ", u"\n");
    if (!delegate)
        return false;
    if (shardId.empty())
        shardId = AccountUser().shardId;

    m_dwLastTransportError = 0;
    m_nLastErrorKind = syncNoError;
    m_strAuthToken.clear();
    m_profile.Init();
    if (m_pCallback)
        m_pCallback->OnRunBegin(*this, *delegate);
    CRunEndNotice runEnd(m_pCallback, *this, *delegate);

    bool result = false;
    try {
        if (delegate->RequiresAuthentication()) {
            if (!EnsureAuthenticated(database))
                ThrowLocalUserException(kOrbisInvalidAuth,
                                        "local: authTokenProvider.ensureAuthentication (UtilityClient)");
            m_strAuthToken = AccountAuthToken();
        }
        CreateUtilityStoreClient(shardId, false);
        result = delegate->Execute(*this);
    } catch (const OrbisUserException& failure) {
        HandleOrbisUserException(failure);
        result = false;
    } catch (const OrbisSystemException& failure) {
        HandleOrbisSystemException(failure);
        result = false;
    } catch (const OrbisNotFoundException& failure) {
        HandleOrbisNotFoundException(failure);
        result = false;
    } catch (const TProtocolException& failure) {
        HandleTProtocolException(failure);
        result = false;
    } catch (const TTransportException& failure) {
        HandleTTransportException(failure);
        result = false;
    } catch (const TException& failure) {
        HandleTException(failure);
        result = false;
    }

    if (m_pTransport) {
        if (m_pTransport->lastError_ != 0)
            SyncErrorList().Add("Utility transport error", TWinINetHttpClient::ErrorText(m_pTransport->lastError_));
        m_nBytesSent += std::exchange(m_pTransport->bytesSent_, 0);
        m_nBytesReceived += std::exchange(m_pTransport->bytesReceived_, 0);
    }
    ReleaseClient();
    delegate->Complete(result);
    return result;
}

template <class Attempt>
bool CUtilityStoreClient::GuardedShardConnection(const CString& catchAllLine, Attempt&& attempt)
{
    try {
        return attempt();
    } catch (const OrbisUserException& failure) {
        HandleOrbisUserException(failure);
    } catch (const OrbisSystemException& failure) {
        HandleOrbisSystemException(failure);
    } catch (const OrbisNotFoundException& failure) {
        HandleOrbisNotFoundException(failure);
    } catch (const TProtocolException& failure) {
        HandleTProtocolException(failure);
    } catch (const TTransportException& failure) {
        HandleTTransportException(failure);
    } catch (const TException& failure) {
        HandleTException(failure);
    } catch (...) {
        SyncLogError(u"%s", catchAllLine.GetString());
    }
    return false;
}

bool CUtilityStoreClient::ConnectToBusinessShard(INoteDatabase* database)
{
    const CString name = database ? database->GetBusinessName() : CString();
    const CString label = Quoted(name);
    SyncLogDebug(u"CUtilityStoreClient::ConnectToBusinessShard: %s\n", label.GetString());
    if (!database || database->GetBusinessId() == 0)
        return false;
    if (SyncContext().IsVerboseLogging())
        SyncLogInfo(u"Connecting to business %s", name.GetString());
    return GuardedShardConnection(FormatLine(u"Caught exception authenticating business %s", label), [&] {
        EnsureBusinessAuthenticated(database);
        const User business = BusinessUser();
        if (business.shardId.empty()) {
            SyncLogError(u"Missing business shard id for %s", label.GetString());
            return false;
        }
        if (business.username.empty()) {
            SyncLogError(u"Missing business username for %s", label.GetString());
            return false;
        }
        m_strAuthToken = BusinessAuthToken();
        if (m_strAuthToken.empty()) {
            SyncLogError(u"Missing business authentication token for %s", label.GetString());
            return false;
        }
        const std::string shardId = BusinessUser().shardId;
        if (shardId.empty())
            ThrowLocalUserException(kOrbisDataRequired, "local: CreateBusinessUtilityStoreClient.shardId");
        CreateUtilityStoreClient(shardId, false);
        return true;
    });
}

bool CUtilityStoreClient::ConnectToSharedNotebookShard(INoteDatabase* database, UINT notebookUid)
{
    CString label;
    if (notebookUid == kAccountNotebook) {
        label = u"[shared notebook]";
    } else if (notebookUid == kBusinessNotebook) {
        label = u"[business notebook]";
    } else if (database) {
        label = Quoted(database->GetItemNameString(notebookUid, true)) + u" shared by " +
                database->GetLinkedNotebookUserName(notebookUid);
    }
    SyncLogDebug(u"CUtilityStoreClient::ConnectToSharedNotebookShard: %s\n", label.GetString());
    if (notebookUid == kAccountNotebook) {
        m_strAuthToken = AccountAuthToken();
        return true;
    }
    const CString account = database ? database->GetSyncUserName() : CString();
    return GuardedShardConnection(FormatLine(u"Caught exception authenticating account %s", account), [&] {
        // No business notebook has a linked notebook shard id: -1 ends here.
        const CString shardId =
            database && notebookUid != kBusinessNotebook ? database->GetLinkedNotebookShardId(notebookUid) : CString();
        if (shardId.IsEmpty()) {
            SyncLogError(u"Missing shard id for linked notebook %s", label.GetString());
            return false;
        }
        AuthenticationResult result;
        if (!AuthenticateToSharedNotebook(database, notebookUid, result, nullptr))
            return false;
        m_strAuthToken = result.authenticationToken;
        const std::string shard = shardId.ToUtf8();
        if (shard.empty())
            ThrowLocalUserException(kOrbisDataRequired, "local: CreateUtilityStoreClient.shardId");
        CreateUtilityStoreClient(shard, false);
        return true;
    });
}

// ---------------------------------------------------------------------------
// Exception loggers

void CUtilityStoreClient::HandleOrbisUserException(const OrbisUserException& failure)
{
    m_nLastErrorKind = ReportOrbisUserException(ServiceStore::Utility, failure, GetServiceHost());
}

void CUtilityStoreClient::HandleOrbisSystemException(const OrbisSystemException& failure)
{
    m_nLastErrorKind = ReportOrbisSystemException(ServiceStore::Utility, failure);
}

void CUtilityStoreClient::HandleOrbisNotFoundException(const OrbisNotFoundException& failure)
{
    m_nLastErrorKind = ReportOrbisNotFoundException(ServiceStore::Utility, failure);
}

void CUtilityStoreClient::HandleTProtocolException(const TProtocolException& failure)
{
    m_nLastErrorKind = ReportTProtocolException(ServiceStore::Utility, failure);
}

void CUtilityStoreClient::HandleTTransportException(const TTransportException& failure)
{
    if (m_pTransport)
        m_dwLastTransportError = m_pTransport->lastError_;
    m_nLastErrorKind = ReportTTransportException(ServiceStore::Utility, failure);
}

void CUtilityStoreClient::HandleTException(const TException& failure)
{
    m_nLastErrorKind = ReportTException(ServiceStore::Utility, failure);
}

// ---------------------------------------------------------------------------
// Call wrappers

void CUtilityStoreClient::addResourceToNote(Note& result, const Resource& resource)
{
    Timed(u"addResourceToNote", [&] { m_pClient->addResourceToNote(result, std::string(m_strAuthToken), resource); });
}

void CUtilityStoreClient::createNote(Note& result, const Note& note, const ResourcesCreateRequest& resourcesCreateRequest)
{
    Timed(u"createNote",
          [&] { m_pClient->createNote(result, std::string(m_strAuthToken), note, resourcesCreateRequest); });
}

void CUtilityStoreClient::updateNoteIfUsnMatches(UpdateNoteIfUsnMatchesResult& result, const Note& note,
                                                 const ResourcesUpdateRequest& resourcesUpdateRequest)
{
    Timed(u"updateNoteIfUsnMatches", [&] {
        m_pClient->updateNoteIfUsnMatches(result, std::string(m_strAuthToken), note, resourcesUpdateRequest);
    });
}

void CUtilityStoreClient::getWorkspace(GetWorkspaceResponse& result, const std::string& workspaceGuid,
                                       const GetWorkspaceResponseSpec& responseSpec)
{
    Timed(u"getWorkspace",
          [&] { m_pClient->getWorkspace(result, BusinessAuthToken(), workspaceGuid, responseSpec); });
}

void CUtilityStoreClient::updateWorkspace(Workspace& workspace)
{
    Timed(u"updateWorkspace", [&] {
        Workspace updated;
        m_pClient->updateWorkspace(updated, BusinessAuthToken(), workspace);
        workspace = std::move(updated);
    });
}

void CUtilityStoreClient::leaveWorkspace(const std::string& workspaceGuid)
{
    Timed(u"leaveWorkspace", [&] { m_pClient->leaveWorkspace(BusinessAuthToken(), workspaceGuid); });
}

void CUtilityStoreClient::associateOpenIDWithUser(const OpenIdCredential& credential)
{
    Timed(u"associateOpenIDWithUser",
          [&] { m_pClient->associateOpenIDWithUser(std::string(m_strAuthToken), credential); });
}

}  // namespace qbsync
