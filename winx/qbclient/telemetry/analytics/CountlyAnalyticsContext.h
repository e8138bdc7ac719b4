#pragma once
// The analytics transport: the context that hands each event, with the
// user properties, to the analytics server through our Countly client.

#include "qbclient/telemetry/analytics/AnalyticsContext.h"
#include "qbclient/telemetry/analytics/CountlyClient.h"

#include <map>
#include <memory>

// The parameters of one event as the transport sends them.
class CCountlyAnalyticsContextCallback final : public IAnalyticsContextCallback {
public:
    // `environment` "prod" or "qa"; `device` "windows" or "winstore".
    CCountlyAnalyticsContextCallback(CString environment, CString device, CString bitness);

    void Reset() override;
    void SetUserId(UINT userId) override;
    void SetTimes(DWORD tick, double utc, double local) override;
    void AddParameter(const CString& name, const CString& value) override;
    CString GetJsonText() const override;

    const std::map<CString, CString>& Parameters() const { return m_parameters; }

private:
    CString m_environment;
    CString m_device;
    CString m_bitness;
    std::map<CString, CString> m_parameters;
};

struct CountlyContextSettings {
    CountlyConfig client;
    bool qa = false;
    bool packaged = false;
    CString osVersion;
};

class CCountlyAnalyticsContext final : public CAnalyticsContext {
public:
    static constexpr WORD kKind = 3;
    // An event older than this carries no queue time.
    static constexpr DWORD kMaxQueueTimeMs = 14400000;

    CCountlyAnalyticsContext(const CountlyContextSettings& settings, const AnalyticsIdentity& identity);
    ~CCountlyAnalyticsContext() override;

    WORD GetKind() const override { return kKind; }
    bool SendEvent(const std::shared_ptr<const CGeneralAnalyticsEvent>& event, UINT userId) override;
    bool IsStarted() const { return m_client->IsStarted(); }

private:
    AnalyticsIdentity m_identity;
    CString m_environment;
    CString m_device;
    CString m_serverUrl;
    std::unique_ptr<CCountlyClient> m_client;
};
