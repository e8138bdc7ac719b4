#pragma once
// CHttpReqThread: downloads small resources (avatars, profile documents) in
// the background, newest request first. A task may ask to carry the
// signed-in user's "auth" cookie; the cookie goes only to the service's own
// host over a secure connection, never to another host a URL names.
// Failures are only logged.

#include "platform/String.h"
#include "qbclient/app/base/requests/HttpRequestQueue.h"
#include "qbclient/core/lifetime/RefCount.h"

#include <atomic>

class CBuffer;

// Implemented by the request thread's clients; every call comes on the
// worker.
class IHttpDownloadNotificationHandler {
public:
    // Asked before each download; true skips the task.
    virtual bool OnDownloadStart(int identifier, const CString& url, int parameter) = 0;
    // The body arrived. The buffer is freed when the call returns.
    virtual void OnDownloadEnd(int identifier, CBuffer& response, const CString& url, int parameter) = 0;

protected:
    ~IHttpDownloadNotificationHandler() = default;
};

class CRequestTask : public CRefCount<CRequestTask> {
public:
    CRequestTask(int identifier, CString url, int parameter, bool authCookie, bool statusTextOptional)
        : m_authCookie(authCookie),
          m_statusTextOptional(statusTextOptional),
          m_identifier(identifier),
          m_url(std::move(url)),
          m_parameter(parameter)
    {
    }

    bool WantsAuthCookie() const { return m_authCookie; }
    bool IsStatusTextOptional() const { return m_statusTextOptional; }
    int GetIdentifier() const { return m_identifier; }
    const CString& GetUrl() const { return m_url; }
    int GetParameter() const { return m_parameter; }

private:
    bool m_authCookie;
    bool m_statusTextOptional;
    int m_identifier;
    CString m_url;
    int m_parameter;
};

class CHttpReqThread : public CHttpRequestQueue<CRequestTask> {
public:
    CHttpReqThread() = default;
    ~CHttpReqThread() override { Stop(); }

    // Keeps the handler and starts the worker unless it runs.
    bool Start(IHttpDownloadNotificationHandler* handler);
    void AddTask(int identifier, const CString& url, int parameter, bool authCookie, bool statusTextOptional);
    // Stops the worker, drops the queued tasks and forgets the handler.
    void Stop();

    // Whether the URL is one of the service's own that may carry the user's
    // sign-in: the host (and port) of the service the client is connected
    // to, over https (plain http only for a service on this machine).
    static bool MayCarryAuthCookie(const CString& url);

protected:
    void Serve(CRequestTask& task) override;

private:
    std::atomic<IHttpDownloadNotificationHandler*> m_handler{nullptr};
};
