#include "qbclient/api/MessageStoreClient.h"

#include "qbclient/api/ReplyCheckProtocol.h"
#include "qbclient/api/ServiceExceptionReport.h"
#include "qbclient/api/SyncErrorRecording.h"
#include "qbclient/api/TimedCall.h"
#include "qbclient/api/TokenProviderAccess.h"
#include "qbclient/api/TransportPool.h"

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

constexpr TimedCallNames kNames{u"CMessageStoreClient", u"MessageStore"};

class CRunEndNotice {
public:
    CRunEndNotice(IMessageStoreClientCallback* callback, CMessageStoreClient& client,
                  CMessageStoreClientDelegate& delegate)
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
    IMessageStoreClientCallback* m_callback;
    CMessageStoreClient& m_client;
    CMessageStoreClientDelegate& m_delegate;
};

}  // namespace

CMessageStoreClient::CMessageStoreClient(IMessageStoreClientCallback* callback) : m_pCallback(callback) {}

CMessageStoreClient::~CMessageStoreClient()
{
    ReleaseClient();
}

template <class Call>
decltype(auto) CMessageStoreClient::Timed(const char16_t* wrapper, Call&& call)
{
    const std::shared_ptr<apache::thrift::protocol::TProtocol> protocol =
        m_pClient ? m_pClient->getOutputProtocol() : nullptr;
    return TimedServiceCall(m_profile, kNames, wrapper, wrapper, protocol, std::forward<Call>(call));
}

std::string CMessageStoreClient::GetServiceHost() const
{
    return m_strHost.empty() ? SyncContext().GetHost() : m_strHost;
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
    CSyncContext& context = SyncContext();
    const std::string host = GetServiceHost();
    const std::string path = JoinUrlPath(JoinUrlPath("/shard", shardId), "messagestore");
    auto transport = TransportProvider().Get(host, path, context.GetPort());
    auto client = std::make_shared<MessageStoreClient>(CreateOrbisClientProtocol(transport));
    transport->shortTimeouts_ = m_bShortTimeouts;
    if (!transport->isOpen()) {
        if (context.IsVerboseLogging())
            SyncLogInfo(u"Connecting to %S%S", host.c_str(), path.c_str());
        transport->open();
    }
    m_pTransport = std::move(transport);
    m_pClient = std::move(client);
}

bool CMessageStoreClient::Connect(INoteDatabase* database, CMessageStoreClientDelegate* delegate)
{
    const std::string host = GetServiceHost();
    SyncLogDebug(u"CMessageStoreClient::Connect: %S\n", host.c_str());
    CBlockProfile runProfile(true);
    runProfile.Start(u"CMessageStoreClient::Connect: executed in ", u"\n");
    if (!delegate)
        return false;

    m_dwLastTransportError = 0;
    m_nLastErrorKind = syncNoError;
    m_strAuthToken.clear();
    m_profile.Init();
    if (m_pCallback)
        m_pCallback->OnRunBegin(*this, *delegate);
    CRunEndNotice runEnd(m_pCallback, *this, *delegate);

    bool result = false;
    try {
        if (!EnsureAuthenticated(database))
            ThrowLocalUserException(kOrbisInvalidAuth,
                                    "local: authTokenProvider.ensureAuthentication (MessageStoreClient)");
        m_strAuthToken = AccountAuthToken();
        createMessageStoreClient();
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
    } catch (const OrbisInvalidContactsException& failure) {
        HandleOrbisInvalidContactsException(failure);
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
            SyncErrorList().Add("MessageStore transport error",
                                TWinINetHttpClient::ErrorText(m_pTransport->lastError_));
        m_nBytesSent += std::exchange(m_pTransport->bytesSent_, 0);
        m_nBytesReceived += std::exchange(m_pTransport->bytesReceived_, 0);
    }
    ReleaseClient();
    delegate->Complete(result);
    return result;
}

void CMessageStoreClient::HandleOrbisUserException(const OrbisUserException& failure)
{
    m_nLastErrorKind = ReportOrbisUserException(ServiceStore::MessageStore, failure, GetServiceHost());
}

void CMessageStoreClient::HandleOrbisSystemException(const OrbisSystemException& failure)
{
    m_nLastErrorKind = ReportOrbisSystemException(ServiceStore::MessageStore, failure);
}

void CMessageStoreClient::HandleOrbisNotFoundException(const OrbisNotFoundException& failure)
{
    m_nLastErrorKind = ReportOrbisNotFoundException(ServiceStore::MessageStore, failure);
}

void CMessageStoreClient::HandleOrbisInvalidContactsException(const OrbisInvalidContactsException& failure)
{
    m_nLastErrorKind = ReportOrbisInvalidContactsException(ServiceStore::MessageStore, failure);
}

void CMessageStoreClient::HandleTProtocolException(const TProtocolException& failure)
{
    m_nLastErrorKind = ReportTProtocolException(ServiceStore::MessageStore, failure);
}

void CMessageStoreClient::HandleTTransportException(const TTransportException& failure)
{
    if (m_pTransport)
        m_dwLastTransportError = m_pTransport->lastError_;
    m_nLastErrorKind = ReportTTransportException(ServiceStore::MessageStore, failure);
}

void CMessageStoreClient::HandleTException(const TException& failure)
{
    m_nLastErrorKind = ReportTException(ServiceStore::MessageStore, failure);
}

void CMessageStoreClient::getMessageSyncChunk(MessageSyncChunk& result, const MessageSyncFilter& filter)
{
    Timed(u"getMessageSyncChunk",
          [&] { m_pClient->getMessageSyncChunk(result, std::string(m_strAuthToken), filter); });
}

}  // namespace qbsync
