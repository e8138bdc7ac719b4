#include "qbclient/app/base/options/CloudConfigInfo.h"

#include "qbclient/core/json/JSONReader.h"
#include "qbclient/core/json/JSONValue.h"
#include "qbclient/core/diagnostics/Logger.h"

#include <algorithm>
#include <memory>

void CCloudConfigChanges::Clear()
{
    CCriticalSectionScope lock(m_lock);
    m_changes.clear();
}

void CCloudConfigChanges::Set(const CString& key, const CString& text)
{
    CCriticalSectionScope lock(m_lock);
    m_changes[key] = text;
}

bool CCloudConfigChanges::IsEmpty() const
{
    CCriticalSectionScope lock(m_lock);
    return m_changes.empty();
}

bool CCloudConfigChanges::Get(const CString& key, CString& text) const
{
    CCriticalSectionScope lock(m_lock);
    const auto found = m_changes.find(key);
    if (found == m_changes.end())
        return false;
    text = found->second;
    return true;
}

std::map<CString, CString> CCloudConfigChanges::GetAll() const
{
    CCriticalSectionScope lock(m_lock);
    return m_changes;
}

void CCloudConfigInfo::LoadLocalConfig(const CCloudConfigSeed& seed)
{
    QB_LOG_DEBUG(u"CCloudConfigInfo::LoadLocalConfig\n");
    m_rteHideRepairMenu = seed.hideRepairMenu;
    m_rteShowYdocAlert = seed.showYdocAlert;
    CString limit;
    limit.Format(u"%d", seed.smartTagRequestLimit);
    m_values[kCloudConfigSmartTagMaxCount] = limit;
}

CString CCloudConfigInfo::GetValue(const CString& key) const
{
    const auto found = m_values.find(key);
    return found == m_values.end() ? CString() : found->second;
}

void CCloudConfigInfo::ApplySwitch(const CString& key, const CString& text, bool& value)
{
    const bool on = text.CompareNoCase(u"true") == 0;
    if (on == value)
        return;
    value = on;
    m_changes.Set(key, on ? u"true" : u"false");
}

void CCloudConfigInfo::ApplyText(const CString& key, const CString& text)
{
    if (GetValue(key) == text)
        return;
    m_values[key] = text;
    m_changes.Set(key, text);
}

void CCloudConfigInfo::SetCloudConfig(const CString& json)
{
    QB_LOG_DEBUG(u"CCloudConfigInfo::SetCloudConfig \n");
    m_changes.Clear();
    CJSONReader reader;
    const std::unique_ptr<CJSONObject> document = reader.ParseObject(json);
    if (!document)
        return;

    ApplySwitch(kCloudConfigVoiceMemoBoxShow, document->GetStringOrEmpty(kCloudConfigVoiceMemoBoxShow),
                m_voiceMemoBoxShow);
    ApplySwitch(kCloudConfigRteHideRepairMenu, document->GetStringOrEmpty(kCloudConfigRteHideRepairMenu),
                m_rteHideRepairMenu);
    ApplySwitch(kCloudConfigRteShowYdocAlert, document->GetStringOrEmpty(kCloudConfigRteShowYdocAlert),
                m_rteShowYdocAlert);
    for (const char16_t* key : {kCloudConfigSummaryConfig, kCloudConfigSmartTagMaxCount,
                                kCloudConfigUseApartmentPercent, kCloudConfigAiExperienceConfigs})
        ApplyText(key, document->GetStringOrEmpty(key));
    DeliverChanges();
}

void CCloudConfigInfo::DeliverChanges()
{
    if (m_changes.IsEmpty())
        return;
    QB_LOG_DEBUG(u"CCloudConfigInfo::DeliverOnCloudConfigChangedNotifications\n");
    CCriticalSectionScope lock(m_listenersLock);
    // A copy: a listener that leaves during its call does not upset the walk.
    const std::vector<ICloudConfigChangedNotification*> listeners = m_listeners;
    for (ICloudConfigChangedNotification* listener : listeners)
        listener->OnCloudConfigChanged(m_changes);
}

bool CCloudConfigInfo::AddListener(ICloudConfigChangedNotification* listener)
{
    if (!listener)
        return false;
    CCriticalSectionScope lock(m_listenersLock);
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
        return false;
    m_listeners.push_back(listener);
    return true;
}

bool CCloudConfigInfo::RemoveListener(ICloudConfigChangedNotification* listener)
{
    if (!listener)
        return false;
    CCriticalSectionScope lock(m_listenersLock);
    const auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (found == m_listeners.end())
        return false;
    m_listeners.erase(found);
    return true;
}
