#pragma once
// CAutoUpdatePackage: what the four web-editor package updaters share
// (CAutoUpdateCE, CAutoUpdateME, CAutoUpdateMindmap,
// CAutoUpdateSuperTemplate). Each keeps a newer package of its editor in
// the data folder:
//
//   - it fetches a pointer file from the content host whose first line is
//     the URL of the newest package, its version in the file name;
//   - when that version is newer than the one in "latest", it downloads
//     the zip (https on the configured content host only; plain http only
//     when that host is loopback), unpacks it into "latest_temp" and swaps
//     it in as "latest" by renames, so "latest" always holds a whole
//     package;
//   - with the editor's use-latest option on, the editor path option names
//     the entry page of "latest" (only when that page exists); off, the
//     option is emptied and the editor uses its built-in package.
//
// A lock file per package admits one updating instance of the program; the
// others only apply their configuration. Lock files are never deleted: the
// lock is the open handle, not the file.
//
// Ownership: members of the update controller. The options, logger and
// registry store are borrowed and outlive the updater.
//
// Threads: the constructor, UpdateNow, Start, OnOptionsChange and the
// destructor run on the user-interface thread; checks run on the updater's
// runner thread, which hands the option change back to the user-interface
// thread as an idle-time call. The destructor cancels a transfer in
// progress and waits for the runner with a bound.

#include "qbclient/app/base/options/Options.h"
#include "qbclient/app/base/options/OptionsController.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/telemetry/editors/AutoUpdateTaskRunner.h"
#include "qbclient/telemetry/editors/PackageVersion.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class CLockFile;
class CRegistryStore;
class CXMLHTTPRequest;
class ILogger;

// What differs between the four updaters.
struct PackageTraits {
    const char16_t* className;        // in log lines
    const char16_t* optionName;       // in log lines
    const char16_t* folder;           // "/CE"
    const char16_t* versionFile;      // below "latest"
    const char16_t* entryPage;        // below "latest"
    const char16_t* pointerPath;      // on the content host
    const char* versionPattern;       // group 1 is the installed version
    const char* packagePattern;       // group 1 is the offered version
    COptionString Options::*editorPath;
    const char16_t* editorPathChange;
    std::atomic<bool> Options::*useLatest;
    const char16_t* useLatestChange;
    const char16_t* threadName;
    bool versionFromPrefix;           // first 150 bytes, bad UTF-8 replaced
};

// The seven paths of a package, below the data folder.
struct PackagePaths {
    CString folder;
    CString applicationLock;
    CString latest;
    CString versionFile;
    CString entryPage;
    CString staging;
    CString dataLock;
};

struct HttpGetResult {
    CBuffer body;
    LONG status = 0;
};

class CAutoUpdatePackage : public IOptionsNotificationListener {
public:
    // How long a check or a registration waits for the data lock.
    static constexpr int kDataLockTimeoutMs = 20000;
    // The largest package body unpacked.
    static constexpr UINT kMaxPackageBytes = 256u * 1024 * 1024;
    // How long the destructor waits for the runner thread.
    static constexpr DWORD kRunnerStopWaitMs = 20000;

    CAutoUpdatePackage(const PackageTraits& traits, Options& options, ILogger& logger, CRegistryStore& registry,
                       const CString& dataFolder);
    ~CAutoUpdatePackage() override;
    CAutoUpdatePackage(const CAutoUpdatePackage&) = delete;
    CAutoUpdatePackage& operator=(const CAutoUpdatePackage&) = delete;

    // Takes the package's application lock and starts the runner; false
    // only when the data lock could not be taken.
    [[nodiscard]] bool Start();
    void OnOptionsChange(const COptionChangeSet& keys) override;
    // Sets the editor path option from the use-latest value (on the
    // user-interface thread).
    void ApplyConfig();
    // One update check (runner thread).
    void CheckForUpdate();

    PackageVersion ReadInstalledVersion(const CString& path) const;
    PackageVersion ParseVersionText(const std::string& bytes) const;
    HttpGetResult HttpGet(const CString& url);

    const PackagePaths& Paths() const { return m_paths; }
    bool HoldsApplicationLock() const { return m_lockHeld.load(); }
    // The runner has served every request posted so far (for tests and
    // shut-down).
    bool IsIdle() const { return m_served.load() == m_posted.load(); }

protected:
    // The update button: a check, or the start of the updater.
    void UpdateNowCheck();
    // The update button of the editors that apply the box's value.
    void UpdateNowApply(bool useLatest);

private:
    static DWORD TaskRunner(void* self);
    void Post(DWORD word);
    void RunRequests();
    void SetEnabledFromOption();
    void UnpackAndSwap(const CBuffer& zip);
    CString EditorPathValue() const;

    const PackageTraits& m_traits;
    Options& m_options;
    ILogger& m_logger;
    CRegistryStore& m_registry;
    PackagePaths m_paths;
    std::unique_ptr<CLockFile> m_applicationLock;
    std::atomic<bool> m_lockHeld{false};
    CAutoUpdateTaskRunner m_runner;
    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_useLatest{false};
    std::atomic<unsigned> m_posted{0};
    std::atomic<unsigned> m_served{0};
    bool m_listening = false;
    std::mutex m_requestLock;  // guards m_request against the destructor
    std::shared_ptr<CXMLHTTPRequest> m_request;
};
