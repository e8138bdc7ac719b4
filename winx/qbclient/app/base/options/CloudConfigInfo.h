#pragma once
// CCloudConfigInfo: the client's cache of remote feature switches and
// settings (a flat JSON object of string values from the remote
// configuration service), the keys the last refresh changed, and the
// listeners told of each change. Documents are applied on the
// user-interface thread.

#include "platform/String.h"
#include "platform/Sync.h"

#include <map>
#include <vector>

// The keys this client reads, in the order a document is applied.
inline constexpr const char16_t* kCloudConfigVoiceMemoBoxShow = u"voiceMemoFileConvertDurationBoxShow";
inline constexpr const char16_t* kCloudConfigRteHideRepairMenu = u"rteHideRepairMenu";
inline constexpr const char16_t* kCloudConfigRteShowYdocAlert = u"rteShowYdocAlert";
inline constexpr const char16_t* kCloudConfigSummaryConfig = u"summaryConfig";
inline constexpr const char16_t* kCloudConfigSmartTagMaxCount = u"smartTagAutoRequestMaxCount";
inline constexpr const char16_t* kCloudConfigUseApartmentPercent = u"useApartmentPercent";
inline constexpr const char16_t* kCloudConfigAiExperienceConfigs = u"aiExperienceConfigs";

// The keys one refresh changed, with their new texts (switches as "true" or
// "false"). Listeners read it while their notification runs.
class CCloudConfigChanges {
public:
    void Clear();
    void Set(const CString& key, const CString& text);
    bool IsEmpty() const;
    // False when the key did not change.
    bool Get(const CString& key, CString& text) const;
    std::map<CString, CString> GetAll() const;

private:
    mutable CCriticalSection m_lock;
    std::map<CString, CString> m_changes;
};

class ICloudConfigChangedNotification {
public:
    virtual void OnCloudConfigChanged(const CCloudConfigChanges& changes) = 0;

protected:
    ~ICloudConfigChangedNotification() = default;
};

// The program's own switches that seed the cache before any refresh.
struct CCloudConfigSeed {
    bool hideRepairMenu = false;
    bool showYdocAlert = false;
    int smartTagRequestLimit = 0;
};

class CCloudConfigInfo {
public:
    CCloudConfigInfo() = default;
    CCloudConfigInfo(const CCloudConfigInfo&) = delete;
    CCloudConfigInfo& operator=(const CCloudConfigInfo&) = delete;

    // Seeds the two editor switches and the smart-tag limit (decimal text);
    // records no change and tells nobody.
    void LoadLocalConfig(const CCloudConfigSeed& seed);

    // Applies a configuration document: each key takes the document's
    // string member (a missing member, or one that is not a string, reads
    // as empty; a switch is on only for the text "true" in any case); the
    // keys whose value changed are recorded and the listeners told, once.
    // A text that is not a JSON object changes nothing.
    void SetCloudConfig(const CString& json);

    // False for null or a listener already registered.
    bool AddListener(ICloudConfigChangedNotification* listener);
    // False for null or a listener not registered.
    bool RemoveListener(ICloudConfigChangedNotification* listener);

    bool IsVoiceMemoBoxShown() const { return m_voiceMemoBoxShow; }
    bool IsRepairMenuHidden() const { return m_rteHideRepairMenu; }
    bool IsYdocAlertShown() const { return m_rteShowYdocAlert; }
    // A text key's value; empty when it has none.
    CString GetValue(const CString& key) const;
    const CCloudConfigChanges& GetChanges() const { return m_changes; }

private:
    void ApplySwitch(const CString& key, const CString& text, bool& value);
    void ApplyText(const CString& key, const CString& text);
    void DeliverChanges();

    bool m_voiceMemoBoxShow = false;
    bool m_rteHideRepairMenu = false;
    bool m_rteShowYdocAlert = false;
    std::map<CString, CString> m_values;
    CCloudConfigChanges m_changes;
    std::vector<ICloudConfigChangedNotification*> m_listeners;
    CCriticalSection m_listenersLock;
};
