#pragma once
// CThriftTransportProvider: the process-wide pool of service transports.
// Opening a transport costs a connection, so the store connections take
// their transports from here; a transport that nothing else holds and that
// is still reusable is handed out again to the next connection to the same
// endpoint (host, path and port). A reaper thread,
// "thriftTransportProviderThread", frees transports that were not handed
// out for a while and ends itself once the pool has stayed empty.
//
// Idle and linger times are read on the program's clock (platform/Clock.h),
// so tests run them in milliseconds.

#include "qbclient/api/wire/ServiceTransport.h"

#include "qbclient/core/threads/QBThread.h"

#include "platform/Sync.h"

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace qbsync {

class CThriftTransportProvider {
public:
    struct Timings {
        DWORD sweepIntervalMs = 1000;  // between two sweeps of the reaper
        DWORD idleLimitMs = 5000;      // a free transport idle longer is freed
        DWORD lingerMs = 15000;        // the reaper ends after an empty pool this long
    };

    // Created through CSingletonT<CThriftTransportProvider>::Instance().
    CThriftTransportProvider();
    ~CThriftTransportProvider();
    CThriftTransportProvider(const CThriftTransportProvider&) = delete;
    CThriftTransportProvider& operator=(const CThriftTransportProvider&) = delete;

    // A transport for the endpoint that nobody else holds: an idle pooled
    // one (reset for reuse) when the sync context allows reuse, else a new
    // one with the context's client name as user agent. Port 0 means 443.
    // It is not opened here.
    std::shared_ptr<apache::thrift::transport::TWinINetHttpClient> Get(const std::string& host,
                                                                        const std::string& path, int port);

    // One sweep: frees at most one free transport idle beyond the limit.
    // False when the pool is empty.
    bool ReleaseIdleTransports();
    // Starts the reaper unless it runs.
    void Start();
    // Stops the reaper and waits for it. Always true.
    bool Stop();
    // Stop, then drops every pooled transport (holders keep theirs).
    void Reset();

    std::size_t GetPoolSize();
    bool IsReaperRunning() const { return m_reaper.IsRunning(); }

    // For tests: shorter intervals. Takes effect at the next sweep.
    void SetTimings(const Timings& timings);

    // The pool's key of an endpoint: host, path, ":" and the port.
    static std::string MakeKey(const std::string& host, const std::string& path, int port);

private:
    class CReaper : public CQBSimpleThreadImpl<CReaper> {
    public:
        explicit CReaper(CThriftTransportProvider& provider);
        ~CReaper() override;
        DWORD Run();

    private:
        CThriftTransportProvider& m_provider;
    };

    DWORD RunReaper(CReaper& reaper);
    void StartLocked();

    CCriticalSection m_lock;
    std::multimap<std::string, std::shared_ptr<apache::thrift::transport::TWinINetHttpClient>> m_transports;
    std::atomic<DWORD> m_sweepIntervalMs{1000};
    std::atomic<DWORD> m_idleLimitMs{5000};
    std::atomic<DWORD> m_lingerMs{15000};
    bool m_reaperLeaving = false;  // the reaper decided to end (under m_lock)
    CReaper m_reaper;
};

// The pool, created on first use.
CThriftTransportProvider& TransportProvider();

// The two parts joined with the separator between them when the first is
// not empty and does not end with it, and the second is not empty and does
// not begin with it; otherwise the plain concatenation.
std::string JoinUrlPath(std::string_view first, std::string_view second, char separator = '/');

}  // namespace qbsync
