// The update controller: initialisation, the entry of a check, the check
// thread and the channels.

#include "qbclient/telemetry/update/AutoUpdateController.h"

#include "qbclient/telemetry/update/AutoUpdateTexts.h"
#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/identity/VersionInfo.h"
#include "qbclient/app/base/options/Options.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/system/RegistryStore.h"
#include "qbclient/core/system/SystemInfo.h"
#include "qbclient/core/text/MessageText.h"
#include "qbclient/telemetry/update/HTTPFile.h"
#include "qbclient/telemetry/update/ThreadWait.h"
#include "qbclient/telemetry/update/UpdateCore.h"
#include "qbclient/telemetry/update/UpdateHosts.h"

#include "platform/Error.h"
#include "platform/Resources.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

#include <cmath>
#include <cstdlib>
#include <random>

namespace {

constexpr char16_t kPublicPath[] = u"/public/CLWin1/update.xml";
constexpr char16_t kPrereleasePath[] = u"/prerelease/CLWin1/update.xml";
constexpr DWORD kIdleBeforeAutomaticCheckMs = 180000;
constexpr DWORD kAnimationStepMs = 50;

void StopWait(CQBThread& thread, int rounds, DWORD interval, ILogger& logger)
{
    if (!WaitForThreadEnd(thread, rounds, interval))
        logger.Error(u"CAutoUpdateController: the thread %s did not stop in time", thread.GetName().GetString());
}

CString ErrorText(DWORD code)
{
    CString text;
    GetErrorText(text, code);
    return text;
}

}  // namespace

DWORD AdjustRevision(DWORD revision, const char* adjustment)
{
    if (!adjustment || !*adjustment || std::string(adjustment) == "0")
        return revision;
    const long delta = std::strtol(adjustment, nullptr, 10);
    if (delta < 0 && revision == 0)
        return revision;
    return static_cast<DWORD>(static_cast<long long>(revision) + delta);
}

DWORD CAutoUpdateController::GetLocalVersion(CString& version, DWORD& revision)
{
    const CVerInfo& info = CVerInfo::Instance();
    const VS_FIXEDFILEINFO* fixed = info.GetFixedInfo();
    if (!fixed)
        return ERROR_RESOURCE_TYPE_NOT_FOUND;
    version.Format(u"%d.%d.%d", static_cast<int>(HIWORD(fixed->dwProductVersionMS)),
                   static_cast<int>(LOWORD(fixed->dwProductVersionMS)),
                   static_cast<int>(HIWORD(fixed->dwProductVersionLS)));
    CString special;
    if (info.GetString(u"\\StringFileInfo\\040904b0\\SpecialBuild", special))
        version.AppendFormat(u" %s", special.GetString());
    CString svnRevision;
    if (!info.GetString(u"\\StringFileInfo\\040904b0\\SvnRevision", svnRevision))
        return ERROR_RESOURCE_NAME_NOT_FOUND;
    revision = AdjustRevision(ReadLeadingNumber(svnRevision), std::getenv("QB_ADJUST_REVISION"));
    return 0;
}

CAutoUpdateEnvironment CAutoUpdateEnvironment::Program()
{
    CAutoUpdateEnvironment environment;
    environment.localVersion = &CAutoUpdateController::GetLocalVersion;
    environment.idleMilliseconds = [] { return DWORD{0xFFFFFFFF}; };
    environment.signedInUserId = [] { return LONG{0}; };
    // Updates come from the system's package manager.
    environment.canInstallUpdates = [] { return false; };
    environment.startInstaller = [](const CString&, const CString&) { return ERROR_NOT_SUPPORTED; };
    return environment;
}

CAutoUpdateController::CAutoUpdateController(IAutoUpdateView& view, ILogger& logger, CRegistryStore& registry,
                                             Options& options, const CString& dataFolder,
                                             CAutoUpdateEnvironment environment)
    : m_view(view),
      m_logger(logger),
      m_registry(registry),
      m_options(options),
      m_environment(std::move(environment)),
      m_cache(registry, logger),
      m_updateCE(options, logger, registry, dataFolder),
      m_updateME(options, logger, registry, dataFolder),
      m_updateMindmap(options, logger, registry, dataFolder),
      m_updateSuperTemplate(options, logger, registry, dataFolder)
{
    m_checkThread.SetName(u"AutoUpdateCheck");
    m_animationThread.SetName(u"AutoUpdateCheckInProgressUI");
    m_releaseNotesThread.SetName(u"ReleaseNotesCheck");
    m_downloadThread.SetName(u"DownloadUpdateThread");
    (void)Init();
}

