// The three macro-service queries against the stand-in served over TLS
// under the service's host name, verified against a test CA: what is sent
// (header order, compact bodies with sorted members, no redirect for a
// token in the body), how each answer is read, and the refusal of a
// certificate of another name or another CA before any request is made.

#include "qbclient/sync/macro/MacroServiceClientController.h"
#include "qbclient/sync/macro/MacroServiceQueries.h"

#include "qbclient/api/tests/StandInFixture.h"

#include "qbclient/app/base/identity/BootstrapProfile.h"
#include "qbclient/app/base/identity/Context.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/net/XMLHTTPRequest.h"

#include "platform/Http.h"

#include "testing/HttpTestServer.h"
#include "testing/HttpTestTrust.h"
#include "testing/RecordingLogger.h"
#include "testing/TestCertificateAuthority.h"
#include "testing/Waits.h"
#include "testing/service/StandInService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace {

using coralink::testing::CStandInService;
using coralink::testing::CTestCertificateAuthority;
using coralink::testing::StandInMacroAnswer;
using coralink::testing::StandInRequest;
using coralink::testing::WaitUntil;

constexpr const char* kHost = "service.coralink.test";

class CTestProfile : public IBootstrapProfileSource {
public:
    CString GetActiveProfileName() const override { return u"Quillbox-China"; }
    CString GetActiveServiceHost() const override { return CString(kHost); }
};

CBuffer BufferOf(const std::string& text)
{
    CBuffer buffer;
    buffer.Append(text.data(), static_cast<UINT>(text.size()));
    return buffer;
}

// The answers of one delegate run.
struct SummaryOutcome {
    CString summary;
    int code = -1;
};
struct BusinessOutcome {
    int error = -1;
    MacroSerivceCommonResponse response;
    CString fullName;
    bool flag = false;
};

class MacroServiceQueriesTest : public ::testing::Test {
protected:
    static CTestCertificateAuthority& Authority()
    {
        static CTestCertificateAuthority authority;
        return authority;
    }

    void SetUp() override
    {
        ASSERT_TRUE(service.StartTls(Authority().IssueServerCertificate(kHost)));
        trust.emplace(Authority().CertificatePem(),
                      std::vector<coralink::testing::HttpTestRoute>{{kHost, 443, service.Port()}});
        qb::SetBootstrapProfileSource(std::make_shared<CTestProfile>());
        qbsync::SetAuthTokenProvider(provider);
    }
    void TearDown() override
    {
        CMacroServiceClientController::Instance()->OnBaseClosing();
        qbsync::SetAuthTokenProvider(nullptr);
        qb::SetBootstrapProfileSource(nullptr);
        trust.reset();
        service.Stop();
    }

    template <class Delegate>
    void Run(const CRefCountPtr<Delegate>& delegate)
    {
        CMacroServiceClientController::Instance()->GetRequestThread().AddDelegate(delegate.Get());
        ASSERT_TRUE(WaitUntil([&] { return WaitForSingleObject(delegate->GetDoneEvent(), 0) == WAIT_OBJECT_0; }));
    }

    SummaryOutcome Summary()
    {
        SummaryOutcome outcome;
        CRefCountPtr<CQuerySummaryDelegate> query(new CQuerySummaryDelegate(
            BuildGenerateSummaryRequest(u"0b1e7c2a-0000-4000-8000-000000000001", u"s1", u"key"),
            [&](const CString& summary, ESummaryResultCode code) {
                outcome.summary = summary;
                outcome.code = code;
            }));
        Run(query);
        return outcome;
    }

    BusinessOutcome AccountBind()
    {
        BusinessOutcome outcome;
        auto callback = std::make_shared<CQueryAccountBindDelegate::Callback>(
            [&](CRestfulRequest::Error error, const MacroSerivceCommonResponse& response, const CString& fullName,
                bool hasConnection) {
                outcome = {error, response, fullName, hasConnection};
            });
        CRefCountPtr<CQueryAccountBindDelegate> query(
            new CQueryAccountBindDelegate(BuildQueryAccountBindRequest(2, 0), callback));
        Run(query);
        return outcome;
    }

