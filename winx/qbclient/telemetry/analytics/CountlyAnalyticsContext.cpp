#include "qbclient/telemetry/analytics/CountlyAnalyticsContext.h"

#include "platform/Clock.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/json/JSONWriter.h"
#include "qbclient/telemetry/analytics/AnalyticsValues.h"

#include <utility>

// ---- CCountlyAnalyticsContextCallback ----

CCountlyAnalyticsContextCallback::CCountlyAnalyticsContextCallback(CString environment, CString device,
                                                                   CString bitness)
    : m_environment(std::move(environment)), m_device(std::move(device)), m_bitness(std::move(bitness))
{
}

void CCountlyAnalyticsContextCallback::Reset()
{
    m_parameters.clear();
    m_parameters[u"environment"] = EscapeAnalyticsValue(m_environment);
    m_parameters[u"device"] = m_device;
    m_parameters[u"device_os_version"] = m_bitness;
}

void CCountlyAnalyticsContextCallback::SetUserId(UINT userId)
{
    if (userId != 0)
        m_parameters[u"uid"] = FormatAnalyticsUserId(userId);
}

void CCountlyAnalyticsContextCallback::SetTimes(DWORD tick, double /*utc*/, double /*local*/)
{
    const DWORD age = GetTickCount() - tick;  // unsigned: survives the tick's wrap
    if (age < CCountlyAnalyticsContext::kMaxQueueTimeMs) {
        CString text;
        text.Format(u"%u", age);
        m_parameters[u"qt"] = text;
    }
}

void CCountlyAnalyticsContextCallback::AddParameter(const CString& name, const CString& value)
{
    m_parameters[name] = value;
}

CString CCountlyAnalyticsContextCallback::GetJsonText() const
{
    if (m_parameters.empty())
        return {};
    CString json = u"{";
    for (const auto& [name, value] : m_parameters) {
        if (json.GetLength() > 1)
            json += u",";
        json += u"\"";
        AppendJSONEscaped(json, name, 0);
        json += u"\":\"";
        AppendJSONEscaped(json, value, 0);
        json += u"\"";
    }
    return json + u"}";
}

// ---- CCountlyAnalyticsContext ----

CCountlyAnalyticsContext::CCountlyAnalyticsContext(const CountlyContextSettings& settings,
                                                   const AnalyticsIdentity& identity)
    : m_identity(identity),
      m_environment(settings.qa ? u"qa" : u"prod"),
      m_device(settings.packaged ? u"winstore" : u"windows"),
      m_serverUrl(CString(settings.client.serverUrl))
{
    QB_LOG_DEBUG(u"CCountlyAnalyticsContext::ctor: %08x\n", qb::AddressText(this));
    CountlyMetrics metrics;
    metrics.osVersion = settings.osVersion.ToUtf8();
    metrics.device = m_device.ToUtf8();
    metrics.resolution = identity.screenResolution.ToUtf8();
    metrics.appVersion = identity.appVersion.ToUtf8();
    m_client = std::make_unique<CCountlyClient>(settings.client, std::move(metrics));
}

CCountlyAnalyticsContext::~CCountlyAnalyticsContext()
{
    QB_LOG_DEBUG(u"CCountlyAnalyticsContext::dtor: %08x\n", qb::AddressText(this));
}

bool CCountlyAnalyticsContext::SendEvent(const std::shared_ptr<const CGeneralAnalyticsEvent>& event, UINT userId)
{
    CCountlyAnalyticsContextCallback callback(m_environment, m_device, m_identity.bitness);
    event->Serialize(userId, m_identity, callback);
    // The context's own dimensions come last: they win over the event's.
    ForEachDimension(callback);
    const CString json = callback.GetJsonText();
    QB_LOG_DEBUG(u"CCountlyAnalyticsContext::SendEvent: GA event cchBody=%u\n", static_cast<UINT>(json.GetLength()));
    QB_LOG_DEBUG(u"GA-Countly: %s\n", m_serverUrl.GetString());
    QB_LOG_DEBUG(u"GA-Countly: %s\n", json.GetString());
    if (callback.Parameters().empty())
        return false;
    CountlySegmentation segmentation;
    for (const auto& [name, value] : callback.Parameters())
        segmentation[name.ToUtf8()] = value.ToUtf8();
    return m_client->RecordEvent(event->GetName().ToUtf8(), segmentation);
}
