// The update controller: the download of the selected update, the update
// dialog and its answers, and the installer start that is never made here.

#include "qbclient/telemetry/update/AutoUpdateController.h"

#include "qbclient/telemetry/update/AutoUpdateTexts.h"
#include "qbclient/app/base/identity/Context.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/system/RegistryStore.h"
#include "qbclient/core/text/MessageText.h"
#include "qbclient/telemetry/update/UpdateCore.h"

#include "platform/Error.h"
#include "platform/Sync.h"

namespace {

constexpr DWORD kDownloadPollMs = 50;
constexpr DWORD kProgressSettleMs = 500;

CString ErrorWithCode(DWORD code)
{
    CString text;
    GetErrorText(text, code);
    CString result;
    result.Format(u"%s (%d)", text.GetString(), code);
    return result;
}

CString Quoted(const CString& path)
{
    return path.IsEmpty() ? path : CString(u"\"") + path + u"\"";
}

}  // namespace

bool CAutoUpdateController::IsDownloadedUpdateReady()
{
    std::unique_ptr<CQBUpdateCore> cached = m_cache.LoadPendingUpdate(m_localRevision, true);
    if (!cached)
        return false;
    DWORD revision = 0, minRevision = 0, maxQB = 0;
    CString path;
    CString params, type;
    bool patch = false;
    if (cached->GetRevisionInfo(revision, minRevision, maxQB) != 0 || revision != m_selectedRevision ||
        m_cache.GetUpdateInstaller(path) != 0 || cached->GetInstallInfo(params, type, patch) != 0)
        return false;
    m_downloadPath = path;
    if (m_selected)
        m_selected->SetInstallInfo(params, type, patch);
    return true;
}

void CAutoUpdateController::UpdateDownloadProgress(void* context, DWORD code, int percent)
{
    auto* controller = static_cast<CAutoUpdateController*>(context);
    controller->m_logger.LogDebug(u"CAutoUpdateController::UpdateDownloadProgress: %d %d", code, percent);
    if (code != 0) {
        controller->FinishDownload(code);
    } else if (controller->m_cancel) {
        controller->FinishDownload(ERROR_CANCELLED);
    } else {
        if (controller->m_progressShown)
            controller->m_view.SetDownloadProgress(percent);
        if (percent == 100)
            controller->FinishDownload(0);
    }
}

void CAutoUpdateController::FinishDownload(DWORD result)
{
    m_downloadResult = result;
    m_downloadDone = true;
}

DWORD CAutoUpdateController::DownloadUpdate(bool interactive)
{
    m_cancel = false;
    m_downloadDone = false;
    m_progressShown = false;
    m_downloadPath.Empty();
    const bool requested = m_kind == kAutoUpdateCheckRequested;
    const auto fail = [&](const char16_t* format, DWORD error, bool showBox) {
        m_logger.Error(format, ErrorWithCode(error).GetString(), error);
        if (showBox)
            ShowBox(u"AutoUpdateErrorDownloadingUpdate");
        m_downloadPath.Empty();
        return error;
    };

    std::unique_lock<std::mutex> lock(m_selectedLock);
    if (!m_selected)
        return ERROR_NOT_CAPABLE;
    if (IsDownloadedUpdateReady())
        return 0;
    CString name;
    if (const DWORD error = m_selected->GetDownloadFileName(name))
        return fail(u"Unable to determine update file name: %s (%d).", error, requested);
    if (interactive) {
        m_view.ShowDownloadProgress(kDownloadingUpdateText, !m_demanded);
        m_progressShown = true;
        Sleep(kProgressSettleMs);
    }
    m_downloadPath = Context::GetAutoUpdateFolder() + u"/" + name;
    m_logger.LogDebug(u"CAutoUpdateController::ConstructDownloadPath: %s", m_downloadPath.GetString());
    if (const DWORD error = m_selected->StartDownload(m_downloadPath, &CAutoUpdateController::UpdateDownloadProgress,
                                                      this)) {
        m_view.CloseProgress();
        return fail(u"Unable to download update: %s (%d).", error, requested);
    }
    CQBUpdateCore& core = *m_selected;
    lock.unlock();

    while (!m_shuttingDown && !m_cancel && !m_downloadDone)
        Sleep(kDownloadPollMs);
    if (m_progressShown)
        m_view.CloseProgress();
    m_progressShown = false;
    if (m_shuttingDown || m_cancel) {
        core.StopDownload();
        m_downloadPath.Empty();
        EndFlow();
        return ERROR_CANCELLED;
    }
    const DWORD result = m_downloadResult;
    if (result)
        return fail(u"Unable to download update: %s (%d).", result, interactive);
    m_cache.SetUpdateInstaller(m_downloadPath);
    return 0;
}

