#include "qbclient/sync/macro/MacroServiceQueries.h"

#include "qbclient/sync/base/AuthTokenProvider.h"
#include "qbclient/sync/base/LogExcerpt.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"

#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/app/base/identity/BootstrapProfile.h"
#include "qbclient/app/base/identity/Context.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/json/JSONReader.h"
#include "qbclient/core/json/JSONValue.h"
#include "qbclient/core/net/XMLHTTPRequest.h"
#include "qbclient/core/threads/ThreadName.h"

#include <map>

namespace {

constexpr const char16_t* kAuthHeader = u"auth";
constexpr const char16_t* kBusinessAuthHeader = u"business_auth";

template <class... Args>
void LogDebug(const char16_t* format, Args... args)
{
    qb::ProcessLogger().LogDebug(format, args...);
}

CString ServiceUrl(const char16_t* path)
{
    CString url(u"https://");
    url += GetActiveBootstrapServiceHost();
    url += path;
    return url;
}

CString FreshAuthToken()
{
    const auto provider = qbsync::GetAuthTokenProvider();
    return provider ? CString(std::string_view(provider->GetAuthToken())) : CString();
}

CString CompactJson(const CJSONObject& object)
{
    CString text;
    if (!object.ToString(text, JSON_COMPACT))
        text.Empty();
    return text;
}

// The headers every query sends after its own.
void AddCommonHeaders(MacroServiceRequest& request)
{
    request.headers.emplace_back(u"User-Agent", Context::GetUserAgent());
    request.headers.emplace_back(u"Cache-Control", u"no-cache");
    request.headers.emplace_back(u"If-Modified-Since", u"0");
}

// A service text on one short line, for the log.
CString Excerpt(const CString& text)
{
    return CString(std::string_view(qbsync::LogExcerpt(text.ToUtf8())));
}

std::unique_ptr<CJSONObject> ParseObject(CBuffer& body)
{
    CJSONReader reader;
    std::unique_ptr<CJSONValue> value = reader.ParseBuffer(body);
    if (!value || !value->IsObject())
        return nullptr;
    return std::unique_ptr<CJSONObject>(static_cast<CJSONObject*>(value.release()));
}

// The business-service envelope; false when it is not an object.
bool ReadCommonResponse(const CJSONObject& root, MacroSerivceCommonResponse& response)
{
    const CJSONObject* common = root.GetObject(u"commonResponse");
    if (!common)
        return false;
    common->GetString(u"msg", response.msg);
    UINT status = 0;
    if (common->GetUInt(u"status", status))
        response.status = static_cast<int>(status);
    common->GetString(u"protoStatus", response.protoStatus);
    return true;
}

// Fills the query's auth headers when it runs: the business authentication
// is renewed here, on the worker, when it is due.
void FillSummaryAuthHeaders(MacroServiceRequest& request)
{
    const auto provider = qbsync::GetAuthTokenProvider();
    CString authToken;
    CString businessToken;
    if (provider) {
        authToken = CString(std::string_view(provider->GetAuthToken()));
        CBaseController* controller = CBaseController::Instance();
        CQBBase* base = controller ? controller->GetNoteDatabase() : nullptr;
        if (base && base->IsOpen()) {
            qbsync::CQBBaseNoteDatabase database(*base);
            provider->EnsureBusinessAuthenticated(&database);
        }
        businessToken = CString(std::string_view(provider->GetBusinessAuthToken()));
    }
    for (auto& [name, value] : request.headers) {
        if (name == kAuthHeader)
            value = authToken;
        else if (name == kBusinessAuthHeader)
            value = businessToken;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Builders

MacroServiceRequest BuildGenerateSummaryRequest(const CString& noteGuid, const CString& shardId,
                                                const CString& shareKeyOrGlobalId)
{
    MacroServiceRequest request;
    request.url = ServiceUrl(qbmacro::kGenerateSummaryPath);
    request.method = u"POST";
    request.headers.emplace_back(kAuthHeader, CString());
    request.headers.emplace_back(kBusinessAuthHeader, CString());
    request.headers.emplace_back(u"Content-Type", u"application/json");
    AddCommonHeaders(request);
    CJSONObject body;
    body.AddString(u"noteGuid", noteGuid);
    body.AddString(u"shardId", shardId);
    body.AddString(u"shareKeyOrGlobalId", shareKeyOrGlobalId);
    request.body = CompactJson(body);
    return request;
}

MacroServiceRequest BuildQueryAccountBindRequest(int type, int source)
{
    MacroServiceRequest request;
    request.url = ServiceUrl(qbmacro::kAccountBindPath);
    request.method = u"POST";
    request.headers.emplace_back(u"Content-Type", u"application/json");
    AddCommonHeaders(request);
    CJSONObject body;
    body.AddString(u"clAuthToken", FreshAuthToken());
    body.SetNumber(u"source", source);
    body.SetNumber(u"type", type);
    request.body = CompactJson(body);
    request.bodyCarriesCredentials = true;
    return request;
}

MacroServiceRequest BuildQueryImportStatusRequest()
{
    MacroServiceRequest request;
    request.url = ServiceUrl(qbmacro::kImportStatusPath);
    request.method = u"POST";
    request.headers.emplace_back(u"Content-Type", u"application/json");
    const auto provider = qbsync::GetAuthTokenProvider();
    CJSONObject body;
    body.AddString(u"clAuthToken", provider ? CString(std::string_view(provider->GetAccountAuthToken())) : CString());
    request.body = CompactJson(body);
    request.bodyCarriesCredentials = true;
    return request;
}

// ---------------------------------------------------------------------------
// Parsers

bool ParseGenerateSummaryResult(CBuffer& body, CString& summary, ESummaryResultCode& code)
{
    const std::unique_ptr<CJSONObject> root = ParseObject(body);
    if (!root)
        return false;
    const CJSONObject* common = root->GetObject(u"commonResponse");
    if (!common)
        return false;
    int value = 0;
    code = common->GetInt(u"code", value) ? value : 0;
    const CString commonCode = GetJsonStringOr(*common, u"commonCode", CString());
    const CString msg = GetJsonStringOr(*common, u"msg", CString());
    if (code != kSummaryResultOk) {
        LogDebug(u"ParseGenerateSummaryResult() code:%d, commonCode:%s, msg:%s\n", code,
                 Excerpt(commonCode).GetString(), Excerpt(msg).GetString());
        return false;
    }
    const CJSONObject* info = root->GetObject(u"summaryInfo");
    if (!info)
        return false;
    CString text;
    if (!info->ToString(text, JSON_COMPACT))
        return false;
    summary = std::move(text);
    return true;
}

bool ParseQueryAccountBindResult(CBuffer& body, CString& fullName, bool& hasConnection,
                                 MacroSerivceCommonResponse& response)
{
    const std::unique_ptr<CJSONObject> root = ParseObject(body);
    if (!root || !ReadCommonResponse(*root, response))
        return false;
    if (response.status != 0)
        LogDebug(u"ParseQueryAccountBindResult() status:%d, protoStatus:%s, msg:%s\n", response.status,
                 Excerpt(response.protoStatus).GetString(), Excerpt(response.msg).GetString());
    const CJSONObject* data = root->GetObject(u"data");
    if (!data)
        return false;
    bool connected = false;
    hasConnection = data->GetBool(u"hasConnection", connected) && connected;
    fullName = data->GetStringOrEmpty(u"fullName");
    return true;
}

bool ParseQueryImportStatusResult(CBuffer& body, bool& ableToMigrate, MacroSerivceCommonResponse& response)
{
    const std::unique_ptr<CJSONObject> root = ParseObject(body);
    if (!root || !ReadCommonResponse(*root, response))
        return false;
    if (response.status != 0) {
        LogDebug(u"ParseQueryImportStatusResult() status:%d, protoStatus:%s, msg:%s\n", response.status,
                 Excerpt(response.protoStatus).GetString(), Excerpt(response.msg).GetString());
        return false;
    }
    bool able = false;
    ableToMigrate = root->GetBool(u"ableToMigrate", able) && able;
    return true;
}

// ---------------------------------------------------------------------------
// The exchange

bool CMacroServiceQueryDelegate::Exchange(qbsync::CMacroServiceClient& client, const char16_t* threadName,
                                          CBuffer& body)
{
    SetThreadNameW(threadName, kCurrentThreadId);
    if (m_request.url.IsEmpty() || m_request.method.IsEmpty())
        return false;
    auto request = std::make_shared<CXMLHTTPRequest>();
    request->Create();
    const qbsync::CActiveExchange exchange(&client, request);
    if (!exchange.IsAllowed())
        return false;
    bool answered = request->Open(m_request.method, m_request.url);
    if (answered && m_request.bodyCarriesCredentials)
        request->SetBodyCarriesCredentials();
    for (const auto& [name, value] : m_request.headers) {
        if (!answered)
            break;
        answered = request->SetRequestHeader(name, value);
    }
    answered = answered && request->Send(m_request.body);
    std::map<CString, CString> headers;
    answered = answered && request->GetAllResponseHeaders(headers);
    LONG status = 0;
    answered = answered && request->GetStatus(status);
    if (answered)
        client.SetLastStatus(status);
    answered = answered && status == 200 && request->GetResponseBody(body);
    request->Release();
    return answered;
}

// ---------------------------------------------------------------------------
// The delegates

CQuerySummaryDelegate::CQuerySummaryDelegate(MacroServiceRequest request, Callback callback)
    : CMacroServiceQueryDelegate(std::move(request)), m_callback(std::move(callback))
{
    LogDebug(u"CQuerySummaryDelegate::ctor: %08x\n", qb::AddressForLog(this));
}

CQuerySummaryDelegate::~CQuerySummaryDelegate()
{
    LogDebug(u"CQuerySummaryDelegate::dtor: %08x\n", qb::AddressForLog(this));
}

bool CQuerySummaryDelegate::Execute(qbsync::CMacroServiceClient& client)
{
    FillSummaryAuthHeaders(m_request);
    CBuffer body;
    CString summary;
    ESummaryResultCode code = 0;
    if (Exchange(client, u"QuerySummaryDelegateThread", body))
        ParseGenerateSummaryResult(body, summary, code);
    if (m_callback)
        m_callback(summary, code);
    return true;
}

CQueryAccountBindDelegate::CQueryAccountBindDelegate(MacroServiceRequest request,
                                                     const std::shared_ptr<Callback>& callback)
    : CMacroServiceQueryDelegate(std::move(request)), m_callback(callback)
{
    LogDebug(u"CQueryAccountBindDelegate::ctor: %08x\n", qb::AddressForLog(this));
}

CQueryAccountBindDelegate::~CQueryAccountBindDelegate()
{
    LogDebug(u"CQueryAccountBindDelegate::dtor: %08x\n", qb::AddressForLog(this));
}

bool CQueryAccountBindDelegate::Execute(qbsync::CMacroServiceClient& client)
{
    CBuffer body;
    MacroSerivceCommonResponse response;
    CString fullName;
    bool hasConnection = false;
    const bool parsed = Exchange(client, u"QueryAccountBindDelegateThread", body) &&
                        ParseQueryAccountBindResult(body, fullName, hasConnection, response);
    if (const std::shared_ptr<Callback> callback = m_callback.lock())
        (*callback)(parsed ? CRestfulRequest::NoError : CRestfulRequest::Failed, response, fullName, hasConnection);
    return true;
}

CQueryImportStatusDelegate::CQueryImportStatusDelegate(MacroServiceRequest request, Callback callback)
    : CMacroServiceQueryDelegate(std::move(request)), m_callback(std::move(callback))
{
    LogDebug(u"CQueryImportStatusDelegate::ctor: %08x\n", qb::AddressForLog(this));
}

CQueryImportStatusDelegate::~CQueryImportStatusDelegate()
{
    LogDebug(u"CQueryImportStatusDelegate::dtor: %08x\n", qb::AddressForLog(this));
}

bool CQueryImportStatusDelegate::Execute(qbsync::CMacroServiceClient& client)
{
    CBuffer body;
    MacroSerivceCommonResponse response;
    bool ableToMigrate = false;
    const bool parsed = Exchange(client, u"QueryImportStatusDelegateThread", body) &&
                        ParseQueryImportStatusResult(body, ableToMigrate, response);
    if (m_callback)
        m_callback(parsed ? CRestfulRequest::NoError : CRestfulRequest::Failed, response, ableToMigrate);
    return true;
}
