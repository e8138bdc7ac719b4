#include "qbclient/telemetry/analytics/GeneralAnalyticsController.h"

#include "platform/Clock.h"
#include "platform/Com.h"
#include "platform/Display.h"
#include "platform/Network.h"
#include "qbclient/account/AuthTokenProvider.h"
#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/app/base/program/ProgramStatics.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/system/RegistryStore.h"
#include "qbclient/core/text/TextFormat.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/store/items/BaseNotificationListener.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/telemetry/analytics/AnalyticsAccountReader.h"
#include "qbclient/telemetry/analytics/AnalyticsValues.h"
#include "qbclient/telemetry/analytics/CountlyAnalyticsContext.h"
#include "qbclient/telemetry/analytics/CountlyClient.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <list>
#include <optional>
#include <random>

namespace {

// The two application keys of the analytics server; settings with these
// defaults.
constexpr char16_t kDefaultAppKey[] = u"c07d2a9e4b81f6d3e5a0c9b27f418e6d0a3c5b9e";
constexpr char16_t kDefaultQaAppKey[] = u"e2b8d6f0a4c1e9b7d3f5a8c0e6b2d4f1a9c7e3b5";

using EventPtr = std::shared_ptr<CGeneralAnalyticsEvent>;

}  // namespace

struct CGeneralAnalyticsController::Shared {
    GeneralAnalyticsSettings settings;
    AnalyticsIdentity identity;
    std::atomic<UINT> userId{0};
    std::atomic<UINT> businessId{0};

    std::mutex contextsLock;
    std::list<std::shared_ptr<CAnalyticsContext>> contexts;
    AnalyticsViewState view;  // under contextsLock
    // The open database's facts, for a context that starts after it opened.
    std::optional<AnalyticsAccountFacts> openBase;

    std::mutex queueLock;
    std::condition_variable wake;
    bool woken = false;
    bool stop = false;
    std::deque<EventPtr> immediate;
    std::deque<EventPtr> deferred;
    std::atomic<bool> running{false};

    std::list<std::shared_ptr<CAnalyticsContext>> Contexts()
    {
        std::lock_guard hold(contextsLock);
        return contexts;
    }
    void Wake()
    {
        {
            std::lock_guard hold(queueLock);
            woken = true;
        }
        wake.notify_all();
    }
    // Under queueLock.
    bool HasWork() const { return !immediate.empty() || (userId.load() != 0 && !deferred.empty()); }
};

// ---- settings ----

GeneralAnalyticsSettings GeneralAnalyticsSettings::FromApplication()
{
    GeneralAnalyticsSettings settings;
    Global& global = Global::Instance();
    settings.reporting = global.EnableGeneralAnalyticsReporting.Get() != 0;
    settings.qaTracking = global.GeneralAnalyticsQATracking.Get() != 0;
    settings.eventLogging = global.EnableGeneralAnalyticsEventLogging.Get() != 0;
    settings.databasesFolder = Context::GetDatabasesFolder();
    // Deployment settings beside the options, never written by the program.
    CRegistryStore& registry = OptionsRegistryStore();
    (void)registry.ReadString(settings.serverUrl, u"CountlyServerUrl");
    (void)registry.ReadString(settings.appKey, u"CountlyAppKey");
    (void)registry.ReadString(settings.qaAppKey, u"CountlyQAAppKey");
    DWORD transport = 1;
    if (!registry.ReadDword(transport, u"EnableCountlyAnalyticsEvents")) {
        transport = 1;
        (void)registry.WriteDword(transport, u"EnableCountlyAnalyticsEvents");
    }
    settings.transport = transport != 0;
    return settings;
}

bool GeneralAnalyticsSettings::SendsEvents() const
{
    return reporting && transport && IsUsableCountlyServer(serverUrl.ToUtf8());
}

// ---- construction ----