void CAutoUpdateController::ShowUpdateDialog()
{
    m_canInstall = m_environment.canInstallUpdates();
    CAutoUpdateDetails details;
    {
        std::lock_guard<std::mutex> lock(m_selectedLock);
        details.ready = IsDownloadedUpdateReady();
        details.localText.Format(u"%s %d", m_localVersion.GetString(), m_localRevision);
        details.version = m_selectedVersion;
        details.revision = m_selectedRevision;
        details.cannotInstall = !m_canInstall;
        details.required = IsRequired();
        details.releaseNotes = m_selectedNotes;
    }
    m_view.ShowUpdateDialog(details, *this);
}

DWORD CAutoUpdateController::DownloadThreadProc(void* self)
{
    auto* controller = static_cast<CAutoUpdateController*>(self);
    const DWORD result = controller->DownloadUpdate(true);
    if (result == 0)
        controller->ShowUpdateDialog();
    else if (result != ERROR_CANCELLED)  // a cancelled download ended the flow already
        controller->EndFlow();
    return 0;
}

void CAutoUpdateController::OnAutoUpdateDlgResult(AutoUpdateDialog dialog, int result)
{
    if (dialog == AutoUpdateDialog::ReleaseNotes) {
        m_view.CloseReleaseNotesWindow();
        return;
    }
    switch (result) {
    case kAutoUpdateDlgDownload:
        m_cancel = true;
        if (m_downloadThread.IsRunning() && m_downloadThread.GetHandle())
            (void)WaitForSingleObject(m_downloadThread.GetHandle(), 1000);
        m_cancel = false;
        if (!m_downloadThread.Start(&CAutoUpdateController::DownloadThreadProc, this)) {
            const DWORD error = GetLastError() ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
            m_logger.Error(u"Unable to create download thread: %s (%d).", ErrorWithCode(error).GetString(), error);
            if (m_kind == kAutoUpdateCheckRequested)
                ShowBox(u"AutoUpdateErrorDownloadingUpdate");
        }
        break;
    case kAutoUpdateDlgLater:
        RemindLater(1);
        break;
    case kAutoUpdateDlgInstall:
        KickOffInstall();
        break;
    case kAutoUpdateDlgQuit:
        NotifyFinished(true);
        break;
    default:
        m_logger.Error(u"Unknown return value from AutoUpdate dialog: %d", result);
        EndFlow();
        break;
    }
}

void CAutoUpdateController::RemindLater(DWORD remind)
{
    WriteNow(u"AutoUpdateLastReminder");
    (void)m_registry.WriteDword(remind, u"AutoUpdateRemind", kAutoUpdateSubKey);
    if (remind)
        EndFlow();
}

void CAutoUpdateController::KickOffInstall()
{
    m_logger.LogDebug(u"CAutoUpdateController::KickOffInstall");
    CString params, type;
    bool patch = false;
    CString program, parameters;
    {
        std::lock_guard<std::mutex> lock(m_selectedLock);
        if (m_selected && m_selected->GetInstallInfo(params, type, patch) == 0) {
            if (type.CompareNoCase(u"exe") == 0) {
                program = Quoted(m_downloadPath);
                parameters = params;
            } else {
                program = u"msiexec.exe";
                parameters = CString(patch ? u"/p " : u"/i ") + Quoted(m_downloadPath) + u" " + params;
            }
        }
    }
    m_logger.LogDebug(u"CAutoUpdateController::KickOffInstall: %s %s", program.GetString(), parameters.GetString());
    // Installs are the system package manager's: without the permission no
    // installer is started, whatever the manifest asked for.
    DWORD error = ERROR_NOT_SUPPORTED;
    if (m_canInstall && !program.IsEmpty())
        error = m_environment.startInstaller(program, parameters);
    if (error) {
        const CString text = ErrorWithCode(error);
        m_logger.Error(u"Can't execute %s %s, error: %s", program.GetString(), parameters.GetString(),
                       text.GetString());
        ShowBox(u"AutoUpdateErrorExecutingUpdate", text);
    }
    RemindLater(0);
    m_busy = false;
    NotifyFinished(error == 0);
}
