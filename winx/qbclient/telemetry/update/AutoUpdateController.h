#pragma once
// CAutoUpdateController: keeps the client up to date. It decides when an
// update check may run, runs each check on a worker thread against one or
// two update channels (public, and prerelease when asked for), chooses the
// release to offer, remembers what it found and what the user chose in the
// registry store's "AutoUpdate" sub-key, keeps found updates in the update
// cache, downloads and verifies the package, shows the update dialog and
// tells its listeners when a check starts and ends. It owns the four
// web-editor package updaters.
//
// Nothing is installed on this system: no installer for it carries a
// signature the system can verify, so every downloaded package fails
// verification and is deleted, CanInstallUpdates answers false (the
// dialog's install button stays disabled) and KickOffInstall starts
// nothing. The system's package manager updates the program.
//
// Without an update address (the setting "UpdateServiceHost", or the
// registry values AutoUpdateURL and AutoUpdatePrereleaseURL) nothing is
// checked, refreshed or fetched.
//
// Ownership: the program keeps one controller for its run. The view, the
// logger, the registry store and the options are borrowed and outlive it.
//
// Threads: the public operations run on the user-interface thread; the
// threads "AutoUpdateCheck", "AutoUpdateCheckInProgressUI",
// "DownloadUpdateThread" and "ReleaseNotesCheck" run the checks, the
// checking animation, downloads asked for in the dialog and the daily
// release-notes refresh. Every thread is stopped with a bounded wait.

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/threads/QBThread.h"
#include "qbclient/telemetry/editors/AutoUpdateCE.h"
#include "qbclient/telemetry/editors/AutoUpdateME.h"
#include "qbclient/telemetry/editors/AutoUpdateMindmap.h"
#include "qbclient/telemetry/editors/AutoUpdateSuperTemplate.h"
#include "qbclient/telemetry/update/AutoUpdateCache.h"
#include "qbclient/telemetry/update/AutoUpdateView.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CQBUpdateCore;
class CRegistryStore;
class ILogger;
class Options;

// The kinds of check.
enum AutoUpdateCheckKind : int {
    kAutoUpdateCheckAutomatic = 0,  // the main window's periodic timer
    kAutoUpdateCheckRequested = 1,  // the user, the sign-in dialog, the service
    kAutoUpdateCheckStartup = 2,
};

// What the controller asks of the running program and the machine; tests
// replace the parts they fix.
struct CAutoUpdateEnvironment {
    // The running program's version text and revision: 0 or the error.
    std::function<DWORD(CString& version, DWORD& revision)> localVersion;
    // Milliseconds since the user's last input.
    std::function<DWORD()> idleMilliseconds;
    // The signed-in user's id, 0 when nobody is signed in.
    std::function<LONG()> signedInUserId;
    // Whether the user may install updates on this machine.
    std::function<bool()> canInstallUpdates;
    // Starts an installer: 0 or the error. Reached only when installs are
    // permitted.
    std::function<DWORD(const CString& program, const CString& params)> startInstaller;

    // The program's own answers: the version block of the program file (and
    // QB_ADJUST_REVISION), no input known (always idle), nobody signed in,
    // installs not permitted, and no installer start.
    static CAutoUpdateEnvironment Program();
};

// The revision adjusted by the text of QB_ADJUST_REVISION (a leading
// number, signed); a negative adjustment leaves a revision of 0 alone.
DWORD AdjustRevision(DWORD revision, const char* adjustment);

class CAutoUpdateController : public IAutoUpdateDlgListener {
public:
    CAutoUpdateController(IAutoUpdateView& view, ILogger& logger, CRegistryStore& registry, Options& options,
                          const CString& dataFolder, CAutoUpdateEnvironment environment = CAutoUpdateEnvironment::Program());
    ~CAutoUpdateController();
    CAutoUpdateController(const CAutoUpdateController&) = delete;
    CAutoUpdateController& operator=(const CAutoUpdateController&) = delete;

    [[nodiscard]] DWORD CheckForUpdates(int kind);
    [[nodiscard]] DWORD AddListener(IAutoUpdateListener* listener);
    [[nodiscard]] DWORD RemoveListener(IAutoUpdateListener* listener);
    [[nodiscard]] DWORD SetUpdateRequired();
    void SetChecksSuspended(bool suspended);
    bool GetAvailableVersion(CString& version);
    void ClearCache();
    [[nodiscard]] DWORD ShowReleaseNotes();
    bool IsReleaseNotesCheckDue();
    void OnAutoUpdateDlgResult(AutoUpdateDialog dialog, int result) override;

