#include "qbclient/sync/controller/SyncPolling.h"

#include "qbclient/sync/controller/SyncController.h"

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/api/values/SyncState.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/encoding/Utf8ToCString.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/core/threads/OnIdleHandler.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/values/AttrDictionary.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncContext.h"

#include "platform/Clock.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

#include <algorithm>
#include <random>
#include <system_error>

namespace {

ISyncPollingHooks g_defaultPollingHooks;

constexpr DWORD kDisabledPolling = 0xFFFFFFFF;
constexpr DWORD kUserActiveSeconds = 300;

ILogger& Logger() { return qb::ProcessLogger(); }

unsigned RandomBetween(unsigned low, unsigned high)
{
    thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<unsigned>(low, high)(generator);
}

bool IsTerminating()
{
    return WaitForSingleObject(Global::Instance().GetTerminating().GetEvent(), 0) == WAIT_OBJECT_0;
}

// getSyncState on the polling thread.
class CGetSyncStateDelegate : public qbsync::CNoteStoreClientDelegate {
public:
    explicit CGetSyncStateDelegate(CQBBase& base) : m_base(base)
    {
        Logger().LogDebug(u"CGetSyncStateDelegate::ctor: %08x\n", qb::AddressText(this));
    }
    ~CGetSyncStateDelegate() override
    {
        Logger().LogDebug(u"CGetSyncStateDelegate::dtor: %08x\n", qb::AddressText(this));
    }

    bool Execute(qbsync::CNoteStoreClient& client) override
    {
        Logger().LogDebug(u"CGetSyncStateDelegate::Execute: \n");
        qbsync::CQBBaseNoteDatabase database(m_base);
        (void)client.ConnectToBusinessShard(&database);
        client.getSyncState(m_state);
        if (m_state.__isset.uploaded) {
            const UINT baseItem = m_base.GetBaseItemUid();
            const UINT aid = m_base.Aid(AttrDict::SYNC_UPLOADED);
            if (m_base.GetLong(baseItem, aid) != m_state.uploaded)
                (void)m_base.SetLong(baseItem, aid, m_state.uploaded);
        }
        if (m_state.__isset.clientSyncRateConfig) {
            const quillbox::orbis::ClientSyncRateConfig& config = m_state.clientSyncRateConfig;
            qbsync::CSyncContext& context = qbsync::SyncContext();
            qbsync::ISyncRateConfigCallback* callback = context.m_rateConfigCallback.load();
            if (!callback || !callback->OnSyncRateConfigChanged(config)) {
                context.m_syncStateIntervalMillis =
                    config.__isset.syncStateIntervalMillis ? config.syncStateIntervalMillis : 0;
                context.m_updateNoteWhenIdleForMillis =
                    config.__isset.updateNoteWhenIdleForMillis ? config.updateNoteWhenIdleForMillis : 0;
                context.m_updateNoteDuringEditIntervalMillis =
                    config.__isset.updateNoteDuringEditIntervalMillis ? config.updateNoteDuringEditIntervalMillis : 0;
            }
        }
        return true;
    }

    const quillbox::orbis::SyncState& State() const { return m_state; }

private:
    CQBBase& m_base;
    quillbox::orbis::SyncState m_state;
};

bool ReadBusinessUpdateCount(CQBBase& base, std::int32_t& count)
{
    qbsync::CSyncState state;
    if (!qbsync::LoadSyncState(&base, state, qbsync::kBusinessSyncState))
        return false;
    count = state.updateCount;
    return true;
}

}  // namespace

bool ISyncPollingHooks::CanStartSync()
{
    CSyncController* controller = CSingletonT<CSyncController>::Peek();
    return !controller || controller->CanStartAutoSync();
}

DWORD syncpolling::GrowBackoff(DWORD backoffMs, unsigned percent)
{
    const ULONGLONG base = std::max<DWORD>(backoffMs, 1000);
    const ULONGLONG grown = base + base * percent / 100;
    return static_cast<DWORD>(std::min<ULONGLONG>(grown, kMaxBackoffMs));
}

// ---- CSyncPollingThread ----

CSyncPollingThread::CSyncPollingThread(CSyncPolling& owner)
    : m_owner(owner), m_abort(std::make_shared<CTransportAbort>()), m_wake(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
}

