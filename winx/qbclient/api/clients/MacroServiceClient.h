#pragma once
// The client side of the macro service: JSON exchanges over HTTPS under the
// service host's "/third/" prefix. Each exchange is packed into a
// reference-counted delegate that the macro-service worker runs through
// CMacroServiceClient::Connect, one at a time:
//
//     CRefCountPtr<CMyQuery> query(new CMyQuery(request, callback));
//     CMacroServiceClientController::Instance()->GetRequestThread().AddDelegate(query.Get());
//
// The delegate does its HTTP work in Execute on the worker thread and
// reports through a callback of its own; the done event is the other way
// to learn that it ran. A delegate registers the request it sends with the
// client (CActiveExchange) so that closing the note database can cut a slow
// exchange short instead of waiting for it.

#include "qbclient/api/clients/ServiceCallDelegate.h"

#include "platform/Types.h"

#include <memory>
#include <mutex>

class CXMLHTTPRequest;

namespace qbsync {

class CMacroServiceClient;

class CMacroServiceClientDelegate : public CServiceCallDelegateT<CMacroServiceClient, CMacroServiceClientDelegate> {
public:
    ~CMacroServiceClientDelegate() override = default;
};

// The observer of the client's runs: told before Execute and after Complete.
class IMacroServiceClientCallback {
public:
    virtual void OnDelegateStarting(CMacroServiceClient& client, CMacroServiceClientDelegate& delegate) = 0;
    virtual void OnDelegateFinished(CMacroServiceClient& client, CMacroServiceClientDelegate& delegate) = 0;

protected:
    ~IMacroServiceClientCallback() = default;
};

class CMacroServiceClient {
public:
    explicit CMacroServiceClient(IMacroServiceClientCallback* callback = nullptr) : m_callback(callback) {}
    CMacroServiceClient(const CMacroServiceClient&) = delete;
    CMacroServiceClient& operator=(const CMacroServiceClient&) = delete;

    // Runs one delegate: timed, the observer told before and after,
    // Execute (an escaping exception counts as false), then Complete with
    // the result. False for a null delegate, which is only timed.
    bool Connect(CMacroServiceClientDelegate* delegate);

    // The status a delegate may leave about its exchange; cleared at the
    // start of each run.
    LONG GetLastStatus() const { return m_lastStatus; }
    void SetLastStatus(LONG status) { m_lastStatus = status; }

    // Aborts the exchange in progress, if any (from any thread), and makes
    // the exchanges of the delegate now running fail at once until the next
    // run begins. Queued delegates are not affected.
    void CancelExchange();
    bool IsCancelled() const;

private:
    friend class CActiveExchange;
    // False when the run was cancelled: the request must not be sent.
    bool BeginExchange(const std::shared_ptr<CXMLHTTPRequest>& request);
    void EndExchange();

    IMacroServiceClientCallback* const m_callback;
    LONG m_lastStatus = 0;
    mutable std::mutex m_exchangeLock;
    std::shared_ptr<CXMLHTTPRequest> m_activeRequest;
    bool m_cancelled = false;
};

// Registers a request as the client's exchange in progress for its scope.
class CActiveExchange {
public:
    CActiveExchange(CMacroServiceClient* client, std::shared_ptr<CXMLHTTPRequest> request);
    ~CActiveExchange();
    CActiveExchange(const CActiveExchange&) = delete;
    CActiveExchange& operator=(const CActiveExchange&) = delete;

    // False when the client's run was cancelled before the exchange began.
    bool IsAllowed() const { return m_allowed; }

private:
    CMacroServiceClient* const m_client;
    bool m_allowed = true;
};

}  // namespace qbsync
