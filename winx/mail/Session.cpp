// Line-oriented TCP sessions with an optional watchdog thread, and the SMTP
// and POP3 clients on top of them.
//
// Nothing in the program sends mail: the clients speak plain SMTP and POP3
// without TLS, with USER and PASS in clear, so sessions reach loopback hosts
// only and any other host fails with IMA_ERR_CONNECT before a connection is
// tried.
//
// Threads: a session is used by one caller thread. Its watchdog thread sends
// NOOP on an idle connection and, when a send or receive stalls, shuts the
// socket down so that the blocked call returns; only the caller's thread
// ever closes the descriptor, so a descriptor number is never reused under
// a call still holding it.

#include "mail/ImaInternal.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <cerrno>
#include <cstddef>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ima;

namespace {

constexpr unsigned kLineStep = 128;
// A peer that sends a longer line is cut off.
constexpr uint32_t kMaxLineBytes = 1u << 20;
constexpr uint16_t kFieldFrom = 0x0002;
constexpr uint16_t kFieldTo = 0x0003;
constexpr uint16_t kFieldCc = 0x0004;
constexpr uint16_t kFieldBcc = 0x0005;
constexpr uint16_t kFieldSender = 0x000C;

// The session record with what only the library sees behind it.
struct Session {
    SES ses;
    // Set, with the socket shut down, when the watchdog ended a stalled call
    // (or a call found the connection stuck); the caller's thread then closes
    // the descriptor. The lock makes the shutdown and the flag one step.
    std::mutex descriptorLock;
    bool shutDown = false;
};

Session* Of(SES* pses) { return reinterpret_cast<Session*>(pses); }

// Shuts the socket down from any thread; only the caller's thread closes it.
void ShutDown(SES* pses)
{
    std::lock_guard lock(Of(pses)->descriptorLock);
    shutdown(pses->sock, SHUT_RDWR);
    Of(pses)->shutDown = true;
}

bool ShutDownSeen(SES* pses)
{
    std::lock_guard lock(Of(pses)->descriptorLock);
    return Of(pses)->shutDown;
}

bool IsOpen(const SES* pses) { return pses->sock >= 0; }

bool IsLoopback(const sockaddr* address)
{
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr)) {
            return true;
        }
        return IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr) && v6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

DWORD Seconds(uint32_t seconds) { return seconds ? seconds * 1000 : INFINITE; }

// Brackets one send or receive for the watchdog: the session's mutex is
// held and the watchdog knows that I/O is running.
class CIoBracket {
public:
    explicit CIoBracket(SES* pses) : m_ses(pses)
    {
        if (!pses->hThread) {
            m_ok = true;
            return;
        }
        if (WaitForSingleObject(pses->hMutex, Seconds(pses->secIoTimeout)) != WAIT_OBJECT_0) {
            // The connection is stuck (the watchdog holds it for its NOOP):
            // shutting it down ends the wait on the other side too.
            ShutDown(pses);
            return;
        }
        m_locked = true;
        m_ok = true;
        ResetEvent(pses->hIoDone);
        SetEvent(pses->hIoStart);
    }
    ~CIoBracket()
    {
        if (m_locked) {
            ReleaseMutex(m_ses->hMutex);
            SetEvent(m_ses->hIoDone);
        }
    }
    CIoBracket(const CIoBracket&) = delete;
    CIoBracket& operator=(const CIoBracket&) = delete;
    bool ok() const { return m_ok; }

private:
    SES* m_ses;
    bool m_locked = false;
    bool m_ok = false;
};

// After a failed send or receive: a socket the watchdog shut down is closed
// here, on the caller's thread, while the watchdog cannot be using it (it
// touches the descriptor only with the mutex held). When the mutex cannot be
// had in time the socket stays shut down, and a later call closes it.
void CloseIfShutDown(SES* pses)
{
    std::lock_guard lock(Of(pses)->descriptorLock);
    if (!Of(pses)->shutDown || !IsOpen(pses)) {
        return;
    }
    const bool locked = pses->hThread && WaitForSingleObject(pses->hMutex, Seconds(pses->secIoTimeout)) == WAIT_OBJECT_0;
    if (pses->hThread && !locked) {
        return;
    }
    close(pses->sock);
    pses->sock = -1;
    if (locked) {
        ReleaseMutex(pses->hMutex);
    }
}

