#pragma once
// CXMLHTTPRequest: a synchronous HTTP request with any method, headers and
// body, in the shape of the XMLHTTP object: create, open, set headers, send,
// read the status and the body or text, release. Every operation keeps the
// HRESULT of its call and tells whether it succeeded; transport failures
// are HRESULT_FROM_WIN32 of their WinINet numbers.
//
// The request follows the platform's HTTP rules (platform/Http.h). One thread
// uses an object; only Abort may come from another thread, to stop a Send
// in progress. Abort may meet the owner releasing the object or opening a
// new request at any moment (a cancelled Send returns at once, and the owner
// goes on): those steps and Abort take one lock, so that Abort never
// touches a request that is being destroyed.

#include "platform/Com.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

class CBuffer;

class CXMLHTTPRequest {
public:
    // The ready states of the object.
    static constexpr LONG kUninitialized = 0;
    static constexpr LONG kOpened = 1;
    static constexpr LONG kCompleted = 4;

    CXMLHTTPRequest();
    ~CXMLHTTPRequest();
    CXMLHTTPRequest(const CXMLHTTPRequest&) = delete;
    CXMLHTTPRequest& operator=(const CXMLHTTPRequest&) = delete;

    void Create();
    bool IsCreated() const { return m_object != nullptr; }

    // Opens a synchronous request; false at once when there is no object.
    // A user (and password) are sent as basic credentials.
    bool Open(const CString& method, const CString& url, const char16_t* user = nullptr,
              const char16_t* password = nullptr);
    // Marks a request whose body carries a token: it follows no redirect.
    // Call after Open.
    void SetBodyCarriesCredentials();
    // Sets one request header (a later value of the same name replaces it).
    bool SetRequestHeader(const CString& name, const CString& value);

    // Sends the request and reads the whole response.
    bool Send();
    bool Send(const CString& body);  // sent as UTF-8
    bool Send(const BYTE* bytes, UINT count);
    // A body object: an IStream, read to its end. Other objects:
    // E_INVALIDARG.
    bool Send(IUnknown* body);

    bool GetStatus(LONG& status);
    // The body as text: UTF-8, or UTF-16 when it starts with its byte-order
    // mark (a UTF-8 one is dropped).
    bool GetResponseText(CString& text);
    // Appends the body's bytes to the buffer.
    bool GetResponseBody(CBuffer& buffer);
    // The response headers by name (compared as they are written); a later
    // header of the same name replaces an earlier one, and a header with an
    // empty value is left out.
    bool GetAllResponseHeaders(std::map<CString, CString>& headers);
    bool GetReadyState(LONG& state);
    bool Abort();
    void Release();

    HRESULT GetLastResult() const { return m_result; }

private:
    struct Object;

    bool Keep(HRESULT result)
    {
        m_result = result;
        return SUCCEEDED(result);
    }
    bool SendBody(std::string body);
    bool HasResponse();

    std::unique_ptr<Object> m_object;
    // Held by Abort, and by the owner while it replaces or destroys the
    // object or its request; never across a Send.
    std::mutex m_abortLock;
    std::atomic<HRESULT> m_result{S_OK};  // Abort may write it from another thread
};

using CXMLHTTPRequestPtr = std::shared_ptr<CXMLHTTPRequest>;
