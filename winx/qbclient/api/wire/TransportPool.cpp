#include "qbclient/api/wire/TransportPool.h"

#include "qbclient/api/wire/TransportKind.h"

#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"

#include "qbclient/core/lifetime/Singleton.h"

#include "platform/Clock.h"
#include "platform/Thread.h"

#include <cstdint>
#include <stdexcept>

using apache::thrift::transport::TWinINetHttpClient;

namespace qbsync {

namespace {

unsigned ShortAddress(const void* object)
{
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(object));
}

}  // namespace

CThriftTransportProvider::CReaper::CReaper(CThriftTransportProvider& provider) : m_provider(provider)
{
    SetName(u"thriftTransportProviderThread");
}

CThriftTransportProvider::CReaper::~CReaper()
{
    Stop();
}

DWORD CThriftTransportProvider::CReaper::Run()
{
    return m_provider.RunReaper(*this);
}

CThriftTransportProvider::CThriftTransportProvider() : m_reaper(*this)
{
    SyncLogDebug(u"CThriftTransportProvider::ctor: %08x\n", ShortAddress(this));
}

CThriftTransportProvider::~CThriftTransportProvider()
{
    SyncLogDebug(u"CThriftTransportProvider::dtor: %08x\n", ShortAddress(this));
    Stop();
}

std::string CThriftTransportProvider::MakeKey(const std::string& host, const std::string& path, int port)
{
    return host + path + ":" + std::to_string(port);
}

std::shared_ptr<TWinINetHttpClient> CThriftTransportProvider::Get(const std::string& host, const std::string& path,
                                                                  int port)
{
    if (port == 0)
        port = 443;
    const std::string key = MakeKey(host, path, port);
    CCriticalSectionScope lock(m_lock);
    if (SyncContext().IsReuseConnections()) {
        const auto [first, last] = m_transports.equal_range(key);
        for (auto it = first; it != last; ++it) {
            const std::shared_ptr<TWinINetHttpClient>& pooled = it->second;
            if (pooled.use_count() != 1 || !pooled->IsReusable())
                continue;
            SyncLogDebug(u"CThriftTransportProvider::Get: REUSING %08x %u %S\n", ShortAddress(pooled.get()),
                         static_cast<unsigned>(pooled.use_count()), key.c_str());
            pooled->ResetForReuse();
            return pooled;
        }
    }
    auto created = std::make_shared<TWinINetHttpClient>(host, path, port, SyncContext().GetUserAgent());
    created->lastUsed_ = GetTickCount();
    m_transports.emplace(key, created);
    SyncLogDebug(u"CThriftTransportProvider::Get: CREATED %08x %u %S\n", ShortAddress(created.get()),
                 static_cast<unsigned>(created.use_count()), key.c_str());
    StartLocked();
    return created;
}

bool CThriftTransportProvider::ReleaseIdleTransports()
{
    CCriticalSectionScope lock(m_lock);
    if (m_transports.empty())
        return false;
    const DWORD now = GetTickCount();
    for (auto it = m_transports.begin(); it != m_transports.end() && !m_reaper.IsStopRequested(); ++it) {
        const DWORD idle = now - it->second->lastUsed_;
        if (it->second.use_count() != 1 || idle <= m_idleLimitMs.load())
            continue;
        SyncLogDebug(u"CThriftTransportProvider::Run: destroying transport %08x to \"%S\" which is idle for %u "
                     u"seconds\n",
                     ShortAddress(it->second.get()), it->first.c_str(), static_cast<unsigned>(idle / 1000));
        m_transports.erase(it);
        break;
    }
    return true;
}

void CThriftTransportProvider::Start()
{
    CCriticalSectionScope lock(m_lock);
    StartLocked();
}

void CThriftTransportProvider::StartLocked()
{
    if (m_reaper.IsRunning() && !m_reaperLeaving)
        return;
    // A reaper that decided to end takes the lock no more: wait for it,
    // then start a new one for the transport just added.
    m_reaper.Stop();
    m_reaperLeaving = false;
    SyncLogDebug(u"CThriftTransportProvider::Start: \n");
    if (!m_reaper.Start())
        SyncLogDebug(u"CThriftTransportProvider::Start: can't create thread, error: %s\n", u"thread creation failed");
}

DWORD CThriftTransportProvider::RunReaper(CReaper& reaper)
{
    SyncLogDebug(u"CThriftTransportProvider::Run: STARTING tid=%04x\n", static_cast<unsigned>(GetCurrentThreadId()));
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    DWORD lastNonEmpty = 0;
    while (!reaper.IsStopRequested()) {
        if (ReleaseIdleTransports())
            lastNonEmpty = GetTickCount();
        if (reaper.IsStopRequested())
            break;
        if (reaper.WaitForStopEvent(m_sweepIntervalMs.load()))
            break;
        CCriticalSectionScope lock(m_lock);
        if (m_transports.empty() && GetTickCount() - lastNonEmpty > m_lingerMs.load()) {
            SyncLogDebug(u"CThriftTransportProvider::Run: terminating idle thread\n");
            m_reaperLeaving = true;
            break;
        }
    }
    SyncLogDebug(u"CThriftTransportProvider::Run: FINISHED tid=%04x\n", static_cast<unsigned>(GetCurrentThreadId()));
    return 0;
}

bool CThriftTransportProvider::Stop()
{
    SyncLogDebug(u"CThriftTransportProvider::Stop: m_bStopThread=%d\n", m_reaper.IsStopRequested() ? 1 : 0);
    m_reaper.Stop();
    return true;
}

void CThriftTransportProvider::Reset()
{
    Stop();
    CCriticalSectionScope lock(m_lock);
    m_transports.clear();
}

std::size_t CThriftTransportProvider::GetPoolSize()
{
    CCriticalSectionScope lock(m_lock);
    return m_transports.size();
}

void CThriftTransportProvider::SetTimings(const Timings& timings)
{
    m_sweepIntervalMs.store(timings.sweepIntervalMs);
    m_idleLimitMs.store(timings.idleLimitMs);
    m_lingerMs.store(timings.lingerMs);
}

CThriftTransportProvider& TransportProvider()
{
    CThriftTransportProvider* provider = CSingletonT<CThriftTransportProvider>::Instance();
    if (!provider)
        throw COrbisTransportException(TransportKind::InternalError, "The transport pool is gone");
    return *provider;
}

std::string JoinUrlPath(std::string_view first, std::string_view second, char separator)
{
    std::string joined(first);
    if (!first.empty() && first.back() != separator && !second.empty() && second.front() != separator)
        joined += separator;
    joined += second;
    return joined;
}

}  // namespace qbsync
