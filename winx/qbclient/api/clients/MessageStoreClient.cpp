#include "qbclient/api/clients/MessageStoreClient.h"

#include "qbclient/api/values/ServiceExceptionReport.h"
#include "qbclient/api/clients/TokenProviderAccess.h"
#include "qbclient/api/wire/TransportPool.h"

#include "qbclient/sync/base/SyncLog.h"

using namespace quillbox::orbis;

namespace qbsync {

namespace {

constexpr StoreClientIdentity kIdentity{
    ServiceStore::MessageStore, {u"CMessageStoreClient", u"MessageStore"}, "MessageStore transport error", false};

}  // namespace

CMessageStoreClient::CMessageStoreClient(IMessageStoreClientCallback* callback)
    : CStoreClientBase(kIdentity), m_pCallback(callback)
{
}

CMessageStoreClient::~CMessageStoreClient()
{
    ReleaseClient();
}

template <class Call>
decltype(auto) CMessageStoreClient::Timed(const char16_t* wrapper, Call&& call)
{
    return TimedCall(wrapper, wrapper, m_pClient ? m_pClient->getOutputProtocol() : nullptr, std::forward<Call>(call));
}

void CMessageStoreClient::ReleaseClient()
{
    m_pClient.reset();
    m_pTransport.reset();
}

void CMessageStoreClient::createMessageStoreClient()
{
    ReleaseClient();
    const std::string shardId = AccountUser().shardId;
    if (shardId.empty())
        ThrowLocalUserException(kOrbisDataRequired, "local: createMessageStoreClient.shardId (MessageStoreClient)");
    auto endpoint = OpenEndpoint<MessageStoreClient>(JoinUrlPath(JoinUrlPath("/shard", shardId), "messagestore"));
    m_pTransport = std::move(endpoint.transport);
    m_pClient = std::move(endpoint.client);
}

bool CMessageStoreClient::Connect(INoteDatabase* database, CMessageStoreClientDelegate* delegate)
{
    SyncLogDebug(u"CMessageStoreClient::Connect: %S\n", GetServiceHost().c_str());
    CBlockProfile runProfile(true);
    runProfile.Start(u"CMessageStoreClient::Connect: executed in ", u"\n");
    if (!delegate)
        return false;

    m_strAuthToken.clear();
    return RunDelegate(*this, m_pCallback, *delegate, InvalidContactsReport::OwnLogger, [&] {
        if (!EnsureAuthenticated(database))
            ThrowLocalUserException(kOrbisInvalidAuth,
                                    "local: authTokenProvider.ensureAuthentication (MessageStoreClient)");
        m_strAuthToken = AccountAuthToken();
        createMessageStoreClient();
    });
}

void CMessageStoreClient::getMessageSyncChunk(MessageSyncChunk& result, const MessageSyncFilter& filter)
{
    Timed(u"getMessageSyncChunk",
          [&] { m_pClient->getMessageSyncChunk(result, std::string(m_strAuthToken), filter); });
}

}  // namespace qbsync
