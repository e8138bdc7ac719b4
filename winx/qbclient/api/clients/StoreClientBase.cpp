#include "qbclient/api/clients/StoreClientBase.h"

#include "qbclient/api/values/SyncErrorRecording.h"
#include "qbclient/api/wire/TransportKind.h"
#include "qbclient/api/wire/TransportPool.h"

#include "qbclient/core/diagnostics/Logger.h"

#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncErrorList.h"
#include "qbclient/sync/base/SyncLog.h"

using apache::thrift::TException;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::transport::TTransportException;
using apache::thrift::transport::TWinINetHttpClient;
using namespace quillbox::orbis;

namespace qbsync {

std::string CStoreClientBase::GetServiceHost() const
{
    return m_strHost.empty() ? SyncContext().GetHost() : m_strHost;
}

void CStoreClientBase::SetHost(const std::string& hostAndPort)
{
    CSyncContext::SplitHostAndPort(hostAndPort, m_strHost, m_nPort);
}

std::shared_ptr<TWinINetHttpClient> CStoreClientBase::TakeTransport(const std::string& host,
                                                                    const std::string& path) const
{
    const int port = !m_strHost.empty() && m_nPort != 0 ? m_nPort : SyncContext().GetPort();
    std::shared_ptr<TWinINetHttpClient> transport = TransportProvider().Get(host, path, port);
    if (transport && m_transportAbort)
        transport->SetAbort(m_transportAbort);
    return transport;
}

void CStoreClientBase::OpenUnlessOpen(TWinINetHttpClient& transport, const std::string& host, const std::string& path)
{
    if (transport.isOpen())
        return;
    if (SyncContext().IsVerboseLogging())
        SyncLogInfo(u"Connecting to %S%S", host.c_str(), path.c_str());
    transport.open();
}

void CStoreClientBase::HarvestTransport()
{
    if (!m_pTransport)
        return;
    m_nBytesSent += std::exchange(m_pTransport->bytesSent_, 0);
    m_nBytesReceived += std::exchange(m_pTransport->bytesReceived_, 0);
    if (m_identity.keepsRunTransportError)
        m_dwLastTransportError = m_pTransport->lastError_;
    // Last: the list may be gone when the program is shutting down.
    if (m_pTransport->lastError_ != 0)
        SyncErrorList().Add(m_identity.transportErrorCategory, TWinINetHttpClient::ErrorText(m_pTransport->lastError_));
}

void CStoreClientBase::ThrowNotConnected(const char16_t* wrapper) const
{
    CString message;
    message.Format(u"%s::%s: not connected", m_identity.names.connectionClass, wrapper);
    throw COrbisTransportException(TransportKind::NotOpen, message.ToUtf8());
}

void CStoreClientBase::ReportRunFailure(InvalidContactsReport contacts)
{
    try {
        ReportCaughtFailure(contacts);
    } catch (const std::exception& failure) {
        qb::ProcessLogger().Warning(u"%s: run failure not recorded: %hs\n", m_identity.names.connectionClass,
                                    failure.what());
    }
}

void CStoreClientBase::HarvestRun()
{
    try {
        HarvestTransport();
    } catch (const std::exception& failure) {
        qb::ProcessLogger().Warning(u"%s: transport error not recorded: %hs\n", m_identity.names.connectionClass,
                                    failure.what());
    }
}

void CStoreClientBase::ReportCaughtFailure(InvalidContactsReport contacts)
{
    try {
        throw;
    } catch (const OrbisUserException& failure) {
        HandleOrbisUserException(failure);
    } catch (const OrbisSystemException& failure) {
        HandleOrbisSystemException(failure);
    } catch (const OrbisNotFoundException& failure) {
        HandleOrbisNotFoundException(failure);
    } catch (const OrbisInvalidContactsException& failure) {
        if (contacts == InvalidContactsReport::OwnLogger)
            HandleOrbisInvalidContactsException(failure);
        else
            HandleTException(failure);
    } catch (const TProtocolException& failure) {
        HandleTProtocolException(failure);
    } catch (const TTransportException& failure) {
        HandleTTransportException(failure);
    } catch (const TException& failure) {
        HandleTException(failure);
    }
}

// ---------------------------------------------------------------------------
// Exception loggers

void CStoreClientBase::HandleOrbisUserException(const OrbisUserException& failure)
{
    m_nLastErrorKind = ReportOrbisUserException(m_identity.store, failure, GetServiceHost());
}

void CStoreClientBase::HandleOrbisSystemException(const OrbisSystemException& failure)
{
    m_nLastErrorKind = ReportOrbisSystemException(m_identity.store, failure);
}

void CStoreClientBase::HandleOrbisNotFoundException(const OrbisNotFoundException& failure)
{
    m_nLastErrorKind = ReportOrbisNotFoundException(m_identity.store, failure);
}

void CStoreClientBase::HandleOrbisInvalidContactsException(const OrbisInvalidContactsException& failure)
{
    m_nLastErrorKind = ReportOrbisInvalidContactsException(m_identity.store, failure);
}

void CStoreClientBase::HandleTProtocolException(const TProtocolException& failure)
{
    m_nLastErrorKind = ReportTProtocolException(m_identity.store, failure);
}

void CStoreClientBase::HandleTTransportException(const TTransportException& failure)
{
    if (m_pTransport)
        m_dwLastTransportError = m_pTransport->lastError_;
    m_nLastErrorKind = ReportTTransportException(m_identity.store, failure);
}

void CStoreClientBase::HandleTException(const TException& failure)
{
    m_nLastErrorKind = ReportTException(m_identity.store, failure);
}

}  // namespace qbsync
