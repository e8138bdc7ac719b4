// Sessions, SMTP and POP3 against a scripted server thread on loopback.
// Every wait of the server is bounded, so a client that misbehaves fails the
// test instead of hanging it.

#include "ImaTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace imatest;

namespace {

constexpr int kServerWaitMs = 5000;

// One step of the server's script: read a line from the client (checked to
// begin with `expect` when it is not empty), then send `reply`.
struct Step {
    std::string expect;
    std::string reply;
    bool readData = false;  // read the lines up to a lone "." instead of one line
    int delayMs = 0;        // before the reply
};

class CScriptedServer {
public:
    explicit CScriptedServer(std::string greeting, std::vector<Step> steps = {})
        : m_greeting(std::move(greeting)), m_steps(std::move(steps))
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listener, 1) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no listening socket";
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~CScriptedServer()
    {
        m_thread.join();
        close(m_listener);
    }
    CScriptedServer(const CScriptedServer&) = delete;
    CScriptedServer& operator=(const CScriptedServer&) = delete;

    unsigned port() const { return m_port; }
    // Everything the client sent, as lines (CR LF kept).
    std::vector<std::string> Received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    std::string Data()
    {
        std::lock_guard lock(m_mutex);
        return m_data;
    }

private:
    bool ReadLine(std::string& line)
    {
        for (;;) {
            const size_t end = m_buffer.find("\r\n");
            if (end != std::string::npos) {
                line = m_buffer.substr(0, end + 2);
                m_buffer.erase(0, end + 2);
                std::lock_guard lock(m_mutex);
                m_received.push_back(line);
                return true;
            }
            pollfd ready{m_client, POLLIN, 0};
            if (poll(&ready, 1, kServerWaitMs) <= 0) {
                return false;
            }
            char chunk[4096];
            const ssize_t got = recv(m_client, chunk, sizeof chunk, 0);
            if (got <= 0) {
                return false;
            }
            m_buffer.append(chunk, static_cast<size_t>(got));
        }
    }

    void Send(const std::string& text)
    {
        if (!text.empty()) {
            send(m_client, text.data(), text.size(), MSG_NOSIGNAL);
        }
    }

    void Run()
    {
        pollfd ready{m_listener, POLLIN, 0};
        if (poll(&ready, 1, kServerWaitMs) <= 0) {
            return;
        }
        m_client = accept(m_listener, nullptr, nullptr);
        Send(m_greeting);
        for (const Step& step : m_steps) {
            std::string line;
            if (step.readData) {
                while (ReadLine(line) && line != ".\r\n") {
                    std::lock_guard lock(m_mutex);
                    m_data += line;
                }
            } else if (!step.expect.empty()) {
                if (!ReadLine(line)) {
                    break;
                }
                EXPECT_EQ(line.rfind(step.expect, 0), 0u) << "expected " << step.expect << ", got " << line;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(step.delayMs));
            Send(step.reply);
        }
        // Whatever else arrives until the client closes (QUIT and the like).
        std::string line;
        while (ReadLine(line)) {
            if (line == "QUIT\r\n") {
                Send("221 bye\r\n");
            }
        }
        close(m_client);
    }

    std::string m_greeting;
    std::vector<Step> m_steps;
    int m_listener = -1;
    int m_client = -1;
    unsigned m_port = 0;
    std::string m_buffer;
    std::mutex m_mutex;
    std::vector<std::string> m_received;
    std::string m_data;
    std::thread m_thread;
};

struct SessionDeleter {
    void operator()(SES* pses) const { ImaDestroySession(pses); }
};
using SessionPtr = std::unique_ptr<SES, SessionDeleter>;

SES* OpenSmtp(const CScriptedServer& server, unsigned timeout = 5, unsigned idle = 0)
{
    return ImaOpenSmtpSessionEx("127.0.0.1", "client.test", nullptr, server.port(), timeout, idle, nullptr, nullptr);
}

IMM* MessageTo(const char* to)
{
    IMM* pimm = ImaComposeMessage(IMM_MIME, 0x000A, 0x0001);
    ImaAddField(pimm->phdr, pimm->fl, 0x0002, "%s\r\n", "Sender <a@x.test> (me)");
    ImaAddField(pimm->phdr, pimm->fl, 0x0003, "%s\r\n", to);
    ImaAddAddressField(pimm, 0x0005, nullptr, "hidden@x.test");
    ImaAddText(pimm, "hello\r\n.dot line\r\n", IMA_ZT);
    ImaEndComposeMessage(pimm);
    return pimm;
}

// The events a hook saw; the watchdog's arrive on its own thread.
class CEventLog {
public:
    void Add(unsigned event)
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
    }
    long Count(unsigned event)
    {
        std::lock_guard lock(m_mutex);
        return std::count(m_events.begin(), m_events.end(), event);
    }
    unsigned Last()
    {
        std::lock_guard lock(m_mutex);
        return m_events.empty() ? 0 : m_events.back();
    }

private:
    std::mutex m_mutex;
    std::vector<unsigned> m_events;
};

