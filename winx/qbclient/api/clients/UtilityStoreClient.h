#pragma once
// CUtilityStoreClient: the connection of the utility service calls
// (workspaces, note creation and resource upload, OpenID association).
// Like the note store it lives on the service's shards: the path is
// "/shard/<shard id>/utility", or "/utility" when no shard id is known. It
// authenticates the account before a run and keeps the token its wrappers
// send; inside a run it can move to the business shard or to the shard of
// a notebook shared from another account, with the matching token.

#include "qbclient/api/clients/ServiceCallDelegate.h"
#include "qbclient/api/clients/ShardStoreClientBase.h"
#include "qbclient/api/orbis/Utility.h"

#include "platform/Types.h"

#include <memory>
#include <string>

namespace qbsync {

class CUtilityStoreClient;
class INoteDatabase;

class CUtilityStoreClientDelegate
    : public CServiceCallDelegateT<CUtilityStoreClient, CUtilityStoreClientDelegate> {
public:
    // Whether the run authenticates the account and carries its token.
    virtual bool RequiresAuthentication() { return true; }
    // Keeps a service refusal for the requester.
    void SetError(const quillbox::orbis::OrbisUserException& failure)
    {
        m_errorCode = failure.errorCode;
        m_errorParameter = failure.parameter;
    }
    int GetErrorCode() const { return m_errorCode; }
    const std::string& GetErrorParameter() const { return m_errorParameter; }

private:
    int m_errorCode = 1;
    std::string m_errorParameter;
};

class IUtilityStoreClientCallback : public IServiceRunCallbackT<CUtilityStoreClient, CUtilityStoreClientDelegate> {};

class CUtilityStoreClient : public CShardStoreClientBase {
public:
    explicit CUtilityStoreClient(IUtilityStoreClientCallback* callback = nullptr);
    ~CUtilityStoreClient();

    // One run on the shard (the account's own when empty, "/utility" when
    // the account has none either).
    bool Connect(INoteDatabase* database, CUtilityStoreClientDelegate* delegate, std::string shardId);

    void CreateUtilityStoreClient(const std::string& shardId, bool force);
    // The same; a local DATA_REQUIRED for an empty shard id.
    void CreateUtilityStoreClientForShard(const std::string& shardId, bool force);
    bool ConnectToBusinessShard(INoteDatabase* database);
    // A linked notebook's uid or kAccountNotebook.
    bool ConnectToSharedNotebookShard(INoteDatabase* database, UINT notebookUid);
    void ReleaseClient();

    using CStoreClientBase::GetServiceHost;
    using CStoreClientBase::SetHost;
    using CStoreClientBase::SetShortTimeouts;

    using CStoreClientBase::GetBytesReceived;
    using CStoreClientBase::GetBytesSent;

    // ---- call wrappers; the token is the connection's unless said ----
    void addResourceToNote(quillbox::orbis::Note& result, const quillbox::orbis::Resource& resource);
    // The created note comes back in `result`; `note` stays as it was.
    void createNote(quillbox::orbis::Note& result, const quillbox::orbis::Note& note,
                    const quillbox::orbis::ResourcesCreateRequest& resourcesCreateRequest);
    void updateNoteIfUsnMatches(quillbox::orbis::UpdateNoteIfUsnMatchesResult& result,
                                const quillbox::orbis::Note& note,
                                const quillbox::orbis::ResourcesUpdateRequest& resourcesUpdateRequest);
    // Business token.
    void getWorkspace(quillbox::orbis::GetWorkspaceResponse& result, const std::string& workspaceGuid,
                      const quillbox::orbis::GetWorkspaceResponseSpec& responseSpec);
    void updateWorkspace(quillbox::orbis::Workspace& workspace);
    void leaveWorkspace(const std::string& workspaceGuid);
    void createWorkspace(quillbox::orbis::Workspace& result, const quillbox::orbis::Workspace& workspace);
    void sendWorkspaceViewedEvent(const std::string& workspaceGuid);
    // The connection's token again from here.
    void associateOpenIDWithUser(const quillbox::orbis::OpenIdCredential& credential);
    void checkEnabledFeatures(std::vector<quillbox::orbis::FeatureAvailability>& result,
                              const std::vector<int32_t>& featureKeysToCheck);
    void getCrossPromotionInfo(quillbox::orbis::CrossPromotionInfo& result);
    void sendMarketingEmail(const quillbox::orbis::MarketingEmailParameters& parameters);

private:
    template <class Call>
    decltype(auto) Timed(const char16_t* wrapper, Call&& call);

    IUtilityStoreClientCallback* m_pCallback;
    std::shared_ptr<quillbox::orbis::UtilityClient> m_pClient;
};

}  // namespace qbsync
