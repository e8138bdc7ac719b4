#include "qbclient/sync/controller/SyncController.h"
#include "qbclient/sync/single/SyncNoteController.h"

#include "qbclient/sync/controller/SyncErrorBoxes.h"
#include "qbclient/sync/controller/SyncSchedule.h"
#include "qbclient/sync/offline/SelectiveSyncSettings.h"

#include "qbclient/account/AuthTokenProvider.h"
#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/app/base/identity/BootstrapProfile.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/files/File.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/json/JSONReader.h"
#include "qbclient/core/json/JSONValue.h"
#include "qbclient/core/text/DisplayTexts.h"
#include "qbclient/core/threads/OnIdleHandler.h"
#include "qbclient/store/bulk/UidSelectors.h"
#include "qbclient/store/notedb/ActivityLog.h"
#include "qbclient/store/notedb/BaseController.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/values/AttrDictionary.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncTask.h"
#include "qbclient/sync/notebooks/SyncNotebookProvider.h"

#include "qbclient/api/values/OrbisConversions.h"

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

#include <algorithm>

std::atomic<DWORD> serviceSyncMinutes{15};
std::atomic<LONG> g_syncRunning{0};

namespace {

ISyncControllerHooks g_headlessHooks;

ILogger& Logger() { return qb::ProcessLogger(); }

// The account's automatic sync period in minutes: 0 service-driven,
// kNeverSync (-1) never.
constexpr DWORD kNeverSync = 0xFFFFFFFF;
DWORD SyncPeriod(CQBBase& base) { return base.GetUInt(base.GetBaseItemUid(), base.Aid(AttrDict::SYNC_PERIOD)); }

std::int64_t ValueOrZero(bool isSet, std::int64_t value) { return isSet ? value : 0; }

double FileTimeToNumber(const FILETIME& time)
{
    return static_cast<double>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

CString RateConfigPath()
{
    return Global::GetDatabasesFolder() + u"/" + CSyncController::kRateConfigFileName;
}

}  // namespace

CSyncController::CSyncController(CQBBase* database) : m_database(database)
{
    Logger().LogDebug(u"CSyncController::ctor: %08x\n", qb::AddressText(this));
    if (CBaseController* controller = CBaseController::Instance()) {
        controller->AddListener(this, u"SyncController", 3);
        controller->AddControllerListener(this);
        controller->SetSyncHooks(this);
    }
    if (CBootstrapController* bootstrap = CSingletonT<CBootstrapController>::Peek())
        bootstrap->AddListener(this);
    if (CSyncPolling* polling = CSingletonT<CSyncPolling>::Peek())
        polling->AddListener(this);
    m_noteSyncMonitor = std::make_unique<qbsyncnote::CSyncNoteMonitor>([this](bool busy) {
        if (busy)
            OnNoteSyncStarted();
        else
            OnNoteSyncFinished();
    });

    qbsync::CSyncContext& context = qbsync::SyncContext();
    context.m_mainThreadId = Global::Instance().GetMainThreadId();
    context.m_usageMetricsCallback = this;
    context.m_activityLogCallback = this;
    context.m_stateCallback = this;
    context.m_conflictCallback = this;
    context.m_rateConfigCallback = this;
    context.m_decoupleContentResources = Global::Instance().EnableNoteContentResourcesDecoupling != 0;
    if (qbsync::CSyncLog* log = CSingletonT<qbsync::CSyncLog>::Instance())
        log->SetCallback(this);
    if (qbsync::CAuthTokenProvider* provider = qbsync::CAuthTokenProvider::Instance())
        provider->SetCallback(this);

    m_rateConfigOverride = FileExists(RateConfigPath().GetString(), true);
    AddListener(&m_baseControllerListener);
}

void CSyncController::CBaseControllerSyncListener::OnSyncFinished(DWORD, const SyncRunSummary* summary)
{
    if (CBaseController* controller = CBaseController::Peek())
        controller->OnSyncFinished(static_cast<DWORD>(summary->error));
}

CSyncController::~CSyncController()
{
    Logger().LogDebug(u"CSyncController::dtor: %08x\n", qb::AddressText(this));
    m_noteSyncMonitor.reset();
    if (CBaseController* controller = CBaseController::Peek()) {
        controller->RemoveListener(this);
        controller->RemoveControllerListener(this);
        if (&controller->SyncHooks() == static_cast<IBaseSyncHooks*>(this))
            controller->SetSyncHooks(nullptr);
    }
    if (CBootstrapController* bootstrap = CSingletonT<CBootstrapController>::Peek())
        bootstrap->RemoveListener(this);
    if (CSyncPolling* polling = CSingletonT<CSyncPolling>::Peek())
        polling->RemoveListener(this);
    if (qbsync::CSyncLog* log = CSingletonT<qbsync::CSyncLog>::Peek(); log && log->GetCallback() == this)
        log->SetCallback(nullptr);
    if (qbsync::CAuthTokenProvider* provider = qbsync::CAuthTokenProvider::Instance();
        provider && provider->GetCallback() == this)
        provider->SetCallback(nullptr);
    qbsync::CSyncContext& context = qbsync::SyncContext();
    context.m_usageMetricsCallback = nullptr;
    context.m_activityLogCallback = nullptr;
    context.m_stateCallback = nullptr;
    context.m_conflictCallback = nullptr;
    context.m_rateConfigCallback = nullptr;
}

ISyncControllerHooks& CSyncController::Hooks() const
{
    ISyncControllerHooks* hooks = m_hooks.load();
    return hooks ? *hooks : g_headlessHooks;
}

CQBBase* CSyncController::Database() const
{
    if (m_database)
        return m_database;
    return CBaseController::GetOpenNoteDatabase();
}

bool CSyncController::IsDatabaseOpen() const
{
    const CQBBase* base = Database();
    return base && (base->GetState() & BASE_STATE_OPEN) != 0;
}

bool CSyncController::IsUiThread() const { return GetCurrentThreadId() == Global::Instance().GetMainThreadId(); }

CRefCountPtr<qbsync::CSyncClientTask> CSyncController::ActiveTask() const
{
    std::lock_guard<std::mutex> lock(m_taskLock);
    return m_activeTask;
}

bool CSyncController::IsSyncRunning() const { return static_cast<bool>(ActiveTask()); }

// ---- runs ----

bool CSyncController::StartSync(DWORD flags)
{
    if (IsSyncRunning())
        return false;
    if (!(flags & SyncRunAutomatic))
        m_authDeclined = false;

    Global& global = Global::Instance();
    if (!(flags & qbsync::SyncRunLimited)) {
        if (global.SyncShortcuts != 0)
            flags |= qbsync::SyncRunShortcuts;
        if (global.EnableMessaging != 0)
            flags |= qbsync::SyncRunMessaging;
        if (global.EnablePublicShare != 0 && IsChinaProfile())
            flags |= SyncRunPublicShare;
    }
    if (global.UpdateToGroups == 0)
        flags |= SyncRunNoGroupsUpdate;

    ConfigureSyncContext();
    m_status = 0;
    m_lastError = 0;
    m_progressDone = 0;
    m_progressTotal = 0;
    UpdateStatus(SyncStatusStarting);
    qbsync::SyncContext().m_stop = false;

    CQBBase* base = Database();
    qbsync::CSyncThreadPool* pool = qbsync::GetSyncThreadPool();
    if (!base || !pool) {
        m_status = SyncStatusFailed;
        return false;
    }
    CRefCountPtr<qbsync::CSyncClientTask> task(new qbsync::CSyncClientTask(base, nullptr, flags, this));
    Logger().LogDebug(u"CSyncClientTask::ctor: %08x\n", qb::AddressText(task.Get()));
    {
        std::lock_guard<std::mutex> lock(m_taskLock);
        if (m_activeTask)
            return false;
        m_activeTask = task;
    }
    pool->Submit(task.Get(), 0, 0);
    return true;
}

bool CSyncController::CanStartAutoSync()
{
    if (!IsDatabaseOpen())
        return false;
    if (WaitForSingleObject(Global::Instance().GetTerminating().GetEvent(), 0) == WAIT_OBJECT_0)
        return false;
    if (IsSyncRunning())
        return false;
    ISyncControllerHooks& hooks = Hooks();
    if (hooks.IsSuspended() || !hooks.IsConnected())
        return false;
    const double resumed = hooks.GetResumeTime();
    if (resumed != 0) {
        const DWORD quietMinutes = Global::Instance().SyncDelayAfterAPMResume;
        if (resumed + static_cast<double>(quietMinutes) / 1440.0 > GetCurrentUtcDate())
            return false;
    }
    if (m_authDeclined) {
        qbsync::CAuthTokenProvider* provider = qbsync::CAuthTokenProvider::Instance();
        quillbox::orbis::User user;
        if (provider)
            provider->GetAccountUser(user);
        const bool signedIn = provider && !provider->GetAccountAuthToken().empty() && user.__isset.id && user.id != 0;
        if (!signedIn)
            return false;
    }
    return true;
}

bool CSyncController::GetNextAutoSyncTime(double& when)
{
    when = 0;
    if (!CanStartAutoSync() || !IsDatabaseOpen())
        return false;
    CQBBase* base = Database();
    const DWORD period = SyncPeriod(*base);
    if (period == kNeverSync || Global::Instance().DisableAutoSync != 0)
        return false;
    const DWORD minutes = period == 0 ? serviceSyncMinutes.load() : period;
    const double now = GetCurrentUtcDate();
    const double last = base->GetDate(base->GetBaseItemUid(), base->Aid(AttrDict::SYNC_LASTTIME));
    when = syncschedule::NextAutoSyncTime(now, last, minutes);
    Logger().LogDebug(u"CSyncController::GetNextAutoSyncTime: in %s\n", FormatDuration(when - now));
    return true;
}

bool CSyncController::RequestAutoSync(DWORD flags)
{
    if (!CanStartAutoSync() || !IsDatabaseOpen())
        return false;
    CQBBase* base = Database();
    const DWORD period = SyncPeriod(*base);
    if (period == kNeverSync || Global::Instance().DisableAutoSync != 0)
        return false;
    return StartSync(flags | SyncRunAutomatic);
}

bool CSyncController::SyncIfLinkedNotebook(UINT notebookUid, DWORD flags)
{
    CQBBase* base = Database();
    if (!base || !IsDatabaseOpen())
        return false;
    if (!base->IsInList(notebookUid, base->Aid(AttrDict::LINKED_NOTEBOOKS)))
        return false;
    StartSync(flags);
    return true;
}

bool CSyncController::StopSyncAndWait(DWORD timeoutMs)
{
    qbsync::SyncContext().m_stop = true;
    CRefCountPtr<qbsync::CSyncClientTask> task = ActiveTask();
    if (!task)
        return false;
    const DWORD start = GetTickCount();
    COnIdleHandler* idle = CSingletonT<COnIdleHandler>::Peek();
    while (IsSyncRunning()) {
        // Prompts the run waits for are answered by idle-time calls.
        if (idle && IsUiThread())
            idle->ExecuteAll();
        if (WaitForSingleObject(task->GetDoneEvent(), 10) == WAIT_OBJECT_0 && !IsSyncRunning())
            break;
        if (timeoutMs != INFINITE && GetTickCount() - start >= timeoutMs) {
            Logger().Error(u"CSyncController::StopSyncAndWait: the run did not stop within %u ms", timeoutMs);
            break;
        }
    }
    qbsync::SyncContext().m_stop = false;
    return true;
}

void CSyncController::ConfigureSyncContext()
{
    Global& global = Global::Instance();
    qbsync::CSyncContext& context = qbsync::SyncContext();
    context.m_onDemandSync = global.EnableOnDemandSyncTMP != 0;
    context.SetVerboseLogging(global.EnableVerboseLogging != 0);
    context.m_messagingLogging = global.EnableMessagingLogging != 0;
    context.SetReuseConnections(global.EnableConnectionsReuse != 0);
    context.m_batchThreshold = static_cast<std::int32_t>(global.HttpRequestBatchThresholdMB.Get() << 20);
    context.m_localEditionProfile = IsChinaProfile();
    context.m_incompleteSync = global.EnableIncompleteSync != 0;
    // The selective-sync settings of the account as this run sees them.
    context.m_incompleteSyncSizeLimit = static_cast<std::int32_t>(qbsync::PdfSizeCut);
    context.m_enableFullSync = qbsync::IsFullSyncEnabled();
    context.m_fullSyncMyWork = qbsync::IsFullSyncMyWork();
    context.m_fullSyncTeamShared = qbsync::IsFullSyncTeamShared();
    context.m_autoDownloadLimitMB = static_cast<std::int32_t>(qbsync::AutoDownloadLimitBytes(qbsync::GetAutoDownloadLimit()) >> 20);
}

CString CSyncController::GetServiceHost() const
{
    CString host;
    if (CBootstrapController* bootstrap = CSingletonT<CBootstrapController>::Peek())
        host = bootstrap->GetActiveServiceHost();
    if (host.IsEmpty())
        host = Global::Instance().SyncServiceUrl.Get();
    if (host.IsEmpty())
        host = CBootstrapController::GetDefaultServiceHost();
    return host;
}

void CSyncController::SetServiceHost(const CString& requested)
{
    CString host = requested;
    host.TrimRight();
    if (host.IsEmpty())
        host = GetServiceHost();
    qbsync::CSyncContext& context = qbsync::SyncContext();
    std::string current = context.GetHost();
    if (context.GetPort() != 0)
        current += ":" + std::to_string(context.GetPort());
    const std::string wanted = host.ToUtf8();
    if (wanted == current)
        return;
    Logger().Info(u"[Sync] Set the service host to \"%s\"", host);
    context.SetHost(wanted);
}

void CSyncController::ResetForClosedDatabase()
{
    ResetSignIn();
    if (qbsync::CSyncThreadPool* pool = qbsync::GetSyncThreadPool())
        pool->Cancel();
    m_authDeclined = false;
}

// ---- listeners and notifications ----

void CSyncController::AddListener(ISyncNotificationListener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(m_listenersLock);
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CSyncController::RemoveListener(ISyncNotificationListener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(m_listenersLock);
    auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (found != m_listeners.end())
        m_listeners.erase(found);
}

template <class Call>
void CSyncController::Notify(const char16_t* name, Call call)
{
    QueueOnIdle(
        [this, call = std::move(call)]() {
            std::lock_guard<std::recursive_mutex> lock(m_listenersLock);
            for (size_t index = 0; index < m_listeners.size(); ++index)
                call(*m_listeners[index]);
        },
        name);
}

void CSyncController::SetStatus(int status)
{
    // Late lines of a run's helper threads do not change a finished run.
    if (IsSyncRunning())
        UpdateStatus(status);
}

void CSyncController::UpdateStatus(int status)
{
    if (status == 0 || m_status.exchange(status) == status)
        return;
    Notify(u"SyncStatusChangeNotification",
           [status](ISyncNotificationListener& listener) { listener.OnSyncStatusChange(status); });
}

void CSyncController::SetProgress(std::uintptr_t, unsigned done, unsigned total)
{
    m_progressTotal = total;
    if (m_progressDone.exchange(done) == done)
        return;
    Notify(u"SyncProgressNotification",
           [done, total](ISyncNotificationListener& listener) { listener.OnSyncProgress(done, total); });
}

void CSyncController::SetStatusAndLog(int status, int level, const char16_t* text)
{
    SetStatus(status);
    Log(level, text);
}

void CSyncController::Log(int level, const char16_t* text) { Logger().Write(level, text); }

int CSyncController::GetLogLevel() { return Logger().GetLevel(); }

void CSyncController::OnSyncStateReceived(const quillbox::orbis::SyncState* state)
{
    if (!state)
        return;
    Notify(u"SyncStateReceivedNotification",
           [copy = *state](ISyncNotificationListener& listener) { listener.OnSyncStateReceived(&copy); });
}

// The usage-metrics controller comes with the telemetry; until it
// registers there is no session count to send.
void CSyncController::GetUsageMetricsSession(std::int32_t&) {}

void CSyncController::AddActivityLogEntry(const ActivityLogEntry& entry)
{
    if (CActivityLogController* log = CActivityLogController::Instance())
        log->LogEntry(entry);
}

void CSyncController::OnSyncConflict(const quillbox::orbis::Note& note)
{
    CString label = u"note";
    if (CQBBase* base = Database(); base && note.__isset.guid) {
        UINT uid = 0;
        if (base->GetItemUid(ParseGuid(note.guid), uid) && base->IsBusinessNote(uid))
            label += u"_business";
    }
    if (CBaseController* controller = CBaseController::Peek())
        controller->AppHooks().QueueAnalyticsEvent(u"note", u"merge_conflict", label.GetString(), -1);
}

// ---- rate configuration ----

bool CSyncController::OnSyncRateConfigChanged(const quillbox::orbis::ClientSyncRateConfig& config)
{
    if (!IsDatabaseOpen())
        return false;
    if (m_rateConfigOverride && LoadRateConfigOverride(config))
        return true;
    qbsync::CSyncContext& context = qbsync::SyncContext();
    const std::int64_t interval = ValueOrZero(config.__isset.syncStateIntervalMillis, config.syncStateIntervalMillis);
    const std::int64_t idle =
        ValueOrZero(config.__isset.updateNoteWhenIdleForMillis, config.updateNoteWhenIdleForMillis);
    const std::int64_t edit =
        ValueOrZero(config.__isset.updateNoteDuringEditIntervalMillis, config.updateNoteDuringEditIntervalMillis);
    const bool intervalChanged = context.m_syncStateIntervalMillis.exchange(interval) != interval;
    const bool idleChanged = context.m_updateNoteWhenIdleForMillis.exchange(idle) != idle;
    const bool editChanged = context.m_updateNoteDuringEditIntervalMillis.exchange(edit) != edit;
    if (intervalChanged) {
        CQBBase* base = Database();
        if (base && SyncPeriod(*base) == 0)
            serviceSyncMinutes = syncschedule::ServiceSyncMinutes(interval);
    }
    if (intervalChanged || idleChanged || editChanged)
        LogRateConfig(u"[Sync] Sync rate configuration changed:");
    return true;
}

bool CSyncController::LoadRateConfigOverride(const quillbox::orbis::ClientSyncRateConfig& config)
{
    const CString path = RateConfigPath();
    FILETIME written{};
    if (!GetFileLastWriteTime(path.GetString(), written))
        return false;
    std::lock_guard<std::mutex> lock(m_rateConfigLock);
    const double time = FileTimeToNumber(written);
    if (m_rateConfigFileTime != 0 && m_rateConfigFileTime == time)
        return true;
    m_rateConfigFileTime = time;
    CJSONReader reader;
    std::unique_ptr<CJSONObject> object = reader.ParseObjectFile(path);
    if (!object) {
        Logger().Error(u"[Sync] Failed to load file \"%s\"", path);
        Logger().Error(u"* error: %s", JSONErrorName(reader.GetError()));
        return false;
    }
    qbsync::CSyncContext& context = qbsync::SyncContext();
    struct Value {
        const char16_t* key;
        std::atomic<std::int64_t>& target;
        std::int64_t received;
    };
    const Value values[] = {
        {u"syncStateIntervalMillis", context.m_syncStateIntervalMillis,
         ValueOrZero(config.__isset.syncStateIntervalMillis, config.syncStateIntervalMillis)},
        {u"updateNoteWhenIdleForMillis", context.m_updateNoteWhenIdleForMillis,
         ValueOrZero(config.__isset.updateNoteWhenIdleForMillis, config.updateNoteWhenIdleForMillis)},
        {u"updateNoteDuringEditIntervalMillis", context.m_updateNoteDuringEditIntervalMillis,
         ValueOrZero(config.__isset.updateNoteDuringEditIntervalMillis, config.updateNoteDuringEditIntervalMillis)},
    };
    for (const Value& value : values) {
        std::int64_t number = 0;
        value.target = object->GetInt64(value.key, number) ? number : value.received;
    }
    LogRateConfig(u"[Sync] Loaded sync rate configuration override:");
    return true;
}

void CSyncController::LogRateConfig(const char16_t* heading)
{
    const qbsync::CSyncContext& context = qbsync::SyncContext();
    Logger().Info(u"%s", heading);
    Logger().Info(u"* syncStateIntervalMillis=%I64u", static_cast<ULONGLONG>(context.m_syncStateIntervalMillis.load()));
    Logger().Info(u"* updateNoteWhenIdleForMillis=%I64u",
                  static_cast<ULONGLONG>(context.m_updateNoteWhenIdleForMillis.load()));
    Logger().Info(u"* updateNoteDuringEditIntervalMillis=%I64u",
                  static_cast<ULONGLONG>(context.m_updateNoteDuringEditIntervalMillis.load()));
}

// ---- run callbacks (pool thread) ----

void CSyncController::OnSyncClientTaskStarted(qbsync::CSyncClientTask* task)
{
    const DWORD flags = task->m_flags;
    Logger().LogDebug(u"CSyncController::OnSyncClientTaskStarted: flags=%08x\n", flags);
    m_runStartTime = GetCurrentUtcDate();
    g_syncRunning = 1;
    Logger().Info(u"[Sync] Client synchronization started");
    if (!qbsync::SyncContext().IsReuseConnections())
        Logger().Info(u"* connection reuse is disabled");
    Notify(u"SyncStartingNotification", [flags](ISyncNotificationListener& listener) { listener.OnSyncStarting(flags); });
    ISyncControllerHooks& hooks = Hooks();
    hooks.DropPendingNoteSync();
    if (WaitForSingleObject(m_noteSyncIdle.Get(), 5) != WAIT_OBJECT_0) {
        Logger().Info(u"Waiting for note sync to complete.");
        const HANDLE handles[2] = {m_noteSyncIdle.Get(), Global::Instance().GetTerminating().GetEvent()};
        WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    }
    try {
        hooks.SyncNotesInOpenWindows(*task);
    } catch (...) {
        Logger().Error(u"Unhandled exception caught when syncing shared note.");
        throw;
    }
}

void CSyncController::OnSyncClientTaskStopped(qbsync::CSyncClientTask* task)
{
    const DWORD flags = task->m_flags;
    Logger().LogDebug(u"CSyncController::OnSyncClientTaskStopped: flags=%08x\n", flags);
    const char16_t* statusText = u"none";
    switch (task->GetState()) {
    case qbsync::SyncTaskState::Completed:
        UpdateStatus(SyncStatusCompleted);
        statusText = u"complete";
        break;
    case qbsync::SyncTaskState::Stopped:
        UpdateStatus(SyncStatusCancelled);
        statusText = u"canceled";
        break;
    case qbsync::SyncTaskState::Failed:
        UpdateStatus(SyncStatusFailed);
        statusText = u"failed";
        break;
    default:
        break;
    }
    g_syncRunning = 0;
    m_lastError = task->m_errorCode;
    if (task->m_errorCode == 6) {
        std::lock_guard<std::mutex> lock(m_credentialsLock);
        m_password.Empty();
    }

    SyncRunSummary summary;
    summary.status = m_status;
    summary.error = m_lastError;
    summary.receivedIds = task->m_receivedUids.GetUids();
    summary.sentIds = task->m_sentUids.GetUids();
    summary.failedLinkedNotebookIds = task->m_quotaReachedNotebookUids.GetUids();
    const double started = m_runStartTime;
    summary.elapsedDays = started == 0 ? 0 : GetCurrentUtcDate() - started;
    summary.bytesReceived = std::exchange(task->m_bytesReceived, 0);
    summary.bytesSent = std::exchange(task->m_bytesSent, 0);
    std::sort(summary.receivedIds.begin(), summary.receivedIds.end());
    std::sort(summary.sentIds.begin(), summary.sentIds.end());
    LogRunResult(summary, statusText);
    Notify(u"SyncFinishedNotification", [flags, summary](ISyncNotificationListener& listener) {
        listener.OnSyncFinished(flags, &summary);
    });

    // The finished notification is queued before the run is let go, so a
    // listener that starts the next run finds none active.
    std::lock_guard<std::mutex> lock(m_taskLock);
    m_activeTask.Reset();
}

void CSyncController::LogRunResult(const SyncRunSummary& summary, const char16_t* statusText)
{
    Logger().Info(u"[Sync] Client synchronization finished, status: %s", statusText);
    if (summary.error == kSyncErrorLinkedNotebooks) {
        for (const UINT notebook : summary.failedLinkedNotebookIds)
            Logger().Error(u"* error: %s", LinkedNotebookErrorMessage(Database(), notebook));
    } else if (summary.error != 0) {
        Logger().Error(u"* error: %s", SyncErrorMessage(summary.error));
    }
    if (summary.elapsedDays != 0)
        Logger().Info(u"* elapsed time: %s", FormatDuration(summary.elapsedDays));
    const auto logCount = [](size_t count, const char16_t* what) {
        if (count != 0)
            Logger().Info(u"* %u %s %s", static_cast<unsigned>(count), count == 1 ? u"item" : u"items", what);
    };
    logCount(summary.receivedIds.size(), u"received");
    logCount(summary.sentIds.size(), u"sent");

    CQBBase* base = Database();
    std::vector<UINT> failed;
    if (!base || !CNoteUidSelector(base).GetNotesWithSyncErrorInfo(failed))
        return;
    Logger().Error(u"* %u %s failed to sync", static_cast<unsigned>(failed.size()),
                   failed.size() == 1 ? u"note" : u"notes");
    const UINT errorInfo = base->Aid(AttrDict::SYNC_ERRORINFO);
    for (const UINT note : failed) {
        CString error;
        for (UINT part = 0; part < 3 && error.IsEmpty(); ++part)
            error = base->GetText(note, errorInfo, part);
        Logger().Error(u"* Note: \"%s\", error: \"%s\"", base->GetItemNameString(note, true),
                       error.IsEmpty() ? CString(u"unknown") : error);
    }
}

// ---- database notifications ----

void CSyncController::OnBaseClosing() { StopSyncAndWait(kCloseWaitMs); }

void CSyncController::OnBaseControllerBaseOpened()
{
    ConfigureSyncContext();
    CQBBase* base = Database();
    qbsync::CAuthTokenProvider* provider = qbsync::CAuthTokenProvider::Instance();
    if (base && provider) {
        if (!provider->GetAccountAuthToken().empty()) {
            provider->SaveUser(base);
        } else {
            provider->Reset(false);
            provider->RestoreAuthToken(base);
            SetServiceHost(u"");
        }
    }
    if (base && base->GetLong(base->GetBaseItemUid(), base->Aid(AttrDict::BUSINESS_ID)) != 0)
        qbsync::SyncContext().m_businessAuthenticated = true;
    RepairUnsyncableNotes();
}

void CSyncController::OnBaseControllerBaseFullyOpened()
{
    CQBBase* base = Database();
    if (base && (base->GetState() & BASE_STATE_CREATED) != 0)
        StartSync(0);
}

void CSyncController::OnBootstrapInfoChanged(int)
{
    if (!IsDatabaseOpen())
        SetServiceHost(u"");
}

void CSyncController::OnSyncPollingChangesExist() { StartSync(0); }

// ---- the database's sync hooks ----

void CSyncController::StopAndWait() { StopSyncAndWait(kCloseWaitMs); }

void CSyncController::StopThreadPool()
{
    if (qbsync::CSyncThreadPool* pool = qbsync::GetSyncThreadPool())
        pool->Cancel();
}

void CSyncController::WaitForWriters() { if (qbsync::CSyncBaseWriter* writer = qbsync::GetSyncBaseWriter())
        writer->WaitForAll(); }

void CSyncController::SetLargeResourceThreshold(ULONGLONG bytes)
{
    qbsync::SyncContext().m_hugeResourceThreshold =
        static_cast<std::int32_t>(std::min<ULONGLONG>(bytes, 0x7FFFFFFF));
}

void CSyncController::OnDatabaseClosed() { ResetForClosedDatabase(); }

void CSyncController::RunOpenConversions(CQBBase& base)
{
    if (qbsync::CSyncNotebookProvider* provider = qbsync::CSyncNotebookProvider::Instance())
        provider->RepairNotebookData(base);
}

UINT CSyncController::GetUnsyncedNotesNotebook(CQBBase& base, CTran& tran)
{
    qbsync::CSyncNotebookProvider* provider = qbsync::CSyncNotebookProvider::Instance();
    return provider ? provider->GetUnsyncedNotesNotebook(base, tran) : 0;
}

// ---- dumps ----

void CSyncController::Dump(const char16_t* name, const char16_t* data)
{
    if (Global::Instance().DumpSyncExceptionBuffers == 0)
        return;
    CString folder = Global::GetLogsFolder();
    CreateDirectoryTree(folder.GetString());
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != u'/')
        folder += u'/';
    const CString fileName = syncschedule::ChooseDumpFileName(folder, syncschedule::DumpBaseName(name ? name : u""));
    const CString path = folder + fileName;
    const std::string bytes = CString(data ? data : u"").ToUtf8();
    // The data may hold account content: only the user may read it.
    if (winx::WritePrivateFileAtomically(path, bytes.data(), bytes.size())) {
        Logger().Info(u"[Sync] Saved file: %s", fileName);
    } else {
        Logger().Error(u"[Sync] Failed to save file: %s", path);
        Logger().Error(u"* error: %s", winx::GetSystemErrorMessage(GetLastError()));
    }
}

void ISyncControllerHooks::DropPendingNoteSync()
{
    if (qbsyncnote::CSyncNoteController* instant = qbsyncnote::CSyncNoteController::Peek())
        instant->ClearPending();
}
