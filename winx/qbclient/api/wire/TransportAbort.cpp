#include "qbclient/api/wire/TransportAbort.h"

#include "platform/Http.h"

void CTransportAbort::Abort()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_aborted = true;
    // Under the lock: the transport cannot destroy the request meanwhile.
    if (m_request)
        m_request->Cancel();
}

bool CTransportAbort::IsAborted() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_aborted;
}

bool CTransportAbort::Attach(winx::CHttpRequest& request)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_aborted)
        return false;
    m_request = &request;
    return true;
}

void CTransportAbort::Detach(const winx::CHttpRequest& request)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_request == &request)
        m_request = nullptr;
}
