#include "platform/Http.h"

#include "platform/Error.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <mutex>

// The only way to change whom a request trusts: the test support library
// of the HTTPS tests defines this (testing/HttpTestTrust.cpp); programs do
// not, and then the system's anchors and the real addresses hold.
extern "C" void CoralinkHttpTestTrust(void (*take)(const char* caPem, const char* connectTo, void* context),
                                      void* context) __attribute__((weak));

namespace winx {
namespace {

constexpr int kMaxRedirects = 10;
constexpr DWORD kDefaultTimeoutMs = 60000;
constexpr long kReceiveBufferSize = 64 * 1024;

void EnsureCurlInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string ToLowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = LowerAscii(c);
    return out;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

bool IsTokenChar(char c)
{
    if (c >= 'a' && c <= 'z')
        return true;
    if (c >= 'A' && c <= 'Z')
        return true;
    if (c >= '0' && c <= '9')
        return true;
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool IsToken(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

bool HasLineBreakOrNul(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Percent-encodes what may not stand in a URL as it is sent: controls, the
// space, non-ASCII bytes (the UTF-8 of non-ASCII characters) and the
// characters that are never literal in a request target.
std::string EncodeUnsafeUrlBytes(std::string_view url)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

// A parsed URL (curl's URL API) with the parts the rules look at.
class CParsedUrl {
public:
    explicit CParsedUrl(std::string_view url) : m_handle(curl_url())
    {
        if (!m_handle) {
            m_error = ERROR_NOT_ENOUGH_MEMORY;
            return;
        }
        // curl reads "https:///x" as the host "x"; a URL without a host is
        // malformed, not a request to whatever follows.
        const size_t authority = url.find("://");
        if (authority == std::string_view::npos || url.substr(authority + 3, 1) == "/") {
            m_error = ERROR_INTERNET_INVALID_URL;
            return;
        }
        const std::string encoded = EncodeUnsafeUrlBytes(url);
        const CURLUcode rc = curl_url_set(m_handle.get(), CURLUPART_URL, encoded.c_str(), 0);
        if (rc == CURLUE_UNSUPPORTED_SCHEME)
            m_error = ERROR_INTERNET_UNRECOGNIZED_SCHEME;
        else if (rc != CURLUE_OK)
            m_error = ERROR_INTERNET_INVALID_URL;
    }

    DWORD Error() const { return m_error; }
    std::string Part(CURLUPart part) const
    {
        char* text = nullptr;
        std::string value;
        if (curl_url_get(m_handle.get(), part, &text, 0) == CURLUE_OK && text)
            value = text;
        curl_free(text);
        return value;
    }
    // Resolves a reference (a redirect's Location) against this URL.
    DWORD Resolve(std::string_view reference)
    {
        const std::string encoded = EncodeUnsafeUrlBytes(reference);
        return curl_url_set(m_handle.get(), CURLUPART_URL, encoded.c_str(), 0) == CURLUE_OK
                   ? 0
                   : ERROR_HTTP_REDIRECT_FAILED;
    }

private:
    struct Free {
        void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
    };
    std::unique_ptr<CURLU, Free> m_handle;
    DWORD m_error = 0;
};

DWORD CheckParsed(const CParsedUrl& url)
{
    if (url.Error())
        return url.Error();
    const std::string scheme = url.Part(CURLUPART_SCHEME);
    if (scheme == "https")
        return 0;
    if (scheme == "http")
        return IsLoopbackHost(url.Part(CURLUPART_HOST)) ? 0 : ERROR_INTERNET_INVALID_URL;
    return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
}

// ---------------------------------------------------------------------------
// The cookie store

class CCookieStore {
public:
    CCookieStore()
    {
        EnsureCurlInitialised();
        m_share = curl_share_init();
        curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &CCookieStore::Lock);
        curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &CCookieStore::Unlock);
        curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        m_access = curl_easy_init();
        curl_easy_setopt(m_access, CURLOPT_SHARE, m_share);
        curl_easy_setopt(m_access, CURLOPT_COOKIEFILE, "");
    }

    CURLSH* Share() const { return m_share; }

    bool Add(const std::string& netscapeLine)
    {
        std::lock_guard<std::mutex> guard(m_accessMutex);
        return curl_easy_setopt(m_access, CURLOPT_COOKIELIST, netscapeLine.c_str()) == CURLE_OK;
    }

    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        std::lock_guard<std::mutex> guard(m_accessMutex);
        curl_slist* list = nullptr;
        if (curl_easy_getinfo(m_access, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
            for (curl_slist* item = list; item; item = item->next)
                lines.emplace_back(item->data);
        }
        curl_slist_free_all(list);
        return lines;
    }

private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user)
    {
        static_cast<CCookieStore*>(user)->m_locks.at(static_cast<size_t>(data)).lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* user)
    {
        static_cast<CCookieStore*>(user)->m_locks.at(static_cast<size_t>(data)).unlock();
    }

    CURLSH* m_share = nullptr;
    CURL* m_access = nullptr;
    std::mutex m_accessMutex;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> m_locks;
};

// The store lives as long as the process: requests held by static objects
// that end after this translation unit's statics still use it, so it is
// deliberately never torn down.
CCookieStore& CookieStore()
{
    static CCookieStore* store = std::make_unique<CCookieStore>().release();
    return *store;
}

struct CookieLine {
    bool httpOnly = false;
    std::string domain;
    bool tailMatch = false;
    std::string path;
    bool secure = false;
    long long expires = 0;
    std::string name;
    std::string value;
};

std::optional<CookieLine> ParseCookieLine(std::string_view line)
{
    static constexpr std::string_view kHttpOnly = "#HttpOnly_";
    CookieLine cookie;
    if (line.substr(0, kHttpOnly.size()) == kHttpOnly) {
        cookie.httpOnly = true;
        line.remove_prefix(kHttpOnly.size());
    }
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (fields.size() < 6) {
        const size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos)
            return std::nullopt;
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    cookie.domain = ToLowerAscii(fields[0]);
    if (!cookie.domain.empty() && cookie.domain.front() == '.')
        cookie.domain.erase(0, 1);
    cookie.tailMatch = fields[1] == "TRUE";
    cookie.path = std::string(fields[2]);
    cookie.secure = fields[3] == "TRUE";
    cookie.expires = std::strtoll(std::string(fields[4]).c_str(), nullptr, 10);
    cookie.name = std::string(fields[5]);
    cookie.value = std::string(fields[6]);
    return cookie;
}

bool DomainMatches(const CookieLine& cookie, const std::string& host)
{
    if (host == cookie.domain)
        return true;
    return cookie.tailMatch && host.size() > cookie.domain.size() &&
           host.compare(host.size() - cookie.domain.size(), cookie.domain.size(), cookie.domain) == 0 &&
           host[host.size() - cookie.domain.size() - 1] == '.';
}

bool PathMatches(const std::string& cookiePath, const std::string& requestPath)
{
    if (cookiePath.empty() || cookiePath == "/")
        return true;
    if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0)
        return false;
    return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' ||
           requestPath[cookiePath.size()] == '/';
}

// The default path of a cookie: the URL path up to its last slash.
std::string DefaultCookiePath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (path.empty() || path.front() != '/' || slash == 0 || slash == std::string::npos)
        return "/";
    return path.substr(0, slash);
}

}  // namespace