bool SendAll(SES* pses, const char* data, unsigned length)
{
    ssize_t sent;
    {
        CIoBracket bracket(pses);
        if (!bracket.ok()) {
            return Fail(IMA_ERR_SEND, false);
        }
        do {
            sent = send(pses->sock, data, length, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
    }
    if (sent != static_cast<ssize_t>(length)) {
        CloseIfShutDown(pses);
        return Fail(IMA_ERR_SEND, false);
    }
    return true;
}

// The watchdog: NOOP after `secIdle` quiet seconds, and a shut-down socket
// when a send or receive lasts `secIoTimeout` seconds and the hook agrees.
DWORD WatchdogMain(void* parameter)
{
    SES* pses = static_cast<SES*>(parameter);
    while (!pses->fStop) {
        const DWORD started = WaitForSingleObject(pses->hIoStart, Seconds(pses->secIdle));
        if (pses->fStop) {
            break;
        }
        if (started == WAIT_TIMEOUT) {
            if (WaitForSingleObject(pses->hMutex, 0) == WAIT_OBJECT_0) {
                if (IsOpen(pses) && !ShutDownSeen(pses) &&
                    send(pses->sock, "NOOP\r\n", 6, MSG_NOSIGNAL) == 6) {
                    char reply[256];
                    for (;;) {
                        pollfd ready{pses->sock, POLLIN, 0};
                        const int timeout = pses->secIoTimeout ? static_cast<int>(pses->secIoTimeout * 1000) : -1;
                        if (poll(&ready, 1, timeout) <= 0) {
                            break;
                        }
                        const ssize_t got = recv(pses->sock, reply, sizeof reply, 0);
                        if (got <= 0 || (got >= 2 && reply[got - 2] == '\r' && reply[got - 1] == '\n')) {
                            break;
                        }
                    }
                }
                ReleaseMutex(pses->hMutex);
            }
            continue;
        }
        if (started != WAIT_OBJECT_0) {
            break;
        }
        for (;;) {
            const DWORD done = WaitForSingleObject(pses->hIoDone, Seconds(pses->secIoTimeout));
            if (pses->fStop || done == WAIT_OBJECT_0) {
                break;
            }
            if (done != WAIT_TIMEOUT) {
                return 0;
            }
            if (ImaCallIoHook(pses, IMA_IO_TIMEOUT)) {
                ImaCallIoHook(pses, IMA_IO_CLOSE);
                // Only shut down: the blocked call returns, and its thread
                // closes the descriptor.
                ShutDown(pses);
                break;
            }
        }
    }
    return 0;
}

// The message's address tokens between < and >, joined.
bool CollectAddress(const LEX*& token, DSZ* address)
{
    while (token && !((token->fs & LEX_KINDMASK) == LEX_SPECIAL && token->sz[0] == '<')) {
        token = token->plexNext;
    }
    if (!token) {
        return false;
    }
    ImaSetDsz(address, "", 0);
    for (token = token->plexNext; token; token = token->plexNext) {
        if ((token->fs & LEX_KINDMASK) == LEX_SPECIAL && token->sz[0] == '>') {
            token = token->plexNext;
            return true;
        }
        if ((token->fs & LEX_KINDMASK) != LEX_COMMENT) {
            ImaAddDsz(address, token->sz, IMA_ZT);
        }
    }
    return false;
}

// Tokens other than commas and comments left after the last address.
bool OnlySeparatorsLeft(const LEX* token)
{
    for (; token; token = token->plexNext) {
        const uint32_t kind = token->fs & LEX_KINDMASK;
        if (kind != LEX_COMMENT && !(kind == LEX_SPECIAL && token->sz[0] == ',')) {
            return false;
        }
    }
    return true;
}

bool HasBracket(const LEX* token)
{
    for (; token; token = token->plexNext) {
        if ((token->fs & LEX_KINDMASK) == LEX_SPECIAL && token->sz[0] == '<') {
            return true;
        }
    }
    return false;
}

// A field's lexical list for the length of one use.
class CFieldTokens {
public:
    explicit CFieldTokens(FLD* pfld) : m_field(pfld), m_list(ImaGetLexicalList(pfld, &m_created)) {}
    ~CFieldTokens()
    {
        if (m_created) {
            ImaDestroyLexicalList(m_field->plex);
            m_field->plex = nullptr;
        }
    }
    CFieldTokens(const CFieldTokens&) = delete;
    CFieldTokens& operator=(const CFieldTokens&) = delete;
    const LEX* get() const { return m_list; }

private:
    FLD* m_field;
    int m_created = 0;
    const LEX* m_list;
};

// Sets `code` unless an earlier step of the same operation set one.
int FailOnce(unsigned code)
{
    if (ImaGetLastError() == IMA_OK) {
        ImaSetLastError(code);
    }
    return 0;
}

int SendRecipients(SES* pses, FLD* pfld)
{
    CFieldTokens tokens(pfld);
    const LEX* token = tokens.get();
    if (!HasBracket(token)) {
        return FailOnce(IMA_ERR_NOADDRESS);
    }
    CDsz address;
    while (HasBracket(token)) {
        if (!CollectAddress(token, address.get())) {
            return FailOnce(IMA_ERR_NOADDRESS);
        }
        if (!ImaSendSmtpCmd(pses, "RCPT TO: <%s>", address.c_str())) {
            return FailOnce(IMA_ERR_NORECIPIENT);
        }
    }
    return OnlySeparatorsLeft(token) ? 1 : FailOnce(IMA_ERR_NOADDRESS);
}

struct DataContext {
    SES* pses;
    bool refused = false;
};

int SendData(const char* data, unsigned length, void* context)
{
    auto* state = static_cast<DataContext*>(context);
    if (!ImaCallIoHook(state->pses, IMA_IO_DATASEND)) {
        state->refused = true;
        return 0;
    }
    return ImaSendLineEx(state->pses, data, length);
}

// The lines of one retrieved message, up to the line of a single full stop.
struct Pop3Input {
    SES* pses;
    bool ended = false;
};

bool IsEndLine(const SES* pses) { return pses->cchLine == 3 && std::memcmp(pses->pchLine, ".\r\n", 3) == 0; }

const char* Pop3Reader(unsigned* pcch, void* context)
{
    auto* input = static_cast<Pop3Input*>(context);
    SES* pses = input->pses;
    if (input->ended || !ImaRecvLine(pses)) {
        input->ended = true;
        return nullptr;
    }
    if (IsEndLine(pses)) {
        input->ended = true;
        ImaCallIoHook(pses, IMA_IO_REPLYRECV);
        return nullptr;
    }
    const char* line = pses->pchLine;
    unsigned length = pses->cchLine;
    if (line[0] == '.') {
        ++line;
        --length;
    }
    if (!ImaCallIoHook(pses, IMA_IO_LINERECV)) {
        return nullptr;
    }
    *pcch = length;
    return line;
}

int SendPop3V(SES* pses, const char* format, va_list args);

int SendPop3(SES* pses, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = SendPop3V(pses, format, args);
    va_end(args);
    return result;
}

// Sends a command line (when a format is given) and hands the hook its
// event; false when the command cannot go out.
bool SendCommandV(SES* pses, const char* format, va_list args)
{
    if (!format) {
        return true;
    }
    return ImaFormatLineV(pses, format, args) && ImaCallIoHook(pses, IMA_IO_CMDSEND) && ImaSendLine(pses);
}

// Reads one reply line for the hook; false when there is none or the hook
// refuses it.
bool ReceiveReply(SES* pses, unsigned minimumText)
{
    if (!ImaRecvLine(pses) || !ImaCallIoHook(pses, IMA_IO_REPLYRECV)) {
        return false;
    }
    if (pses->cchLine < minimumText + 2) {
        return Fail(IMA_ERR_REPLY, false);
    }
    return true;
}

int SendPop3V(SES* pses, const char* format, va_list args)
{
    if (!pses) {
        return Fail(IMA_ERR_ARG, 0);
    }
    if (!IsOpen(pses)) {
        return 0;
    }
    ClearError();
    // A POP3 reply is at least "+OK" or "-ERR".
    if (!SendCommandV(pses, format, args) || !ReceiveReply(pses, 3)) {
        return 0;
    }
    return pses->pchLine[0] == '+' ? 1 : 0;
}

}  // namespace

extern "C" {

IMAAPI SES* ImaCreateSession(const char* host, unsigned port, unsigned secIoTimeout, unsigned secIdle,
                             IMAIOHOOK hook, void* pvHook)
{
    if (!host) {
        return Fail(IMA_ERR_ARG, static_cast<SES*>(nullptr));
    }
    ClearError();
    void* block = Alloc(sizeof(Session), true);
    if (!block) {
        return Fail(IMA_ERR_MEMORY, static_cast<SES*>(nullptr));
    }
    auto* session = new (block) Session();
    SES* pses = &session->ses;
    pses->sock = -1;
    pses->pfnHook = hook;
    pses->pvHookData = pvHook;
    pses->secIoTimeout = secIoTimeout;
    pses->secIdle = secIdle;
    auto failed = [&](unsigned error) {
        ImaDestroySession(pses);
        return Fail(error, static_cast<SES*>(nullptr));
    };
    if (!ImaOpenSocket(pses, host, port)) {
        return failed(ImaGetLastError());
    }
    pses->pbBuf = static_cast<char*>(Alloc(kLineStep));
    if (!pses->pbBuf) {
        return failed(IMA_ERR_MEMORY);
    }
    pses->cbBuf = kLineStep;
    pses->pchLine = pses->pbBuf;
    pses->hMutex = CreateMutexW(nullptr, FALSE, nullptr);
    if (!pses->hMutex) {
        return failed(IMA_ERR_MEMORY);
    }
    if (secIoTimeout != 0) {
        pses->hIoDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        pses->hIoStart = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (pses->hIoDone && pses->hIoStart) {
            pses->hThread = CreateThread(nullptr, 0, WatchdogMain, pses, 0, nullptr);
            if (pses->hThread) {
                SetThreadPriority(pses->hThread, THREAD_PRIORITY_ABOVE_NORMAL);
                Sleep(0);
            }
        }
    }
    return pses;
}

IMAAPI int ImaDestroySession(SES* pses)
{
    if (!pses) {
        return 0;
    }
    while (IMM* pimm = static_cast<IMM*>(ImaListDel(&pses->pimmList, 0))) {
        ImaDestroyMessage(pimm);
    }
    // The watchdog stops first, so that no other thread uses the socket
    // when it is closed.
    if (pses->hThread) {
        pses->fStop = 1;
        SetEvent(pses->hIoStart);
        SetEvent(pses->hIoDone);
        WaitForSingleObject(pses->hThread, INFINITE);
        CloseHandle(pses->hThread);
        pses->hThread = nullptr;
    }
    ImaCloseSocket(pses);
    for (void** handle : {&pses->hMutex, &pses->hIoDone, &pses->hIoStart}) {
        if (*handle) {
            CloseHandle(*handle);
            *handle = nullptr;
        }
    }
    Free(pses->pbBuf);
    Session* session = Of(pses);
    session->~Session();
    Free(session);
    return 1;
}

IMAAPI int ImaOpenSocket(SES* pses, const char* host, unsigned port)
{
    if (!pses || !host) {
        return Fail(IMA_ERR_ARG, 0);
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0) {
        hints.ai_flags = 0;
        if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) {
            return Fail(IMA_ERR_HOST, 0);
        }
    }
    sockaddr_storage address{};
    std::memcpy(&address, found->ai_addr, std::min<size_t>(found->ai_addrlen, sizeof address));
    const socklen_t addressLength = found->ai_addrlen;
    freeaddrinfo(found);
    if (!IsLoopback(reinterpret_cast<const sockaddr*>(&address))) {
        return Fail(IMA_ERR_CONNECT, 0);
    }
    if (address.ss_family == AF_INET) {
        reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(static_cast<uint16_t>(port));
    } else {
        reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons(static_cast<uint16_t>(port));
    }
    const int sock = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        return Fail(IMA_ERR_SOCKET, 0);
    }
    int result;
    do {
        result = connect(sock, reinterpret_cast<const sockaddr*>(&address), addressLength);
    } while (result < 0 && errno == EINTR);
    if (result != 0) {
        close(sock);
        return Fail(IMA_ERR_CONNECT, 0);
    }
    std::lock_guard lock(Of(pses)->descriptorLock);
    pses->sock = sock;
    Of(pses)->shutDown = false;
    return 1;
}

