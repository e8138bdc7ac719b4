#include "qbclient/api/clients/UtilityStoreClient.h"

#include "qbclient/api/values/ServiceExceptionReport.h"
#include "qbclient/api/clients/TokenProviderAccess.h"
#include "qbclient/api/wire/TransportPool.h"

#include "qbclient/sync/base/NoteDatabase.h"
#include "qbclient/sync/base/SyncLog.h"

using namespace quillbox::orbis;

namespace qbsync {

namespace {

constexpr StoreClientIdentity kIdentity{
    ServiceStore::Utility, {u"CUtilityStoreClient", u"UtilityStore"}, "Utility transport error", false};

}  // namespace

CUtilityStoreClient::CUtilityStoreClient(IUtilityStoreClientCallback* callback)
    : CShardStoreClientBase(kIdentity), m_pCallback(callback)
{
}

CUtilityStoreClient::~CUtilityStoreClient()
{
    ReleaseClient();
}

template <class Call>
decltype(auto) CUtilityStoreClient::Timed(const char16_t* wrapper, Call&& call)
{
    return TimedCall(wrapper, wrapper, m_pClient ? m_pClient->getOutputProtocol() : nullptr, std::forward<Call>(call));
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
    auto endpoint = OpenEndpoint<UtilityClient>(
        shardId.empty() ? "/utility" : JoinUrlPath(JoinUrlPath("/shard", shardId), "utility"));
    m_pTransport = std::move(endpoint.transport);
    m_pClient = std::move(endpoint.client);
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
    SyncLogDebug(u"CUtilityStoreClient::Connect: %S\n", GetServiceHost().c_str());
    CBlockProfile runProfile(true);
    runProfile.Start(u"CUtilityStoreClient::Connect: executed in ", u"\n");
    if (!delegate)
        return false;
    if (shardId.empty())
        shardId = AccountUser().shardId;

    m_strAuthToken.clear();
    return RunDelegate(*this, m_pCallback, *delegate, InvalidContactsReport::AsTException, [&] {
        if (delegate->RequiresAuthentication()) {
            if (!EnsureAuthenticated(database))
                ThrowLocalUserException(kOrbisInvalidAuth,
                                        "local: authTokenProvider.ensureAuthentication (UtilityClient)");
            m_strAuthToken = AccountAuthToken();
        }
        CreateUtilityStoreClient(shardId, false);
    });
}

bool CUtilityStoreClient::ConnectToBusinessShard(INoteDatabase* database)
{
    static constexpr BusinessShardLines kLines{
        u"CUtilityStoreClient::ConnectToBusinessShard: %s\n",
        u"Missing business shard id for %s",
        u"Missing business username for %s",
        u"Missing business authentication token for %s",
    };
    return BusinessShardConnection(database, kLines, [&] {
        const std::string shardId = BusinessUser().shardId;
        if (shardId.empty())
            ThrowLocalUserException(kOrbisDataRequired, "local: CreateBusinessUtilityStoreClient.shardId");
        CreateUtilityStoreClient(shardId, false);
    });
}

bool CUtilityStoreClient::ConnectToSharedNotebookShard(INoteDatabase* database, UINT notebookUid)
{
    const CString label = SharedNotebookLabel(database, notebookUid, true);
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

void CUtilityStoreClient::createWorkspace(Workspace& result, const Workspace& workspace)
{
    Timed(u"createWorkspace", [&] { m_pClient->createWorkspace(result, BusinessAuthToken(), workspace); });
}

void CUtilityStoreClient::sendWorkspaceViewedEvent(const std::string& workspaceGuid)
{
    Timed(u"sendWorkspaceViewedEvent",
          [&] { m_pClient->sendWorkspaceViewedEvent(BusinessAuthToken(), workspaceGuid); });
}

void CUtilityStoreClient::checkEnabledFeatures(std::vector<FeatureAvailability>& result,
                                               const std::vector<int32_t>& featureKeysToCheck)
{
    Timed(u"checkEnabledFeatures",
          [&] { m_pClient->checkEnabledFeatures(result, std::string(m_strAuthToken), featureKeysToCheck); });
}

void CUtilityStoreClient::getCrossPromotionInfo(CrossPromotionInfo& result)
{
    Timed(u"getCrossPromotionInfo", [&] { m_pClient->getCrossPromotionInfo(result, std::string(m_strAuthToken)); });
}

void CUtilityStoreClient::sendMarketingEmail(const MarketingEmailParameters& parameters)
{
    Timed(u"sendMarketingEmail",
          [&] { m_pClient->sendMarketingEmail(std::string(m_strAuthToken), parameters); });
}

void CUtilityStoreClient::associateOpenIDWithUser(const OpenIdCredential& credential)
{
    Timed(u"associateOpenIDWithUser",
          [&] { m_pClient->associateOpenIDWithUser(std::string(m_strAuthToken), credential); });
}

}  // namespace qbsync