CAutoUpdateController::~CAutoUpdateController()
{
    m_shuttingDown = true;
    m_view.DestroyWindows();
    StopWait(m_checkThread, 10, 1000, m_logger);
    StopWait(m_releaseNotesThread, 1, 1000, m_logger);
    m_cancel = true;
    StopWait(m_downloadThread, 1, 1000, m_logger);
    m_view.CloseProgress();
    StopCheckingAnimation();
    std::lock_guard<std::mutex> lock(m_selectedLock);
    m_selected.reset();
}

DWORD CAutoUpdateController::Init()
{
    if (m_initialised)
        return 0;
    CHTTPFile::SetUserAgent(Context::GetUserAgent());
    if (const DWORD error = m_environment.localVersion(m_localVersion, m_localRevision))
        return error;
    {
        std::lock_guard<std::mutex> lock(m_selectedLock);
        m_selected = m_cache.LoadPendingUpdate(m_localRevision, false);
        m_selectedNotes.SetSize(0);
        if (m_selected) {
            if (m_selected->GetRevisionInfo(m_selectedRevision, m_selectedMinRevision, m_selectedMaxQB) != 0 ||
                m_selected->GetVersion(m_selectedVersion) != 0 ||
                m_cache.GetUpdateReleaseNotes(m_selectedNotes) != 0) {
                m_cache.Clear(false);
                m_selected.reset();
            } else if (m_cache.GetUpdateInstaller(m_downloadPath) != 0) {
                m_downloadPath.Empty();
            }
        }
    }
    std::random_device random;
    m_bucket = random() % 100;
    m_initialised = true;
    return 0;
}

DWORD CAutoUpdateController::AddListener(IAutoUpdateListener* listener)
{
    if (IsPackagedApp())
        return 0;
    if (const DWORD error = Init())
        return error;
    std::lock_guard<std::mutex> lock(m_listenerLock);
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
    return 0;
}

DWORD CAutoUpdateController::RemoveListener(IAutoUpdateListener* listener)
{
    if (IsPackagedApp())
        return 0;
    if (const DWORD error = Init())
        return error;
    std::lock_guard<std::mutex> lock(m_listenerLock);
    std::erase(m_listeners, listener);
    return 0;
}

DWORD CAutoUpdateController::SetUpdateRequired()
{
    if (IsPackagedApp())
        return 0;
    if (const DWORD error = Init())
        return error;
    m_demanded = true;
    return 0;
}

void CAutoUpdateController::SetChecksSuspended(bool suspended)
{
    std::lock_guard<std::mutex> lock(m_listenerLock);
    m_suspended = suspended;
}

bool CAutoUpdateController::GetAvailableVersion(CString& version)
{
    if (IsPackagedApp())
        return false;
    std::lock_guard<std::mutex> lock(m_selectedLock);
    if (!m_selected)
        return false;
    version = m_selectedVersion;
    return true;
}

void CAutoUpdateController::ClearCache()
{
    m_cache.Clear(true);
}

void CAutoUpdateController::NotifyFinished(bool exit)
{
    std::lock_guard<std::mutex> lock(m_listenerLock);
    for (IAutoUpdateListener* listener : m_listeners)
        listener->OnAutoUpdateFinished(exit);
}

void CAutoUpdateController::ShowBox(const char16_t* id, const CString& error)
{
    m_view.ShowMessageBox(id, AutoUpdateMessageText(id, error), error);
}

void CAutoUpdateController::EndFlow()
{
    m_busy = false;
    NotifyFinished(false);
}

// ---- Registry values ---------------------------------------------------------

double CAutoUpdateController::ReadDate(const char16_t* name) const
{
    double date = 0.0;
    if (!m_registry.ReadBinary(&date, sizeof date, name, kAutoUpdateSubKey))
        return 0.0;
    return date;
}

