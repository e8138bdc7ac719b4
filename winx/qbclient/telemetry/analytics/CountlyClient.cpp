#include "qbclient/telemetry/analytics/CountlyClient.h"

#include "platform/Clock.h"
#include "platform/Com.h"
#include "platform/File.h"
#include "platform/Http.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/json/JSONWriter.h"
#include "qbclient/core/text/TextFormat.h"

#include <cctype>
#include <chrono>

namespace {

constexpr std::size_t kMaxDeviceIdBytes = 256;

std::string FormEscaped(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string JsonString(const std::string& text)
{
    CString escaped;
    AppendJSONEscaped(escaped, CString(text), 0);
    return "\"" + escaped.ToUtf8() + "\"";
}

std::string JsonObject(const std::map<std::string, std::string>& members)
{
    std::string out = "{";
    for (const auto& [name, value] : members) {
        if (out.size() > 1)
            out += ',';
        out += JsonString(name) + ":" + JsonString(value);
    }
    return out + "}";
}

std::string UnixSeconds()
{
    return std::to_string(winx::Clock().UnixTimeMs() / 1000);
}

}  // namespace

bool IsUsableCountlyServer(const std::string& url)
{
    if (url.empty() || winx::CheckRequestUrl(url) != 0)
        return false;
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return false;
    const std::size_t pathStart = url.find_first_of("/?#", scheme + 3);
    if (pathStart == std::string::npos)
        return url.size() > scheme + 3;
    // Nothing but a lone trailing slash may follow the host.
    return pathStart > scheme + 3 && pathStart == url.size() - 1 && url[pathStart] == '/';
}

CCountlyClient::CCountlyClient(CountlyConfig config, CountlyMetrics metrics)
    : m_config(std::move(config)), m_metrics(std::move(metrics))
{
    if (!m_config.serverUrl.empty() && m_config.serverUrl.back() == '/')
        m_config.serverUrl.pop_back();
    if (!IsUsableCountlyServer(m_config.serverUrl) || !LoadOrMakeDeviceId())
        return;
    m_thread = std::thread([this] { Run(); });
}

CCountlyClient::~CCountlyClient()
{
    {
        std::lock_guard hold(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool CCountlyClient::LoadOrMakeDeviceId()
{
    const CString path = m_config.deviceIdFolder + u"/countly.deviceid";
    std::string stored;
    if (winx::ReadWholeFile(path, stored, kMaxDeviceIdBytes)) {
        while (!stored.empty() && std::isspace(static_cast<unsigned char>(stored.back())))
            stored.pop_back();
        if (!stored.empty()) {
            m_deviceId = stored;
            return true;
        }
    }
    GUID guid{};
    if (FAILED(CoCreateGuid(&guid)))
        return false;
    m_deviceId = FormatGuid(guid, true).ToUtf8();
    if (!winx::WritePrivateFileAtomically(path, m_deviceId.data(), m_deviceId.size())) {
        qb::ProcessLogger().Log(LOG_LEVEL_ERROR, u"COUNTLY: cannot write the device identifier");
        return false;
    }
    return true;
}

bool CCountlyClient::RecordEvent(const std::string& key, const CountlySegmentation& segmentation)
{
    if (key.empty() || !IsStarted())
        return false;
    std::string event = "{\"key\":" + JsonString(key) + ",\"count\":1,\"segmentation\":" + JsonObject(segmentation) +
                        ",\"timestamp\":" + std::to_string(winx::Clock().UnixTimeMs()) + "}";
    {
        std::lock_guard hold(m_mutex);
        if (m_pendingEvents.size() >= m_config.maxQueuedEvents)
            return false;
        m_pendingEvents.push_back(std::move(event));
    }
    return true;
}

std::string CCountlyClient::CommonFields() const
{
    return "app_key=" + FormEscaped(m_config.appKey) + "&device_id=" + FormEscaped(m_deviceId) +
           "&timestamp=" + UnixSeconds();
}

std::string CCountlyClient::BeginSessionBody() const
{
    const std::string metrics = JsonObject({{"_os", m_metrics.os},
                                            {"_os_version", m_metrics.osVersion},
                                            {"_device", m_metrics.device},
                                            {"_resolution", m_metrics.resolution},
                                            {"_carrier", m_metrics.carrier},
                                            {"_app_version", m_metrics.appVersion}});
    return CommonFields() + "&begin_session=1&metrics=" + FormEscaped(metrics);
}

bool CCountlyClient::Post(const std::string& body)
{
    winx::CHttpSession session;
    session.SetConnectTimeout(m_config.requestTimeoutMs);
    session.SetSendTimeout(m_config.requestTimeoutMs);
    session.SetReceiveTimeout(m_config.requestTimeoutMs);
    winx::CHttpRequest request(session);
    if (request.Open("POST", m_config.serverUrl + "/i") != 0 ||
        request.SetHeader("Content-Type", "application/x-www-form-urlencoded") != 0)
        return false;
    request.SetBody(body);
    if (request.Send() != 0)
        return false;
    return request.StatusCode() >= 200 && request.StatusCode() < 300;
}

void CCountlyClient::Run()
{
    bool sessionBegun = false;
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!sessionBegun) {
            lock.unlock();
            sessionBegun = Post(BeginSessionBody());
            lock.lock();
        }
        // One event per request, while the server takes them.
        while (sessionBegun && !m_stopping && !m_pendingEvents.empty()) {
            const std::string event = m_pendingEvents.front();
            lock.unlock();
            const bool sent = Post(CommonFields() + "&events=" + FormEscaped("[" + event + "]"));
            lock.lock();
            if (!sent)
                break;
            m_pendingEvents.pop_front();
        }
        m_wake.wait_for(lock, std::chrono::milliseconds(m_config.updatePeriodMs), [this] { return m_stopping; });
    }
    lock.unlock();
    if (sessionBegun)
        (void)Post(CommonFields() + "&end_session=1");
}
