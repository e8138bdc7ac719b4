#include "qbclient/telemetry/analytics/AnalyticsContext.h"
#include "qbclient/telemetry/analytics/AnalyticsEvents.h"
#include "qbclient/telemetry/analytics/AnalyticsValues.h"

#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/sync/base/SyncContext.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Keeps every parameter an event hands over, in order.
class CRecordingSink final : public IAnalyticsContextCallback {
public:
    void Reset() override { names.clear(); }
    void SetUserId(UINT id) override { userId = id; }
    void SetTimes(DWORD, double, double) override { timesSet = true; }
    void AddParameter(const CString& name, const CString& value) override
    {
        names.push_back(name.ToUtf8() + "=" + value.ToUtf8());
    }
    CString GetJsonText() const override { return {}; }

    std::vector<std::string> names;
    UINT userId = 0;
    bool timesSet = false;
};

TEST(AnalyticsValuesTest, EscapingRoundTrips)
{
    EXPECT_EQ(EscapeAnalyticsValue(u"a+b=c d%"), u"a%2Bb%3Dc%20d%25");
    EXPECT_EQ(UnescapeAnalyticsValue(u"a%2Bb%3Dc%20d%25"), u"a+b=c d%");
    EXPECT_EQ(UnescapeAnalyticsValue(EscapeAnalyticsValue(u"Grüße/ü?")), u"Grüße/ü?");
    EXPECT_EQ(UnescapeAnalyticsValue(u"100%"), u"100%");  // a stray percent stays
}

TEST(AnalyticsValuesTest, AccountTextsAndNames)
{
    EXPECT_EQ(FormatAnalyticsUserId(0), u"");
    EXPECT_EQ(FormatAnalyticsUserId(123), u"QB123");
    EXPECT_EQ(GetAnalyticsAccountType(0, 30), u"Premium");
    EXPECT_EQ(GetAnalyticsAccountType(0, 0), u"Unknown");
    EXPECT_EQ(GetAnalyticsAccountType(7, 10), u"Business");
    EXPECT_EQ(GetCommandSourceName(7), u"unknown");
    EXPECT_EQ(GetCommandSourceName(3), u"toolbar");
}

TEST(AnalyticsValuesTest, ServiceHostOfTheSyncContext)
{
    CSingletonT<qbsync::CSyncContext>::Instance()->SetHost("sandbox.example.com:8443");
    EXPECT_EQ(GetAnalyticsServiceHost(), u"sandbox.example.com");
}

TEST(AnalyticsValuesTest, Buckets)
{
    const std::vector<std::pair<CString, CString>> cases = {
        {GetCountBucketB(0), u"0"},         {GetCountBucketB(5), u"2-5"},
        {GetCountBucketB(6), u"6-10"},      {GetCountBucketB(201), u"200+"},
        {GetCountBucketA(10), u"2-10"},     {GetCountBucketA(5000), u"1001-5000"},
        {GetCountBucketA(5001), u"5000+"},  {GetDepthText(2), u"2"},
        {GetDepthText(11), u"10+"},         {GetRegistrationAgeBucket(0), u"Reg_day"},
        {GetRegistrationAgeBucket(8), u"Month_1"}, {GetRegistrationAgeBucket(365), u"Month_7-12"},
        {GetRegistrationAgeBucket(366), u"Year_2"}, {GetSearchResultBucket(2), u"search_results_1_3"},
        {GetSearchResultBucket(4), u"search_results_3_5"}, {GetSearchResultBucket(7), u"search_results_5_10"},
        {GetSearchResultBucket(49), u"search_results_25_50"}, {GetSearchResultBucket(50), u"search_results_50_100"},
        {GetSearchResultBucket(100), u"search_results_100+"}, {GetSortOrderName(2), u"by_title"},
        {GetSortOrderName(3), u"unspecified"},
    };
    for (const auto& [actual, expected] : cases)
        EXPECT_EQ(actual, expected);
}

TEST(AnalyticsValuesTest, SyncLabels)
{
    EXPECT_EQ(GetSyncStatusName(21), u"SyncError:21");
    EXPECT_EQ(GetSyncStatusName(16), u"syncFailedDueToNotebooksLimitReached");
    EXPECT_EQ(GetSyncStatusName(22), u"syncFailedDueToOutdatedClient");
    EXPECT_EQ(GetDurationBucketName(0.25 / 86400), u"300ms");
    EXPECT_EQ(GetDurationBucketName(1.0 / 86400), u"1s");
    EXPECT_EQ(GetDurationBucketName(11.0 / 1440), u"10m+");
    EXPECT_EQ(GetDurationBucketName(0), u"100ms");
}

TEST(AnalyticsValuesTest, TagDepthFollowsParentsAndEndsOnACycle)
{
    EXPECT_EQ(TagNestingDepth({}), 0u);
    EXPECT_EQ(TagNestingDepth({{2, 1}, {3, 2}}), 2u);  // A, B under A, C under B
    std::map<std::uint64_t, std::uint64_t> chain;
    for (std::uint64_t tag = 2; tag <= 12; ++tag)
        chain[tag] = tag - 1;
    EXPECT_EQ(GetDepthText(TagNestingDepth(chain)), u"10+");
    EXPECT_EQ(TagNestingDepth({{1, 2}, {2, 3}, {3, 1}}), 3u);
}

TEST(AnalyticsEventsTest, BasicEventParameters)
{
    CString text;
    CGeneralAnalyticsBasicEvent(u"note", u"note_selected", u"shared", kAnalyticsNoValue, 0, 0xFFFF)
        .GetParameters(text, nullptr);
    EXPECT_EQ(text, u"&ec=note&ea=note_selected&el=shared");
    text.Empty();
    CGeneralAnalyticsBasicEvent(u"note", u"x", u"", 0, 0, 0xFFFF).GetParameters(text, nullptr);
    EXPECT_EQ(text, u"&ec=note&ea=x&ev=0");
    text.Empty();
    CGeneralAnalyticsExceptionEvent(u"", true, 0, 0xFFFF).GetParameters(text, nullptr);
    EXPECT_EQ(text, u"");
    EXPECT_EQ(CGeneralAnalyticsBasicEvent(u"a b", u"c+d", u"", 0, 0, 0xFFFF).GetLogText(), u"&ec=a b&ea=c+d&ev=0");
}

TEST(AnalyticsEventsTest, SerializeOrdersIdentityOwnParametersAndDimensions)
{
    CGeneralAnalyticsBasicEvent event(u"search", u"search_executed", u"l", kAnalyticsNoValue, kAnalyticsFlagDimension8,
                                      0xFFFF);
    event.SetCustomDimension(22, u"by_title");
    event.SetCustomDimension(21, u"search_results_5_10");
    AnalyticsIdentity identity;
    identity.clientId = u"C";
    identity.appName = u"N";
    identity.appVersion = u"1.2.3.4";
    identity.language = u"en-US";
    identity.screenResolution = u"1920x1080";
    CRecordingSink sink;
    event.Serialize(42, identity, sink);
    const std::vector<std::string> expected = {
        "t=event", "cid=C", "an=N", "av=1.2.3.4", "ul=en-US", "sr=1920x1080", "ec=search", "ea=search_executed",
        "el=l", "cd8=1", "cd21=search_results_5_10", "cd22=by_title"};
    EXPECT_EQ(sink.names, expected);
    EXPECT_EQ(sink.userId, 42u);
    EXPECT_TRUE(sink.timesSet);
}

}  // namespace