void CAutoUpdateController::WriteNow(const char16_t* name)
{
    const double now = GetCurrentUtcDate();
    (void)m_registry.WriteBinary(&now, sizeof now, name, kAutoUpdateSubKey);
}

DWORD CAutoUpdateController::ReadDword(const char16_t* name, DWORD fallback) const
{
    DWORD value = fallback;
    if (!m_registry.ReadDword(value, name, kAutoUpdateSubKey))
        return fallback;
    return value;
}

CString CAutoUpdateController::PublicChannelUrl() const
{
    CString url;
    if (m_registry.ReadString(url, u"AutoUpdateURL", kAutoUpdateSubKey) && !url.IsEmpty())
        return url;
    return MakeHostUrl(GetUpdateServiceHost(m_registry), kPublicPath);
}

CString CAutoUpdateController::PrereleaseChannelUrl() const
{
    CString url;
    if (m_registry.ReadString(url, u"AutoUpdatePrereleaseURL", kAutoUpdateSubKey) && !url.IsEmpty())
        return url;
    return MakeHostUrl(GetUpdateServiceHost(m_registry), kPrereleasePath);
}

bool CAutoUpdateController::AsksPrereleaseChannel() const
{
    if (m_demanded)
        return false;
    CString type;
    (void)m_registry.ReadString(type, u"AutoUpdateType", kAutoUpdateSubKey);
    return type == u"Prerelease" || type == u"Internal" || m_options.UpdateToPreReleaseVersion != 0u;
}

CString CAutoUpdateController::UiLanguage() const
{
    CString language = Context::GetUiLocaleName();
    if (language.IsEmpty())
        language = GetUiLanguageCode();
    language.MakeLower();
    return language;
}

bool CAutoUpdateController::IsRequired() const
{
    return m_selectedMinRevision != 0 && m_selectedMinRevision >= m_localRevision;
}

// ---- The entry of a check -----------------------------------------------------

DWORD CAutoUpdateController::CheckForUpdates(int kind)
{
    // A packaged installation is updated by the system.
    if (IsPackagedApp())
        return 0;
    bool expected = false;
    if (!m_checkEntered.compare_exchange_strong(expected, true))
        return 0;
    struct Leave {
        std::atomic<bool>& entered;
        ~Leave() { entered = false; }
    } leave{m_checkEntered};

    if (m_suspended)
        return 0;
    if (const DWORD error = Init())
        return error;
    if (m_busy) {
        m_view.BringToFront();
        return 0;
    }
    m_kind = kind;
    if (kind == kAutoUpdateCheckRequested || kind == kAutoUpdateCheckStartup || m_demanded) {
        m_busy = true;
        return StartCheck();
    }
    if (m_options.CheckForUpdatesAtLaunch != 0u && m_environment.idleMilliseconds() >= kIdleBeforeAutomaticCheckMs &&
        std::fabs(GetCurrentUtcDate() - ReadDate(u"AutoUpdateLastCheck")) >= 1.0) {
        m_busy = true;
        return StartCheck();
    }
    if (IsReleaseNotesCheckDue()) {
        StopWait(m_releaseNotesThread, 1, 1000, m_logger);
        if (!m_suspended && !m_releaseNotesThread.IsRunning())
            (void)m_releaseNotesThread.Start(&CAutoUpdateController::ReleaseNotesThreadProc, this);
    }
    return 0;
}

DWORD CAutoUpdateController::StartCheck()
{
    StopWait(m_checkThread, 10, 1000, m_logger);
    {
        std::lock_guard<std::mutex> lock(m_listenerLock);
        for (IAutoUpdateListener* listener : m_listeners)
            listener->OnAutoUpdateStarted();
    }
    if (m_kind == kAutoUpdateCheckRequested) {
        m_cancel = false;
        m_view.ShowCheckProgress(kCheckingForUpdateText);
        (void)m_animationThread.Start(&CAutoUpdateController::AnimationThreadProc, this);
    }
    if (!m_checkThread.Start(&CAutoUpdateController::CheckThreadProc, this)) {
        const DWORD error = GetLastError() ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
        StopCheckingAnimation();
        EndFlow();
        return error;
    }
    return 0;
}

