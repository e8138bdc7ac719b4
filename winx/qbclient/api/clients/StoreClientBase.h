#pragma once
// CStoreClientBase: what the four store connections (note store, user store,
// utility, message store) share. It holds the pooled transport of the current
// connection, the host it goes to, the traffic and failure state of the runs
// and the timing profile of the calls; it gives the exception loggers, the
// opening of an endpoint and the frame of a delegate run. Each connection
// keeps its generated client, its callback and the steps that are its own:
// how it authenticates, which path it connects to, which token it sends.
//
// The base is not polymorphic and cannot be used on its own: a connection is
// always handled as its own type.

#include "qbclient/api/wire/ReplyCheckProtocol.h"
#include "qbclient/api/values/ServiceExceptionReport.h"
#include "qbclient/api/wire/ServiceTransport.h"
#include "qbclient/api/clients/TimedCall.h"

#include "qbclient/sync/base/BlockProfile.h"
#include "qbclient/sync/base/SyncErrorKind.h"

#include "platform/Types.h"

#include <thrift/Thrift.h>
#include <thrift/protocol/TProtocol.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace qbsync {

// Which logger an OrbisInvalidContactsException reaches: the connection's own,
// or the generic TException one where no clause of its type exists.
enum class InvalidContactsReport { OwnLogger, AsTException };

// What tells one connection from another in the shared steps.
struct StoreClientIdentity {
    ServiceStore store;                  // the texts and kinds of its reports
    TimedCallNames names;                // timing labels and analytics names of its calls
    const char* transportErrorCategory;  // the sync error list entry of a run's transport error
    bool keepsRunTransportError;         // a run's end copies the transport's last error
};

class CStoreClientBase {
public:
    CStoreClientBase(const CStoreClientBase&) = delete;
    CStoreClientBase& operator=(const CStoreClientBase&) = delete;

    int GetLastErrorKind() const { return m_nLastErrorKind; }
    DWORD GetLastTransportError() const { return m_dwLastTransportError; }
    const std::shared_ptr<apache::thrift::transport::TWinINetHttpClient>& GetTransport() const { return m_pTransport; }
    // Every transport this connection takes from now on carries `abort`, so
    // that another thread can stop its calls (TransportAbort.h).
    void SetTransportAbort(std::shared_ptr<CTransportAbort> abort) { m_transportAbort = std::move(abort); }

    // ---- exception loggers (ServiceExceptionReport.h); each keeps the kind ----
    void HandleOrbisUserException(const quillbox::orbis::OrbisUserException& failure);
    void HandleOrbisSystemException(const quillbox::orbis::OrbisSystemException& failure);
    void HandleOrbisNotFoundException(const quillbox::orbis::OrbisNotFoundException& failure);
    void HandleTProtocolException(const apache::thrift::protocol::TProtocolException& failure);
    // Also keeps the transport's last error.
    void HandleTTransportException(const apache::thrift::transport::TTransportException& failure);
    void HandleTException(const apache::thrift::TException& failure);

protected:
    explicit CStoreClientBase(const StoreClientIdentity& identity) : m_identity(identity) {}
    ~CStoreClientBase() = default;

    // The connections that catch this exception apart make its logger
    // public.
    void HandleOrbisInvalidContactsException(const quillbox::orbis::OrbisInvalidContactsException& failure);

    // The connections that may go to another host or use the short
    // time-outs make these public; the others always use the defaults.
    // "host:port" gives a port of its own; a host alone keeps the service
    // port.
    void SetHost(const std::string& hostAndPort);
    void SetShortTimeouts(bool on) { m_bShortTimeouts = on; }
    // The host set, else the service host.
    std::string GetServiceHost() const;
    void SetLastErrorKind(int kind) { m_nLastErrorKind = kind; }
    // The byte totals of the runs: read as they grow, or taken (set back to
    // 0), as each connection's users expect.
    std::uint64_t GetBytesSent() const { return m_nBytesSent; }
    std::uint64_t GetBytesReceived() const { return m_nBytesReceived; }
    std::uint64_t TakeBytesSent() { return std::exchange(m_nBytesSent, 0); }
    std::uint64_t TakeBytesReceived() { return std::exchange(m_nBytesReceived, 0); }
    // The seconds of every timed call of this connection, failed ones too.
    double GetCallTimeTotal() const { return m_profile.GetCallTimeTotal(); }

    // A connection to one endpoint: the pooled transport, the Orbis protocol
    // over it and the generated client on that protocol.
    template <class Generated>
    struct Endpoint {
        std::shared_ptr<apache::thrift::transport::TWinINetHttpClient> transport;
        std::shared_ptr<apache::thrift::protocol::TProtocol> protocol;
        std::shared_ptr<Generated> client;
    };
    // The connection to `path` on the endpoint host, its transport opened
    // unless the pool handed out an open one. Throws what the pool or the
    // open throws.
    template <class Generated>
    Endpoint<Generated> OpenEndpoint(const std::string& path);