std::shared_ptr<CTransportAbort> CSyncPollingThread::CurrentAbort() const
{
    std::lock_guard<std::mutex> hold(m_abortLock);
    return m_abort;
}

CSyncPollingThread::~CSyncPollingThread() { Stop(); }

bool CSyncPollingThread::Start()
{
    Logger().LogDebug(u"CSyncPollingThread::Start: \n");
    Stop();
    m_stop = false;
    {
        std::lock_guard<std::mutex> hold(m_abortLock);
        m_abort = std::make_shared<CTransportAbort>();
    }
    try {
        m_running = true;
        m_thread = std::thread([this] {
            winx::SetCurrentThreadName(u"syncPollingThread");
            (void)Run();
            m_running = false;
        });
    } catch (const std::system_error& error) {
        m_running = false;
        Logger().LogDebug(u"CSyncPollingThread::Start: can't create thread, error: %s\n",
                          Utf8ToCString(error.what()));
        return false;
    }
    return true;
}

void CSyncPollingThread::Stop()
{
    m_stop = true;
    CurrentAbort()->Abort();
    SetEvent(m_wake.Get());
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();
        return;
    }
    m_thread.join();
}

bool CSyncPollingThread::IsPollingEnabled()
{
    Global& global = Global::Instance();
    CQBBase* base = m_owner.Database();
    return global.ServicePollingInterval != kDisabledPolling && global.DisableAutoSync == 0 && base &&
           (base->GetState() & BASE_STATE_OPEN) != 0 &&
           base->GetUInt(base->GetBaseItemUid(), base->Aid(AttrDict::SYNC_PERIOD)) == 0;
}

bool CSyncPollingThread::ShouldPollNow()
{
    ISyncPollingHooks& hooks = m_owner.Hooks();
    if (!hooks.CanStartSync())
        return false;
    return hooks.IsForeground() || hooks.GetUserIdleSeconds() < kUserActiveSeconds;
}

DWORD CSyncPollingThread::ChooseInterval()
{
    if (m_backoffActive)
        return m_backoffInterval == 0 ? 1000 : m_backoffInterval.load();
    const DWORD option = Global::Instance().ServicePollingInterval;
    const DWORD base = option != 0 && option != kDisabledPolling
                           ? option * 1000
                           : static_cast<DWORD>(qbsync::SyncContext().m_syncStateIntervalMillis.load());
    if (base != m_lastBaseInterval) {
        // A new rate: the next poll comes after a random part of it.
        m_lastBaseInterval = base;
        return RandomBetween(0, base);
    }
    return base;
}

void CSyncPollingThread::AfterPoll(const SyncPollResult& result, DWORD interval)
{
    const bool verbose = qbsync::SyncContext().IsVerboseLogging();
    if (verbose) {
        if (result.Failed())
            Logger().Info(u"Sync polling: %s", u"failed");
        else
            Logger().Info(u"Sync polling: updateCount: %d", result.updateCount);
    }
    if (result.Failed()) {
        if (!m_backoffActive) {
            m_backoffActive = true;
            m_backoffInterval = interval;
        } else {
            m_backoffInterval = syncpolling::GrowBackoff(m_backoffInterval, RandomBetween(60, 140));
        }
        if (verbose)
            Logger().Info(u"Service polling fallback interval: %s",
                          FormatDuration(static_cast<double>(m_backoffInterval.load()) / 86400000.0));
    } else if (m_backoffActive) {
        m_backoffActive = false;
        m_backoffInterval = 0;
    }
}

bool CSyncPollingThread::WaitTick()
{
    if (m_stop || IsTerminating())
        return false;
    WaitForSingleObject(m_wake.Get(), 1000);
    return true;
}

bool CSyncPollingThread::Run()
{
    Logger().LogDebug(u"CSyncPollingThread::Run: STARTING tid=%04x\n", GetCurrentThreadId());
    m_lastPollTick = 0;
    m_backoffInterval = 0;
    m_backoffActive = false;
    while (!m_stop && !IsTerminating() && IsPollingEnabled()) {
        if (!ShouldPollNow()) {
            m_lastPollTick = 0;
        } else {
            const DWORD interval = ChooseInterval();
            const DWORD now = GetTickCount();
            const bool due = !(interval == 0 && m_lastPollTick != 0) &&
                             (m_lastPollTick == 0 || now - m_lastPollTick >= interval);
            if (due) {
                SyncPollResult result;
                CheckForChanges(result);
                m_lastPollTick = now == 0 ? 1 : now;
                AfterPoll(result, interval);
            }
        }
        if (!WaitTick())
            break;
    }
    Logger().LogDebug(u"CSyncPollingThread::Run: FINISHED tid=%04x\n", GetCurrentThreadId());
    return true;
}

