#pragma once
// CQBUpdateCore: one update manifest of one channel, the decision whether
// its release applies to the running program, its release notes, and the
// download of its package on a thread of its own ("AutoUpdateDownloadThread")
// with progress reports and verification.
//
// Verification checks the package's length, its MD5 checksum, its embedded
// signature and its signer. Programs for this system carry no signature the
// system can verify, so every downloaded package fails the last two tests
// and is deleted: nothing downloaded here is ever trusted to run.
//
// Results are Windows error numbers: 0, 1465 (the manifest does not parse or
// validate), 775 (no manifest), 1168 (no release notes for the language), 13
// (the package does not match), 2 (no completed download), 1223 (a stopped
// download), the fetch's codes (HTTPFile.h) and the system's file errors.
//
// Ownership: the update controller owns one per channel check, the update
// cache one per look into its files. The logger is borrowed and outlives
// the core.
//
// Threads: every public operation takes the core's lock. The download
// thread takes none: it reads the manifest and the download path, which
// nobody changes while it runs, and writes the progress and the install
// data; the progress callback runs on it and must not block for long.

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/threads/QBThread.h"
#include "qbclient/telemetry/update/UpdateManifest.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <atomic>
#include <memory>
#include <mutex>

class CHTTPFile;
class ILogger;

// Called on the download thread with (context, code, percent): (0, 0) at the
// start, (0, p) when the whole percent changes below 100, (0, 100) once the
// package is stored and verified, (code, -1) when the download fails.
using UpdateProgressCallback = void (*)(void* context, DWORD code, int percent);

class CQBUpdateCore : public CQBSimpleThreadImpl<CQBUpdateCore, CQBThread> {
public:
    // The chunk the download reads at once (at most one byte less).
    static constexpr DWORD kDownloadChunk = 8192;
    // How long StopDownload waits for the download thread: rounds of
    // kStopRoundMs.
    static constexpr int kStopRounds = 10;
    static constexpr DWORD kStopRoundMs = 1000;

    CQBUpdateCore(DWORD localRevision, ILogger& logger);
    ~CQBUpdateCore() override;

    void SetReleaseBucket(DWORD bucket);

    // Fetches the manifest at the URL, loads it and decides.
    [[nodiscard]] DWORD CheckForUpdate(const CString& url, bool& applies);
    // Loads the given manifest bytes and decides; fetches nothing.
    [[nodiscard]] DWORD LoadManifest(const CBuffer& bytes, bool& applies);

    [[nodiscard]] DWORD GetRevisionInfo(DWORD& revision, DWORD& minRevision, DWORD& maxQB);
    [[nodiscard]] DWORD GetTargetBounds(DWORD& minTarget, DWORD& maxTarget);
    [[nodiscard]] DWORD GetReleasePercentage(DWORD& percentage);
    // The OS bound texts; the result is the mismatch flag of the last
    // decision.
    bool GetOSBounds(CString& minVersion, CString& maxVersion);
    [[nodiscard]] DWORD GetVersion(CString& version);
    [[nodiscard]] DWORD GetManifestBytes(CBuffer& bytes);

    // The notes for the language (a language without its own page takes the
    // first page with "en-us" in its URL replaced by the language code).
    [[nodiscard]] DWORD FetchReleaseNotes(CBuffer& notes, const CString& language);
    [[nodiscard]] DWORD FetchDefaultReleaseNotes(CBuffer& notes);

    // The file name the package is stored under.
    [[nodiscard]] DWORD GetDownloadFileName(CString& name);

    [[nodiscard]] DWORD StartDownload(const CString& path, UpdateProgressCallback callback, void* context);
    // Stops a download in progress (its transfer is cancelled, the thread
    // waited for with a bound) and deletes the partial file.
    void StopDownload();

    // The data of a completed download: 0, or 2 while progress is not 100.
    [[nodiscard]] DWORD GetInstallInfo(CString& params, CString& type, bool& patch);
    // Records a verified package taken from the cache (progress 100).
    void SetInstallInfo(const CString& params, const CString& type, bool patch);

    int GetProgress() const { return m_progress.load(); }

    // The download thread's body.
    DWORD Run();

private:
    void ResetLocked();
    [[nodiscard]] DWORD LoadBytesLocked(bool& applies);
    bool Decide();
    bool CheckOSVersion();
    [[nodiscard]] DWORD DownloadPackage();
    [[nodiscard]] DWORD Transfer(const CUpdatePackage& package);
    void Report(DWORD code, int percent);
    [[nodiscard]] bool WaitForDownloadThread();

    std::mutex m_lock;
    const DWORD m_localRevision;
    DWORD m_bucket = 0;
    bool m_osMismatch = false;
    ILogger& m_logger;
    std::unique_ptr<CUpdateManifest> m_manifest;
    CBuffer m_manifestBytes;
    UpdateProgressCallback m_callback = nullptr;
    void* m_callbackContext = nullptr;
    CString m_downloadPath;
    CString m_installParams;
    CString m_installType;
    bool m_installPatch = false;
    std::atomic<int> m_progress{-1};
    std::atomic<bool> m_stop{false};
    const bool m_patchesPermitted = true;
    std::mutex m_fetchLock;  // guards m_fetch against StopDownload
    CHTTPFile* m_fetch = nullptr;
};

// The file name of a package URL: its last path segment without query or
// fragment, made a valid file name (so it cannot name another folder); a
// URL without a slash gives "QuillboxUpdate." and the package type.
CString DownloadFileNameFromUrl(const CString& url, const CString& type);

// Checks the file at the path against the package's length and MD5
// checksum, then its signature and signer: 0, 13, or the error of opening
// the file.
[[nodiscard]] DWORD VerifyPackageFile(ILogger& logger, DWORD length, const CString& checksum, const CString& path);

// Loads the manifest bytes, selects the package for the local revision and
// verifies the file at the path against it; 0 when the file is the package.
[[nodiscard]] DWORD VerifyCachedPackage(ILogger& logger, const CBuffer& manifestBytes, const CString& path,
                                        DWORD localRevision, CString& params, CString& type, bool& patch,
                                        bool patchesForbidden);

[[nodiscard]] DWORD FetchReleaseNotesFromManifest(ILogger& logger, const CBuffer& manifestBytes,
                                                  const CString& language, CBuffer& notes);
[[nodiscard]] DWORD FetchDefaultReleaseNotesFromManifest(ILogger& logger, const CBuffer& manifestBytes,
                                                         CBuffer& notes);