DWORD CAutoUpdateController::CheckThreadProc(void* self)
{
    static_cast<CAutoUpdateController*>(self)->RunCheck();
    return 0;
}

DWORD CAutoUpdateController::AnimationThreadProc(void* self)
{
    auto* controller = static_cast<CAutoUpdateController*>(self);
    for (int n = 0; !controller->m_cancel && !controller->m_shuttingDown; ++n) {
        controller->m_view.SetCheckProgress(n % 100);
        Sleep(kAnimationStepMs);
    }
    return 0;
}

void CAutoUpdateController::StopCheckingAnimation()
{
    m_cancel = true;
    StopWait(m_animationThread, 2, 500, m_logger);
}

void CAutoUpdateController::RunCheck()
{
    const DWORD result = CheckChannels();
    const int kind = m_kind;
    if (kind == kAutoUpdateCheckStartup && !IsRequired())
        return EndFlow();
    WriteNow(u"AutoUpdateLastCheck");
    if (kind == kAutoUpdateCheckRequested) {
        StopCheckingAnimation();
        m_view.CloseProgress();
    }
    const auto checkFailed = [&](DWORD error) {
        m_logger.Error(u"Error retrieving update details: %s (%d)", ErrorText(error).GetString(), error);
        if (kind == kAutoUpdateCheckRequested)
            ShowBox(u"AutoUpdateErrorCheckingForUpdate");
        EndFlow();
    };
    if (result)
        return checkFailed(result);
    std::unique_lock<std::mutex> lock(m_selectedLock);
    if (!m_selected) {
        m_selectedVersion.Empty();
        m_selectedRevision = 0;
        lock.unlock();
        if (kind == kAutoUpdateCheckRequested)
            ShowBox(u"AutoUpdateUpToDate");
        return EndFlow();
    }
    if (kind == kAutoUpdateCheckAutomatic && !m_demanded) {
        DWORD skip = 0;
        (void)m_registry.ReadDword(skip, u"AutoUpateSkip", kAutoUpdateSubKey, true);
        if (m_selectedRevision <= skip) {
            m_logger.Info(u"Found update revision %d, but it was previously marked as skipped.", m_selectedRevision);
            lock.unlock();
            return EndFlow();
        }
    }
    CString version;
    CBuffer notes;
    DWORD error = m_selected->GetVersion(version);
    if (!error && m_selected->FetchReleaseNotes(notes, UiLanguage()) != 0) {
        notes.SetSize(0);
        error = m_selected->FetchDefaultReleaseNotes(notes);
    }
    if (error) {
        lock.unlock();
        return checkFailed(error);
    }
    m_selectedVersion = version;
    m_selectedNotes = notes;
    CBuffer manifest;
    if (m_selected->GetManifestBytes(manifest) == 0)
        m_cache.SaveUpdate(manifest, notes);
    lock.unlock();
    if (m_demanded)
        (void)DownloadUpdate(true);
    else if (kind == kAutoUpdateCheckAutomatic && ReadDword(u"AutoUpdateDownload", 0) == 1)
        (void)DownloadUpdate(false);
    ShowUpdateDialog();
}

// ---- Channels ----------------------------------------------------------------------

DWORD CAutoUpdateController::CheckChannels()
{
    {
        std::lock_guard<std::mutex> lock(m_selectedLock);
        m_selected.reset();
    }
    ChannelAnswer publicAnswer = AutoUpdate(PublicChannelUrl());
    ChannelAnswer prerelease;
    bool askedPrerelease = false;
    if (!m_demanded && AsksPrereleaseChannel()) {
        askedPrerelease = true;
        prerelease = AutoUpdate(PrereleaseChannelUrl());
    }
    ChannelAnswer* chosen = nullptr;
    if (publicAnswer.core && prerelease.core)
        chosen = prerelease.revision >= publicAnswer.revision ? &prerelease : &publicAnswer;
    else if (publicAnswer.core)
        chosen = &publicAnswer;
    else if (prerelease.core)
        chosen = &prerelease;

    std::lock_guard<std::mutex> lock(m_selectedLock);
    if (!chosen) {
        m_selectedRevision = m_selectedMinRevision = m_selectedMaxQB = 0;
        if (publicAnswer.result && (!askedPrerelease || prerelease.result))
            return publicAnswer.result;
        return 0;
    }
    m_selected = std::move(chosen->core);
    m_selectedRevision = chosen->revision;
    m_selectedMinRevision = chosen->minRevision;
    m_selectedMaxQB = chosen->maxQB;
    m_logger.Info(u"AutoUpdate: selected update with revision %d", m_selectedRevision);
    return 0;
}

