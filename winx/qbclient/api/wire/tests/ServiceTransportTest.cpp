// The service transport against the stand-in service: what a post carries,
// how the status and content type of the answer are judged at the first
// read, batching, the offline switch, failures with their WinINet numbers,
// and keep-alive.

#include "qbclient/api/wire/ReplyCheckProtocol.h"
#include "qbclient/api/wire/ServiceTransport.h"
#include "qbclient/api/wire/TransportKind.h"
#include "qbclient/api/orbis/NoteStore.h"

#include "platform/Http.h"

#include "qbclient/api/tests/StandInFixture.h"

#include <gtest/gtest.h>

using apache::thrift::transport::TWinINetHttpClient;
using coralink::testing::StandInHttpFault;
using namespace standin_test;

namespace {

class ServiceTransportTest : public StandInTest {
protected:
    std::shared_ptr<TWinINetHttpClient> MakeTransport(const std::string& path = "/orbis/note/s1",
                                                      const std::string& userAgent = "Coralink/10.2")
    {
        auto transport = std::make_shared<TWinINetHttpClient>(service.Host(), path, service.Port(), userAgent);
        transport->open();
        return transport;
    }

    // The kind and text of the transport failure `action` throws.
    static std::pair<TransportKind, std::string> FailureOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const apache::thrift::transport::TTransportException& failure) {
            return {TransportKindOf(failure), failure.what()};
        }
        ADD_FAILURE() << "no transport failure";
        return {TransportKind::Unknown, ""};
    }
};

TEST_F(ServiceTransportTest, EmptyFlushPostsTheServiceHeadersWithContentLengthZero)
{
    const struct {
        std::string userAgent;
        std::string sent;
    } cases[] = {{"", "HVTS CL/Windows"}, {"Coralink/10.2", "Coralink/10.2"}};
    for (const auto& c : cases) {
        auto transport = MakeTransport("/orbis/note/s1", c.userAgent);
        transport->flush();
        const auto request = service.Requests().back();
        EXPECT_EQ(request.Header("Content-Length"), "0");
        EXPECT_EQ(request.Header("Content-Type"), "application/x-thrift");
        EXPECT_EQ(request.Header("Accept"), "application/x-thrift");
        EXPECT_EQ(request.Header("X-Feature-Version"), "2");
        EXPECT_EQ(request.Header("User-Agent"), c.sent);
        EXPECT_EQ(transport->statusCode_, 200);
    }
}

TEST_F(ServiceTransportTest, StatusOutsideSuccessFailsAtTheFirstReadNotAtTheFlush)
{
    const struct {
        int status;
        std::string reason;
        std::string message;
    } cases[] = {
        {500, "Internal Server Error", "HTTP request failed, code: 500, error: Internal Server Error"},
        // No credentials dialog here: a 401 is not sent again.
        {401, "Unauthorized", "HTTP request failed, code: 401, error: Unauthorized"},
        // The body carries a token: no redirect is followed.
        {307, "Temporary Redirect", "HTTP request failed, code: 307, error: Temporary Redirect"},
    };
    for (const auto& c : cases) {
        StandInHttpFault fault;
        fault.status = c.status;
        fault.reason = c.reason;
        fault.headers = {{"Location", "http://127.0.0.1:" + std::to_string(service.Port()) + "/orbis/note/s2"}};
        service.InjectHttpFault("/orbis/note/s1", fault);
        const size_t before = service.Requests().size();
        auto transport = MakeTransport();
        quillbox::orbis::NoteStoreClient client(CreateOrbisClientProtocol(transport));
        client.send_getSyncState(kAccountToken);  // writes and flushes: no failure yet
        EXPECT_EQ(transport->statusCode_, c.status);
        quillbox::orbis::SyncState state;
        const auto [kind, text] = FailureOf([&] { client.recv_getSyncState(state); });
        EXPECT_EQ(kind, TransportKind::Interrupted);
        EXPECT_EQ(text, c.message);
        EXPECT_EQ(service.Requests().size(), before + 1) << c.status;
    }
}

TEST_F(ServiceTransportTest, ContentTypeMustBeExactlyThrift)
{
    const std::string page = "<html>" + std::string(5000, 'x') + "</html>";
    const struct {
        std::string contentType;
        std::string body;
        std::string message;
    } cases[] = {
        {"application/x-thrift; charset=utf-8", "", "Received unexpected http content type: application/x-thrift; charset=utf-8"},
        {"text/html; charset=utf-8", page,
         "Received unexpected http content type: text/html; charset=utf-8\n-----------\n" + page.substr(0, 4096) +
             "\n-----------\n"},
    };
    for (const auto& c : cases) {
        StandInHttpFault fault;
        fault.contentType = c.contentType;
        if (!c.body.empty())
            fault.body = c.body;
        service.InjectHttpFault("/orbis/note/s1", fault);
        auto transport = MakeTransport();
        quillbox::orbis::NoteStoreClient client(CreateOrbisClientProtocol(transport));
        client.send_getSyncState(kAccountToken);
        quillbox::orbis::SyncState state;
        const auto [kind, text] = FailureOf([&] { client.recv_getSyncState(state); });
        EXPECT_EQ(kind, TransportKind::CorruptedData);
        EXPECT_EQ(text, c.message);
    }
}

