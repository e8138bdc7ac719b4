#include "qbclient/telemetry/analytics/CountlyAnalyticsContext.h"
#include "qbclient/telemetry/analytics/GeneralAnalyticsController.h"

#include "platform/Clock.h"
#include "platform/Network.h"
#include "qbclient/api/orbis/Errors_types.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/sync/base/SyncErrorList.h"
#include "testing/HttpTestServer.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using coralink::testing::HttpTestRequest;
using coralink::testing::HttpTestServer;
using namespace std::chrono_literals;

std::string PercentDecoded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::map<std::string, std::string> FormFields(const std::string& body)
{
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    while (start <= body.size()) {
        const std::size_t end = std::min(body.find('&', start), body.size());
        const std::string pair = body.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos)
            fields[pair.substr(0, equals)] = PercentDecoded(pair.substr(equals + 1));
        start = end + 1;
    }
    return fields;
}

class AnalyticsControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Start());
        m_server.Route("/i", coralink::testing::HttpTestResponse{200, "OK", {}, "{\"result\":\"Success\"}"});
        m_folder = coralink::testing::TestHome() + "/analytics-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(m_folder);
        winx::SetConnectedStateOverride(true);
        (void)CSingletonT<qbsync::CSyncErrorList>::Instance()->TakeAll();
    }
    void TearDown() override { winx::SetConnectedStateOverride(std::nullopt); }

    GeneralAnalyticsSettings Settings(bool withServer = true) const
    {
        GeneralAnalyticsSettings settings;
        settings.serverUrl = withServer ? CString(m_server.Url()) : CString();
        settings.databasesFolder = CString(m_folder);
        settings.updatePeriodMs = 20;
        return settings;
    }
    static AnalyticsIdentity Identity()
    {
        AnalyticsIdentity identity;
        identity.clientId = u"CLIENT";
        identity.appName = u"Coralink";
        identity.appVersion = u"1.0.0.7";
        identity.language = u"en-US";
        identity.bitness = u"64bit";
        identity.screenResolution = u"1920x1080";
        return identity;
    }

    // The segmentations of the event requests received, oldest first,
    // waiting until `count` have arrived.
    std::vector<std::string> WaitForEvents(std::size_t count)
    {
        std::vector<std::string> events;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            events.clear();
            for (const HttpTestRequest& request : m_server.Requests()) {
                const auto fields = FormFields(request.body);
                if (fields.count("events"))
                    events.push_back(fields.at("events"));
            }
            if (events.size() >= count)
                break;
            std::this_thread::sleep_for(10ms);
        }
        return events;
    }
    std::vector<std::map<std::string, std::string>> RequestFields() const
    {
        std::vector<std::map<std::string, std::string>> all;
        for (const HttpTestRequest& request : m_server.Requests())
            all.push_back(FormFields(request.body));
        return all;
    }
    bool DeviceIdFileExists() const { return std::filesystem::exists(m_folder + "/countly.deviceid"); }

    HttpTestServer m_server;
    std::string m_folder;
};

TEST_F(AnalyticsControllerTest, AnEventGoesOutWithItsSegmentation)
{
    {
        CGeneralAnalyticsController controller(Settings(), Identity());
        ASSERT_TRUE(controller.SendGeneralAnalyticsEvent(u"note", u"x", u"y", kAnalyticsNoValue, 0, 100, 0xFFFF));
        const auto events = WaitForEvents(1);
        ASSERT_EQ(events.size(), 1u);
        const std::string& event = events[0];
        EXPECT_NE(event.find("\"key\":\"note\",\"count\":1"), std::string::npos) << event;
        for (const char* expected :
             {"\"t\":\"event\"", "\"cid\":\"CLIENT\"", "\"an\":\"Coralink\"", "\"av\":\"1.0.0.7\"", "\"ul\":\"en-US\"",
              "\"sr\":\"1920x1080\"", "\"ec\":\"note\"", "\"ea\":\"x\"", "\"el\":\"y\"", "\"environment\":\"prod\"",
              "\"device\":\"windows\"", "\"device_os_version\":\"64bit\"", "\"cd49\":\"64bit\"", "\"cd1\":\"direct\""})
            EXPECT_NE(event.find(expected), std::string::npos) << expected << " in " << event;
        EXPECT_EQ(event.find("\"uid\""), std::string::npos);  // no database open
    }
    const auto requests = RequestFields();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests.front().at("begin_session"), "1");
    EXPECT_EQ(requests.front().at("app_key"), "c07d2a9e4b81f6d3e5a0c9b27f418e6d0a3c5b9e");
    EXPECT_NE(requests.front().at("metrics").find("\"_os\":\"Windows\""), std::string::npos);
    EXPECT_EQ(requests.back().at("end_session"), "1");
    EXPECT_TRUE(DeviceIdFileExists());
    EXPECT_EQ(std::filesystem::status(m_folder + "/countly.deviceid").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(AnalyticsControllerTest, QaTrackingUsesTheSecondKeyAndEnvironment)
{
    GeneralAnalyticsSettings settings = Settings();
    settings.qaTracking = true;
    CGeneralAnalyticsController controller(settings, Identity());
    ASSERT_TRUE(controller.SendGeneralAnalyticsEvent(u"note", u"x", u"y", kAnalyticsNoValue, 0, 1, 0xFFFF));
    const auto events = WaitForEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find("\"environment\":\"qa\""), std::string::npos);
    EXPECT_EQ(RequestFields().front().at("app_key"), "e2b8d6f0a4c1e9b7d3f5a8c0e6b2d4f1a9c7e3b5");
}

