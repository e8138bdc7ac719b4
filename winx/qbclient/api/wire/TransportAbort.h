#pragma once
// CTransportAbort: a way to stop, from any thread, the service calls of a
// connection that another thread is making. The transports a connection
// takes carry it; each registers the request it has in flight, so that
// Abort() cancels that request at once (the call fails with
// ERROR_INTERNET_OPERATION_CANCELLED instead of waiting out its time-out)
// and every later post of those transports fails before it is sent.
//
// Shared by reference count: the aborting thread and the transports may end
// in any order.

#include <mutex>

namespace winx {
class CHttpRequest;
}  // namespace winx

class CTransportAbort {
public:
    CTransportAbort() = default;
    CTransportAbort(const CTransportAbort&) = delete;
    CTransportAbort& operator=(const CTransportAbort&) = delete;

    // Cancels the request in flight, if any, and all later ones.
    void Abort();
    bool IsAborted() const;

    // The transport's side: registers its request before sending it (false,
    // and nothing registered, once aborted) and takes it back before the
    // request is destroyed.
    bool Attach(winx::CHttpRequest& request);
    void Detach(const winx::CHttpRequest& request);

private:
    mutable std::mutex m_lock;
    bool m_aborted = false;
    winx::CHttpRequest* m_request = nullptr;
};