// Records every event and refuses the time-outs: the call goes on waiting.
int CountingHook(SES*, unsigned event, void* context)
{
    static_cast<CEventLog*>(context)->Add(event);
    return event == IMA_IO_TIMEOUT ? 0 : 1;
}

}  // namespace

using ImaSessionTest = CImaTest;

TEST_F(ImaSessionTest, RefusedGreetingClosesTheSession)
{
    CScriptedServer server("554 no service\r\n");
    EXPECT_EQ(OpenSmtp(server), nullptr);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_OPEN);
}

TEST_F(ImaSessionTest, RepliesOfSeveralLinesAndShortLines)
{
    CScriptedServer server("220-welcome\r\n220 ready\r\n", {{"HELO client.test", "250-first\r\n250-second\r\n250 last\r\n"},
                                                             {"NOOP", "250 \r\n"},
                                                             {"NOOP", "250\r\n"},
                                                             {"VRFY", "550 no\r\n"}});
    SessionPtr session(OpenSmtp(server));
    ASSERT_TRUE(session);
    EXPECT_EQ(std::string(session->pchLine, session->cchLine), "250 last\r\n");
    EXPECT_EQ(ImaSendSmtpCmd(session.get(), "NOOP"), 1);
    EXPECT_EQ(ImaSendSmtpCmd(session.get(), "NOOP"), 0);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_REPLY);
    EXPECT_EQ(ImaSendSmtpCmd(session.get(), "VRFY %s", "x"), 0);
    EXPECT_EQ(ImaGetLastError(), IMA_OK);
    // A value with a line break would smuggle in a second command.
    EXPECT_EQ(ImaSendSmtpCmd(session.get(), "VRFY %s", "x\r\nDATA"), 0);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_SYNTAX);
    ImaCloseSmtpSession(session.release());
}

TEST_F(ImaSessionTest, SendsMessagesWithRecipientsAndDotStuffing)
{
    CScriptedServer server("220 ready\r\n", {{"HELO", "250 hello\r\n"},
                                            {"MAIL FROM: <a@x.test>", "250 ok\r\n"},
                                            {"RCPT TO: <b@x.test>", "250 ok\r\n"},
                                            {"RCPT TO: <c@x.test>", "250 ok\r\n"},
                                            {"RCPT TO: <hidden@x.test>", "250 ok\r\n"},
                                            {"DATA", "354 go\r\n"},
                                            {"", "250 queued\r\n", true},
                                            {"RSET", "250 ok\r\n"},
                                            {"MAIL FROM: <a@x.test>", "250 ok\r\n"}});
    SessionPtr session(OpenSmtp(server));
    ASSERT_TRUE(session);
    MessagePtr first(MessageTo("B <b@x.test>, (comment) <c@x.test>"));
    EXPECT_EQ(ImaSendSmtpMessage(session.get(), first.get()), 1);
    MessagePtr second(MessageTo("b@x.test"));
    EXPECT_EQ(ImaSendSmtpMessage(session.get(), second.get()), 0);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_NOADDRESS);
    ImaCloseSmtpSession(session.release());
    const std::string data = server.Data();
    EXPECT_NE(data.find("\r\n\r\nhello\r\n..dot line\r\n"), std::string::npos) << data;
    EXPECT_EQ(data.find("hidden"), std::string::npos);
    const std::vector<std::string> received = server.Received();
    EXPECT_EQ(received.back(), "QUIT\r\n");
    EXPECT_EQ(std::count(received.begin(), received.end(), "RCPT TO: <b@x.test>\r\n"), 1);
}

TEST_F(ImaSessionTest, Pop3LoadsMessagesWithoutTheirStuffing)
{
    const std::string message = "+OK 40 octets\r\nSubject: s\r\n\r\n..x\r\nbody\r\n.\r\n";
    CScriptedServer server("+OK POP3 ready\r\n", {{"USER me", "+OK\r\n"},
                                                 {"PASS secret", "+OK\r\n"},
                                                 {"STAT", "+OK 1 40\r\n"},
                                                 {"RETR 1", message},
                                                 {"TOP 1 0", "+OK\r\nSubject: s\r\n\r\n.\r\n"},
                                                 {"DELE 1", "-ERR locked\r\n"}});
    CEventLog events;
    SessionPtr session(ImaOpenPop3SessionEx("127.0.0.1", "me", "secret", server.port(), 5, 0, CountingHook, &events));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->cMsg, 1u);
    EXPECT_EQ(ImaLoadPop3MsgList(session.get(), 0), 1);
    ASSERT_NE(session->pimmList, nullptr);
    EXPECT_EQ(session->pimmList->nMsg, 1u);
    EXPECT_EQ(Content(session->pimmList->phdr), ".x\r\nbody\r\n");
    MessagePtr header(ImaLoadPop3MessageEx(session.get(), 1, 0, 0));
    ASSERT_TRUE(header);
    EXPECT_STREQ(ImaGetHeaderField(header->phdr, 0x8006)->pszBody, "s");
    EXPECT_EQ(ImaDeletePop3Message(session.get(), 1), 0);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_POP3);
    EXPECT_EQ(events.Count(IMA_IO_LINERECV), 6);
    ImaClosePop3Session(session.release());
    EXPECT_EQ(events.Last(), static_cast<unsigned>(IMA_IO_CLOSE));
}

