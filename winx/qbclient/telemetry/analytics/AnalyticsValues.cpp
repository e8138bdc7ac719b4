#include "qbclient/telemetry/analytics/AnalyticsValues.h"

#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/sync/base/SyncContext.h"

#include <array>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace {

// What stays as it is in an escaped path segment: the unreserved characters
// and the sub-delimiters a segment may carry, less "=" and "+", which the
// analytics values always escape.
bool StaysUnescaped(unsigned char c)
{
    if (std::isalnum(c))
        return true;
    switch (c) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '\'':
    case '(': case ')': case '*': case ',': case ';': case ':': case '@': case '&':
        return true;
    default:
        return false;
    }
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsWordSeparator(char16_t c)
{
    return c == u' ' || c == u'\u00A0' || c == u'\u3000' || c == u'\t' || c == u'\r' || c == u'\n';
}

CString TitleCased(const CString& text)
{
    CString out = text;
    bool wordStart = true;
    for (int i = 0; i < out.GetLength(); ++i) {
        const char16_t c = out[i];
        if (IsWordSeparator(c)) {
            wordStart = true;
            continue;
        }
        if (c < 128)
            out.SetAt(i, static_cast<char16_t>(wordStart ? std::toupper(c) : std::tolower(c)));
        wordStart = false;
    }
    return out;
}

template <std::size_t N>
CString FirstAtLeast(const std::array<std::pair<std::uint64_t, const char16_t*>, N>& limits, std::uint64_t count,
                     const char16_t* beyond)
{
    for (const auto& [limit, label] : limits)
        if (count <= limit)
            return label;
    return beyond;
}

}  // namespace

CString EscapeAnalyticsValue(const CString& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const unsigned char c : text.ToUtf8()) {
        if (StaysUnescaped(c)) {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 0xF];
        }
    }
    return CString(escaped);
}

CString UnescapeAnalyticsValue(const CString& text)
{
    const std::string utf8 = text.ToUtf8();
    std::string decoded;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '%' && i + 2 < utf8.size()) {
            const int high = HexValue(utf8[i + 1]);
            const int low = HexValue(utf8[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        decoded += utf8[i];
    }
    return CString(decoded);
}

CString FormatAnalyticsUserId(UINT userId)
{
    if (userId == 0)
        return {};
    CString text;
    text.Format(u"QB%u", userId);
    return EscapeAnalyticsValue(text);
}

CString GetAnalyticsServiceHost()
{
    const qbsync::CSyncContext* context = CSingletonT<qbsync::CSyncContext>::Peek();
    return context ? EscapeAnalyticsValue(CString(context->GetHost())) : CString();
}

CString GetServiceLevelName(int serviceLevel)
{
    switch (serviceLevel) {
    case 10: return u"basic";
    case 30: return u"premium";
    default: return u"unknown";
    }
}

CString GetAnalyticsAccountType(UINT businessId, int serviceLevel)
{
    if (businessId != 0)
        return u"Business";
    return EscapeAnalyticsValue(TitleCased(GetServiceLevelName(serviceLevel)));
}

CString GetCommandSourceName(int source)
{
    switch (source) {
    case 0: return u"menu";
    case 1: return u"context_menu";
    case 2: return u"accelerator";
    case 3: return u"toolbar";
    default: return u"unknown";
    }
}

CString GetCountBucketA(std::uint64_t count)
{
    static const std::array<std::pair<std::uint64_t, const char16_t*>, 9> kLimits{{
        {0, u"0"}, {1, u"1"}, {10, u"2-10"}, {50, u"11-50"}, {100, u"51-100"},
        {250, u"101-250"}, {500, u"251-500"}, {1000, u"501-1000"}, {5000, u"1001-5000"},
    }};
    return FirstAtLeast(kLimits, count, u"5000+");
}

CString GetCountBucketB(std::uint64_t count)
{
    static const std::array<std::pair<std::uint64_t, const char16_t*>, 8> kLimits{{
        {0, u"0"}, {1, u"1"}, {5, u"2-5"}, {10, u"6-10"}, {25, u"11-25"}, {50, u"26-50"}, {100, u"51-100"}, {200, u"101-200"},
    }};
    return FirstAtLeast(kLimits, count, u"200+");
}

CString GetDepthText(UINT depth)
{
    if (depth >= 10)
        return u"10+";
    CString text;
    text.Format(u"%u", depth);
    return text;
}

CString GetRegistrationAgeBucket(std::int64_t days)
{
    if (days <= 0)
        return u"Reg_day";
    static const std::array<std::pair<std::uint64_t, const char16_t*>, 6> kLimits{{
        {7, u"Week_1"}, {31, u"Month_1"}, {182, u"Month_2-6"}, {365, u"Month_7-12"}, {730, u"Year_2"}, {1825, u"Year_3-5"},
    }};
    return FirstAtLeast(kLimits, static_cast<std::uint64_t>(days), u"Year_6+");
}

CString GetDurationBucketName(double days)
{
    struct Limit {
        double days;
        CString label;
    };
    static const std::vector<Limit> kLimits = [] {
        constexpr double kSecond = 1.0 / 86400.0;
        constexpr double kMinute = 1.0 / 1440.0;
        std::vector<Limit> limits;
        CString label;
        for (UINT tenth = 1; tenth <= 9; ++tenth) {
            label.Format(u"%ums", tenth * 100);
            limits.push_back({tenth * kSecond / 10.0, label});
        }
        for (UINT second : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 15u, 20u, 30u, 40u, 50u}) {
            label.Format(u"%us", second);
            limits.push_back({second * kSecond, label});
        }
        for (UINT minute = 1; minute <= 10; ++minute) {
            label.Format(u"%um", minute);
            limits.push_back({minute * kMinute, label});
        }
        return limits;
    }();
    for (const Limit& limit : kLimits)
        if (days <= limit.days)
            return limit.label;
    return u"10m+";
}

