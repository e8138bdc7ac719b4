#pragma once
// The one way every feature reports an analytics event: two queues (one
// immediate, one held until the user is known), per-user sampling and a
// worker thread that hands each event to the analytics transport.
//
// Reporting is opt-in: nothing leaves the machine, no device identifier is
// written and no worker starts unless "EnableGeneralAnalyticsReporting" and
// "EnableCountlyAnalyticsEvents" are on and "CountlyServerUrl" names a
// server (https; plain http only to loopback).

#include "platform/String.h"
#include "platform/Types.h"
#include "qbclient/app/base/logging/AnalyticsRecorder.h"
#include "qbclient/sync/base/SyncAnalyticsLog.h"
#include "qbclient/telemetry/analytics/AnalyticsContext.h"
#include "qbclient/telemetry/analytics/AnalyticsEvents.h"

#include <atomic>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>

struct GeneralAnalyticsSettings {
    bool reporting = true;     // "EnableGeneralAnalyticsReporting"
    bool transport = true;     // "EnableCountlyAnalyticsEvents"
    bool qaTracking = false;   // "GeneralAnalyticsQATracking"
    bool logQueuedEvents = false;  // the "/LogGAEvents" switch
    bool eventLogging = false;     // "EnableGeneralAnalyticsEventLogging"
    bool packaged = false;
    // Registry values beside the options: the server ("https://host[:port]",
    // empty by default) and the two application keys (empty: the defaults).
    CString serverUrl;         // "CountlyServerUrl"
    CString appKey;            // "CountlyAppKey"
    CString qaAppKey;          // "CountlyQAAppKey"
    CString databasesFolder;   // where "countly.deviceid" lives
    CString osVersion;
    DWORD updatePeriodMs = 2000;

    // Reads the application's options and registry.
    static GeneralAnalyticsSettings FromApplication();
    // Whether events may leave the machine at all.
    bool SendsEvents() const;
};

// What a finished sync run reports for analytics.
struct SyncRunOutcome {
    int status = 0;  // 0: success
    std::size_t firstListSize = 0;
    std::size_t secondListSize = 0;
    double durationDays = 0;
    std::uint64_t firstCounter = 0;
    std::uint64_t secondCounter = 0;
};

// Where a selected note lies.
enum class SelectedNoteKind { Business, Personal, Shared, Unknown };

class CGeneralAnalyticsController final : public IAnalyticsRecorder, public qbsync::ISyncAnalyticsLogCallback {
public:
    static constexpr DWORD kStopWaitMs = 20000;

    // The singleton's form: settings and identity of the application.
    CGeneralAnalyticsController();
    CGeneralAnalyticsController(GeneralAnalyticsSettings settings, AnalyticsIdentity identity);
    ~CGeneralAnalyticsController() override;
    CGeneralAnalyticsController(const CGeneralAnalyticsController&) = delete;
    CGeneralAnalyticsController& operator=(const CGeneralAnalyticsController&) = delete;

    // True when queued and the worker was woken; false when refused, or when
    // queued while offline (the event then goes later). Rates above 100
    // count as 100.
    bool QueueEvent(std::shared_ptr<CGeneralAnalyticsEvent> event, UINT rate);
    bool SendGeneralAnalyticsEvent(const CString& category, const CString& action, const CString& label,
                                   LONGLONG value, int flags, UINT rate, WORD mask);
    bool SendGeneralAnalyticsExceptionEvent(const CString& description, bool fatal, int flags, UINT rate, WORD mask);
    // `noteId` the note's GUID (lower-case, no braces), `sourceType` its
    // SOURCE text, as read by the caller while the database is open.
    bool SendGeneralAnalyticsNoteEvent(const CString& category, const CString& action, const CString& label,
                                       const CString& noteId, const CString& sourceType, int flags, UINT rate,
                                       WORD mask);

    // Starts the worker unless it runs; nothing while events cannot be sent.
    void StartThread();
    // Ends the worker (sign-out, restart); queued events stay for the next.
    void StopThread();
    bool IsThreadRunning() const;

    // Asks the first context of kind 1 for its common parameters; there is
    // none, so the map comes back as it was.
    void FillCommonParameters(std::map<std::string, std::string>& parameters) const;

