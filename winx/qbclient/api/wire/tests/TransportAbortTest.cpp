// Stopping a service post from another thread: the post in flight ends at
// once with ERROR_INTERNET_OPERATION_CANCELLED instead of waiting out its
// time-out, and every later post fails before anything is sent.

#include "qbclient/api/wire/ServiceTransport.h"
#include "qbclient/api/wire/TransportAbort.h"
#include "qbclient/api/wire/TransportKind.h"

#include "platform/Http.h"

#include "testing/HttpTestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using apache::thrift::transport::TWinINetHttpClient;
using coralink::testing::HttpTestResponse;
using coralink::testing::HttpTestServer;
using namespace std::chrono_literals;

namespace {

constexpr const char* kPath = "/orbis/note/s1";

// A service whose answer starts and then stalls: its body comes a byte at a
// time, half a minute apart.
HttpTestResponse StalledAnswer()
{
    HttpTestResponse answer;
    answer.headers = {{"Content-Type", "application/x-thrift"}};
    answer.body = std::string(16, '\0');
    answer.pieceSize = 1;
    answer.pause = 30s;
    return answer;
}

TransportKind FailureKindOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const apache::thrift::transport::TTransportException& failure) {
        return TransportKindOf(failure);
    }
    ADD_FAILURE() << "no transport failure";
    return TransportKind::Unknown;
}

TEST(TransportAbortTest, AnAbortEndsThePostInFlightAndEveryLaterOne)
{
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    server.Route(kPath, StalledAnswer());
    auto transport = std::make_shared<TWinINetHttpClient>("127.0.0.1", kPath, server.Port(), "");
    auto abort = std::make_shared<CTransportAbort>();
    transport->SetAbort(abort);
    transport->open();
    transport->flush();
    ASSERT_EQ(transport->statusCode_, 200);

    std::thread aborter([&] {
        std::this_thread::sleep_for(200ms);
        abort->Abort();
    });
    const auto start = std::chrono::steady_clock::now();
    std::uint8_t byte = 0;
    EXPECT_EQ(FailureKindOf([&] { transport->read(&byte, 1); }), TransportKind::EndOfFile);
    aborter.join();
    // Well before the stalled answer's next byte.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_EQ(transport->lastError_, ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_FALSE(transport->IsReusable());

    // The next post never leaves.
    const std::uint8_t call[] = {1, 2, 3};
    transport->write(call, sizeof call);
    EXPECT_EQ(FailureKindOf([&] { transport->flush(); }), TransportKind::Interrupted);
    EXPECT_EQ(transport->lastError_, ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(TransportAbortTest, APooledTransportForgetsTheAbortOfItsLastUser)
{
    HttpTestResponse answer;
    answer.headers = {{"Content-Type", "application/x-thrift"}};
    HttpTestServer server;
    ASSERT_TRUE(server.Start());
    server.Route(kPath, answer);
    auto transport = std::make_shared<TWinINetHttpClient>("127.0.0.1", kPath, server.Port(), "");
    auto abort = std::make_shared<CTransportAbort>();
    transport->SetAbort(abort);
    transport->open();
    transport->flush();
    transport->ResetForReuse();
    EXPECT_EQ(transport->Abort(), nullptr);
    abort->Abort();
    transport->flush();  // a later user's post is not stopped by the old abort
    EXPECT_EQ(server.Requests().size(), 2u);
}

}  // namespace