IMAAPI int ImaCloseSocket(SES* pses)
{
    if (!pses) {
        return Fail(IMA_ERR_ARG, 0);
    }
    if (!IsOpen(pses)) {
        return 1;
    }
    ImaCallIoHook(pses, IMA_IO_CLOSE);
    const bool locked = pses->hThread && WaitForSingleObject(pses->hMutex, Seconds(pses->secIoTimeout)) == WAIT_OBJECT_0;
    shutdown(pses->sock, SHUT_RDWR);
    close(pses->sock);
    pses->sock = -1;
    if (locked) {
        ReleaseMutex(pses->hMutex);
    }
    return 1;
}

IMAAPI int ImaFormatLineV(SES* pses, const char* format, va_list args)
{
    if (!pses || !format) {
        return Fail(IMA_ERR_ARG, 0);
    }
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        const int length = ImaFormatV(pses->pbBuf, pses->cbBuf - 2, format, copy);
        va_end(copy);
        if (length >= 0) {
            // A command line is one line: a value holding a line break
            // would smuggle in another command.
            if (std::strpbrk(pses->pbBuf, "\r\n")) {
                return Fail(IMA_ERR_SYNTAX, 0);
            }
            std::memcpy(pses->pbBuf + length, "\r\n", 3);
            pses->pchLine = pses->pbBuf;
            pses->cchLine = static_cast<uint32_t>(length) + 2;
            pses->cbFilled = pses->cchLine;
            return 1;
        }
        const uint32_t grown = pses->cbBuf + std::max<uint32_t>(kLineStep, pses->cbBuf / 2);
        if (grown > kMaxLineBytes) {
            return Fail(IMA_ERR_MEMORY, 0);
        }
        char* buffer = static_cast<char*>(Realloc(pses->pbBuf, grown));
        if (!buffer) {
            return Fail(IMA_ERR_MEMORY, 0);
        }
        pses->pbBuf = buffer;
        pses->cbBuf = grown;
    }
}