    BusinessOutcome ImportStatus()
    {
        BusinessOutcome outcome;
        CRefCountPtr<CQueryImportStatusDelegate> query(new CQueryImportStatusDelegate(
            BuildQueryImportStatusRequest(),
            [&](CRestfulRequest::Error error, const MacroSerivceCommonResponse& response, bool ableToMigrate) {
                outcome = {error, response, CString(), ableToMigrate};
            }));
        Run(query);
        return outcome;
    }

    void Answer(const char16_t* path, int status, const std::string& body)
    {
        service.SetMacroAnswer(CString(path).ToUtf8(), StandInMacroAnswer{status, body, "application/json"});
    }

    // The request headers the client chose, in order (not those curl adds).
    static std::vector<std::string> ChosenHeaders(const StandInRequest& request)
    {
        std::vector<std::string> names;
        for (const auto& [name, value] : request.headers)
            if (name != "Host" && name != "Accept" && name != "Content-Length")
                names.push_back(name + ": " + value);
        return names;
    }

    CStandInService service;
    std::optional<coralink::testing::CHttpTestTrustScope> trust;
    std::shared_ptr<standin_test::CFixedTokenProvider> provider = std::make_shared<standin_test::CFixedTokenProvider>();
    coralink::testing::CRecordingLogger log;
};

TEST_F(MacroServiceQueriesTest, SummaryRequestSendsTokensInHeaderOrderAndACompactSortedBody)
{
    Answer(qbmacro::kGenerateSummaryPath, 200,
           R"({"commonResponse":{"code":200,"commonCode":"OK","msg":""},"summaryInfo":{"text":"Short","b":[1, 2]}})");
    const SummaryOutcome outcome = Summary();
    EXPECT_EQ(outcome.code, 200);
    EXPECT_EQ(outcome.summary, CString(u"{\"b\":[1,2],\"text\":\"Short\"}"));

    const std::vector<StandInRequest> requests = service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/third/ast/client/summary/generateSummary");
    const std::string agent = Context::GetUserAgent().ToUtf8();
    EXPECT_EQ(ChosenHeaders(requests[0]),
              (std::vector<std::string>{"auth: " + provider->accountToken, "business_auth: " + provider->businessToken,
                                        "Content-Type: application/json", "User-Agent: " + agent,
                                        "Cache-Control: no-cache", "If-Modified-Since: 0"}));
    EXPECT_EQ(requests[0].body, R"({"noteGuid":"0b1e7c2a-0000-4000-8000-000000000001","shardId":"s1","shareKeyOrGlobalId":"key"})");
}

TEST_F(MacroServiceQueriesTest, BusinessQueriesCarryTheTokenInTheBodyOnly)
{
    Answer(qbmacro::kAccountBindPath, 200, R"({"commonResponse":{"status":0},"data":{}})");
    Answer(qbmacro::kImportStatusPath, 200, R"({"commonResponse":{"status":0}})");
    AccountBind();
    ImportStatus();
    const std::vector<StandInRequest> requests = service.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string agent = Context::GetUserAgent().ToUtf8();
    EXPECT_EQ(ChosenHeaders(requests[0]), (std::vector<std::string>{"Content-Type: application/json", "User-Agent: " + agent,
                                                                     "Cache-Control: no-cache", "If-Modified-Since: 0"}));
    EXPECT_EQ(requests[0].body, R"({"clAuthToken":")" + provider->accountToken + R"(","source":0,"type":2})");
    EXPECT_EQ(ChosenHeaders(requests[1]), (std::vector<std::string>{"Content-Type: application/json"}));
    EXPECT_EQ(requests[1].body, R"({"clAuthToken":")" + provider->accountToken + R"("})");
    EXPECT_FALSE(log.Contains(provider->accountToken));
}