// ---------------------------------------------------------------------------
// Rules and maps

bool IsLoopbackHost(std::string_view host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    if (EqualsNoCase(host, "localhost"))
        return true;
    const std::string text(host);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6))
            return true;
        // An IPv4-mapped loopback address.
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

DWORD CheckRequestUrl(std::string_view url)
{
    EnsureCurlInitialised();
    return CheckParsed(CParsedUrl(url));
}

// ---------------------------------------------------------------------------
// Sessions

struct CHttpSession::Connections {
    Connections() : multi(curl_multi_init()) {}
    ~Connections() { curl_multi_cleanup(multi); }
    CURLM* multi;
};

CHttpSession::CHttpSession(std::string userAgent) : m_userAgent(std::move(userAgent))
{
    EnsureCurlInitialised();
    m_connections = std::make_unique<Connections>();
}

CHttpSession::~CHttpSession() = default;

// ---------------------------------------------------------------------------
// Requests

struct CHttpRequest::Transfer {
    Transfer() : easy(curl_easy_init()) {}
    ~Transfer()
    {
        curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
        curl_slist_free_all(connectTo);
    }
    CURL* easy;
    curl_slist* headers = nullptr;
    bool attached = false;
    // The test trust of the current request (ApplyTestTrust).
    std::string testCaPem;
    curl_slist* connectTo = nullptr;
};

