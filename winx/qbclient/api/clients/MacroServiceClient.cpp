#include "qbclient/api/clients/MacroServiceClient.h"

#include "qbclient/sync/base/BlockProfile.h"

#include "qbclient/core/net/XMLHTTPRequest.h"

#include <exception>

namespace qbsync {

bool CMacroServiceClient::Connect(CMacroServiceClientDelegate* delegate)
{
    CBlockProfile profile(u"CMacroServiceClient::Connect: executed in ", u"\n");
    if (!delegate)
        return false;
    {
        std::lock_guard<std::mutex> guard(m_exchangeLock);
        m_cancelled = false;
    }
    m_lastStatus = 0;
    if (m_callback)
        m_callback->OnDelegateStarting(*this, *delegate);
    bool result = false;
    try {
        result = delegate->Execute(*this);
    } catch (...) {
        result = false;
    }
    delegate->Complete(result);
    if (m_callback)
        m_callback->OnDelegateFinished(*this, *delegate);
    return result;
}

void CMacroServiceClient::CancelExchange()
{
    std::shared_ptr<CXMLHTTPRequest> request;
    {
        std::lock_guard<std::mutex> guard(m_exchangeLock);
        m_cancelled = true;
        request = m_activeRequest;
    }
    if (request)
        request->Abort();
}

bool CMacroServiceClient::IsCancelled() const
{
    std::lock_guard<std::mutex> guard(m_exchangeLock);
    return m_cancelled;
}

bool CMacroServiceClient::BeginExchange(const std::shared_ptr<CXMLHTTPRequest>& request)
{
    std::lock_guard<std::mutex> guard(m_exchangeLock);
    if (m_cancelled)
        return false;
    m_activeRequest = request;
    return true;
}

void CMacroServiceClient::EndExchange()
{
    std::lock_guard<std::mutex> guard(m_exchangeLock);
    m_activeRequest.reset();
}

CActiveExchange::CActiveExchange(CMacroServiceClient* client, std::shared_ptr<CXMLHTTPRequest> request)
    : m_client(client)
{
    if (m_client)
        m_allowed = m_client->BeginExchange(request);
}

CActiveExchange::~CActiveExchange()
{
    if (m_client && m_allowed)
        m_client->EndExchange();
}

}  // namespace qbsync
