#pragma once
// CommonRequestBase: the base of the program's small JSON requests to the
// service's REST endpoints. A subclass chooses the method (by its request
// type), the path, the body and the cookies, and evaluates the answer in
// HandleResponse; the base adds the standard headers (the user's token, the
// user agent, JSON content type, no caching), builds the URL on the current
// service host and sends the request synchronously.
//
// Only a 200 answer counts as success (a 201 or 204 too is a failure); the
// status code tells the subclass what the server said. Log lines show a
// URL's scheme, host and path only, never its query.

#include "platform/String.h"
#include "platform/Types.h"

#include <map>
#include <memory>

class CXMLHTTPRequest;

class CommonRequestBase {
public:
    // Request types: the method they are sent with ("POST" for any type but
    // these two).
    static constexpr int kRequestTypeGet = 1;
    static constexpr int kRequestTypePut = 2;
    static constexpr int kRequestTypePost = 3;

    explicit CommonRequestBase(int requestType);
    virtual ~CommonRequestBase();
    CommonRequestBase(const CommonRequestBase&) = delete;
    CommonRequestBase& operator=(const CommonRequestBase&) = delete;

    // Evaluates the status code and the response text; true when the
    // request succeeded. Called by the request's runner whatever Request
    // returned.
    virtual bool HandleResponse() = 0;
    // Sets the five standard headers, replacing values of the same names.
    virtual void PrepareHeaders();
    // URL = scheme + "://" + service host + path (a path that does not
    // start with "/" gets one, so it can never extend the host).
    virtual void BuildUrl();
    // Gives every cookie, in key order, to the process's cookie store for
    // the URL; failures are ignored.
    virtual void ApplyCookies();

    // Prepares and sends the request; true when the status is 200 and the
    // response text could be read. Failures are logged at error level.
    bool Request();

    const CString& GetResponseText() const { return m_responseText; }
    const CString& GetPath() const { return m_path; }
    const CString& GetBody() const { return m_body; }
    DWORD GetStatusCode() const { return m_statusCode; }
    const CString& GetUrl() const { return m_url; }
    const CString& GetMethod() const { return m_method; }
    const std::map<CString, CString>& GetHeaders() const { return m_headers; }

protected:
    bool Send(CXMLHTTPRequest& request);

    CString m_responseText;
    CString m_path;
    CString m_body;
    DWORD m_statusCode = 0;
    CString m_url;
    std::map<CString, CString> m_headers;
    std::map<CString, CString> m_cookies;
    CString m_method;
};

// A request that reports to a callback it does not keep alive: when the
// callback's owner is gone by the time the answer arrives, nobody is told.
template <class Callback>
class CommonRequestBaseWithCallBack : public CommonRequestBase {
public:
    CommonRequestBaseWithCallBack(int requestType, std::weak_ptr<Callback> callback)
        : CommonRequestBase(requestType), m_callback(std::move(callback))
    {
    }

protected:
    // The callback, or null when it is gone.
    std::shared_ptr<Callback> LockCallback() const { return m_callback.lock(); }

    std::weak_ptr<Callback> m_callback;
};