void CSyncPollingThread::CheckForChanges(SyncPollResult& result)
{
    result.transportError = 0;
    result.errorKind = 0;
    CQBBase* base = m_owner.Database();
    if (!base || (base->GetState() & BASE_STATE_OPEN) == 0 || IsTerminating())
        return;
    qbsync::CNoteStoreClient client;
    client.SetTransportAbort(CurrentAbort());
    CRefCountPtr<CGetSyncStateDelegate> delegate(new CGetSyncStateDelegate(*base));
    qbsync::CQBBaseNoteDatabase database(*base);
    if (client.Connect(&database, delegate.Get(), std::string())) {
        result.updateCount = delegate->State().updateCount;
        std::int32_t stored = 0;
        if (ReadBusinessUpdateCount(*base, stored) && stored != result.updateCount)
            m_owner.SetUpdateCount(result.updateCount);
    } else {
        result.transportError = client.GetLastTransportError();
        result.errorKind = client.GetLastErrorKind();
        if (!result.Failed())
            result.errorKind = -1;  // a refused connection without an error value still failed
    }
}

// ---- CSyncPolling ----

CSyncPolling::CSyncPolling(CQBBase* database) : m_database(database), m_thread(*this)
{
    Logger().LogDebug(u"CSyncPolling::ctor: %08x\n", qb::AddressText(this));
    if (CBaseController* controller = CBaseController::Instance())
        controller->AddListener(this, u"SyncPolling", 3);
}

CSyncPolling::~CSyncPolling()
{
    if (CBaseController* controller = CBaseController::Peek())
        controller->RemoveListener(this);
    m_thread.Stop();
    Logger().LogDebug(u"CSyncPolling::dtor: %08x\n", qb::AddressText(this));
}

ISyncPollingHooks& CSyncPolling::Hooks() const
{
    ISyncPollingHooks* hooks = m_hooks.load();
    return hooks ? *hooks : g_defaultPollingHooks;
}

CQBBase* CSyncPolling::Database() const
{
    return m_database ? m_database : CBaseController::GetOpenNoteDatabase();
}

void CSyncPolling::OnBaseOpened()
{
    std::int32_t count = 0;
    CQBBase* base = Database();
    m_reportedUpdateCount = base && ReadBusinessUpdateCount(*base, count) ? count : 0;
    m_thread.Start();
}

void CSyncPolling::OnBaseClosing()
{
    m_thread.Stop();
    m_reportedUpdateCount = 0;
}

void CSyncPolling::OnOptionsChange(const std::vector<CString>& changedOptions)
{
    const bool relevant = std::any_of(changedOptions.begin(), changedOptions.end(), [](const CString& name) {
        return name == u"syncPeriod" || name == u"bDisableAutoSync";
    });
    if (relevant && m_thread.IsPollingEnabled() && !m_thread.IsRunning())
        m_thread.Start();
}

void CSyncPolling::SetUpdateCount(std::int32_t count)
{
    if (count == m_reportedUpdateCount)
        return;
    if (GetCurrentThreadId() == Global::Instance().GetMainThreadId()) {
        ReportOnUiThread(count);
        return;
    }
    QueueOnIdle([this, count] { ReportOnUiThread(count); }, u"SyncPollingChangesExistNotification");
}

void CSyncPolling::ReportOnUiThread(std::int32_t count)
{
    if (m_reportedUpdateCount.exchange(count) == count)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_listenersLock);
    for (size_t index = 0; index < m_listeners.size(); ++index)
        m_listeners[index]->OnSyncPollingChangesExist();
}

void CSyncPolling::AddListener(ISyncPollingNotificationListener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(m_listenersLock);
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CSyncPolling::RemoveListener(ISyncPollingNotificationListener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(m_listenersLock);
    auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (found != m_listeners.end())
        m_listeners.erase(found);
}