IMAAPI int ImaFormatLine(SES* pses, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = ImaFormatLineV(pses, format, args);
    va_end(args);
    return result;
}

IMAAPI int ImaSendLine(SES* pses)
{
    if (!pses || !pses->pchLine || pses->cchLine == 0) {
        return Fail(IMA_ERR_ARG, 0);
    }
    if (!IsOpen(pses)) {
        return 0;
    }
    const bool sent = SendAll(pses, pses->pchLine, pses->cchLine);
    pses->pchLine = pses->pbBuf;
    pses->cchLine = 0;
    pses->cbFilled = 0;
    return sent ? 1 : 0;
}

IMAAPI int ImaSendLineEx(SES* pses, const char* text, unsigned length)
{
    if (!pses || !text) {
        return Fail(IMA_ERR_ARG, 0);
    }
    if (!IsOpen(pses)) {
        return 0;
    }
    length = Length(text, length);
    return length == 0 || SendAll(pses, text, length) ? 1 : 0;
}

IMAAPI int ImaRecvLine(SES* pses)
{
    if (!pses || !pses->pbBuf) {
        return Fail(IMA_ERR_ARG, 0);
    }
    if (!IsOpen(pses)) {
        return 0;
    }
    uint32_t start = static_cast<uint32_t>(pses->pchLine - pses->pbBuf) + pses->cchLine;
    for (;;) {
        if (const char* crlf = ImaFindCRLF(pses->pbBuf + start, pses->cbFilled - start)) {
            pses->pchLine = pses->pbBuf + start;
            pses->cchLine = static_cast<uint32_t>(crlf + 2 - pses->pchLine);
            return 1;
        }
        if (start > 0) {
            std::memmove(pses->pbBuf, pses->pbBuf + start, pses->cbFilled - start);
            pses->cbFilled -= start;
            start = 0;
        }
        pses->pchLine = pses->pbBuf;
        pses->cchLine = 0;
        if (pses->cbFilled >= kMaxLineBytes) {
            return Fail(IMA_ERR_RECV, 0);
        }
        if (pses->cbBuf - pses->cbFilled < 2) {
            const uint32_t grown = pses->cbBuf + std::max<uint32_t>(kLineStep, pses->cbBuf / 2);
            char* buffer = static_cast<char*>(Realloc(pses->pbBuf, grown));
            if (!buffer) {
                return Fail(IMA_ERR_MEMORY, 0);
            }
            pses->pbBuf = buffer;
            pses->pchLine = buffer;
            pses->cbBuf = grown;
        }
        ssize_t got;
        {
            CIoBracket bracket(pses);
            if (!bracket.ok()) {
                return Fail(IMA_ERR_RECV, 0);
            }
            do {
                got = recv(pses->sock, pses->pbBuf + pses->cbFilled, pses->cbBuf - pses->cbFilled, 0);
            } while (got < 0 && errno == EINTR);
        }
        if (got <= 0) {
            CloseIfShutDown(pses);
            return Fail(IMA_ERR_RECV, 0);
        }
        pses->cbFilled += static_cast<uint32_t>(got);
    }
}