namespace {


struct TestTrust {
    std::string& caPem;
    curl_slist*& connectTo;
};

void TakeTestTrust(const char* caPem, const char* connectTo, void* context)
{
    auto* trust = static_cast<TestTrust*>(context);
    trust->caPem = caPem;
    const std::string lines = connectTo;
    for (size_t start = 0; start < lines.size();) {
        size_t end = lines.find('\n', start);
        if (end == std::string::npos)
            end = lines.size();
        if (end > start)
            trust->connectTo = curl_slist_append(trust->connectTo, lines.substr(start, end - start).c_str());
        start = end + 1;
    }
}

// The test CA becomes the only anchor (verification stays on) and the test
// routes send their hosts to loopback ports. `caPem` and `connectTo` must
// live as long as the transfer.
void ApplyTestTrust(CURL* easy, std::string& caPem, curl_slist*& connectTo)
{
    curl_slist_free_all(connectTo);
    connectTo = nullptr;
    caPem.clear();
    if (!CoralinkHttpTestTrust)
        return;
    TestTrust trust{caPem, connectTo};
    CoralinkHttpTestTrust(&TakeTestTrust, &trust);
    if (!caPem.empty()) {
        curl_blob blob{caPem.data(), caPem.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    if (connectTo)
        curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connectTo);
}

}  // namespace

struct TransferCallbacks {
    // Nothing may unwind into libcurl: a failure is kept for the transfer's
    // result and a short count ends the transfer.
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) noexcept
    {
        auto* request = static_cast<CHttpRequest*>(user);
        try {
            request->OnHeaderLine(std::string_view(data, size * count));
            return size * count;
        } catch (...) {
            request->KeepCallbackFailure(std::current_exception());
            return 0;
        }
    }
    static size_t OnBody(char* data, size_t size, size_t count, void* user) noexcept
    {
        auto* request = static_cast<CHttpRequest*>(user);
        try {
            if (request->m_cancelled)
                return 0;
            request->m_pending.append(data, size * count);
            return size * count;
        } catch (...) {
            request->KeepCallbackFailure(std::current_exception());
            return 0;
        }
    }
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept
    {
        return static_cast<CHttpRequest*>(user)->m_cancelled ? 1 : 0;
    }
};

CHttpRequest::CHttpRequest(CHttpSession& session) : m_session(session), m_transfer(std::make_unique<Transfer>()) {}

CHttpRequest::~CHttpRequest()
{
    StopTransfer();
}

DWORD CHttpRequest::Open(std::string_view method, std::string_view url)
{
    if (!IsToken(method))
        return Fail(ERROR_INVALID_PARAMETER);
    const CParsedUrl parsed(url);
    if (const DWORD error = CheckParsed(parsed))
        return Fail(error);
    StopTransfer();
    m_method = std::string(method);
    m_url = parsed.Part(CURLUPART_URL);
    // Credentials given for an earlier address never go to this one.
    m_userPassword.clear();
    m_credentials = !parsed.Part(CURLUPART_USER).empty();
    return m_lastError = 0;
}

DWORD CHttpRequest::SetHeader(std::string_view name, std::string_view value)
{
    value = Trim(value);
    if (!IsToken(name) || HasLineBreakOrNul(value))
        return Fail(ERROR_HTTP_INVALID_HEADER);
    std::erase_if(m_requestHeaders, [&](const auto& header) { return EqualsNoCase(header.first, name); });
    if (!value.empty())
        m_requestHeaders.emplace_back(std::string(name), std::string(value));
    return m_lastError = 0;
}

