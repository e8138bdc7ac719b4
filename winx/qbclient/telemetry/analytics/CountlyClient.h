#pragma once
// The least client of the analytics server's protocol that the transport
// needs: a session begun with the device metrics, one event per request
// (key, count 1, segmentation) and the session's end, all sent by the
// client's own thread every update period. Requests are form posts to
// "<server>/i"; a request that fails is tried again at the next period.
//
// The device identifier is a random GUID kept in "countly.deviceid" in the
// given folder (mode 0600), made when the file is missing.

#include "platform/String.h"
#include "platform/Types.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct CountlyMetrics {
    std::string os = "Windows";
    std::string osVersion;
    std::string device;
    std::string resolution;
    std::string carrier = "Free";
    std::string appVersion;
};

struct CountlyConfig {
    std::string serverUrl;  // scheme, host and an optional port; no path
    std::string appKey;
    CString deviceIdFolder;
    DWORD updatePeriodMs = 2000;
    DWORD requestTimeoutMs = 10000;
    std::size_t maxQueuedEvents = 1000;
};

using CountlySegmentation = std::map<std::string, std::string>;

// Whether a server URL may be used: http or https, with a host, plain http
// only to loopback, nothing after the host and port.
bool IsUsableCountlyServer(const std::string& url);

class CCountlyClient {
public:
    // Reads or makes the device identifier and starts the sending thread,
    // which begins the session. Check IsStarted.
    CCountlyClient(CountlyConfig config, CountlyMetrics metrics);
    // Ends the session (one bounded try) and stops the thread.
    ~CCountlyClient();
    CCountlyClient(const CCountlyClient&) = delete;
    CCountlyClient& operator=(const CCountlyClient&) = delete;

    bool IsStarted() const { return m_thread.joinable(); }
    const std::string& DeviceId() const { return m_deviceId; }

    // Queues one event for the sending thread; false when it cannot be
    // queued (no session, empty key, queue full).
    bool RecordEvent(const std::string& key, const CountlySegmentation& segmentation);

private:
    struct Request;

    void Run();
    // Sends one request; true when the server took it (2xx).
    bool Post(const std::string& body);
    std::string CommonFields() const;
    std::string BeginSessionBody() const;
    bool LoadOrMakeDeviceId();

    CountlyConfig m_config;
    CountlyMetrics m_metrics;
    std::string m_deviceId;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::string> m_pendingEvents;  // the events' JSON texts
    bool m_stopping = false;
    std::thread m_thread;
};