TEST_F(ImaSessionTest, AStoppedParseReadsOverTheRestOfTheMessage)
{
    std::string deep = "+OK\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b0\r\n\r\n";
    for (int i = 1; i <= 80; ++i) {
        deep += "--b" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=b" + std::to_string(i) +
                "\r\n\r\n";
    }
    deep += "tail line\r\n.\r\n";
    CScriptedServer server("+OK\r\n", {{"USER", "+OK\r\n"},
                                        {"PASS", "+OK\r\n"},
                                        {"STAT", "+OK 1 9\r\n"},
                                        {"RETR 1", deep},
                                        {"DELE 1", "+OK deleted\r\n"}});
    SessionPtr session(ImaOpenPop3SessionEx("127.0.0.1", "me", "pw", server.port(), 5, 0, nullptr, nullptr));
    ASSERT_TRUE(session);
    MessagePtr message(ImaLoadPop3Message(session.get(), 1, 0));
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->fl & IMM_DAMAGED);
    EXPECT_EQ(ImaDeletePop3Message(session.get(), 1), 1);
    EXPECT_EQ(std::string(session->pchLine, session->cchLine), "+OK deleted\r\n");
    ImaClosePop3Session(session.release());
}

TEST_F(ImaSessionTest, SilenceEndsTheReceiveUnlessTheHookWaits)
{
    {
        CScriptedServer server("");
        SessionPtr session(ImaCreateSession("127.0.0.1", server.port(), 1, 0, nullptr, nullptr));
        ASSERT_TRUE(session);
        EXPECT_EQ(ImaRecvLine(session.get()), 0);
        EXPECT_EQ(ImaGetLastError(), IMA_ERR_RECV);
        EXPECT_EQ(session->sock, -1);  // closed by its owner
        EXPECT_EQ(ImaRecvLine(session.get()), 0);
    }
    {
        // A hook that refuses the time-outs keeps the call waiting until the
        // line comes, after two periods.
        CScriptedServer server("", {{"", "late\r\n", false, 2500}});
        CEventLog events;
        SessionPtr session(ImaCreateSession("127.0.0.1", server.port(), 1, 0, CountingHook, &events));
        ASSERT_TRUE(session);
        ASSERT_EQ(ImaRecvLine(session.get()), 1);
        EXPECT_EQ(std::string(session->pchLine, session->cchLine), "late\r\n");
        EXPECT_GE(events.Count(IMA_IO_TIMEOUT), 2);
        EXPECT_EQ(events.Count(IMA_IO_CLOSE), 0);
    }
}

TEST_F(ImaSessionTest, IdleConnectionsGetNoop)
{
    CScriptedServer server("220 ready\r\n", {{"HELO", "250 hello\r\n"}, {"NOOP", "250 ok\r\n"}});
    SessionPtr session(OpenSmtp(server, 5, 1));
    ASSERT_TRUE(session);
    for (int i = 0; i < 40 && server.Received().size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::vector<std::string> received = server.Received();
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[1], "NOOP\r\n");
    EXPECT_EQ(ImaSendSmtpCmd(session.get(), "QUIT"), 1);  // the NOOP reply was read by the watchdog
}

TEST_F(ImaSessionTest, OverlongLinesEndTheReceive)
{
    CScriptedServer server(std::string((1u << 20) + 100, 'x'));
    SessionPtr session(ImaCreateSession("127.0.0.1", server.port(), 0, 0, nullptr, nullptr));
    ASSERT_TRUE(session);
    EXPECT_EQ(ImaRecvLine(session.get()), 0);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_RECV);
}

TEST_F(ImaSessionTest, OnlyLoopbackHostsAreReached)
{
    CScriptedServer server("220 ready\r\n", {{"HELO", "250 hello\r\n"}});
    struct Case {
        const char* host;
        unsigned error;  // IMA_OK: connected
    };
    const Case cases[] = {
        {"10.1.2.3", IMA_ERR_CONNECT},        {"192.168.0.1", IMA_ERR_CONNECT}, {"8.8.8.8", IMA_ERR_CONNECT},
        {"::ffff:10.0.0.1", IMA_ERR_CONNECT}, {"2001:db8::1", IMA_ERR_CONNECT}, {"0.0.0.0", IMA_ERR_CONNECT},
        {"127.0.0.1", IMA_OK},
    };
    for (const Case& c : cases) {
        SessionPtr session(ImaCreateSession(c.host, server.port(), 0, 0, nullptr, nullptr));
        EXPECT_EQ(session != nullptr, c.error == IMA_OK) << c.host;
        EXPECT_EQ(ImaGetLastError(), c.error) << c.host;
    }
    // A loopback address where nothing listens fails to connect.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    EXPECT_EQ(ImaCreateSession("127.0.0.1", ntohs(address.sin_port), 0, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(ImaGetLastError(), IMA_ERR_CONNECT);
    close(probe);
}