IMAAPI int ImaCallIoHook(SES* pses, unsigned event)
{
    return pses && pses->pfnHook ? pses->pfnHook(pses, event, pses->pvHookData) : 1;
}

IMAAPI int ImaSendSmtpCmd(SES* pses, const char* format, ...)
{
    if (!pses) {
        return Fail(IMA_ERR_ARG, 0);
    }
    if (!IsOpen(pses)) {
        return 0;
    }
    ClearError();
    va_list args;
    va_start(args, format);
    const bool sent = SendCommandV(pses, format, args);
    va_end(args);
    if (!sent) {
        return 0;
    }
    // A reply line holds at least its three digits and a separator.
    do {
        if (!ReceiveReply(pses, 4)) {
            return 0;
        }
    } while (pses->pchLine[3] == '-');
    return pses->pchLine[0] == '2' || pses->pchLine[0] == '3' ? 1 : 0;
}

IMAAPI SES* ImaOpenSmtpSessionEx(const char* host, const char* helo, void* /*unused*/, unsigned port,
                                 unsigned secIoTimeout, unsigned secIdle, IMAIOHOOK hook, void* pvHook)
{
    if (!host || !helo) {
        return Fail(IMA_ERR_ARG, static_cast<SES*>(nullptr));
    }
    SES* pses = ImaCreateSession(host, port, secIoTimeout, secIdle, hook, pvHook);
    if (!pses) {
        return nullptr;
    }
    if (!ImaSendSmtpCmd(pses, nullptr) || !ImaSendSmtpCmd(pses, "HELO %s", helo)) {
        ImaCloseSmtpSession(pses);
        return Fail(IMA_ERR_OPEN, static_cast<SES*>(nullptr));
    }
    return pses;
}

