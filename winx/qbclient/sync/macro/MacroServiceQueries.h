#pragma once
// The three JSON queries of the macro service, each a delegate for the
// macro-service worker (MacroServiceClientController.h):
//
//   CQuerySummaryDelegate       /third/ast/client/summary/generateSummary
//   CQueryAccountBindDelegate   /third/businessService/business/getConnection
//   CQueryImportStatusDelegate  /third/businessService/business/getAbleToMigrateStatus
//
// A caller builds the request (Build...Request, on its own thread), makes
// the delegate with its callback, queues it and drops its reference:
//
//     CRefCountPtr<CQueryImportStatusDelegate> query(
//         new CQueryImportStatusDelegate(BuildQueryImportStatusRequest(), onStatus));
//     CMacroServiceClientController::Instance()->GetRequestThread().AddDelegate(query.Get());
//
// The exchange, the parse and the callback run on the worker thread; a
// callback that touches windows posts a deferred call. Requests go to
// "https://" and the active bootstrap profile's service host. Bodies are
// compact JSON with their members in name order. The queries whose token
// travels in the body follow no redirect, like the one with an "auth"
// header; no request or token is ever logged, and the service's texts
// reach the log only as short one-line excerpts.

#include "qbclient/api/clients/MacroServiceClient.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CBuffer;

struct MacroServiceRequest {
    CString url;
    CString method;
    CString body;
    std::vector<std::pair<CString, CString>> headers;
    // The body holds a token: the request must follow no redirect.
    bool bodyCarriesCredentials = false;
};

// The "commonResponse" envelope of the business-service answers.
struct MacroSerivceCommonResponse {
    CString msg;
    CString protoStatus;
    int status = 0;
};

namespace CRestfulRequest {
// 0: the answer was received and parsed; 1: anything else.
enum Error : int { NoError = 0, Failed = 1 };
}  // namespace CRestfulRequest

// The "code" of the summary answer's envelope; 200 on success, 0 when no
// envelope was read.
using ESummaryResultCode = int;
inline constexpr ESummaryResultCode kSummaryResultOk = 200;

namespace qbmacro {

inline constexpr const char16_t* kGenerateSummaryPath = u"/third/ast/client/summary/generateSummary";
inline constexpr const char16_t* kAccountBindPath = u"/third/businessService/business/getConnection";
inline constexpr const char16_t* kImportStatusPath = u"/third/businessService/business/getAbleToMigrateStatus";

// The session token while it is fresh, else the long-session token.
inline constexpr DWORD kSessionTokenMaxAgeMs = 3300000;

}  // namespace qbmacro

// ---- builders ----

// The auth and business_auth headers are filled when the delegate runs
// (the business authentication may have to be renewed, which must not
// block the caller's thread); the other headers and the body are final.
MacroServiceRequest BuildGenerateSummaryRequest(const CString& noteGuid, const CString& shardId,
                                                const CString& shareKeyOrGlobalId);
MacroServiceRequest BuildQueryAccountBindRequest(int type, int source);
MacroServiceRequest BuildQueryImportStatusRequest();

// ---- parsers ----

bool ParseGenerateSummaryResult(CBuffer& body, CString& summary, ESummaryResultCode& code);
bool ParseQueryAccountBindResult(CBuffer& body, CString& fullName, bool& hasConnection,
                                 MacroSerivceCommonResponse& response);
bool ParseQueryImportStatusResult(CBuffer& body, bool& ableToMigrate, MacroSerivceCommonResponse& response);

// ---- delegates ----

// The part the three share: the request and the exchange.
class CMacroServiceQueryDelegate : public qbsync::CMacroServiceClientDelegate {
protected:
    explicit CMacroServiceQueryDelegate(MacroServiceRequest request) : m_request(std::move(request)) {}

    // Sends the request on the worker and reads a 200 answer's body; false
    // for every failure (nothing is logged).
    bool Exchange(qbsync::CMacroServiceClient& client, const char16_t* threadName, CBuffer& body);

    MacroServiceRequest m_request;
};

class CQuerySummaryDelegate : public CMacroServiceQueryDelegate {
public:
    using Callback = std::function<void(const CString& summary, ESummaryResultCode code)>;

    CQuerySummaryDelegate(MacroServiceRequest request, Callback callback);
    ~CQuerySummaryDelegate() override;
    bool Execute(qbsync::CMacroServiceClient& client) override;

private:
    Callback m_callback;
};

class CQueryAccountBindDelegate : public CMacroServiceQueryDelegate {
public:
    using Callback = std::function<void(CRestfulRequest::Error error, const MacroSerivceCommonResponse& response,
                                        const CString& fullName, bool hasConnection)>;

    // The callback is held weakly: once its owner lets it go (or replaces
    // it for a newer request), the answer is dropped.
    CQueryAccountBindDelegate(MacroServiceRequest request, const std::shared_ptr<Callback>& callback);
    ~CQueryAccountBindDelegate() override;
    bool Execute(qbsync::CMacroServiceClient& client) override;

private:
    std::weak_ptr<Callback> m_callback;
};

class CQueryImportStatusDelegate : public CMacroServiceQueryDelegate {
public:
    using Callback = std::function<void(CRestfulRequest::Error error, const MacroSerivceCommonResponse& response,
                                        bool ableToMigrate)>;

    CQueryImportStatusDelegate(MacroServiceRequest request, Callback callback);
    ~CQueryImportStatusDelegate() override;
    bool Execute(qbsync::CMacroServiceClient& client) override;

private:
    Callback m_callback;
};