TEST_F(MacroServiceQueriesTest, SummaryAnswersTable)
{
    struct Case {
        const char* name;
        int status;
        std::string body;
        int code;
        bool logged;
    };
    const Case cases[] = {
        {"no summaryInfo", 200, R"({"commonResponse":{"code":200}})", 200, false},
        {"code 403", 200, R"({"commonResponse":{"code":403,"commonCode":"DENIED","msg":"no\nway"}})", 403, true},
        {"HTTP 500", 500, R"({"commonResponse":{"code":200},"summaryInfo":{}})", 0, false},
        {"not JSON", 200, "<html>", 0, false},
        {"no envelope", 200, R"({"summaryInfo":{}})", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        Answer(qbmacro::kGenerateSummaryPath, c.status, c.body);
        const SummaryOutcome outcome = Summary();
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_TRUE(outcome.summary.IsEmpty());
        EXPECT_EQ(log.Contains("ParseGenerateSummaryResult()"), c.logged);
        if (c.code == 403) {
            EXPECT_TRUE(log.Contains("ParseGenerateSummaryResult() code:403, commonCode:DENIED, msg:no way"));
        }
    }
}

TEST_F(MacroServiceQueriesTest, BusinessAnswersTable)
{
    struct Case {
        const char* name;
        const char16_t* path;
        int status;
        std::string body;
        int error;
        int serviceStatus;
        bool flag;
    };
    const Case cases[] = {
        {"bind: status 5 with data", qbmacro::kAccountBindPath, 200,
         R"({"commonResponse":{"status":5,"protoStatus":"P","msg":"m"},"data":{"hasConnection":true,"fullName":"Ann"}})", 0, 5, true},
        {"bind: no data", qbmacro::kAccountBindPath, 200, R"({"commonResponse":{"status":0}})", 1, 0, false},
        {"bind: HTTP 500", qbmacro::kAccountBindPath, 500, R"({"commonResponse":{"status":0},"data":{}})", 1, 0, false},
        {"import: status 0 without ableToMigrate", qbmacro::kImportStatusPath, 200, R"({"commonResponse":{"status":0}})", 0, 0, false},
        {"import: able", qbmacro::kImportStatusPath, 200, R"({"commonResponse":{"status":0},"ableToMigrate":true})", 0, 0, true},
        {"import: status 3", qbmacro::kImportStatusPath, 200, R"({"commonResponse":{"status":3},"ableToMigrate":true})", 1, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer(c.path, c.status, c.body);
        const bool bind = CString(c.path) == CString(qbmacro::kAccountBindPath);
        const BusinessOutcome outcome = bind ? AccountBind() : ImportStatus();
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.response.status, c.serviceStatus);
        EXPECT_EQ(outcome.flag, c.flag);
    }
    EXPECT_TRUE(log.Contains("ParseQueryAccountBindResult() status:5, protoStatus:P, msg:m"));
    EXPECT_TRUE(log.Contains("ParseQueryImportStatusResult() status:3"));
}

TEST_F(MacroServiceQueriesTest, ReleasedAccountBindCallbackIsNotCalled)
{
    Answer(qbmacro::kAccountBindPath, 200, R"({"commonResponse":{"status":0},"data":{}})");
    bool called = false;
    auto callback = std::make_shared<CQueryAccountBindDelegate::Callback>(
        [&](CRestfulRequest::Error, const MacroSerivceCommonResponse&, const CString&, bool) { called = true; });
    CRefCountPtr<CQueryAccountBindDelegate> query(new CQueryAccountBindDelegate(BuildQueryAccountBindRequest(2, 0), callback));
    callback.reset();
    Run(query);
    EXPECT_FALSE(called);
    EXPECT_EQ(service.Requests().size(), 1u);
}

TEST_F(MacroServiceQueriesTest, RedirectOfATokenInTheBodyIsNotFollowed)
{
    coralink::testing::StandInHttpFault redirect;
    redirect.status = 307;
    redirect.reason = "Temporary Redirect";
    redirect.body = "";
    redirect.headers = {{"Location", "https://service.coralink.test/third/elsewhere"}};
    service.InjectHttpFault(CString(qbmacro::kImportStatusPath).ToUtf8(), redirect);
    Answer(u"/third/elsewhere", 200, R"({"commonResponse":{"status":0},"ableToMigrate":true})");
    EXPECT_EQ(ImportStatus().error, 1);
    ASSERT_EQ(service.Requests().size(), 1u);
}

TEST_F(MacroServiceQueriesTest, CertificateOfAnotherNameOrAnotherCaIsRefusedBeforeAnyRequest)
{
    CTestCertificateAuthority stranger("Stranger CA");
    const struct {
        const char* name;
        coralink::testing::TestCertificate certificate;
    } cases[] = {
        {"another name", Authority().IssueServerCertificate("other.coralink.test")},
        {"another CA", stranger.IssueServerCertificate(kHost)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CStandInService impostor;
        ASSERT_TRUE(impostor.StartTls(c.certificate));
        coralink::testing::CHttpTestTrustScope route(Authority().CertificatePem(), {{kHost, 443, impostor.Port()}});
        impostor.SetMacroAnswer(CString(qbmacro::kImportStatusPath).ToUtf8(),
                                StandInMacroAnswer{200, R"({"commonResponse":{"status":0}})", "application/json"});

        CXMLHTTPRequest request;
        request.Create();
        ASSERT_TRUE(request.Open(u"POST", CString(u"https://service.coralink.test") + qbmacro::kImportStatusPath));
        EXPECT_FALSE(request.Send(CString(u"{}")));
        EXPECT_EQ(request.GetLastResult(), HRESULT_FROM_WIN32(ERROR_INTERNET_SEC_INVALID_CERT));
        EXPECT_EQ(ImportStatus().error, 1);
        EXPECT_TRUE(impostor.Requests().empty());
    }
}

TEST_F(MacroServiceQueriesTest, ClosingTheDatabaseAbortsTheExchangeInProgress)
{
    coralink::testing::HttpTestServer slow;
    std::atomic<bool> release{false};
    slow.Route("/third/slow", [&](const coralink::testing::HttpTestRequest&) {
        WaitUntil([&] { return release.load(); });
        return coralink::testing::HttpTestResponse{};
    });
    ASSERT_TRUE(slow.Start());
    MacroServiceRequest request = BuildQueryImportStatusRequest();
    request.url = CString(slow.Url("/third/slow").c_str());
    std::atomic<int> error{-1};
    CRefCountPtr<CQueryImportStatusDelegate> query(new CQueryImportStatusDelegate(
        request, [&](CRestfulRequest::Error e, const MacroSerivceCommonResponse&, bool) { error = e; }));
    CMacroServiceClientController::Instance()->GetRequestThread().AddDelegate(query.Get());
    ASSERT_TRUE(slow.WaitForRequests(1, std::chrono::seconds(20)));

    CMacroServiceClientController::Instance()->OnBaseClosing();
    EXPECT_FALSE(release.load());  // the close did not wait for the service's answer
    EXPECT_EQ(error.load(), 1);
    release = true;
}

TEST(MacroServiceParsers, AccountBindReadsDataValuesAndMissingMembersAsEmpty)
{
    CBuffer body = BufferOf(R"({"commonResponse":{"msg":"x"},"data":{"hasConnection":"yes"}})");
    CString fullName = u"old";
    bool hasConnection = true;
    MacroSerivceCommonResponse response;
    EXPECT_TRUE(ParseQueryAccountBindResult(body, fullName, hasConnection, response));
    EXPECT_TRUE(fullName.IsEmpty());
    EXPECT_FALSE(hasConnection);
    EXPECT_EQ(response.msg, CString(u"x"));
    EXPECT_EQ(response.status, 0);
    EXPECT_TRUE(response.protoStatus.IsEmpty());
}

}  // namespace