namespace {

AnalyticsIdentity ApplicationIdentity()
{
    AnalyticsIdentity identity;
    Global& global = Global::Instance();
    if (global.GeneralAnalyticsClientID.Get().IsEmpty()) {
        GUID guid{};
        if (SUCCEEDED(CoCreateGuid(&guid)))
            global.GeneralAnalyticsClientID = FormatGuid(guid, true);
    }
    identity.clientId = EscapeAnalyticsValue(global.GeneralAnalyticsClientID.Get());
    identity.deviceSerial = EscapeAnalyticsValue(Context::GetSystemVolumeSerial());
    identity.appName = EscapeAnalyticsValue(Context::GetUserAgent());
    identity.appVersion = EscapeAnalyticsValue(Context::GetPlainVersionText());
    identity.language = EscapeAnalyticsValue(global.ApplicationLanguage.Get());
    // The bitness of the system the program runs on.
    identity.bitness = sizeof(void*) == 8 ? u"64bit" : u"32bit";
    identity.screenResolution.Format(u"%ux%u", static_cast<UINT>(GetSystemMetrics(SM_CXSCREEN)),
                                     static_cast<UINT>(GetSystemMetrics(SM_CYSCREEN)));
    identity.screenScale = u"100";
    return identity;
}

}  // namespace

// Forwards the note database's notifications with the facts read from it.
class CGeneralAnalyticsController::CBaseListener final : public IBaseNotificationListener {
public:
    // Open and close, notebooks, tags, saved searches and notes.
    static constexpr DWORD kInterestMask = 3459;

    explicit CBaseListener(CGeneralAnalyticsController& owner) : m_owner(owner)
    {
        if (CBaseController* controller = CSingletonT<CBaseController>::Instance())
            controller->AddListener(this, u"GeneralAnalyticsController", kInterestMask);
    }
    ~CBaseListener()
    {
        if (CBaseController* controller = CSingletonT<CBaseController>::Peek())
            controller->RemoveListener(this);
    }

    void OnBaseOpened() override { m_owner.OnBaseOpened(Facts()); }
    void OnBaseClosing() override { m_owner.OnBaseClosing(); }
    void OnNotebooksCreated(const CUidVector&, DWORD) override { m_owner.OnCountsChanged(Facts()); }
    void OnNotebooksDeleted(const CUidVector&, DWORD) override { m_owner.OnCountsChanged(Facts()); }
    void OnTagsCreated(const CUidVector&, DWORD) override { m_owner.OnCountsChanged(Facts()); }
    void OnTagsUpdated(const CUidVector&, DWORD) override { m_owner.OnCountsChanged(Facts()); }
    void OnTagsDeleted(const CUidVector&, DWORD) override { m_owner.OnCountsChanged(Facts()); }
    void OnSavedSearchesCreated(const CUidVector&, DWORD) override { m_owner.OnCountsChanged(Facts()); }
    void OnSavedSearchesUpdated(const CUidVector&, DWORD) override { m_owner.OnCountsChanged(Facts()); }
    void OnSavedSearchesDeleted(const CUidVector&, DWORD) override { m_owner.OnCountsChanged(Facts()); }
    void OnNotesCreated(const CUidVector&, DWORD) override { m_owner.OnCountsChanged(Facts()); }
    void OnNotesDeleted(const CUidVector&, DWORD) override { m_owner.OnCountsChanged(Facts()); }

private:
    static AnalyticsAccountFacts Facts()
    {
        CQBBase* base = Global::Instance().GetDatabase();
        AnalyticsAccountFacts facts = base ? ReadAnalyticsAccountFacts(*base) : AnalyticsAccountFacts{};
        facts.serviceHost = GetAnalyticsServiceHost();
        if (qbsync::CAuthTokenProvider* provider = qbsync::CAuthTokenProvider::Instance()) {
            quillbox::orbis::User user;
            provider->GetAccountUser(user);
            facts.serviceLevel = user.__isset.serviceLevel ? user.serviceLevel : 0;
            if (user.__isset.created && user.created > 0)
                facts.accountAgeDays =
                    std::max<std::int64_t>(0, (static_cast<std::int64_t>(GetCurrentUnixTimeMs()) - user.created) /
                                                  kMillisecondsPerDay);
        }
        return facts;
    }
    static constexpr std::int64_t kMillisecondsPerDay = 86400000;

    CGeneralAnalyticsController& m_owner;
};

CGeneralAnalyticsController::CGeneralAnalyticsController()
    : CGeneralAnalyticsController(GeneralAnalyticsSettings::FromApplication(),
                                  ApplicationIdentity())
{
    if (m_registered)
        m_baseListener = std::make_unique<CBaseListener>(*this);
}

