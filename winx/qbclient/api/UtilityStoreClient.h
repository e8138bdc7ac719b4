#pragma once
// CUtilityStoreClient: the connection of the utility service calls
// (workspaces, note creation and resource upload, OpenID association).
// Like the note store it lives on the service's shards: the path is
// "/shard/<shard id>/utility", or "/utility" when no shard id is known. It
// authenticates the account before a run and keeps the token its wrappers
// send; inside a run it can move to the business shard or to the shard of
// a notebook shared from another account, with the matching token.

#include "qbclient/api/ServiceCallDelegate.h"
#include "qbclient/api/ServiceTransport.h"
#include "qbclient/api/orbis/Utility.h"

#include "qbclient/sync/base/BlockProfile.h"

#include "platform/Types.h"

#include <cstdint>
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

class CUtilityStoreClient {
public:
    static constexpr UINT kBusinessNotebook = static_cast<UINT>(-1);
    static constexpr UINT kAccountNotebook = static_cast<UINT>(-2);

    explicit CUtilityStoreClient(IUtilityStoreClientCallback* callback = nullptr);
    ~CUtilityStoreClient();
    CUtilityStoreClient(const CUtilityStoreClient&) = delete;
    CUtilityStoreClient& operator=(const CUtilityStoreClient&) = delete;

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

    void SetHost(const std::string& host) { m_strHost = host; }
    void SetShortTimeouts(bool on) { m_bShortTimeouts = on; }
    std::string GetServiceHost() const;

    int GetLastErrorKind() const { return m_nLastErrorKind; }
    DWORD GetLastTransportError() const { return m_dwLastTransportError; }
    const std::string& GetShardId() const { return m_strShardId; }
    std::uint64_t GetBytesSent() const { return m_nBytesSent; }
    std::uint64_t GetBytesReceived() const { return m_nBytesReceived; }
    const std::shared_ptr<apache::thrift::transport::TWinINetHttpClient>& GetTransport() const { return m_pTransport; }

    // ---- exception loggers ----
    void HandleOrbisUserException(const quillbox::orbis::OrbisUserException& failure);
    void HandleOrbisSystemException(const quillbox::orbis::OrbisSystemException& failure);
    void HandleOrbisNotFoundException(const quillbox::orbis::OrbisNotFoundException& failure);
    void HandleTProtocolException(const apache::thrift::protocol::TProtocolException& failure);
    void HandleTTransportException(const apache::thrift::transport::TTransportException& failure);
    void HandleTException(const apache::thrift::TException& failure);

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
    void associateOpenIDWithUser(const quillbox::orbis::OpenIdCredential& credential);

private:
    template <class Call>
    decltype(auto) Timed(const char16_t* wrapper, Call&& call);
    template <class Attempt>
    bool GuardedShardConnection(const CString& catchAllLine, Attempt&& attempt);

    IUtilityStoreClientCallback* m_pCallback;
    std::shared_ptr<quillbox::orbis::UtilityClient> m_pClient;
    std::shared_ptr<apache::thrift::transport::TWinINetHttpClient> m_pTransport;
    std::string m_strHost;
    bool m_bShortTimeouts = false;
    std::string m_strShardId;
    std::string m_strAuthToken;
    std::uint64_t m_nBytesReceived = 0;
    std::uint64_t m_nBytesSent = 0;
    DWORD m_dwLastTransportError = 0;
    int m_nLastErrorKind = 0;
    CBlockProfile m_profile;
};

}  // namespace qbsync