DWORD CHttpRequest::AddHeaders(std::string_view block)
{
    std::vector<std::pair<std::string_view, std::string_view>> lines;
    while (!block.empty()) {
        const size_t end = block.find('\n');
        std::string_view line = block.substr(0, end);
        block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (Trim(line).empty())
            continue;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)) || HasLineBreakOrNul(line))
            return Fail(ERROR_HTTP_INVALID_HEADER);
        lines.emplace_back(line.substr(0, colon), line.substr(colon + 1));
    }
    for (const auto& [name, value] : lines)
        SetHeader(name, value);
    return m_lastError = 0;
}

void CHttpRequest::SetCredentials(std::string_view user, std::string_view password)
{
    m_userPassword = std::string(user) + ":" + std::string(password);
    m_credentials = true;
}

bool CHttpRequest::CarriesCredentials() const
{
    if (m_credentials || m_bodyCredentials)
        return true;
    for (const auto& header : m_requestHeaders) {
        if (EqualsNoCase(header.first, "auth") || EqualsNoCase(header.first, "Authorization") ||
            EqualsNoCase(header.first, "Cookie"))
            return true;
    }
    std::string cookies;
    return GetCookie(m_url, {}, cookies, true) == 0;
}

DWORD CHttpRequest::StartTransfer()
{
    if (m_session.m_busy)
        return ERROR_INTERNET_INCORRECT_HANDLE_STATE;
    CURL* easy = m_transfer->easy;
    if (!easy || !m_session.m_connections->multi)
        return ERROR_NOT_ENOUGH_MEMORY;

    m_status = 0;
    m_statusText.clear();
    m_headers.clear();
    m_headersDone = false;
    m_pending.clear();
    m_pendingStart = 0;
    m_finished = false;
    m_transferError = 0;
    m_callbackError = 0;

    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(easy, CURLOPT_SHARE, CookieStore().Share());
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    if (!m_session.m_userAgent.empty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, m_session.m_userAgent.c_str());

    const DWORD connectMs = m_session.m_connectTimeoutMs ? m_session.m_connectTimeoutMs : kDefaultTimeoutMs;
    const DWORD idleMs = std::max(m_session.m_sendTimeoutMs ? m_session.m_sendTimeoutMs : kDefaultTimeoutMs,
                                  m_session.m_receiveTimeoutMs ? m_session.m_receiveTimeoutMs : kDefaultTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectMs));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>((idleMs + 999) / 1000));

    const CParsedUrl parsed(m_url);
    if (IsLoopbackHost(parsed.Part(CURLUPART_HOST)))
        curl_easy_setopt(easy, CURLOPT_PROXY, "");

    if (!m_userPassword.empty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(easy, CURLOPT_USERPWD, m_userPassword.c_str());
    }

    const bool sendsBody = m_hasBody && (!m_body.empty() || (m_method != "GET" && m_method != "HEAD"));
    if (m_method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (!sendsBody && m_method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        if (sendsBody || m_method == "POST" || m_method == "PUT") {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, m_body.c_str());
        }
        if (m_method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m_method.c_str());
    }

    curl_slist_free_all(m_transfer->headers);
    m_transfer->headers = nullptr;
    bool hasContentType = false;
    for (const auto& [name, value] : m_requestHeaders) {
        hasContentType = hasContentType || EqualsNoCase(name, "Content-Type");
        m_transfer->headers = curl_slist_append(m_transfer->headers, (name + ": " + value).c_str());
    }
    // No 100-continue round trip, and no form content type the caller did
    // not ask for.
    m_transfer->headers = curl_slist_append(m_transfer->headers, "Expect:");
    if (!hasContentType)
        m_transfer->headers = curl_slist_append(m_transfer->headers, "Content-Type:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_transfer->headers);
    ApplyTestTrust(easy, m_transfer->testCaPem, m_transfer->connectTo);

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TransferCallbacks::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TransferCallbacks::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &TransferCallbacks::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);

    if (curl_multi_add_handle(m_session.m_connections->multi, easy) != CURLM_OK)
        return ERROR_INTERNET_INTERNAL_ERROR;
    m_transfer->attached = true;
    m_session.m_busy = true;
    return 0;
}

