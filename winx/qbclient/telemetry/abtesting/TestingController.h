#pragma once
// The test override file ".abtesting" in the databases folder: testers force
// A/B groups and in-app message conditions with lines "name = value". It is
// read once, when the controller is created; nothing changes afterwards.
//
// Only a regular file is read, and a line longer than kMaxLineBytes is
// skipped.

#include "platform/String.h"
#include "platform/Types.h"

#include <cstddef>
#include <map>
#include <string>

class CTestingController {
public:
    static constexpr std::size_t kMaxLineBytes = 64 * 1024;
    static constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;

    // Reads "<databases folder>/.abtesting".
    CTestingController();
    // Reads `path`; `accountUserId` answers GetUserId without an override.
    explicit CTestingController(const CString& path, UINT accountUserId = 0);

    int GetOverrideGroup(int kind) const;
    UINT GetUserId() const;

    bool IsVerbose() const { return m_verbose; }
    bool AreStartupTipsSuppressed() const { return m_startupTipsSuppressed; }
    bool IsCommEngineDisabled() const { return m_commEngineDisabled; }
    bool IsRateLimited() const { return m_rateLimited; }
    double GetLastMessageTime() const { return m_lastMessageTime; }
    int GetContextEducationMaxShow() const { return m_contextEducationMaxShow; }
    double GetPromoLastShown() const { return m_promoLastShown; }
    int GetChecklistProgress() const { return m_checklistProgress; }

    bool GetAppRatingOverride(bool& on) const { return TriState(m_appRating, on); }
    bool GetFleMessageOverride(bool& on) const { return TriState(m_fleMessage, on); }
    bool GetIsUpgradeOverride(bool& on) const { return TriState(m_isUpgrade, on); }
    bool GetQuickSearchCardOverride(bool& on) const { return TriState(m_quickSearchCard, on); }
    bool GetWorkspacesEnabledOverride(bool& on) const { return TriState(m_workspacesEnabled, on); }
    bool GetBizIsAdminOverride(bool& on) const { return TriState(m_bizIsAdmin, on); }
    bool GetPromoIgnoreServerOverride(bool& on) const { return TriState(m_promoIgnoreServer, on); }
    bool GetPromoClipperUsedOverride(bool& on) const { return TriState(m_promoClipperUsed, on); }
    bool GetPromoMobileUsedOverride(bool& on) const { return TriState(m_promoMobileUsed, on); }
    bool GetBizUserCountOverride(int& count) const;

    // Parses one line of the file and applies it (for tests too).
    void ApplyLine(std::string line);

private:
    void LoadOverrides(const CString& path);
    void Apply(const std::string& name, const std::string& value);
    void Log(const char16_t* format, ...) const;
    static bool TriState(int value, bool& on);

    UINT m_accountUserId = 0;
    bool m_verbose = false;
    UINT m_userIdOverride = 0;
    bool m_startupTipsSuppressed = false;
    bool m_commEngineDisabled = false;
    bool m_rateLimited = true;
    double m_lastMessageTime = 0;
    std::map<int, int> m_forcedGroups;
    int m_contextEducationMaxShow = 1;
    double m_promoLastShown = 0;
    int m_promoIgnoreServer = -1;
    int m_promoClipperUsed = -1;
    int m_promoMobileUsed = -1;
    int m_appRating = -1;
    int m_fleMessage = -1;
    int m_isUpgrade = -1;
    int m_quickSearchCard = -1;
    int m_workspacesEnabled = -1;
    int m_bizIsAdmin = -1;
    int m_checklistProgress = -1;
    int m_bizUserCount = -1;
};