CGeneralAnalyticsController::CGeneralAnalyticsController(GeneralAnalyticsSettings settings,
                                                         AnalyticsIdentity identity)
    : m_settings(std::move(settings)),
      m_shared(std::make_shared<Shared>()),
      m_syncBytes(std::random_device{}()),
      m_noteBytes(std::random_device{}())
{
    qbsync::SyncLogDebug(u"CGeneralAnalyticsController::ctor: %08x\n", qb::AddressText(this));
    if (m_settings.appKey.IsEmpty())
        m_settings.appKey = kDefaultAppKey;
    if (m_settings.qaAppKey.IsEmpty())
        m_settings.qaAppKey = kDefaultQaAppKey;
    m_shared->settings = m_settings;
    CGeneralAnalyticsEvent::SetEventLogging(m_settings.eventLogging);
    if (!m_settings.reporting)
        return;
    m_shared->identity = std::move(identity);
    SetAnalyticsRecorder(this);
    if (qbsync::CSyncAnalyticsLog* log = CSingletonT<qbsync::CSyncAnalyticsLog>::Instance())
        log->SetCallback(this);
    m_registered = true;
    StartThread();
}

CGeneralAnalyticsController::~CGeneralAnalyticsController()
{
    qbsync::SyncLogDebug(u"CGeneralAnalyticsController::dtor: %08x\n", qb::AddressText(this));
    m_baseListener.reset();
    if (m_registered) {
        if (qbsync::CSyncAnalyticsLog* log = CSingletonT<qbsync::CSyncAnalyticsLog>::Peek())
            log->SetCallback(nullptr);
        SetAnalyticsRecorder(nullptr);
    }
    StopThread();
}

// ---- the worker ----

void CGeneralAnalyticsController::StartThread()
{
    if (IsThreadRunning() || !m_settings.SendsEvents())
        return;
    if (m_worker.joinable())
        m_worker.join();  // ended already
    {
        std::lock_guard hold(m_shared->queueLock);
        m_shared->stop = false;
        m_shared->woken = false;
    }
    m_shared->running = true;
    try {
        m_worker = std::thread(&CGeneralAnalyticsController::Run, m_shared);
    } catch (const std::system_error& failure) {
        m_shared->running = false;
        qb::ProcessLogger().Log(LOG_LEVEL_INFO, u"GA: Failed to initialize thread (error: %s)",
                                CString(failure.what()).GetString());
    }
}

void CGeneralAnalyticsController::StopThread()
{
    if (!m_worker.joinable())
        return;
    {
        std::lock_guard hold(m_shared->queueLock);
        m_shared->stop = true;
    }
    m_shared->wake.notify_all();
    // A bounded wait: a worker stuck in a slow request is left to end on its
    // own; what it uses lives on through its share of m_shared.
    auto ended = std::async(std::launch::async, [thread = std::move(m_worker)]() mutable { thread.join(); });
    if (ended.wait_for(std::chrono::milliseconds(kStopWaitMs)) != std::future_status::ready)
        std::thread([ended = std::move(ended)]() mutable { ended.wait(); }).detach();
}

bool CGeneralAnalyticsController::IsThreadRunning() const
{
    return m_shared->running.load();
}