void CHttpRequest::StopTransfer()
{
    if (m_transfer && m_transfer->attached) {
        curl_multi_remove_handle(m_session.m_connections->multi, m_transfer->easy);
        m_transfer->attached = false;
        m_session.m_busy = false;
    }
}

template <class Ready>
DWORD CHttpRequest::Pump(Ready ready)
{
    CURLM* multi = m_session.m_connections->multi;
    for (;;) {
        if (m_cancelled) {
            StopTransfer();
            m_finished = true;
            m_transferError = ERROR_INTERNET_OPERATION_CANCELLED;
            return m_transferError;
        }
        if (ready())
            return 0;
        if (m_finished)
            return m_transferError;
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            StopTransfer();
            m_finished = true;
            m_transferError = ERROR_INTERNET_INTERNAL_ERROR;
            continue;
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == m_transfer->easy) {
                m_finished = true;
                m_transferError = m_callbackError ? m_callbackError : WinInetErrorFromCurl(message->data.result);
                StopTransfer();
            }
        }
        if (!m_finished && !ready())
            curl_multi_poll(multi, nullptr, 0, 500, nullptr);
    }
}

void CHttpRequest::KeepCallbackFailure(std::exception_ptr failure) noexcept
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        m_callbackError = ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        m_callbackError = ERROR_INTERNET_INTERNAL_ERROR;
    }
}

void CHttpRequest::OnHeaderLine(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        // A new response starts (an interim 1xx one may come first).
        m_status = 0;
        m_statusText.clear();
        m_headers.clear();
        m_headersDone = false;
        const size_t space = line.find(' ');
        if (space != std::string_view::npos && line.size() >= space + 4) {
            const std::string_view code = line.substr(space + 1, 3);
            if (std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
                m_status = std::stoi(std::string(code));
            if (line.size() > space + 4)
                m_statusText = std::string(Trim(line.substr(space + 5)));
        }
        return;
    }
    if (m_headersDone)
        return;  // trailers of a chunked body
    if (line.empty()) {
        m_headersDone = m_status >= 200;
        return;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !m_headers.empty()) {
        m_headers.back().second += ' ';
        m_headers.back().second += Trim(line);
        return;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return;
    m_headers.emplace_back(std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1))));
}

bool CHttpRequest::IsRedirect() const
{
    const bool redirectStatus =
        m_status == 301 || m_status == 302 || m_status == 303 || m_status == 307 || m_status == 308;
    return redirectStatus && Header("Location").has_value();
}

DWORD CHttpRequest::FollowRedirect()
{
    if (++m_redirects > kMaxRedirects)
        return ERROR_HTTP_REDIRECT_FAILED;
    CParsedUrl target(m_url);
    const std::string fromScheme = target.Part(CURLUPART_SCHEME);
    if (const DWORD error = target.Resolve(*Header("Location")))
        return error;
    if (const DWORD error = CheckParsed(target)) {
        const bool downgrade = fromScheme == "https" && target.Part(CURLUPART_SCHEME) == "http";
        return downgrade ? ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR : error;
    }
    // 303, and 301/302 after a POST, continue as a GET without the body, as
    // browsers do; 307 and 308 repeat the request as it was.
    if (m_status == 303 || ((m_status == 301 || m_status == 302) && m_method == "POST")) {
        if (m_method != "HEAD")
            m_method = "GET";
        m_body.clear();
        m_hasBody = false;
        std::erase_if(m_requestHeaders, [](const auto& header) { return EqualsNoCase(header.first, "Content-Type"); });
    }
    StopTransfer();
    m_url = target.Part(CURLUPART_URL);
    return 0;
}