TEST_F(AnalyticsControllerTest, NothingLeavesWithoutConsentOrServer)
{
    GeneralAnalyticsSettings off = Settings();
    off.reporting = false;
    GeneralAnalyticsSettings noTransport = Settings();
    noTransport.transport = false;
    for (const GeneralAnalyticsSettings& settings : {off, noTransport, Settings(false)}) {
        CGeneralAnalyticsController controller(settings, Identity());
        EXPECT_FALSE(controller.IsThreadRunning());
        EXPECT_FALSE(controller.SendGeneralAnalyticsEvent(u"note", u"x", u"y", kAnalyticsNoValue, 0, 100, 0xFFFF));
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_FALSE(DeviceIdFileExists());
}

TEST_F(AnalyticsControllerTest, ServerUrlsFollowTheTransportRules)
{
    EXPECT_TRUE(IsUsableCountlyServer("https://analytics.example.com"));
    EXPECT_TRUE(IsUsableCountlyServer("https://analytics.example.com:8443/"));
    EXPECT_TRUE(IsUsableCountlyServer(m_server.Url()));
    EXPECT_FALSE(IsUsableCountlyServer("http://analytics.example.com"));
    EXPECT_FALSE(IsUsableCountlyServer("https://analytics.example.com/i?x=1"));
    EXPECT_FALSE(IsUsableCountlyServer("ftp://analytics.example.com"));
    EXPECT_FALSE(IsUsableCountlyServer(""));
}

TEST_F(AnalyticsControllerTest, SamplingBucketFollowsTheFirstUserId)
{
    CGeneralAnalyticsController controller(Settings(), Identity());
    AnalyticsAccountFacts facts;
    facts.userId = 250;  // bucket 51
    controller.OnBaseOpened(facts);
    EXPECT_FALSE(controller.SendGeneralAnalyticsEvent(u"a", u"50", u"", kAnalyticsNoValue, 0, 50, 0xFFFF));
    EXPECT_TRUE(controller.SendGeneralAnalyticsEvent(u"a", u"51", u"", kAnalyticsNoValue, 0, 51, 0xFFFF));
    EXPECT_TRUE(controller.SendGeneralAnalyticsEvent(u"a", u"100", u"", kAnalyticsNoValue, 0, 100, 0xFFFF));
    EXPECT_TRUE(controller.SendGeneralAnalyticsEvent(u"a", u"1000", u"", kAnalyticsNoValue, 0, 1000, 0xFFFF));
    const auto events = WaitForEvents(3);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_NE(events[0].find("\"uid\":\"QB250\""), std::string::npos);
    EXPECT_NE(events[0].find("\"cd5\":\"QB250\""), std::string::npos);
}

TEST_F(AnalyticsControllerTest, DeferredEventWaitsForTheUser)
{
    CGeneralAnalyticsController controller(Settings(), Identity());
    ASSERT_TRUE(controller.SendGeneralAnalyticsEvent(u"deferred", u"a", u"", kAnalyticsNoValue,
                                                     kAnalyticsFlagDeferred, 100, 0xFFFF));
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(WaitForEvents(0).empty());
    AnalyticsAccountFacts facts;
    facts.userId = 7;
    controller.OnBaseOpened(facts);
    const auto events = WaitForEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find("\"key\":\"deferred\""), std::string::npos);
}