void CGeneralAnalyticsController::Run(std::shared_ptr<Shared> shared)
{
    qbsync::SyncLogDebug(u"CGeneralAnalyticsController::Run: STARTING tid=%04x\n", GetCurrentThreadId());
    {
        std::lock_guard hold(shared->contextsLock);
        shared->contexts.clear();
        if (shared->settings.transport) {
            CountlyContextSettings transport;
            transport.client.serverUrl = shared->settings.serverUrl.ToUtf8();
            transport.client.appKey =
                (shared->settings.qaTracking ? shared->settings.qaAppKey : shared->settings.appKey).ToUtf8();
            transport.client.deviceIdFolder = shared->settings.databasesFolder;
            transport.client.updatePeriodMs = shared->settings.updatePeriodMs;
            transport.qa = shared->settings.qaTracking;
            transport.packaged = shared->settings.packaged;
            transport.osVersion = shared->settings.osVersion;
            auto context = std::make_shared<CCountlyAnalyticsContext>(transport, shared->identity);
            if (context->IsStarted())
                shared->contexts.push_back(std::move(context));
        }
    }
    const auto contexts = shared->Contexts();
    if (contexts.empty()) {
        shared->running = false;
        return;
    }
    {
        std::lock_guard hold(shared->contextsLock);
        for (const auto& context : contexts)
            context->Start(shared->identity, shared->settings.packaged, shared->view);
        if (shared->openBase)
            for (const auto& context : contexts)
                context->OnBaseOpened(*shared->openBase);
    }

    for (;;) {
        EventPtr event;
        {
            std::unique_lock lock(shared->queueLock);
            shared->wake.wait(lock, [&] { return shared->stop || (shared->HasWork() && IsConnected()) || shared->woken; });
            shared->woken = false;
            if (shared->stop)
                break;
            if (!IsConnected())
                continue;
            // Deferred events go first once the user is known.
            if (shared->userId.load() != 0 && !shared->deferred.empty()) {
                event = std::move(shared->deferred.front());
                shared->deferred.pop_front();
            } else if (!shared->immediate.empty()) {
                event = std::move(shared->immediate.front());
                shared->immediate.pop_front();
            } else {
                continue;
            }
        }
        for (const auto& context : contexts) {
            if (shared->stop)
                break;
            if ((context->GetKind() & event->GetMask()) != 0)
                (void)context->SendEvent(event, shared->userId.load());
        }
    }
    for (const auto& context : contexts)
        context->Stop();
    {
        // The transport's session ends with its context.
        std::lock_guard hold(shared->contextsLock);
        shared->contexts.clear();
    }
    qbsync::SyncLogDebug(u"CGeneralAnalyticsController::Run: FINISHED tid=%04x\n", GetCurrentThreadId());
    shared->running = false;
}

// ---- queueing ----

bool CGeneralAnalyticsController::IsConnected()
{
    return InternetGetConnectedState(nullptr, 0) != FALSE;
}

bool CGeneralAnalyticsController::QueueEvent(std::shared_ptr<CGeneralAnalyticsEvent> event, UINT rate)
{
    if (!m_settings.reporting)
        return false;
    if (!m_settings.qaTracking) {
        // Fixed once, by the user id known at the first event.
        std::call_once(m_bucketOnce, [this] { m_bucket = GetUserId() % 100 + 1; });
        if (m_bucket > std::min(rate, 100u))
            return false;
    }
    if (!event || !IsThreadRunning())
        return false;
    const CString logText = m_settings.logQueuedEvents ? event->GetLogText() : CString();
    {
        std::lock_guard hold(m_shared->queueLock);
        (event->GetFlags() & kAnalyticsFlagDeferred ? m_shared->deferred : m_shared->immediate).push_back(event);
    }
    if (m_settings.logQueuedEvents && m_settings.transport)
        qb::ProcessLogger().Log(LOG_LEVEL_INFO, u"COUNTLY: %s", logText.GetString());
    if (!IsConnected())
        return false;
    m_shared->Wake();
    return true;
}

bool CGeneralAnalyticsController::SendGeneralAnalyticsEvent(const CString& category, const CString& action,
                                                            const CString& label, LONGLONG value, int flags,
                                                            UINT rate, WORD mask)
{
    return QueueEvent(std::make_shared<CGeneralAnalyticsBasicEvent>(category, action, label, value, flags, mask),
                      rate);
}

bool CGeneralAnalyticsController::SendGeneralAnalyticsExceptionEvent(const CString& description, bool fatal,
                                                                     int flags, UINT rate, WORD mask)
{
    return QueueEvent(std::make_shared<CGeneralAnalyticsExceptionEvent>(description, fatal, flags, mask), rate);
}

bool CGeneralAnalyticsController::SendGeneralAnalyticsNoteEvent(const CString& category, const CString& action,
                                                                const CString& label, const CString& noteId,
                                                                const CString& sourceType, int flags, UINT rate,
                                                                WORD mask)
{
    return QueueEvent(
        std::make_shared<CGeneralAnalyticsNoteEvent>(category, action, label, sourceType, noteId, flags, mask), rate);
}

void CGeneralAnalyticsController::FillCommonParameters(std::map<std::string, std::string>& parameters) const
{
    (void)parameters;  // only a context of kind 1 answers, and there is none
}

void CGeneralAnalyticsController::SendGeneralEvent(const CString& category, const CString& action,
                                                   const CString& label, LONGLONG value, LONG kind, LONG sampling,
                                                   DWORD mask)
{
    (void)SendGeneralAnalyticsEvent(category, action, label, value, kind, static_cast<UINT>(std::max<LONG>(sampling, 0)),
                                    static_cast<WORD>(mask));
}

