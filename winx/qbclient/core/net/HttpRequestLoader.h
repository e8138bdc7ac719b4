#pragma once
// CHttpRequestLoader: downloads one URL with a GET and hands the body to a
// callback in blocks of at most 256 KiB, so that large resources never sit
// in memory whole. The first failure is described by the name of the step
// that failed and an error code.
//
// The request goes out as the URL says: its scheme decides TLS (whatever
// the port) and the query string is sent with the path.

#include "platform/String.h"
#include "platform/Types.h"

#include <utility>

namespace winx {
class CHttpRequest;
}

class CHttpRequestLoader {
public:
    // Called on the loading thread. A false result stops the download.
    class ICallback {
    public:
        virtual bool OnTransferStart(CHttpRequestLoader* loader, const CString& url) = 0;
        virtual bool OnTransferLength(CHttpRequestLoader* loader, const CString& url, ULONGLONG length) = 0;
        virtual bool OnTransferData(CHttpRequestLoader* loader, ULONGLONG offset, const BYTE* bytes, DWORD count) = 0;
        // Once per download that got as far as sending its request.
        virtual void OnTransferEnd(CHttpRequestLoader* loader, bool success) = 0;

    protected:
        ~ICallback() = default;
    };

    static constexpr DWORD kBlockSize = 262144;

    explicit CHttpRequestLoader(CString userAgent = CString()) : m_userAgent(std::move(userAgent)) {}

    void SetUserAgent(const CString& userAgent) { m_userAgent = userAgent; }

    // `headers`: extra "Name: value" lines separated by CR LF, or empty. A
    // response must have a 2xx status and a Content-Length.
    bool Download(const CString& url, const CString& headers, ICallback& callback);

    // The step that failed last ("cracking url", "opening request",
    // "adding headers", "sending request", "checking status code",
    // "retrieving content length", "opened request", "retrieving data",
    // "reading data", "saving data") and its error: a WinINet or system
    // code, ERROR_INVALID_FUNCTION for a status outside 2xx, and
    // ERROR_INTERNET_OPERATION_CANCELLED when the callback stopped it.
    const CString& GetLastStep() const { return m_lastStep; }
    DWORD GetLastError() const { return m_lastError; }

private:
    bool Transfer(winx::CHttpRequest& request, const CString& url, ICallback& callback);
    bool Fail(const char16_t* step, DWORD error);

    CString m_userAgent;
    CString m_lastStep;
    DWORD m_lastError = 0;
};