CString GetSyncStatusName(int status)
{
    static const char16_t* const kNames[] = {
        u"syncFailedForUnknownReason", u"syncFailedDueToServerProblem", u"syncFailedDueToClientBehavior",
        u"syncFailedDueToClientPermissions", u"syncFailedDueToQuotaReached", u"syncFailedDueToInvalidAuth",
        u"syncFailedDueToServiceDown", u"syncFailedDueToOOM", u"syncCouldnotConnectToServer",
        u"syncConnectionToServerLost", u"syncInvalidProtocolVersion", u"syncNotebookIsNoLongerShared",
        u"syncPasswordExpired", u"syncAuthTokenExpired", u"syncTooManyAttempts",
        u"syncFailedDueToNotebooksLimitReached", u"syncFailedDueToWorkspacesLimitReached",
        u"syncFailedDueToTagsLimitReached", u"syncFailedDueToSavedSearchesLimitReached",
        u"syncFailedDueToSendingMailLimitReached",
    };
    if (status >= 1 && status <= 20)
        return kNames[status - 1];
    if (status == 22)
        return u"syncFailedDueToOutdatedClient";
    CString text;
    text.Format(u"SyncError:%d", status);
    return text;
}

CString GetSearchResultBucket(UINT count)
{
    static const std::array<std::pair<std::uint64_t, const char16_t*>, 7> kLimits{{
        {0, u"search_results_0"}, {2, u"search_results_1_3"}, {4, u"search_results_3_5"}, {9, u"search_results_5_10"},
        {24, u"search_results_10_25"}, {49, u"search_results_25_50"}, {99, u"search_results_50_100"},
    }};
    return FirstAtLeast(kLimits, count, u"search_results_100+");
}

CString GetSortOrderName(int sortOrder)
{
    switch (sortOrder) {
    case 2: return u"by_title";
    case 6: return u"by_tags";
    case 7: return u"by_date_created";
    case 8: return u"by_date_updated";
    case 9: return u"by_date_deleted";
    case 16: return u"by_source_url";
    case 32: return u"by_size";
    default: return u"unspecified";
    }
}