void CGeneralAnalyticsController::QueueExceptionEvent(const AnalyticsExceptionRecord& record, LONG sampling)
{
    (void)SendGeneralAnalyticsExceptionEvent(record.description, record.fatal, record.flags,
                                             static_cast<UINT>(std::max<LONG>(sampling, 0)),
                                             static_cast<WORD>(record.mask));
}

// ---- notifications ----

void CGeneralAnalyticsController::OnBaseOpened(const AnalyticsAccountFacts& facts)
{
    m_shared->userId = facts.userId;
    m_shared->businessId = facts.businessId;
    {
        std::lock_guard hold(m_shared->contextsLock);
        m_shared->openBase = facts;
    }
    for (const auto& context : m_shared->Contexts())
        context->OnBaseOpened(facts);
    bool deferredWaiting = false;
    {
        std::lock_guard hold(m_shared->queueLock);
        deferredWaiting = !m_shared->deferred.empty();
    }
    if (facts.userId != 0 && IsConnected() && deferredWaiting)
        m_shared->Wake();
}

void CGeneralAnalyticsController::OnBaseClosing()
{
    m_shared->userId = 0;
    m_shared->businessId = 0;
    {
        std::lock_guard hold(m_shared->contextsLock);
        m_shared->openBase.reset();
    }
    for (const auto& context : m_shared->Contexts())
        context->OnBaseClosing();
}

void CGeneralAnalyticsController::OnOptionsChange(const std::set<CString>& changed,
                                                  const CString& mainToolbarConfig)
{
    {
        std::lock_guard hold(m_shared->contextsLock);
        m_shared->view.mainToolbarConfig = mainToolbarConfig;
    }
    for (const auto& context : m_shared->Contexts())
        context->OnOptionsChange(changed, mainToolbarConfig);
}

void CGeneralAnalyticsController::OnNoteListViewChanged(int view)
{
    {
        std::lock_guard hold(m_shared->contextsLock);
        m_shared->view.noteListView = view;
    }
    for (const auto& context : m_shared->Contexts())
        context->OnNoteListViewChanged(view);
}

void CGeneralAnalyticsController::OnNavFilterChanged(const AnalyticsNavigation& navigation)
{
    {
        std::lock_guard hold(m_shared->contextsLock);
        m_shared->view.navigation = navigation;
    }
    for (const auto& context : m_shared->Contexts())
        context->OnNavFilterChanged(navigation);
}

void CGeneralAnalyticsController::OnCountsChanged(const AnalyticsAccountFacts& facts)
{
    for (const auto& context : m_shared->Contexts())
        context->SetCounts(facts);
}

void CGeneralAnalyticsController::OnNotesCreated(const AnalyticsAccountFacts& facts, UINT notesInJoinedSpaces)
{
    OnCountsChanged(facts);
    for (UINT i = 0; i < notesInJoinedSpaces; ++i)
        (void)SendGeneralAnalyticsEvent(u"SPACE", u"Space_home_Page", u"Click_Create_Note_Success",
                                        kAnalyticsNoValue, 0, 100, kAnalyticsAllContexts);
}

const AnalyticsIdentity& CGeneralAnalyticsController::GetIdentity() const
{
    return m_shared->identity;
}

UINT CGeneralAnalyticsController::GetUserId() const
{
    return m_shared->userId.load();
}

UINT CGeneralAnalyticsController::GetBusinessId() const
{
    return m_shared->businessId.load();
}

std::map<int, CString> CGeneralAnalyticsController::GetDimensions() const
{
    const auto contexts = m_shared->Contexts();
    return contexts.empty() ? std::map<int, CString>() : contexts.front()->GetDimensions();
}

bool QueueGeneralAnalyticsEvent(std::shared_ptr<CGeneralAnalyticsEvent> event, UINT rate)
{
    CGeneralAnalyticsController* controller = CSingletonT<CGeneralAnalyticsController>::Instance();
    return controller && controller->QueueEvent(std::move(event), rate);
}

void CGeneralAnalytics::SendFocusEvent(const std::string& screenName)
{
    if (CGeneralAnalyticsController* controller = CSingletonT<CGeneralAnalyticsController>::Instance())
        controller->SendFocusEvent(screenName);
}
