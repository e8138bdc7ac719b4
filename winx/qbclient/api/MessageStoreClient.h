#pragma once
// CMessageStoreClient: the connection of the work-chat message store calls.
// It always connects to the signed-in user's own shard, at
// "/shard/<shard id>/messagestore", and is used by the messaging sync task,
// which makes one for each sync of messages.

#include "qbclient/api/ServiceCallDelegate.h"
#include "qbclient/api/ServiceTransport.h"
#include "qbclient/api/orbis/MessageStore.h"

#include "qbclient/sync/base/BlockProfile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qbsync {

class CMessageStoreClient;
class INoteDatabase;

class CMessageStoreClientDelegate : public CServiceCallDelegateT<CMessageStoreClient, CMessageStoreClientDelegate> {};

class IMessageStoreClientCallback : public IServiceRunCallbackT<CMessageStoreClient, CMessageStoreClientDelegate> {};

class CMessageStoreClient {
public:
    explicit CMessageStoreClient(IMessageStoreClientCallback* callback = nullptr);
    ~CMessageStoreClient();
    CMessageStoreClient(const CMessageStoreClient&) = delete;
    CMessageStoreClient& operator=(const CMessageStoreClient&) = delete;

    bool Connect(INoteDatabase* database, CMessageStoreClientDelegate* delegate);
    // Connects to the signed-in user's shard; a local DATA_REQUIRED when the
    // user record has no shard id.
    void createMessageStoreClient();
    void ReleaseClient();

    void SetHost(const std::string& host) { m_strHost = host; }
    void SetShortTimeouts(bool on) { m_bShortTimeouts = on; }
    std::string GetServiceHost() const;

    int GetLastErrorKind() const { return m_nLastErrorKind; }
    DWORD GetLastTransportError() const { return m_dwLastTransportError; }
    std::uint64_t GetBytesSent() const { return m_nBytesSent; }
    std::uint64_t GetBytesReceived() const { return m_nBytesReceived; }

    // ---- exception loggers ----
    void HandleOrbisUserException(const quillbox::orbis::OrbisUserException& failure);
    void HandleOrbisSystemException(const quillbox::orbis::OrbisSystemException& failure);
    void HandleOrbisNotFoundException(const quillbox::orbis::OrbisNotFoundException& failure);
    void HandleOrbisInvalidContactsException(const quillbox::orbis::OrbisInvalidContactsException& failure);
    void HandleTProtocolException(const apache::thrift::protocol::TProtocolException& failure);
    void HandleTTransportException(const apache::thrift::transport::TTransportException& failure);
    void HandleTException(const apache::thrift::TException& failure);

    // ---- call wrappers (the connection's token) ----
    void getMessageSyncChunk(quillbox::orbis::MessageSyncChunk& result, const quillbox::orbis::MessageSyncFilter& filter);

private:
    template <class Call>
    decltype(auto) Timed(const char16_t* wrapper, Call&& call);

    IMessageStoreClientCallback* m_pCallback;
    std::shared_ptr<quillbox::orbis::MessageStoreClient> m_pClient;
    std::shared_ptr<apache::thrift::transport::TWinINetHttpClient> m_pTransport;
    std::string m_strHost;
    bool m_bShortTimeouts = false;
    std::string m_strAuthToken;
    std::uint64_t m_nBytesReceived = 0;
    std::uint64_t m_nBytesSent = 0;
    DWORD m_dwLastTransportError = 0;
    int m_nLastErrorKind = 0;
    CBlockProfile m_profile;
};

}  // namespace qbsync
