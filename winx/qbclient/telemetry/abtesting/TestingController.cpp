#include "qbclient/telemetry/abtesting/TestingController.h"

#include "platform/File.h"
#include "qbclient/app/base/identity/Context.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/diagnostics/Logger.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

std::string Trimmed(const std::string& text)
{
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(start, end - start);
}

int Number(const std::string& value)
{
    return std::atoi(value.c_str());
}

// "YYYYMMDDTHHMMSSZ" (UTC) as a day number; 0 when malformed.
double DateValue(const std::string& value)
{
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char t = 0, z = 0;
    if (value.size() != 16 ||
        std::sscanf(value.c_str(), "%4u%2u%2u%c%2u%2u%2u%c", &year, &month, &day, &t, &hour, &minute, &second, &z) !=
            8 ||
        t != 'T' || z != 'Z')
        return 0;
    if (hour > 23 || minute > 59 || second > 59)
        return 0;
    CDateTime fields;
    fields.Set(static_cast<INT>(year), static_cast<INT>(month), static_cast<INT>(day), static_cast<INT>(hour),
               static_cast<INT>(minute), static_cast<INT>(second), 0);
    double date = 0;
    return fields.ToDate(date) ? date : 0;
}

CString DateText(double date)
{
    CString text;
    (void)FormatDateText(date, text);
    return text;
}

}  // namespace

CTestingController::CTestingController() : CTestingController(Context::GetDatabasesFolder() + u"/.abtesting") {}

CTestingController::CTestingController(const CString& path, UINT accountUserId) : m_accountUserId(accountUserId)
{
    LoadOverrides(path);
}

void CTestingController::LoadOverrides(const CString& path)
{
    const char* hide = std::getenv("QB_HIDE_STARTUPTIPS");
    m_startupTipsSuppressed = hide && std::string(hide) == "1";
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path.ToUtf8()), error))
        return;
    std::string content;
    if (!winx::ReadWholeFile(path, content, kMaxFileBytes))
        return;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        if (end - start <= kMaxLineBytes)
            ApplyLine(content.substr(start, end - start));
        start = end + 1;
    }
}

void CTestingController::ApplyLine(std::string line)
{
    line = Trimmed(line);
    if (line.empty() || line[0] == '#')
        return;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos)
        return;
    // The name ends one character before the "=": the file writes "name = value".
    std::string name = Trimmed(line.substr(0, equals == 0 ? 0 : equals - 1));
    const std::string value = Trimmed(line.substr(equals + 1));
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.empty() || value.empty())
        return;
    Apply(name, value);
}

void CTestingController::Log(const char16_t* format, ...) const
{
    if (!m_verbose)
        return;
    va_list args;
    va_start(args, format);
    qb::ProcessLogger().LogV(LOG_LEVEL_INFO, format, args);
    va_end(args);
}