CAutoUpdateController::ChannelAnswer CAutoUpdateController::AutoUpdate(const CString& url)
{
    ChannelAnswer answer;
    if (url.IsEmpty()) {
        // No update service is configured: nothing is asked.
        m_logger.Info(u"AutoUpdate: no update address is configured");
        answer.result = ERROR_INTERNET_INVALID_URL;
        return answer;
    }
    m_logger.Info(u"AutoUpdate: checking for update at: %s", CHTTPFile::UrlForLog(url).GetString());
    auto core = std::make_unique<CQBUpdateCore>(m_localRevision, m_logger);
    DWORD bucket = 0;
    if (m_kind == kAutoUpdateCheckAutomatic) {
        const LONG user = m_environment.signedInUserId();
        if (user != 0)
            m_bucket = static_cast<DWORD>(user) % 100;
        bucket = m_bucket;
    }
    core->SetReleaseBucket(bucket);
    bool applies = false;
    answer.result = core->CheckForUpdate(url, applies);
    if (!answer.result)
        answer.result = core->GetRevisionInfo(answer.revision, answer.minRevision, answer.maxQB);
    if (answer.result)
        return answer;
    if (applies) {
        m_logger.Info(u"AutoUpdate: located update with revision %d (local revision is %d)", answer.revision,
                      m_localRevision);
        answer.core = std::move(core);
        return answer;
    }
    ExplainNoUpdate(*core, answer.revision, bucket);
    return answer;
}

void CAutoUpdateController::ExplainNoUpdate(CQBUpdateCore& core, DWORD remote, DWORD bucket)
{
    const DWORD local = m_localRevision;
    if (remote == local) {
        m_logger.Info(u"AutoUpdate: no update found, remote revision is the same as the local revision (%d)", local);
        RefreshCurrentNotes(core);
        return;
    }
    DWORD minTarget = 0, maxTarget = 0, percentage = 0;
    if (core.GetTargetBounds(minTarget, maxTarget) != 0) {
        m_logger.Info(u"AutoUpdate: no update found, unable to get target revision bounds (remote revision is %d, local revision is %d.",
                      remote, local);
        return;
    }
    if (remote > local && local < minTarget) {
        m_logger.Info(u"AutoUpdate: no update found, remote revision %d is intended for products with revision %d and above. Local revision is %d.",
                      remote, minTarget, local);
        return;
    }
    if (remote > local && local > maxTarget) {
        m_logger.Info(u"AutoUpdate: no update found, remote revision %d is intended for products with revision %d and below. Local revision is %d.",
                      remote, maxTarget, local);
        return;
    }
    CString minOS, maxOS;
    if (core.GetOSBounds(minOS, maxOS)) {
        CString lower, upper;
        if (!minOS.IsEmpty())
            lower.Format(maxOS.IsEmpty() ? u"%s or newer" : u"%s to ", minOS.GetString());
        if (!maxOS.IsEmpty())
            upper.Format(minOS.IsEmpty() ? u"%s or older" : u"%s", maxOS.GetString());
        m_logger.Info(u"AutoUpdate: no update found, remote revision %d is intended for Windows %s%s. Your version is %s",
                      remote, lower.GetString(), upper.GetString(), GetOSVersionText(false).GetString());
        return;
    }
    if (core.GetReleasePercentage(percentage) != 0) {
        m_logger.Info(u"AutoUpdate: no update found, unable to get target release percentage (remote revision is %d, local revision is %d.",
                      remote, local);
        return;
    }
    if (remote > local && percentage < bucket) {
        m_logger.Info(u"AutoUpdate: no update found, remote revision %d is intended for release percentage %d and below. Local release percentage is %d.",
                      remote, percentage, bucket);
        return;
    }
    m_logger.Info(u"AutoUpdate: no update found, remote revision is %d, local revision is %d", remote, local);
}