IMAAPI SES* ImaOpenSmtpSession(const char* host, const char* helo, void* unused)
{
    return ImaOpenSmtpSessionEx(host, helo, unused, 25, 60, 60, nullptr, nullptr);
}

IMAAPI int ImaSendSmtpMessage(SES* pses, IMM* pimm)
{
    if (!pses || !pimm || !pimm->phdr) {
        return Fail(IMA_ERR_ARG, 0);
    }
    if (!IsOpen(pses)) {
        return 0;
    }
    ClearError();
    if (++pses->cMsg > 1 && !ImaSendSmtpCmd(pses, "RSET")) {
        return FailOnce(IMA_ERR_SMTP);
    }
    HDR* root = pimm->phdr;
    FLD* originator = ImaGetHeaderField(root, kFieldFrom);
    if (!originator) {
        originator = ImaGetHeaderField(root, kFieldSender);
    }
    if (!originator) {
        return Fail(IMA_ERR_SYNTAX, 0);
    }
    CDsz from;
    {
        CFieldTokens tokens(originator);
        const LEX* token = tokens.get();
        if (!CollectAddress(token, from.get())) {
            return Fail(IMA_ERR_NOADDRESS, 0);
        }
    }
    if (from.size() == 0 || !ImaSendSmtpCmd(pses, "MAIL FROM: <%s>", from.c_str())) {
        return FailOnce(IMA_ERR_NORECIPIENT);
    }
    for (const uint16_t id : {kFieldTo, kFieldCc, kFieldBcc}) {
        if (FLD* field = ImaGetHeaderField(root, id); field && !SendRecipients(pses, field)) {
            return 0;
        }
    }
    if (!ImaSendSmtpCmd(pses, "DATA")) {
        return FailOnce(IMA_ERR_SMTP);
    }
    DataContext context{pses};
    if (!ImaSerializeMessage(pimm, IMM_SMTPDATA | IMM_NOBCC, SendData, &context)) {
        return context.refused ? 0 : FailOnce(IMA_ERR_SEND);
    }
    if (!ImaSendSmtpCmd(pses, nullptr)) {
        return FailOnce(IMA_ERR_SMTP);
    }
    return 1;
}

IMAAPI int ImaSendSmtpMsgList(SES* pses)
{
    if (!pses) {
        return Fail(IMA_ERR_ARG, 0);
    }
    int sent = 0;
    for (IMM* pimm = pses->pimmList; pimm; pimm = pimm->pimmNext) {
        sent += ImaSendSmtpMessage(pses, pimm);
    }
    return sent;
}