DWORD CHttpRequest::Send()
{
    if (m_url.empty())
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (m_cancelled)
        return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    StopTransfer();
    m_redirects = 0;
    const bool followRedirects = !CarriesCredentials();
    for (;;) {
        if (const DWORD error = StartTransfer())
            return Fail(error);
        if (const DWORD error = Pump([this] { return m_headersDone; }))
            return Fail(error);
        if (!m_headersDone)
            return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE);
        if (!followRedirects || !IsRedirect())
            return m_lastError = 0;
        if (const DWORD error = FollowRedirect())
            return Fail(error);
    }
}

std::string CHttpRequest::StatusText() const
{
    if (!m_statusText.empty() || m_status == 0)
        return m_statusText;
    return StandardReasonPhrase(m_status);
}

std::optional<std::string> CHttpRequest::Header(std::string_view name) const
{
    for (const auto& header : m_headers) {
        if (EqualsNoCase(header.first, name))
            return header.second;
    }
    return std::nullopt;
}

std::string CHttpRequest::RawHeaders() const
{
    std::string block;
    for (const auto& [name, value] : m_headers)
        block += name + ": " + value + "\r\n";
    return block;
}

std::optional<std::uint64_t> CHttpRequest::ContentLength() const
{
    const std::optional<std::string> encoding = Header("Transfer-Encoding");
    if (encoding && !EqualsNoCase(*encoding, "identity"))
        return std::nullopt;
    const std::optional<std::string> length = Header("Content-Length");
    if (!length || length->empty() || length->size() > 19 ||
        !std::all_of(length->begin(), length->end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoull(*length);
}

DWORD CHttpRequest::QueryDataAvailable(std::size_t& available)
{
    available = 0;
    if (!m_headersDone)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (const DWORD error = Pump([this] { return m_pending.size() > m_pendingStart; }))
        return Fail(error);
    available = m_pending.size() - m_pendingStart;
    return m_lastError = 0;
}

DWORD CHttpRequest::Read(void* buffer, std::size_t size, std::size_t& read)
{
    read = 0;
    if (!m_headersDone)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    auto* out = static_cast<char*>(buffer);
    while (read < size) {
        if (const DWORD error = Pump([this] { return m_pending.size() > m_pendingStart; }))
            return Fail(error);
        const size_t waiting = m_pending.size() - m_pendingStart;
        if (waiting == 0)
            break;  // the end of the body
        const size_t n = std::min(waiting, size - read);
        std::memcpy(out + read, m_pending.data() + m_pendingStart, n);
        read += n;
        m_pendingStart += n;
        if (m_pendingStart == m_pending.size()) {
            m_pending.clear();
            m_pendingStart = 0;
        }
    }
    return m_lastError = 0;
}

void CHttpRequest::Cancel()
{
    m_cancelled = true;
    curl_multi_wakeup(m_session.m_connections->multi);
}

// ---------------------------------------------------------------------------
// Cookies

DWORD SetCookie(std::string_view url, std::string_view name, std::string_view data, DWORD flags)
{
    EnsureCurlInitialised();
    const CParsedUrl parsed(url);
    if (parsed.Error())
        return parsed.Error();
    const std::string scheme = parsed.Part(CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https")
        return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    const std::string host = ToLowerAscii(parsed.Part(CURLUPART_HOST));

    const size_t semicolon = data.find(';');
    const std::string_view value = Trim(data.substr(0, semicolon));
    const auto badCookieText = [](std::string_view text) {
        return std::any_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ';' || c == '\t';
        });
    };
    if (!IsToken(name) || name.find('=') != std::string_view::npos || badCookieText(value))
        return ERROR_INVALID_PARAMETER;

    CookieLine cookie;
    cookie.name = std::string(name);
    cookie.value = std::string(value);
    cookie.domain = host;
    cookie.path = DefaultCookiePath(parsed.Part(CURLUPART_PATH));
    cookie.secure = (flags & INTERNET_COOKIE_IS_SECURE) != 0;
    cookie.httpOnly = (flags & INTERNET_COOKIE_HTTPONLY) != 0;

    std::string_view attributes = semicolon == std::string_view::npos ? std::string_view() : data.substr(semicolon + 1);
    while (!attributes.empty()) {
        const size_t end = attributes.find(';');
        const std::string_view attribute = Trim(attributes.substr(0, end));
        attributes = end == std::string_view::npos ? std::string_view() : attributes.substr(end + 1);
        const size_t equals = attribute.find('=');
        const std::string key = ToLowerAscii(Trim(attribute.substr(0, equals)));
        const std::string_view argument =
            equals == std::string_view::npos ? std::string_view() : Trim(attribute.substr(equals + 1));
        if (badCookieText(argument))
            return ERROR_INVALID_PARAMETER;
        if (key == "secure") {
            cookie.secure = true;
        } else if (key == "httponly") {
            cookie.httpOnly = true;
        } else if (key == "path" && !argument.empty() && argument.front() == '/') {
            cookie.path = std::string(argument);
        } else if (key == "domain" && !argument.empty()) {
            std::string domain = ToLowerAscii(argument);
            if (domain.front() == '.')
                domain.erase(0, 1);
            // Only the host itself or a parent of it that is more than a
            // top-level name; never another site.
            const bool parent = host.size() > domain.size() && domain.find('.') != std::string::npos &&
                                host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
                                host[host.size() - domain.size() - 1] == '.';
            if (domain != host && !parent)
                return ERROR_INVALID_PARAMETER;
            cookie.domain = domain;
            cookie.tailMatch = true;
        } else if (key == "expires") {
            const time_t when = curl_getdate(std::string(argument).c_str(), nullptr);
            if (when > 0)
                cookie.expires = when;
        } else if (key == "max-age" && !argument.empty() &&
                   std::all_of(argument.begin(), argument.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            cookie.expires = static_cast<long long>(std::time(nullptr)) +
                             std::min<long long>(std::stoll(std::string(argument.substr(0, 12))), 400LL * 86400);
        }
    }

    std::string line = cookie.httpOnly ? "#HttpOnly_" : "";
    line += (cookie.tailMatch ? "." : "") + cookie.domain + "\t" + (cookie.tailMatch ? "TRUE" : "FALSE") + "\t" +
            cookie.path + "\t" + (cookie.secure ? "TRUE" : "FALSE") + "\t" + std::to_string(cookie.expires) + "\t" +
            cookie.name + "\t" + cookie.value;
    return CookieStore().Add(line) ? 0 : ERROR_INTERNET_INTERNAL_ERROR;
}

DWORD GetCookie(std::string_view url, std::string_view name, std::string& cookies, bool withHttpOnly)
{
    cookies.clear();
    EnsureCurlInitialised();
    const CParsedUrl parsed(url);
    if (parsed.Error())
        return parsed.Error();
    const std::string scheme = parsed.Part(CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https")
        return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    const std::string host = ToLowerAscii(parsed.Part(CURLUPART_HOST));
    const std::string path = parsed.Part(CURLUPART_PATH);
    const long long now = static_cast<long long>(std::time(nullptr));
    // Loopback counts as a secure context, as it does for the transfers.
    const bool secureContext = scheme == "https" || IsLoopbackHost(host);

    std::vector<CookieLine> matches;
    for (const std::string& text : CookieStore().Lines()) {
        std::optional<CookieLine> cookie = ParseCookieLine(text);
        if (!cookie || (cookie->httpOnly && !withHttpOnly) || (cookie->secure && !secureContext))
            continue;
        if ((cookie->expires != 0 && cookie->expires <= now) || !DomainMatches(*cookie, host) ||
            !PathMatches(cookie->path, path))
            continue;
        if (!name.empty() && cookie->name != name)
            continue;
        matches.push_back(std::move(*cookie));
    }
    if (matches.empty())
        return ERROR_NO_MORE_ITEMS;
    std::stable_sort(matches.begin(), matches.end(),
                     [](const CookieLine& a, const CookieLine& b) { return a.path.size() > b.path.size(); });
    for (const CookieLine& cookie : matches) {
        if (!cookies.empty())
            cookies += "; ";
        cookies += cookie.name + "=" + cookie.value;
    }
    return 0;
}

}  // namespace winx