TEST_F(AnalyticsControllerTest, OfflineEventGoesLater)
{
    CGeneralAnalyticsController controller(Settings(), Identity());
    winx::SetConnectedStateOverride(false);
    EXPECT_FALSE(controller.SendGeneralAnalyticsEvent(u"offline", u"a", u"", kAnalyticsNoValue, 0, 100, 0xFFFF));
    winx::SetConnectedStateOverride(true);
    EXPECT_TRUE(controller.SendGeneralAnalyticsEvent(u"online", u"a", u"", kAnalyticsNoValue, 0, 100, 0xFFFF));
    const auto events = WaitForEvents(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0].find("\"key\":\"offline\""), std::string::npos);
}

TEST_F(AnalyticsControllerTest, FailedSyncSendsItsCollectedErrors)
{
    GeneralAnalyticsSettings settings = Settings();
    settings.qaTracking = true;  // the sync events' rate 1 passes
    CGeneralAnalyticsController controller(settings, Identity());
    auto* errors = CSingletonT<qbsync::CSyncErrorList>::Instance();
    errors->Add("OrbisUserException: QUOTA_REACHED", "a");
    errors->Add("TException: ", "b");
    errors->Add("OrbisSystemException: RATE_LIMIT_REACHED", "c");
    SyncRunOutcome outcome;
    outcome.status = 21;
    controller.SendSyncAnalyticsEvents(0, outcome);
    EXPECT_EQ(errors->GetCount(), 0u);
    const auto events = WaitForEvents(4);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_NE(events[0].find("\"el\":\"SyncError:21\""), std::string::npos) << events[0];
    EXPECT_NE(events[1].find("\"el\":\"a\""), std::string::npos);
    EXPECT_NE(events[1].find("\"ev\":\"0\""), std::string::npos);
    EXPECT_NE(events[3].find("\"el\":\"c\""), std::string::npos);
}

TEST_F(AnalyticsControllerTest, SuccessfulSyncTimingFocusAndServiceExceptions)
{
    GeneralAnalyticsSettings settings = Settings();
    settings.qaTracking = true;
    CGeneralAnalyticsController controller(settings, Identity());
    SyncRunOutcome outcome;
    outcome.durationDays = 0.25 / 86400;
    controller.SendSyncAnalyticsEvents(0, outcome);
    controller.SendFocusEvent("note_view");
    controller.SendFocusEvent("note_view");
    quillbox::orbis::OrbisUserException failure;
    failure.errorCode = quillbox::orbis::OrbisErrorCode::QUOTA_REACHED;
    failure.__set_parameter("quota");
    controller.OnOrbisUserException(u"NoteStore", u"createNote", failure);
    const auto events = WaitForEvents(4);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_NE(events[0].find("\"ea\":\"sync_nodata_time\""), std::string::npos);
    EXPECT_NE(events[0].find("\"el\":\"300ms\""), std::string::npos);
    EXPECT_NE(events[1].find("\"t\":\"screenview\""), std::string::npos);
    EXPECT_NE(events[1].find("\"cd\":\"%2Ffocus%2Fnote_view\""), std::string::npos) << events[1];
    EXPECT_NE(events[2].find("\"key\":\"crash\""), std::string::npos);
    EXPECT_NE(events[2].find("\"el\":\"NoteStore:createNote\""), std::string::npos);
    EXPECT_EQ(events[2].find("\"cd8\""), std::string::npos);  // flags 8 set no dimension
    EXPECT_NE(events[3].find("\"t\":\"exception\""), std::string::npos);
    EXPECT_NE(events[3].find("OrbisUserException:%20quota%20(7)"), std::string::npos) << events[3];
}

TEST(CountlyCallbackTest, QueueTimeIsSentBelowFourHours)
{
    winx::CManualClock clock;
    winx::CClockOverride useClock(clock);
    CGeneralAnalyticsBasicEvent event(u"a", u"b", u"", kAnalyticsNoValue, 0, 0xFFFF);
    clock.Advance(1500);
    CCountlyAnalyticsContextCallback callback(u"prod", u"windows", u"64bit");
    event.Serialize(0, AnalyticsIdentity{}, callback);
    EXPECT_EQ(callback.Parameters().at(u"qt"), u"1500");
    EXPECT_EQ(callback.Parameters().count(u"uid"), 0u);
    clock.Advance(4 * 3600 * 1000);
    event.Serialize(0, AnalyticsIdentity{}, callback);
    EXPECT_EQ(callback.Parameters().count(u"qt"), 0u);
}

}  // namespace
