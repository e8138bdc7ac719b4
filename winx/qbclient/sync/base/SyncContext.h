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

#include <atomic>
#include <mutex>
#include <string>

namespace qbsync {

class CSyncContext {
public:
    // The host that a fresh installation talks to; a setting of the sync
    // controller overrides it.
    static constexpr const char* kDefaultServiceHost = "app.quillbox.com";
    static constexpr const char* kDefaultUserAgent = "ROVevaRizo; Windows";

    // Created through CSingletonT<CSyncContext>::Instance().
    CSyncContext() = default;
    virtual ~CSyncContext() = default;
    CSyncContext(const CSyncContext&) = delete;
    CSyncContext& operator=(const CSyncContext&) = delete;

    // "host:port" gives the host and the port (split at the last colon when
    // all that follows it are digits); a host alone, or one whose port is no
    // number, gives port 0 (the scheme's default). A bare trailing colon is
    // dropped.
    void SetHost(const std::string& hostAndPort);
    std::string GetHost() const;
    int GetPort() const { return m_port.load(); }

    void SetUserAgent(const std::string& userAgent);
    std::string GetUserAgent() const;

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

    // Byte i of an n-byte text is combined by exclusive-or with the low 8
    // bits of n - i; applying it twice gives the text back.
    static void TransformConsumerCredential(std::string& text);

private:
    mutable std::mutex m_textLock;
    std::string m_host = kDefaultServiceHost;
    std::string m_userAgent = kDefaultUserAgent;
    std::string m_consumerKey;
    std::string m_consumerSecret;
    std::string m_deviceIdentifier;
    std::string m_deviceDescription;
    std::atomic<int> m_port{0};
    std::atomic<bool> m_verboseLogging{false};
    std::atomic<bool> m_reuseConnections{true};
};

// The context, created on first use.
CSyncContext& SyncContext();

}  // namespace qbsync
