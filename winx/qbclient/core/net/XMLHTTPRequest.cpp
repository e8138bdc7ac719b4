#include "qbclient/core/net/XMLHTTPRequest.h"

#include "platform/Error.h"
#include "platform/Http.h"
#include "qbclient/core/buffers/Buffer.h"

#include <atomic>
#include <limits>
#include <string>

namespace {

// The largest response body kept: the byte buffer counts in 32 bits, and a
// text of more than 2 GiB is no answer this program expects.
constexpr std::size_t kMaxResponseBytes = 0x7FFFFFFF;

HRESULT FromWinInet(DWORD error)
{
    return error == ERROR_NOT_ENOUGH_MEMORY ? E_OUTOFMEMORY : HRESULT_FROM_WIN32(error);
}

CString DecodeUtf16(const std::string& bytes, size_t start, bool bigEndian)
{
    std::u16string text;
    text.reserve((bytes.size() - start) / 2);
    for (size_t i = start; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        text += static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    return CString(std::move(text));
}

}  // namespace

struct CXMLHTTPRequest::Object {
    winx::CHttpSession session;
    std::unique_ptr<winx::CHttpRequest> request;
    std::atomic<LONG> readyState{kUninitialized};
    std::string body;
};

CXMLHTTPRequest::CXMLHTTPRequest() = default;
CXMLHTTPRequest::~CXMLHTTPRequest() = default;

void CXMLHTTPRequest::Create()
{
    auto object = std::make_unique<Object>();
    const std::lock_guard<std::mutex> guard(m_abortLock);
    m_object = std::move(object);
    m_result = S_OK;
}

bool CXMLHTTPRequest::Open(const CString& method, const CString& url, const char16_t* user, const char16_t* password)
{
    if (!m_object)
        return Keep(E_POINTER);
    auto request = std::make_unique<winx::CHttpRequest>(m_object->session);
    if (const DWORD error = request->Open(method.ToUtf8(), url.ToUtf8()))
        return Keep(FromWinInet(error));
    if (user)
        request->SetCredentials(CString(user).ToUtf8(), CString(password).ToUtf8());
    {
        const std::lock_guard<std::mutex> guard(m_abortLock);
        m_object->request = std::move(request);
    }
    m_object->body.clear();
    m_object->readyState = kOpened;
    return Keep(S_OK);
}

void CXMLHTTPRequest::SetBodyCarriesCredentials()
{
    if (m_object && m_object->request)
        m_object->request->SetBodyCarriesCredentials();
}

bool CXMLHTTPRequest::SetRequestHeader(const CString& name, const CString& value)
{
    if (!m_object || m_object->readyState != kOpened)
        return Keep(E_UNEXPECTED);
    return Keep(FromWinInet(m_object->request->SetHeader(name.ToUtf8(), value.ToUtf8())));
}

bool CXMLHTTPRequest::SendBody(std::string body)
{
    if (!m_object || m_object->readyState != kOpened)
        return Keep(E_UNEXPECTED);
    winx::CHttpRequest& request = *m_object->request;
    request.SetBody(std::move(body));
    if (const DWORD error = request.Send())
        return Keep(FromWinInet(error));

    std::string response;
    char block[64 * 1024];
    for (;;) {
        std::size_t read = 0;
        if (const DWORD error = request.Read(block, sizeof(block), read))
            return Keep(FromWinInet(error));
        if (read == 0)
            break;
        if (response.size() + read > kMaxResponseBytes)
            return Keep(E_OUTOFMEMORY);
        response.append(block, read);
    }
    m_object->body = std::move(response);
    m_object->readyState = kCompleted;
    return Keep(S_OK);
}

bool CXMLHTTPRequest::Send()
{
    return SendBody(std::string());
}

bool CXMLHTTPRequest::Send(const CString& body)
{
    return SendBody(body.ToUtf8());
}

bool CXMLHTTPRequest::Send(const BYTE* bytes, UINT count)
{
    if (!bytes && count > 0)
        return Keep(E_POINTER);
    return SendBody(std::string(reinterpret_cast<const char*>(bytes), count));
}

bool CXMLHTTPRequest::Send(IUnknown* body)
{
    if (!body)
        return Send();
    CComPtr<IStream> stream;
    if (FAILED(body->QueryInterface(&stream)) || !stream)
        return Keep(E_INVALIDARG);
    std::string bytes;
    char block[64 * 1024];
    for (;;) {
        ULONG read = 0;
        const HRESULT result = stream->Read(block, sizeof(block), &read);
        if (FAILED(result))
            return Keep(result);
        if (bytes.size() + read > kMaxResponseBytes)
            return Keep(E_OUTOFMEMORY);
        bytes.append(block, read);
        if (read == 0 || result == S_FALSE)
            break;
    }
    return SendBody(std::move(bytes));
}

bool CXMLHTTPRequest::HasResponse()
{
    if (!m_object)
        return Keep(E_POINTER);
    if (m_object->readyState != kCompleted)
        return Keep(E_PENDING);
    return true;
}

bool CXMLHTTPRequest::GetStatus(LONG& status)
{
    status = 0;
    if (!HasResponse())
        return false;
    status = m_object->request->StatusCode();
    return Keep(S_OK);
}

bool CXMLHTTPRequest::GetResponseText(CString& text)
{
    text.Empty();
    if (!HasResponse())
        return false;
    const std::string& body = m_object->body;
    if (body.size() >= 2 && body[0] == '\xFF' && body[1] == '\xFE')
        text = DecodeUtf16(body, 2, false);
    else if (body.size() >= 2 && body[0] == '\xFE' && body[1] == '\xFF')
        text = DecodeUtf16(body, 2, true);
    else if (body.size() >= 3 && body.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text = CString(std::string_view(body).substr(3));
    else
        text = CString(std::string_view(body));
    return Keep(S_OK);
}

bool CXMLHTTPRequest::GetResponseBody(CBuffer& buffer)
{
    if (!HasResponse())
        return false;
    const std::string& body = m_object->body;
    if (!buffer.Append(body.data(), static_cast<UINT>(body.size())))
        return Keep(E_OUTOFMEMORY);
    return Keep(S_OK);
}

bool CXMLHTTPRequest::GetAllResponseHeaders(std::map<CString, CString>& headers)
{
    if (!HasResponse())
        return false;
    const CString block(std::string_view(m_object->request->RawHeaders()));
    const std::u16string_view text = block.View();
    size_t position = 0;
    while (position < text.size()) {
        const size_t colon = text.find(u':', position);
        if (colon == std::u16string_view::npos)
            break;
        const std::u16string_view name = text.substr(position, colon - position);
        size_t valueStart = colon + 1;
        while (valueStart < text.size() && text[valueStart] == u' ')
            ++valueStart;
        size_t lineEnd = text.find_first_of(u"\r\n", valueStart);
        if (lineEnd == std::u16string_view::npos)
            lineEnd = text.size();
        // A header with an empty value is skipped; the ones after it count.
        if (lineEnd > valueStart)
            headers[CString(name)] = CString(text.substr(valueStart, lineEnd - valueStart));
        position = lineEnd;
        while (position < text.size() && (text[position] == u'\r' || text[position] == u'\n'))
            ++position;
    }
    return Keep(S_OK);
}

bool CXMLHTTPRequest::GetReadyState(LONG& state)
{
    state = kUninitialized;
    if (!m_object)
        return Keep(E_POINTER);
    state = m_object->readyState;
    return Keep(S_OK);
}

bool CXMLHTTPRequest::Abort()
{
    const std::lock_guard<std::mutex> guard(m_abortLock);
    if (!m_object)
        return Keep(E_POINTER);
    if (m_object->request)
        m_object->request->Cancel();
    m_object->readyState = kUninitialized;
    return Keep(S_OK);
}

void CXMLHTTPRequest::Release()
{
    const std::lock_guard<std::mutex> guard(m_abortLock);
    m_object.reset();
}
