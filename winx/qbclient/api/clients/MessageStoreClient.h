#pragma once
// CMessageStoreClient: the connection of the work-chat message store calls.
// It always connects to the signed-in user's own shard, at
// "/shard/<shard id>/messagestore", and is used by the messaging sync task,
// which makes one for each sync of messages.

#include "qbclient/api/clients/ServiceCallDelegate.h"
#include "qbclient/api/clients/StoreClientBase.h"
#include "qbclient/api/orbis/MessageStore.h"

#include <memory>
#include <string>

namespace qbsync {

class CMessageStoreClient;
class INoteDatabase;

class CMessageStoreClientDelegate : public CServiceCallDelegateT<CMessageStoreClient, CMessageStoreClientDelegate> {};

class IMessageStoreClientCallback : public IServiceRunCallbackT<CMessageStoreClient, CMessageStoreClientDelegate> {};

class CMessageStoreClient : public CStoreClientBase {
public:
    explicit CMessageStoreClient(IMessageStoreClientCallback* callback = nullptr);
    ~CMessageStoreClient();

    bool Connect(INoteDatabase* database, CMessageStoreClientDelegate* delegate);
    // Connects to the signed-in user's shard; a local DATA_REQUIRED when the
    // user record has no shard id.
    void createMessageStoreClient();
    void ReleaseClient();

    using CStoreClientBase::GetServiceHost;
    using CStoreClientBase::SetHost;
    using CStoreClientBase::SetShortTimeouts;

    using CStoreClientBase::GetBytesReceived;
    using CStoreClientBase::GetBytesSent;

    // The exception loggers are the base's; this one is the message store's
    // own.
    using CStoreClientBase::HandleOrbisInvalidContactsException;

    // ---- call wrappers (the connection's token) ----
    void getMessageSyncChunk(quillbox::orbis::MessageSyncChunk& result, const quillbox::orbis::MessageSyncFilter& filter);

private:
    template <class Call>
    decltype(auto) Timed(const char16_t* wrapper, Call&& call);

    IMessageStoreClientCallback* m_pCallback;
    std::shared_ptr<quillbox::orbis::MessageStoreClient> m_pClient;
    std::string m_strAuthToken;
};

}  // namespace qbsync