TEST_F(ServiceTransportTest, DeferredCallsGoOutInOnePost)
{
    service.AddNoteContent("n1", "<qbml>one</qbml>");
    service.AddNoteContent("n2", "<qbml>two</qbml>");
    auto transport = MakeTransport();
    quillbox::orbis::NoteStoreClient client(CreateOrbisClientProtocol(transport));
    const size_t before = service.Requests().size();

    transport->deferFlush_ = true;
    client.send_getNoteContent(kAccountToken, "n1");
    client.send_getNoteContent(kAccountToken, "n2");
    EXPECT_EQ(service.Requests().size(), before);
    transport->deferFlush_ = false;
    transport->flush();

    const auto requests = service.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().methods, (std::vector<std::string>{"getNoteContent", "getNoteContent"}));
    EXPECT_EQ(requests.back().Header("Content-Length"), std::to_string(requests.back().body.size()));
    std::string first;
    std::string second;
    client.recv_getNoteContent(first);
    client.recv_getNoteContent(second);
    EXPECT_EQ(first, "<qbml>one</qbml>");
    EXPECT_EQ(second, "<qbml>two</qbml>");
    EXPECT_EQ(transport->bytesSent_, requests.back().body.size());
}

TEST_F(ServiceTransportTest, OfflineSwitchRefusesToOpenAndASecondOpenIsAlreadyOpen)
{
    SetInternetOffline(true);
    TWinINetHttpClient offline(service.Host(), "/orbis/note/s1", service.Port(), "");
    auto [kind, text] = FailureOf([&] { offline.open(); });
    EXPECT_EQ(kind, TransportKind::BadArgs);
    EXPECT_EQ(text, "Windows Internet subsystem is in offline mode");
    EXPECT_FALSE(offline.isOpen());

    SetInternetOffline(false);
    offline.open();
    std::tie(kind, text) = FailureOf([&] { offline.open(); });
    EXPECT_EQ(kind, TransportKind::AlreadyOpen);
    EXPECT_EQ(text, "open");
    EXPECT_TRUE(offline.isOpen());
}

TEST_F(ServiceTransportTest, ResetConnectionFailsThePostAndIsNotReusable)
{
    StandInHttpFault reset;
    reset.kind = StandInHttpFault::Kind::Reset;
    service.InjectHttpFault("/orbis/note/s1", reset);
    auto transport = MakeTransport();
    quillbox::orbis::NoteStoreClient client(CreateOrbisClientProtocol(transport));
    const auto [kind, text] = FailureOf([&] { client.send_getSyncState(kAccountToken); });
    EXPECT_EQ(kind, TransportKind::BadArgs);
    EXPECT_EQ(text, "Can't send HTTP request, error: INTERNET_CONNECTION_RESET");
    EXPECT_EQ(transport->lastError_, ERROR_INTERNET_CONNECTION_RESET);
    EXPECT_FALSE(transport->IsReusable());
}

TEST_F(ServiceTransportTest, BodyCutMidwayIsTheEndOfTheData)
{
    StandInHttpFault cut;
    cut.kind = StandInHttpFault::Kind::CutBody;
    cut.cutAfter = 5;
    service.InjectHttpFault("/orbis/note/s1", cut);
    auto transport = MakeTransport();
    quillbox::orbis::NoteStoreClient client(CreateOrbisClientProtocol(transport));
    client.send_getSyncState(kAccountToken);
    quillbox::orbis::SyncState state;
    const auto [kind, text] = FailureOf([&] { client.recv_getSyncState(state); });
    EXPECT_EQ(kind, TransportKind::EndOfFile);
    EXPECT_EQ(text.rfind("Can't read from Internet, error: ", 0), 0u) << text;
    EXPECT_NE(transport->lastError_, 0u);
}

TEST_F(ServiceTransportTest, RefusedConnectionHasNoStatusAndKeepsTheConnectError)
{
    TWinINetHttpClient transport(service.Host(), "/orbis/note/s1", 1, "");
    transport.open();
    const auto [kind, text] = FailureOf([&] { transport.flush(); });
    EXPECT_EQ(kind, TransportKind::BadArgs);
    EXPECT_EQ(text, "Can't query HTTP request info (status code), error: HTTP_HEADER_NOT_FOUND, last error: "
                    "INTERNET_CANNOT_CONNECT");
    EXPECT_EQ(transport.lastError_, ERROR_INTERNET_CANNOT_CONNECT);
}