IMAAPI int ImaCloseSmtpSession(SES* pses)
{
    if (pses) {
        ImaSendSmtpCmd(pses, "QUIT");
    }
    return ImaDestroySession(pses);
}

IMAAPI int ImaSendPop3Cmd(SES* pses, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = SendPop3V(pses, format, args);
    va_end(args);
    return result;
}

IMAAPI SES* ImaOpenPop3SessionEx(const char* host, const char* user, const char* password, unsigned port,
                                 unsigned secIoTimeout, unsigned secIdle, IMAIOHOOK hook, void* pvHook)
{
    if (!host || !user || !password) {
        return Fail(IMA_ERR_ARG, static_cast<SES*>(nullptr));
    }
    SES* pses = ImaCreateSession(host, port, secIoTimeout, secIdle, hook, pvHook);
    if (!pses) {
        return nullptr;
    }
    if (!SendPop3(pses, nullptr) || !SendPop3(pses, "USER %s", user) || !SendPop3(pses, "PASS %s", password) ||
        !SendPop3(pses, "STAT")) {
        ImaClosePop3Session(pses);
        return Fail(IMA_ERR_OPEN, static_cast<SES*>(nullptr));
    }
    pses->cMsg = static_cast<uint32_t>(std::strtoul(pses->pchLine + 4, nullptr, 10));
    return pses;
}

IMAAPI SES* ImaOpenPop3Session(const char* host, const char* user, const char* password)
{
    return ImaOpenPop3SessionEx(host, user, password, 110, 60, 60, nullptr, nullptr);
}

IMAAPI IMM* ImaLoadPop3MessageEx(SES* pses, unsigned number, uint32_t flags, unsigned lines)
{
    if (!pses) {
        return Fail(IMA_ERR_ARG, static_cast<IMM*>(nullptr));
    }
    if (!IsOpen(pses)) {
        return nullptr;
    }
    const int accepted = lines == IMA_ZT ? SendPop3(pses, "RETR %u", number)
                                         : SendPop3(pses, "TOP %u %lu", number, static_cast<unsigned long>(lines));
    if (!accepted) {
        return Fail(ImaGetLastError() ? ImaGetLastError() : IMA_ERR_POP3, static_cast<IMM*>(nullptr));
    }
    Pop3Input input{pses};
    IMM* pimm = ImaCreateMessage(flags, Pop3Reader, &input);
    const unsigned error = ImaGetLastError();
    // A parse that stopped early leaves the rest of the message unread: it
    // is read over, so that the next reply is the next command's.
    while (!input.ended && ImaRecvLine(pses) && !IsEndLine(pses)) {
    }
    if (!pimm) {
        return Fail(error ? error : IMA_ERR_SYNTAX, static_cast<IMM*>(nullptr));
    }
    ImaSetLastError(error);
    return pimm;
}

IMAAPI IMM* ImaLoadPop3Message(SES* pses, unsigned number, uint32_t flags)
{
    return ImaLoadPop3MessageEx(pses, number, flags, IMA_ZT);
}

IMAAPI int ImaLoadPop3MsgListEx(SES* pses, uint32_t flags, unsigned lines)
{
    if (!pses) {
        return Fail(IMA_ERR_ARG, 0);
    }
    for (uint32_t number = 1; number <= pses->cMsg; ++number) {
        if (IMM* pimm = ImaLoadPop3MessageEx(pses, number, flags, lines)) {
            pimm->nMsg = number;
            ImaListAdd(&pses->pimmList, pimm, -1);
        }
    }
    return ImaListCount(pses->pimmList);
}

IMAAPI int ImaLoadPop3MsgList(SES* pses, uint32_t flags) { return ImaLoadPop3MsgListEx(pses, flags, IMA_ZT); }

IMAAPI int ImaDeletePop3Message(SES* pses, unsigned number)
{
    if (!pses) {
        return Fail(IMA_ERR_ARG, 0);
    }
    if (!IsOpen(pses)) {
        return 0;
    }
    if (!SendPop3(pses, "DELE %u", number)) {
        return FailOnce(IMA_ERR_POP3);
    }
    return 1;
}

IMAAPI int ImaClosePop3Session(SES* pses)
{
    if (pses) {
        SendPop3(pses, "QUIT");
    }
    return ImaDestroySession(pses);
}

}  // extern "C"