    // The version text and revision of the program file's version block,
    // with the revision adjusted by the environment variable
    // QB_ADJUST_REVISION: 0 or the error.
    [[nodiscard]] static DWORD GetLocalVersion(CString& version, DWORD& revision);

    // A check or update flow is under way.
    bool IsBusy() const { return m_busy.load(); }
    bool IsReleaseNotesCheckRunning() const { return m_releaseNotesThread.IsRunning(); }

    // The web-editor package updaters.
    CAutoUpdateCE& CommonEditorUpdater() { return m_updateCE; }
    CAutoUpdateME& MarkdownEditorUpdater() { return m_updateME; }
    CAutoUpdateMindmap& MindmapEditorUpdater() { return m_updateMindmap; }
    CAutoUpdateSuperTemplate& SuperTemplateUpdater() { return m_updateSuperTemplate; }

private:
    // One channel's answer.
    struct ChannelAnswer {
        std::unique_ptr<CQBUpdateCore> core;
        DWORD revision = 0;
        DWORD minRevision = 0;
        DWORD maxQB = 0;
        DWORD result = 0;
    };

    [[nodiscard]] DWORD Init();
    [[nodiscard]] DWORD StartCheck();
    void RunCheck();
    [[nodiscard]] DWORD CheckChannels();
    ChannelAnswer AutoUpdate(const CString& url);
    void ExplainNoUpdate(CQBUpdateCore& core, DWORD remote, DWORD bucket);
    [[nodiscard]] DWORD DownloadUpdate(bool interactive);
    bool IsDownloadedUpdateReady();
    static void UpdateDownloadProgress(void* context, DWORD code, int percent);
    void FinishDownload(DWORD result);
    void ShowUpdateDialog();
    void KickOffInstall();
    void RemindLater(DWORD remind);
    void NotifyFinished(bool exit);
    void ShowBox(const char16_t* id, const CString& error = CString());
    void EndFlow();
    void StopCheckingAnimation();
    void CheckReleaseNotes();
    void RefreshCurrentNotes(CQBUpdateCore& core);
    bool IsRequired() const;

    CString PublicChannelUrl() const;
    CString PrereleaseChannelUrl() const;
    bool AsksPrereleaseChannel() const;
    CString UiLanguage() const;
    double ReadDate(const char16_t* name) const;
    void WriteNow(const char16_t* name);
    DWORD ReadDword(const char16_t* name, DWORD fallback) const;

    static DWORD CheckThreadProc(void* self);
    static DWORD AnimationThreadProc(void* self);
    static DWORD DownloadThreadProc(void* self);
    static DWORD ReleaseNotesThreadProc(void* self);

    IAutoUpdateView& m_view;
    ILogger& m_logger;
    CRegistryStore& m_registry;
    Options& m_options;
    CAutoUpdateEnvironment m_environment;

    CString m_localVersion;
    DWORD m_localRevision = 0;
    std::atomic<int> m_kind{kAutoUpdateCheckAutomatic};
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_demanded{false};
    std::atomic<bool> m_suspended{false};
    std::atomic<bool> m_shuttingDown{false};
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_initialised{false};
    std::atomic<bool> m_checkEntered{false};
    bool m_canInstall = false;
    DWORD m_bucket = 0;

    std::mutex m_selectedLock;  // the selected update
    std::unique_ptr<CQBUpdateCore> m_selected;
    DWORD m_selectedRevision = 0;
    DWORD m_selectedMinRevision = 0;
    DWORD m_selectedMaxQB = 0;
    CString m_selectedVersion;
    CBuffer m_selectedNotes;

    CString m_downloadPath;
    std::atomic<DWORD> m_downloadResult{0};
    std::atomic<bool> m_downloadDone{false};
    bool m_progressShown = false;

    CQBThread m_checkThread;
    CQBThread m_animationThread;
    CQBThread m_releaseNotesThread;
    CQBThread m_downloadThread;

    std::mutex m_listenerLock;
    std::vector<IAutoUpdateListener*> m_listeners;
    std::mutex m_releaseNotesLock;

    CAutoUpdateCache m_cache;
    CAutoUpdateCE m_updateCE;
    CAutoUpdateME m_updateME;
    CAutoUpdateMindmap m_updateMindmap;
    CAutoUpdateSuperTemplate m_updateSuperTemplate;
};
