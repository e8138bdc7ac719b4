#pragma once
// The one connection context of the program: the service host and port, the
// client name (the user agent of every service transport and the client name
// of the version check), the consumer credentials and device identity that
// sign-in sends, and the switches the service connections read. The sync
// controller configures it; everything else reads it.
//
// Texts are 8-bit (UTF-8). The consumer key and secret are kept in their
// stored (transformed) form and turned back into plain text only on a copy,
// at the moment a sign-in request is filled; they are never logged.

#include "qbclient/sync/base/SyncCallbacks.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace qbsync {

class CSyncContext {
public:
    // The host that a fresh installation talks to; a setting of the sync
    // controller overrides it.
    static constexpr const char* kDefaultServiceHost = "app.quillbox.com";
    static constexpr const char* kDefaultUserAgent = "ROVevaRizo; Windows";
    static constexpr const char* kDefaultLocale = "en-US";
    static constexpr std::int32_t kMiB = 1048576;

    // Created through CSingletonT<CSyncContext>::Instance(). Computes the
    // device identity and sets the "client" header.
    CSyncContext();
    virtual ~CSyncContext() = default;
    CSyncContext(const CSyncContext&) = delete;
    CSyncContext& operator=(const CSyncContext&) = delete;

    // "host:port" gives the host and the port (split at the last colon when
    // all that follows it are digits); a host alone, or one whose port is no
    // number, gives port 0 (the scheme's default). A bare trailing colon is
    // dropped.
    void SetHost(const std::string& hostAndPort);
    // The split SetHost makes: the host, and the port (0 when none is given).
    static void SplitHostAndPort(const std::string& hostAndPort, std::string& host, int& port);
    std::string GetHost() const;
    int GetPort() const { return m_port.load(); }

    void SetUserAgent(const std::string& userAgent);
    // The application's client name, stored as UTF-8.
    void SetUserAgent(const CString& userAgent) { SetUserAgent(userAgent.ToUtf8()); }
    std::string GetUserAgent() const;

    // The language tag sent with service requests, stored as UTF-8.
    void SetLocale(const CString& locale);
    std::string GetLocale() const;

    // Extra request headers. An empty name does nothing; an empty value
    // removes the header.
    void SetHeader(const std::string& name, const std::string& value);
    std::map<std::string, std::string> GetHeaders() const;

    // The credentials as stored (TransformConsumerCredential of the plain
    // text).
    void SetConsumerCredentials(const std::string& storedKey, const std::string& storedSecret);
    std::string GetStoredConsumerKey() const;
    std::string GetStoredConsumerSecret() const;

    void SetDeviceIdentity(const std::string& identifier, const std::string& description);
    std::string GetDeviceIdentifier() const;
    std::string GetDeviceDescription() const;

    // The "Connecting ..." information lines of the store connections.
    void SetVerboseLogging(bool on) { m_verboseLogging.store(on); }
    bool IsVerboseLogging() const { return m_verboseLogging.load(); }

    // The transport pool hands idle transports out again only when set.
    void SetReuseConnections(bool on) { m_reuseConnections.store(on); }
    bool IsReuseConnections() const { return m_reuseConnections.load(); }

    // ---- switches and limits: written by the controller (and the few
    // writers named below), read by any thread ----

    // The running sync is asked to stop: every task, phase and writer step
    // tests it before each unit of work.
    std::atomic<bool> m_stop{false};
    // The account is signed in to its business (the delegates set it after
    // a business authentication; the controller clears it at sign-out and
    // database close).
    std::atomic<bool> m_businessAuthenticated{false};
    std::atomic<bool> m_onDemandSync{false};
    std::atomic<bool> m_messagingLogging{false};
    std::atomic<bool> m_localEditionProfile{false};
    // Bytes of one batched download; 0 is one call at a time.
    std::atomic<std::int32_t> m_batchThreshold{5 * kMiB};
    // Resources larger than this are downloaded apart; 0 means none is.
    std::atomic<std::int32_t> m_hugeResourceThreshold{100 * kMiB};
    std::atomic<bool> m_decoupleContentResources{false};
    // Every note update goes through the utility service (the controller
    // sets it at start).
    std::atomic<bool> m_useUtilityForNoteUpdates{false};
    std::atomic<bool> m_incompleteSync{true};
    std::atomic<bool> m_enableFullSync{false};
    std::atomic<bool> m_fullSyncMyWork{false};
    std::atomic<bool> m_fullSyncTeamShared{false};
    std::atomic<std::int32_t> m_autoDownloadLimitMB{0};
    std::atomic<std::int32_t> m_incompleteSyncSizeLimit{100 * kMiB};

    // The service's rate values in milliseconds (0: not given).
    std::atomic<std::int64_t> m_syncStateIntervalMillis{0};
    std::atomic<std::int64_t> m_updateNoteWhenIdleForMillis{0};
    std::atomic<std::int64_t> m_updateNoteDuringEditIntervalMillis{0};
    // The user-interface thread.
    std::atomic<DWORD> m_mainThreadId{0};

    // The controller's callbacks; not owned (the controller clears them
    // before it goes).
    std::atomic<ISyncUsageMetricsCallback*> m_usageMetricsCallback{nullptr};
    std::atomic<ISyncActivityLogCallback*> m_activityLogCallback{nullptr};
    std::atomic<ISyncStateCallback*> m_stateCallback{nullptr};
    std::atomic<ISyncConflictCallback*> m_conflictCallback{nullptr};
    std::atomic<ISyncRateConfigCallback*> m_rateConfigCallback{nullptr};

    bool IsStopRequested() const { return m_stop.load(); }

    // The push channels' port, and the messaging channel's host (empty:
    // "ws." followed by the service host).
    std::atomic<int> m_realTimePort{443};
    void SetRealTimeHost(const std::string& host);
    std::string GetRealTimeHost() const;

    // Byte i of an n-byte text is combined by exclusive-or with the low 8
    // bits of n - i; applying it twice gives the text back.
    static void TransformConsumerCredential(std::string& text);

private:
    mutable std::mutex m_textLock;
    std::string m_host = kDefaultServiceHost;
    std::string m_userAgent = kDefaultUserAgent;
    std::string m_locale = kDefaultLocale;
    std::map<std::string, std::string> m_headers;
    std::string m_consumerKey;
    std::string m_consumerSecret;
    std::string m_deviceIdentifier;
    std::string m_deviceDescription;
    std::string m_realTimeHost;
    std::atomic<int> m_port{0};
    std::atomic<bool> m_verboseLogging{false};
    std::atomic<bool> m_reuseConnections{true};
};

// The context, created on first use.
CSyncContext& SyncContext();

// The active bootstrap profile is the local edition's.
bool IsLocalEditionProfile();

// The serial number of the system volume in decimal, at most 32 characters;
// "42330" when it cannot be read. `root` names the volume to ask (null: the
// root of the system folder).
CString ComputeDeviceIdentifier(const char16_t* root = nullptr);
// The computer's host name, at most 64 characters; "Windows  Computer"
// style text when there is none.
CString ComputeDeviceDescription();
// The description made of a host name: the name cut to 64 characters, or
// the fallback text for an empty one.
CString DeviceDescriptionFromHostName(const CString& hostName);

}  // namespace qbsync