TEST_F(ServiceTransportTest, ConsecutivePostsShareOneConnection)
{
    auto transport = MakeTransport();
    quillbox::orbis::NoteStoreClient client(CreateOrbisClientProtocol(transport));
    quillbox::orbis::SyncState state;
    client.getSyncState(state, kAccountToken);
    client.getSyncState(state, kAccountToken);
    const auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].connectionId, requests[1].connectionId);
    EXPECT_EQ(service.ConnectionCount(), 1u);
    EXPECT_GT(transport->bytesReceived_, 0u);
}

TEST_F(ServiceTransportTest, TimeoutsAreChosenWhenTheTransportOpens)
{
    TWinINetHttpClient shortOne(service.Host(), "/orbis/user", service.Port(), "");
    shortOne.shortTimeouts_ = true;
    shortOne.open();
    EXPECT_EQ(shortOne.OpenedTimeouts().receiveMs, 60000u);

    auto normal = MakeTransport();
    normal->shortTimeouts_ = true;  // too late: it is open
    EXPECT_EQ(normal->OpenedTimeouts().receiveMs, 300000u);
    EXPECT_EQ(normal->OpenedTimeouts().connectMs, 60000u);
}

TEST_F(ServiceTransportTest, UrlIsTlsExceptToLoopbackOnAnotherPort)
{
    const struct {
        std::string host;
        int port;
        std::string url;
    } cases[] = {
        {"127.0.0.1", 8080, "http://127.0.0.1:8080/orbis/user"},
        {"127.0.0.1", 443, "https://127.0.0.1:443/orbis/user"},
        {"127.0.0.1", 0, "http://127.0.0.1:80/orbis/user"},
        {"app.quillbox.com", 8443, "https://app.quillbox.com:8443/orbis/user"},
        {"app.quillbox.com", 443, "https://app.quillbox.com:443/orbis/user"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TWinINetHttpClient(c.host, "/orbis/user", c.port, "").Url(), c.url);
}

TEST_F(ServiceTransportTest, AHostThatCouldRedirectThePostIsRefusedBeforeAnyRequest)
{
    const std::string port = ":" + std::to_string(service.Port());
    for (const std::string& host : {service.Host() + port + "@evil.example", service.Host() + "#", service.Host() + "/x",
                                    service.Host() + "?x", service.Host() + "\\x", service.Host() + "\n",
                                    service.Host() + "\x01", std::string()}) {
        SCOPED_TRACE(host);
        TWinINetHttpClient transport(host, "/orbis/note/s1", service.Port(), "");
        EXPECT_EQ(transport.Url(), "");
        const auto [kind, message] = FailureOf([&] { transport.open(); });
        EXPECT_EQ(kind, TransportKind::BadArgs);
        EXPECT_EQ(message, "Can't connect Internet, error: INTERNET_INVALID_URL");
        EXPECT_FALSE(transport.isOpen());
    }
    EXPECT_TRUE(service.Requests().empty());
}

TEST_F(ServiceTransportTest, ErrorTextNamesWinInetCodes)
{
    // The system's message comes before the name.
    EXPECT_EQ(TWinINetHttpClient::ErrorText(0), "The operation completed successfully.");
    EXPECT_EQ(TWinINetHttpClient::ErrorText(12029), "INTERNET_CANNOT_CONNECT");
    EXPECT_EQ(TWinINetHttpClient::ErrorText(12031), "INTERNET_CONNECTION_RESET");
    EXPECT_EQ(TWinINetHttpClient::ErrorText(12168), "HTTP_REDIRECT_NEEDS_CONFIRMATION");
    EXPECT_EQ(TWinINetHttpClient::ErrorText(987654), "987654");
}

TEST_F(ServiceTransportTest, MisuseWhileClosedIsNotOpen)
{
    TWinINetHttpClient closed(service.Host(), "/orbis/user", service.Port(), "");
    const uint8_t byte = 0;
    for (const auto& [action, message] : std::vector<std::pair<std::function<void()>, std::string>>{
             {[&] { closed.write(&byte, 1); }, "write"},
             {[&] { closed.flush(); }, "flush"},
             {[&] {
                  uint8_t buffer[4];
                  closed.read(buffer, sizeof buffer);
              },
              "read"}}) {
        const auto [kind, text] = FailureOf(action);
        EXPECT_EQ(kind, TransportKind::NotOpen);
        EXPECT_EQ(text, message);
    }
}

}  // namespace

TEST_F(ServiceTransportTest, NewPostDropsTheUnreadBytesOfTheLastResponse)
{
    // A reply that the protocol gave up on midway (a bad length, an
    // exception while reading) must not be read as the answer of the next
    // post on the transport.
    for (const std::string body : {"ABCDEFGH", "WXYZ"}) {
        StandInHttpFault fault;
        fault.body = body;
        service.InjectHttpFault("/orbis/note/s1", fault);
    }
    auto transport = MakeTransport();
    uint8_t bytes[4] = {};
    transport->flush();
    ASSERT_EQ(transport->read(bytes, 4), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "ABCD");

    transport->flush();
    ASSERT_EQ(transport->read(bytes, 4), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "WXYZ");
    EXPECT_EQ(transport->RemainingInputBytes(), 0u);
}
