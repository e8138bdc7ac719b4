// The update controller: the release notes of the running version, kept in
// the update cache and refreshed once a day.

#include "qbclient/telemetry/update/AutoUpdateController.h"

#include "qbclient/telemetry/update/AutoUpdateTexts.h"
#include "qbclient/app/base/identity/Context.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/files/File.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/system/RegistryStore.h"
#include "qbclient/telemetry/update/HTTPFile.h"
#include "qbclient/telemetry/update/UpdateCore.h"

#include "platform/Error.h"

#include <cmath>

bool CAutoUpdateController::IsReleaseNotesCheckDue()
{
    if (ReadDword(u"AutoUpdateDisableRNCheck", 0) != 0)
        return false;
    const double last = ReadDate(u"AutoUpdateLastRNCheck");
    return last == 0.0 || std::fabs(GetCurrentUtcDate() - last) >= 1.0;
}

void CAutoUpdateController::RefreshCurrentNotes(CQBUpdateCore& core)
{
    CBuffer manifest;
    if (core.GetManifestBytes(manifest) != 0)
        return;
    CBuffer notes;
    if (core.FetchReleaseNotes(notes, UiLanguage()) != 0) {
        notes.SetSize(0);
        (void)core.FetchDefaultReleaseNotes(notes);
    }
    if (notes.IsEmpty())
        return;
    std::unique_lock<std::mutex> lock(m_releaseNotesLock, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    m_cache.SaveCurrent(manifest, notes);
    WriteNow(u"AutoUpdateLastRNCheck");
}

DWORD CAutoUpdateController::ReleaseNotesThreadProc(void* self)
{
    static_cast<CAutoUpdateController*>(self)->CheckReleaseNotes();
    return 0;
}

void CAutoUpdateController::CheckReleaseNotes()
{
    CBuffer manifest;
    if (m_cache.CheckCurrent(m_localRevision, &manifest) != 0) {
        // These checks select and show nothing: an answer with the running
        // revision refreshes the notes on the way.
        (void)AutoUpdate(PublicChannelUrl());
        if (IsReleaseNotesCheckDue())
            (void)AutoUpdate(PrereleaseChannelUrl());
    } else {
        CBuffer notes;
        DWORD error = FetchReleaseNotesFromManifest(m_logger, manifest, UiLanguage(), notes);
        if (error) {
            notes.SetSize(0);
            error = FetchDefaultReleaseNotesFromManifest(m_logger, manifest, notes);
        }
        if (!error)
            m_cache.SaveCurrentReleaseNotes(notes);
    }
    WriteNow(u"AutoUpdateLastRNCheck");
}

DWORD CAutoUpdateController::ShowReleaseNotes()
{
    if (const DWORD error = Init())
        return error;
    if (m_view.HasReleaseNotesWindow()) {
        m_view.BringReleaseNotesToFront();
        return 0;
    }
    CBuffer notes;
    DWORD result = 0;
    {
        std::lock_guard<std::mutex> lock(m_releaseNotesLock);
        result = m_cache.GetCurrentReleaseNotes(m_localRevision, notes);
    }
    if (result) {
        CString installed = Context::GetProgramFolder();
        (void)RemoveTrailingSeparator(installed);
        installed += u"/ReleaseNotes.html";
        notes.SetSize(0);
        result = FileExists(installed) && CFile::ReadAll(installed, notes) ? 0 : ERROR_FILE_NOT_FOUND;
    }
    if (result) {
        ShowBox(u"AutoUpdateErrorShowReleaseNotes");
        return result;
    }
    m_view.ShowReleaseNotesWindow(kReleaseNotesCaption, notes, *this);
    return 0;
}