    // Runs `call` as the timed call wrapper `wrapper`, reporting the service
    // method `method` (TimedCall.h). Without a connection (`protocol` null:
    // ResetToAccountToken dropped it inside the run, or a shard connection
    // was refused) the call fails as a transport that is not open, timed and
    // reported like any failed call, and the run reports it.
    template <class Call>
    decltype(auto) TimedCall(const char16_t* wrapper, const char16_t* method,
                             const std::shared_ptr<apache::thrift::protocol::TProtocol>& protocol, Call&& call)
    {
        return TimedServiceCall(m_profile, m_identity.names, wrapper, method, protocol, [&]() -> decltype(auto) {
            if (!protocol)
                ThrowNotConnected(wrapper);
            return call();
        });
    }

    // One delegate run, after the caller's own checks and resets: resets the
    // failure state and the call profile, tells the callback that the run
    // begins, connects (`connect`), runs the delegate, reports a service
    // exception of either step through the loggers (the result is then
    // false), harvests the transport, releases the connection and completes
    // the delegate. However the run ends, the delegate is completed (a
    // thread may wait on its event) and the callback hears of the end; an
    // exception that is no TException is passed on after that, with the
    // result false.
    template <class Client, class Callback, class Delegate, class Connect>
    bool RunDelegate(Client& client, Callback* callback, Delegate& delegate, InvalidContactsReport contacts,
                     Connect&& connect);

    // Inside a catch clause of a TException: reports the exception being
    // handled through the logger of its type, in the order the connections
    // catch them (user, system, not found, invalid contacts, protocol,
    // transport, any other).
    void ReportCaughtFailure(InvalidContactsReport contacts);

    // The transport of the current connection; the connections set and drop
    // it together with their generated client.
    std::shared_ptr<apache::thrift::transport::TWinINetHttpClient> m_pTransport;

private:
    std::shared_ptr<apache::thrift::transport::TWinINetHttpClient> TakeTransport(const std::string& host,
                                                                                 const std::string& path) const;
    // "Connecting to" line (when verbose) and open, unless already open.
    static void OpenUnlessOpen(apache::thrift::transport::TWinINetHttpClient& transport, const std::string& host,
                               const std::string& path);
    // The end of a run: the transport's error into the sync error list and its
    // byte counters into the totals.
    void HarvestTransport();
    [[noreturn]] void ThrowNotConnected(const char16_t* wrapper) const;
    // The failure report and the harvest of a run, which write to the sync
    // error list: once the list is gone (the program is shutting down) they
    // are logged as skipped, so that the delegate is completed all the same.
    void ReportRunFailure(InvalidContactsReport contacts);
    void HarvestRun();
    // Harvest, release and completion, which every run ends with.
    template <class Client, class Delegate>
    void EndRun(Client& client, Delegate& delegate, bool result)
    {
        HarvestRun();
        client.ReleaseClient();
        delegate.Complete(result);
    }

    const StoreClientIdentity m_identity;
    std::shared_ptr<CTransportAbort> m_transportAbort;
    std::string m_strHost;
    int m_nPort = 0;  // 0: the service port
    bool m_bShortTimeouts = false;
    std::uint64_t m_nBytesReceived = 0;
    std::uint64_t m_nBytesSent = 0;
    DWORD m_dwLastTransportError = 0;
    int m_nLastErrorKind = 0;
    CBlockProfile m_profile;
};

template <class Generated>
CStoreClientBase::Endpoint<Generated> CStoreClientBase::OpenEndpoint(const std::string& path)
{
    const std::string host = GetServiceHost();
    Endpoint<Generated> endpoint;
    endpoint.transport = TakeTransport(host, path);
    endpoint.protocol = CreateOrbisClientProtocol(endpoint.transport);
    endpoint.client = std::make_shared<Generated>(endpoint.protocol);
    endpoint.transport->shortTimeouts_ = m_bShortTimeouts;
    OpenUnlessOpen(*endpoint.transport, host, path);
    return endpoint;
}

template <class Client, class Callback, class Delegate, class Connect>
bool CStoreClientBase::RunDelegate(Client& client, Callback* callback, Delegate& delegate,
                                   InvalidContactsReport contacts, Connect&& connect)
{
    m_dwLastTransportError = 0;
    m_nLastErrorKind = syncNoError;
    m_profile.Init();
    if (callback)
        callback->OnRunBegin(client, delegate);
    struct RunEndNotice {
        Callback* callback;
        Client& client;
        Delegate& delegate;
        ~RunEndNotice()
        {
            if (callback)
                callback->OnRunEnd(client, delegate);
        }
    } runEnd{callback, client, delegate};

    bool result = false;
    try {
        connect();
        result = delegate.Execute(client);
    } catch (const apache::thrift::TException&) {
        ReportRunFailure(contacts);
    } catch (...) {
        EndRun(client, delegate, false);
        throw;
    }
    EndRun(client, delegate, result);
    return result;
}

}  // namespace qbsync
