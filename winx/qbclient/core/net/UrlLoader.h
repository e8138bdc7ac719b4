#pragma once
// CUrlLoader: downloads one URL into a byte buffer, reporting start,
// progress, errors and end to a callback. Its session (connections, user
// agent, time-outs) is opened by the first load and kept for the next ones.
//
// The transfer itself follows the platform's HTTP rules (platform/Http.h):
// TLS for every host but loopback, certificates always verified, no
// redirects for requests that carry credentials.

#include "platform/Http.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <memory>

class CBuffer;
class CUrlLoader;

class IUrlLoaderCallback {
public:
    virtual void OnUrlLoaderStarting(CUrlLoader* loader, const char16_t* url, DWORD openFlags) = 0;
    // Set `cancel` to stop the load.
    virtual void OnUrlLoaderProgress(CUrlLoader* loader, DWORD loaded, DWORD contentLength, bool& cancel) = 0;
    virtual void OnUrlLoaderError(CUrlLoader* loader, DWORD error) = 0;
    virtual void OnUrlLoaderFinished(CUrlLoader* loader, bool cancelled) = 0;

protected:
    ~IUrlLoaderCallback() = default;
};

class CUrlLoader {
public:
    CUrlLoader();
    ~CUrlLoader();
    CUrlLoader(const CUrlLoader&) = delete;
    CUrlLoader& operator=(const CUrlLoader&) = delete;

    // Set before loading. The user agent and the time-outs take effect when
    // the session opens, at the first load.
    void SetCallback(IUrlLoaderCallback* callback) { m_callback = callback; }
    void SetUserAgent(const CString& userAgent) { m_userAgent = userAgent; }
    // When not 0, at most this many bytes in all are put into the buffer.
    void SetLimit(UINT limit) { m_limit = limit; }
    // Seconds each; 0 keeps the default.
    void SetTimeouts(DWORD connectSeconds, DWORD sendSeconds, DWORD receiveSeconds);
    // When set, a response need not have a status text.
    void SetStatusTextOptional(bool optional) { m_statusTextOptional = optional; }

    // Downloads `url` into `buffer` (emptied first) with a GET. `headers`
    // are extra "Name: value" lines separated by CR LF, or null. The open
    // flags are handed to the callback (the cache flags callers pass have
    // nothing to act on here). When `capture` has any bit of
    // HTTP_QUERY_CONTENT_DISPOSITION the Content-Disposition header is kept.
    // True when the whole body (or the first `limit` bytes) arrived with a
    // 2xx status (and, unless optional, a status text), or for a 204.
    bool Load(CBuffer& buffer, const CString& url, const char16_t* headers, DWORD openFlags, DWORD capture);

    // Puts a cookie for `url` into the process's cookie store; with the flag
    // it is secure and HTTP-only.
    bool SetCookie(const CString& url, const CString& name, const CString& value, bool secureHttpOnly);

    UINT GetLoaded() const { return m_loaded; }
    UINT GetContentLength() const { return m_contentLength; }
    DWORD GetLastError() const { return m_lastError; }
    int GetStatusCode() const { return m_statusCode; }
    const CString& GetStatusText() const { return m_statusText; }
    const CString& GetContentDisposition() const { return m_contentDisposition; }

private:
    bool Fetch(CBuffer& buffer, const CString& url, const char16_t* headers, DWORD capture, bool& cancel);
    bool ReadBody(winx::CHttpRequest& request, CBuffer& buffer, bool& cancel);
    bool StatusSucceeded(const winx::CHttpRequest& request);
    // Keeps the error and tells the callback.
    void Report(DWORD error);
    bool Fail(DWORD error)
    {
        Report(error);
        return false;
    }
    bool Progress(DWORD loaded, bool& cancel);

    IUrlLoaderCallback* m_callback = nullptr;
    CString m_userAgent;
    std::unique_ptr<winx::CHttpSession> m_session;
    UINT m_loaded = 0;
    UINT m_contentLength = 0;
    UINT m_limit = 0;
    DWORD m_lastError = 0;
    int m_statusCode = 0;
    CString m_statusText;
    CString m_contentDisposition;
    DWORD m_connectTimeout = 0;
    DWORD m_sendTimeout = 0;
    DWORD m_receiveTimeout = 0;
    bool m_statusTextOptional = false;
};