    const AnalyticsIdentity& GetIdentity() const;
    CString GetClientId() const { return GetIdentity().clientId; }
    CString GetDeviceSerial() const { return GetIdentity().deviceSerial; }
    CString GetAppName() const { return GetIdentity().appName; }
    CString GetAppVersion() const { return GetIdentity().appVersion; }
    CString GetUiLanguage() const { return GetIdentity().language; }
    CString GetOsBitness() const { return GetIdentity().bitness; }
    CString GetScreenResolutionText() const { return GetIdentity().screenResolution; }
    CString GetScreenScaleText() const { return GetIdentity().screenScale; }
    UINT GetUserId() const;
    UINT GetBusinessId() const;
    // The user properties of the transport (empty while no worker runs).
    std::map<int, CString> GetDimensions() const;
    static bool IsConnected();

    // Database notifications (forwarded to the contexts).
    void OnBaseOpened(const AnalyticsAccountFacts& facts);
    void OnBaseClosing();
    // The view state's owners report changes (forwarded to the contexts).
    void OnOptionsChange(const std::set<CString>& changed, const CString& mainToolbarConfig);
    void OnNoteListViewChanged(int view);
    void OnNavFilterChanged(const AnalyticsNavigation& navigation);
    // Notes, notebooks, tags or saved searches changed: the counts again.
    void OnCountsChanged(const AnalyticsAccountFacts& facts);
    // Notes were created: one event per note made in a joined space.
    void OnNotesCreated(const AnalyticsAccountFacts& facts, UINT notesInJoinedSpaces);
    // A note was selected: a sampled "note_selected" event.
    void OnNavFocusNoteChanged(bool baseOpen, std::uint64_t noteUid, SelectedNoteKind kind);

    // The outcome of a finished sync run (bit 0 of `flags`: an automatic run).
    void SendSyncAnalyticsEvents(DWORD flags, const SyncRunOutcome& outcome);
    // A screen view when the focused screen changes.
    void SendFocusEvent(const std::string& screenName);

    // IAnalyticsRecorder
    void SendGeneralEvent(const CString& category, const CString& action, const CString& label, LONGLONG value,
                          LONG kind, LONG sampling, DWORD mask) override;
    void QueueExceptionEvent(const AnalyticsExceptionRecord& record, LONG sampling) override;

    // qbsync::ISyncAnalyticsLogCallback
    void OnTTransportException(const CString& service, const CString& method,
                               const apache::thrift::transport::TTransportException& failure) override;
    void OnTProtocolException(const CString& service, const CString& method,
                              const apache::thrift::protocol::TProtocolException& failure) override;
    void OnTApplicationException(const CString& service, const CString& method,
                                 const apache::thrift::TApplicationException& failure) override;
    void OnOrbisUserException(const CString& service, const CString& method,
                              const quillbox::orbis::OrbisUserException& failure) override;
    void OnOrbisSystemException(const CString& service, const CString& method,
                                const quillbox::orbis::OrbisSystemException& failure) override;
    void OnOrbisNotFoundException(const CString& service, const CString& method,
                                  const quillbox::orbis::OrbisNotFoundException& failure) override;
    void OnTException(const CString& service, const CString& method,
                      const apache::thrift::TException& failure) override;

    // For tests: whether a sampled event (3 chances in 256) goes ahead.
    void SetSamplingSourceForTests(std::function<bool()> sampled) { m_sampled = std::move(sampled); }

private:
    // What the worker uses: shared with it, so a worker still running after
    // the bounded stop wait meets nothing freed.
    struct Shared;

    static void Run(std::shared_ptr<Shared> shared);
    // The "crash" and exception events of a failed service call.
    void SendServiceException(const CString& service, const CString& method, const CString& action,
                              const CString& description);
    // Draws from a byte source: 3 chances in 256.
    bool Sampled(std::mt19937& source);

    class CBaseListener;

    GeneralAnalyticsSettings m_settings;
    std::shared_ptr<Shared> m_shared;
    // The database controller's notifications (the application's form only).
    std::unique_ptr<CBaseListener> m_baseListener;
    std::thread m_worker;
    std::once_flag m_bucketOnce;
    UINT m_bucket = 1;
    std::mutex m_focusLock;
    CString m_lastFocusView;
    std::mutex m_samplingLock;
    std::mt19937 m_syncBytes;
    std::mt19937 m_noteBytes;
    std::function<bool()> m_sampled;
    bool m_registered = false;
};

// Queues on the process's controller; false when there is none.
bool QueueGeneralAnalyticsEvent(std::shared_ptr<CGeneralAnalyticsEvent> event, UINT rate);

namespace CGeneralAnalytics {
// Queues a screen view for "/focus/<name>" on the controller.
void SendFocusEvent(const std::string& screenName);
}