void CTestingController::Apply(const std::string& name, const std::string& value)
{
    const bool yes = value == "yes";
    const auto triState = [&](int& field, const char16_t* line, bool on) {
        field = on ? 1 : 0;
        Log(line, field);
    };
    const auto tip = [&](int kind, const char16_t* treatment, const char16_t* control) {
        m_forcedGroups[kind] = yes ? 1 : 0;
        Log(yes ? treatment : control);
    };
    if (name == "inappmsg.verbose") {
        m_verbose = yes;
    } else if (name == "inappmsg.userid") {
        m_userIdOverride = static_cast<UINT>(std::strtoul(value.c_str(), nullptr, 10));
        Log(u"ABTEST: UserId override:%u", m_userIdOverride);
    } else if (name == "inappmsg.ratelimit") {
        m_rateLimited = yes;
        Log(u"ABTEST: RateLimit override:%d", yes ? 1 : 0);
    } else if (name == "inappmsg.lastmessage") {
        m_lastMessageTime = DateValue(value);
        Log(u"ABTEST: inappmsg.lastmessage override:%s", DateText(m_lastMessageTime).GetString());
    } else if (name == "inappmsg.suppressstartuptips") {
        m_startupTipsSuppressed = yes;
        Log(u"ABTEST: SuppressStartupTips override:%d", yes ? 1 : 0);
    } else if (name == "inappmsg.disablecommeng") {
        m_commEngineDisabled = yes;
        Log(u"ABTEST: CommEngine override:%d", yes ? 1 : 0);
    } else if (name == "abtest.fle") {
        static const std::pair<const char*, const char16_t*> kGroups[] = {
            {"personal", u"personal"}, {"upgrade", u"personalupgrade"}, {"biz", u"biz"},
            {"bizspace", u"bizspace"}, {"bizupgrade", u"bizupgrade"},   {"copy", u"newcopy"}};
        int group = 0;
        const char16_t* shown = u"Control";
        for (int i = 0; i < 6; ++i)
            if (value == kGroups[i].first) {
                group = i + 1;
                shown = kGroups[i].second;
            }
        m_forcedGroups[4] = group;
        Log(u"ABTEST: abtest.fle override: %s", shown);
    } else if (name == "abtest.fle.progress") {
        m_checklistProgress = Number(value);
        if (m_checklistProgress >= 0)
            Log(u"ABTEST: abtest.fle.progress override: %d", m_checklistProgress);
    } else if (name == "abtest.contexteducation") {
        if (value == "ocr") {
            m_forcedGroups[3] = 1;
            Log(u"ABTEST: abtest.ContextEducation override: OCR");
        } else if (value == "import") {
            m_forcedGroups[3] = 2;
            Log(u"ABTEST: abtest.ContextEducation override: Folder Watch");
        } else if (value == "no") {
            m_forcedGroups[3] = 0;
            Log(u"ABTEST: abtest.ContextEducation override: Control");
        }
    } else if (name == "abtest.contexteducation.maxshow") {
        m_contextEducationMaxShow = Number(value);
        Log(u"ABTEST: abtest.ContextEducation.MaxShow override: %d", m_contextEducationMaxShow);
    } else if (name == "abtest.promo.lastshown") {
        m_promoLastShown = DateValue(value);
        Log(u"ABTEST: abtest.promo.lastshown override:%s", DateText(m_promoLastShown).GetString());
    } else if (name == "abtest.promo.ignoreserver") {
        triState(m_promoIgnoreServer, u"ABTEST: abtest.Promo.IgnoreServer override: %d", yes);
    } else if (name == "abtest.promo.clipperused") {
        triState(m_promoClipperUsed, u"ABTEST: abtest.Promo.ClipperUsed override: %d", yes);
    } else if (name == "abtest.promo.mobileused") {
        triState(m_promoMobileUsed, u"ABTEST: abtest.Promo.MobileUsed override: %d", yes);
    } else if (name == "inappmsg.apprating") {
        triState(m_appRating, u"ABTEST: inappmsg.AppRating override: %d", yes);
    } else if (name == "inappmsg.fle") {
        triState(m_fleMessage, u"ABTEST: inappmsg.FLE override: %d", yes);
    } else if (name == "abtest.isupgrade") {
        triState(m_isUpgrade, u"ABTEST: abtest.isUpgrade override: %d", yes);
    } else if (name == "inappmsg.quicksearchcard") {
        triState(m_quickSearchCard, u"ABTEST: inappmsg.quicksearchcard override: %d", value == "show");
    } else if (name == "workspaces.enabled") {
        triState(m_workspacesEnabled, u"ABTEST: workspaces.enabled override: %d", yes);
    } else if (name == "biz.isadmin") {
        triState(m_bizIsAdmin, u"ABTEST: biz.isadmin override: %d", yes);
    } else if (name == "biz.usercount") {
        m_bizUserCount = Number(value);
        Log(u"ABTEST: biz.usercount override: %d", m_bizUserCount);
    } else if (name == "abtest.tip.explore_space") {
        tip(5, u"ABTEST: abtest.tip.explore_space override: Treatment", u"ABTEST: abtest.tip.explore_space: Control");
    } else if (name == "abtest.tip.create_content") {
        tip(7, u"ABTEST: abtest.tip.create_content override: Treatment",
            u"ABTEST: abtest.tip.create_content: Control");
    } else if (name == "abtest.tip.invite_space") {
        tip(8, u"ABTEST: abtest.tip.invite_space override: Treatment", u"ABTEST: abtest.tip.invite_space: Control");
    } else if (name == "abtest.tip.adminaddusers") {
        tip(10, u"ABTEST: abtest.tip.AdminAddUsers override: Treatment",
            u"ABTEST: abtest.tip.AdminAddUsers: Control");
    } else if (name == "abtest.tip.createspace") {
        tip(11, u"ABTEST: abtest.tip.CreateSpace override: Treatment", u"ABTEST: abtest.tip.CreateSpace: Control");
    }
}

int CTestingController::GetOverrideGroup(int kind) const
{
    const auto found = m_forcedGroups.find(kind);
    return found == m_forcedGroups.end() ? -1 : found->second;
}

UINT CTestingController::GetUserId() const
{
    return m_userIdOverride != 0 ? m_userIdOverride : m_accountUserId;
}

bool CTestingController::GetBizUserCountOverride(int& count) const
{
    if (m_bizUserCount < 0)
        return false;
    count = m_bizUserCount;
    return true;
}

bool CTestingController::TriState(int value, bool& on)
{
    if (value < 0)
        return false;
    on = value > 0;
    return true;
}
