#include "platform/LocalSocket.h"

#include "platform/Error.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <sys/stat.h>

using winx::CLocalMessageClient;
using winx::CLocalMessageServer;

namespace {

std::string Next(CLocalMessageServer& server)
{
    std::string message;
    EXPECT_EQ(server.Receive(message), CLocalMessageServer::Result::Message);
    return message;
}

}  // namespace

TEST(LocalSocketTest, EachMessageArrivesWholeAndInOrder)
{
    CLocalMessageServer server;
    ASSERT_TRUE(server.Listen(u"TestChannel"));
    struct stat info {};
    ASSERT_EQ(::stat(winx::LocalChannelPath(u"TestChannel").ToUtf8().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));

    const std::string longest(CLocalMessageServer::kMaxMessageBytes, 'x');
    CLocalMessageClient first;
    CLocalMessageClient second;
    ASSERT_TRUE(first.Connect(u"TestChannel"));
    ASSERT_TRUE(second.Connect(u"TestChannel"));
    ASSERT_TRUE(first.Send("one", 3));
    ASSERT_TRUE(first.Send("two", 3));
    ASSERT_TRUE(first.Send(longest.data(), longest.size()));
    EXPECT_EQ(Next(server), "one");
    EXPECT_EQ(Next(server), "two");
    EXPECT_EQ(Next(server), longest);

    ASSERT_TRUE(second.Send("from the second", 15));
    EXPECT_EQ(Next(server), "from the second");

    // Too long or empty: refused before anything is sent.
    const std::string tooLong(CLocalMessageServer::kMaxMessageBytes + 1, 'y');
    EXPECT_FALSE(first.Send(tooLong.data(), tooLong.size()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(first.Send("", 0));
}

TEST(LocalSocketTest, TheLastServerToListenGetsTheName)
{
    CLocalMessageServer older;
    CLocalMessageServer newer;
    ASSERT_TRUE(older.Listen(u"Shared"));
    ASSERT_TRUE(newer.Listen(u"Shared"));

    // The older one going away leaves the newer one's name in place.
    older.Close();
    CLocalMessageClient client;
    ASSERT_TRUE(client.Connect(u"Shared"));
    ASSERT_TRUE(client.Send("hello", 5));
    EXPECT_EQ(Next(newer), "hello");

    newer.Close();
    EXPECT_FALSE(client.Connect(u"Shared"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(LocalSocketTest, StopWakesAWaitingReceive)
{
    CLocalMessageServer server;
    ASSERT_TRUE(server.Listen(u"Quiet"));
    auto waiting = std::async(std::launch::async, [&] {
        std::string message;
        return server.Receive(message);
    });
    server.Stop();
    EXPECT_EQ(waiting.get(), CLocalMessageServer::Result::Stopped);

    // Stopped until restarted; then messages flow again.
    std::string message;
    EXPECT_EQ(server.Receive(message), CLocalMessageServer::Result::Stopped);
    server.Restart();
    CLocalMessageClient client;
    ASSERT_TRUE(client.Connect(u"Quiet"));
    ASSERT_TRUE(client.Send("again", 5));
    EXPECT_EQ(Next(server), "again");
}

TEST(LocalSocketTest, NamesStayInTheRuntimeFolder)
{
    const CString path = winx::LocalChannelPath(u"../escape/name");
    ASSERT_FALSE(path.IsEmpty());
    EXPECT_LT(path.Find(u"/../"), 0);
    EXPECT_TRUE(winx::LocalChannelPath(u"").IsEmpty());

    CLocalMessageClient client;
    EXPECT_FALSE(client.Send("x", 1));
    EXPECT_EQ(GetLastError(), ERROR_PIPE_NOT_CONNECTED);
}
