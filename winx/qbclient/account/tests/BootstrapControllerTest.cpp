// The service profiles: where the controller's list comes from at start-up,
// the bootstrap server and language, the loader's requests to the stand-in
// service and the override file, waiting callers, and the list's way into
// and out of the note database.

#include "AccountTestFixture.h"

#include "qbclient/account/bootstrap/BootstrapController.h"

#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/logging/AppLogViewerModel.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/app/base/program/ProgramTexts.h"

#include "qbclient/store/notedb/BaseController.h"

#include "qbclient/core/system/RegistryStore.h"
#include "qbclient/core/xml/XMLDocument.h"

#include "testing/ChildProcess.h"
#include "testing/RecordingLogger.h"
#include "testing/TempHome.h"
#include "testing/Waits.h"

#include "platform/Folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

using namespace accounttest;
using coralink::testing::WaitUntil;

namespace {

constexpr DWORD kNoTimeLimit = 0xFFFFFFFF;

CRegistryStore OptionsKey()
{
    CRegistryStore store;
    EXPECT_TRUE(store.SetPath(kOptionsKeyPath));
    return store;
}

CBootstrapProfile Profile(const char16_t* name, const CString& host)
{
    CBootstrapProfile profile(name);
    profile.serviceHost = host;
    return profile;
}

CString XmlOf(const std::vector<CBootstrapProfile>& profiles, const char16_t* active = nullptr)
{
    CBootstrapProfiles list;
    list.SetProfiles(profiles);
    if (active)
        list.SelectProfileByName(active);
    CXMLDocument document;
    CString text;
    EXPECT_TRUE(list.SaveToXml(document) && document.ToString(text, 0));
    return text;
}

quillbox::orbis::BootstrapProfile ServiceProfile(const std::string& name, const std::string& host)
{
    quillbox::orbis::BootstrapProfile profile;
    profile.name = name;
    profile.settings.serviceHost = host;
    profile.settings.marketingUrl = "https://" + host + "/";
    profile.settings.supportUrl = "https://" + host + "/hc/";
    profile.settings.accountEmailDomain = host;
    return profile;
}

void WriteFile(const CString& path, const std::string& content)
{
    std::ofstream(path.ToUtf8(), std::ios::binary) << content;
}

class CRecordingListener final : public IBootstrapNotificationListener {
public:
    void OnBootstrapInfoChanged(int reason) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_reasons.push_back(reason);
    }
    std::vector<int> Reasons()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_reasons;
    }

private:
    std::mutex m_lock;
    std::vector<int> m_reasons;
};

class BootstrapControllerTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        serverUrl = CString((service.Host() + ":" + std::to_string(service.Port())).c_str());
        Global& options = Global::Instance();
        options.LastBootstrapInfo = CString();
        options.LastLogin = CString();
        options.LastClientVersion = CString();
        options.SyncServiceUrl = CString();
        OptionsKey().DeleteValue(u"BootstrapServerUrl");
        OptionsKey().DeleteValue(u"BootstrapServerLanguage");
        OptionsKey().WriteString(u"en-US", u"BootstrapServerLanguage");
        CBootstrapController::ResetBootstrapServerLanguage();
        std::filesystem::remove(CBootstrapLoaderThread::GetOverridePath().ToUtf8());
    }
    void TearDown() override
    {
        CBaseController::Instance()->CloseBase();
        OptionsKey().DeleteValue(u"BootstrapServerUrl");
        OptionsKey().DeleteValue(u"BootstrapServerLanguage");
        std::filesystem::remove(CBootstrapLoaderThread::GetOverridePath().ToUtf8());
        AccountTest::TearDown();
    }

    // The stand-in is the bootstrap server.
    void AskTheStandIn() { OptionsKey().WriteString(serverUrl.GetString(), u"BootstrapServerUrl"); }

    static std::string NamesOf(const CBootstrapController& controller)
    {
        CBootstrapProfiles list;
        controller.GetBootstrapInfo(list);
        return list.GetProfileNamesText().ToUtf8();
    }

    static bool WaitForState(const CBootstrapController& controller, UINT state)
    {
        return WaitUntil([&] { return controller.GetLoadState() == state && !controller.HasCurrentRequest(); });
    }

    coralink::testing::CRecordingLogger appLog;
    CString serverUrl;
};

TEST_F(BootstrapControllerTest, AFirstStartTakesThePackagedProfile)
{
    CBootstrapController controller;
    CBootstrapProfiles list;
    EXPECT_EQ(controller.GetBootstrapInfo(list), kBootstrapLoadedBundled);
    EXPECT_EQ(list.GetProfileNamesText(), u"Quillbox-China");
    EXPECT_EQ(controller.GetLoadStateName(), u"loadedBundled");
    EXPECT_EQ(list.GetActiveProfile().supportUrl, u"https://help.quillbox.cn/hc/");
    EXPECT_EQ(appLog.Lines(LOG_LEVEL_INFO), std::vector<CString>{u"[Bootstrap info] Quillbox-China (loadedBundled)"});
    EXPECT_EQ(GetActiveBootstrapProfileName(), u"Quillbox-China");
    EXPECT_EQ(GetActiveBootstrapServiceHost(), list.GetActiveProfile().serviceHost);
    EXPECT_FALSE(GetActiveBootstrapServiceHost().IsEmpty());
    EXPECT_FALSE(controller.HasCurrentRequest());
}

TEST_F(BootstrapControllerTest, ASavedListCountsOnlyWithTheBootstrapServersHost)
{
    AskTheStandIn();
    Global::Instance().LastBootstrapInfo = XmlOf({Profile(u"Other", u"other.example")});
    {
        CBootstrapController controller;
        EXPECT_EQ(controller.GetLoadState(), kBootstrapLoadedBundled);
        EXPECT_EQ(NamesOf(controller), "Quillbox-China");
    }
    Global::Instance().LastBootstrapInfo =
        XmlOf({Profile(u"Other", u"other.example"), Profile(u"Here", serverUrl)}, u"Here");
    CBootstrapController controller;
    EXPECT_EQ(controller.GetLoadState(), kBootstrapLoadedLastUsed);
    EXPECT_EQ(NamesOf(controller), "Other,Here[1]");
}

TEST_F(BootstrapControllerTest, TheDestructorSavesTheListForTheNextStart)
{
    AskTheStandIn();
    {
        CBootstrapController controller;
        CBootstrapProfiles list;
        list.SetProfiles({Profile(u"Here", serverUrl)});
        controller.SetBootstrapInfo(list, kBootstrapLoadedFresh);
    }
    CBootstrapController controller;
    EXPECT_EQ(controller.GetLoadState(), kBootstrapLoadedLastUsed);
    EXPECT_EQ(NamesOf(controller), "Here");
}

TEST_F(BootstrapControllerTest, AFileBesideTheProgramReplacesThePackagedList)
{
    using namespace coralink::testing;
    if (ChildRole() == "copy") {
        CBootstrapController controller;
        EXPECT_EQ(controller.GetLoadState(), kBootstrapLoadedBundled);
        EXPECT_EQ(NamesOf(controller), "Beside");
        return;
    }
    const std::filesystem::path folder = TestHome() + "/program";
    std::filesystem::create_directories(folder);
    const std::filesystem::path copy = folder / "qb_account_tests";
    std::filesystem::copy_file(winx::GetModuleFilePath().ToUtf8(), copy);
    WriteFile(CString((folder / "BootstrapInfo.xml").string().c_str()),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + XmlOf({Profile(u"Beside", u"beside.example")}).ToUtf8());
    const pid_t child = SpawnThisProgram(CurrentTestName(), {std::string(kChildRoleVariable) + "=copy"}, copy.string());
    ASSERT_NE(child, 0);
    EXPECT_EQ(WaitForChild(child), 0);
}

TEST_F(BootstrapControllerTest, TheBootstrapServerComesFromTheRegistryThenTheSavedHostThenTheDefault)
{
    EXPECT_EQ(CBootstrapController::GetBootstrapServerUrl(), CBootstrapController::GetDefaultServiceHost());
    EXPECT_EQ(CBootstrapController::GetDefaultServiceHost(), u"app.quillbox.cn");
    Global::Instance().SyncServiceUrl = CString(u"saved.example");
    EXPECT_EQ(CBootstrapController::GetBootstrapServerUrl(), u"saved.example");
    OptionsKey().WriteString(u"", u"BootstrapServerUrl");
    EXPECT_EQ(CBootstrapController::GetBootstrapServerUrl(), u"");
    OptionsKey().WriteString(u"switched.example", u"BootstrapServerUrl");
    EXPECT_EQ(CBootstrapController::GetBootstrapServerUrl(), u"switched.example");
}

TEST_F(BootstrapControllerTest, TheLanguageIsAChineseLocaleElseTheInterfaceLanguage)
{
    OptionsKey().DeleteValue(u"BootstrapServerLanguage");
    struct Case {
        const char* lang;       // the system locale
        const char* numeric;    // the user's format locale
        const char* messages;   // the interface language
        const char* expected;
    };
    const Case cases[] = {
        {"en_US.UTF-8", "zh_CN.UTF-8", "en_US.UTF-8", "zh-CN"},
        {"zh_CN.UTF-8", "en_GB.UTF-8", "en_GB.UTF-8", "zh-CN"},
        {"en_US.UTF-8", "en_GB.UTF-8", "en_US.UTF-8", "en-US"},
        {"de_DE.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "fr-FR"},
    };
    for (const char* variable : {"LC_ALL", "LANGUAGE"})
        ::unsetenv(variable);
    for (const Case& c : cases) {
        ::setenv("LANG", c.lang, 1);
        ::setenv("LC_NUMERIC", c.numeric, 1);
        ::setenv("LC_MESSAGES", c.messages, 1);
        CBootstrapController::ResetBootstrapServerLanguage();
        EXPECT_EQ(CBootstrapController::GetBootstrapServerLanguage().ToUtf8(), c.expected) << c.numeric << " " << c.lang;
    }
    // Decided once: a later change of the locale is not seen.
    ::setenv("LC_NUMERIC", "zh_CN.UTF-8", 1);
    EXPECT_EQ(CBootstrapController::GetBootstrapServerLanguage(), u"fr-FR");
    // The registry value comes first.
    OptionsKey().WriteString(u"ja-JP", u"BootstrapServerLanguage");
    CBootstrapController::ResetBootstrapServerLanguage();
    EXPECT_EQ(CBootstrapController::GetBootstrapServerLanguage(), u"ja-JP");
    for (const char* variable : {"LANG", "LC_NUMERIC", "LC_MESSAGES"})
        ::unsetenv(variable);
}

TEST_F(BootstrapControllerTest, AValidOverrideFileMakesTheListFreshWithoutARequest)
{
    AskTheStandIn();
    WriteFile(CBootstrapLoaderThread::GetOverridePath(),
              XmlOf({Profile(u"Local", serverUrl), Profile(u"Second", u"second.example")}).ToUtf8());
    CBootstrapController controller;
    EXPECT_TRUE(controller.RefreshBootstrapInfo());
    ASSERT_TRUE(WaitForState(controller, kBootstrapLoadedFresh));
    EXPECT_EQ(NamesOf(controller), "Local,Second");
    EXPECT_TRUE(service.Requests().empty());
    EXPECT_TRUE(appLog.Contains("[Bootstrap info] Loaded bootstrap info override from \"" +
                                CBootstrapLoaderThread::GetOverridePath().ToUtf8() + "\""));
    // A damaged override is ignored and the service is asked.
    WriteFile(CBootstrapLoaderThread::GetOverridePath(), "<bootstrap_info><profile name=\"x\"/>");
    service.SetBootstrapInfo({});
    CBootstrapProfiles fresh;
    EXPECT_TRUE(controller.GetFreshBootstrapInfo(fresh, kNoTimeLimit));
    EXPECT_EQ(service.CallsOf("getCLBootstrapInfo").size(), 1u);
}

TEST_F(BootstrapControllerTest, FreshProfilesKeepTheActiveProfileByName)
{
    AskTheStandIn();
    const std::string host = serverUrl.ToUtf8();
    Global::Instance().LastBootstrapInfo =
        XmlOf({Profile(u"Alpha", u"alpha.example"), Profile(u"Beta", serverUrl)}, u"Beta");
    quillbox::orbis::BootstrapInfo answer;
    answer.profiles = {ServiceProfile("Alpha", "alpha.example"), ServiceProfile("Beta", host),
                       ServiceProfile("Gamma", "gamma.example")};
    answer.profiles[1].settings.__set_enableSingleNoteSharing(true);
    answer.profiles[1].settings.__set_cardscanUrl("https://scan.example/cardagain");
    service.SetBootstrapInfo(answer);

    CBootstrapController controller;
    CRecordingListener listener;
    controller.AddListener(&listener);
    ASSERT_EQ(NamesOf(controller), "Alpha,Beta[1]");
    EXPECT_TRUE(controller.RefreshBootstrapInfo());
    ASSERT_TRUE(WaitForState(controller, kBootstrapLoadedFresh));
    CBootstrapProfiles list;
    controller.GetBootstrapInfo(list);
    EXPECT_EQ(list.GetProfileNamesText(), u"Alpha,Beta,Gamma[1]");
    EXPECT_TRUE(list.GetActiveProfile().features[CBootstrapProfile::SingleNoteSharing]);
    EXPECT_FALSE(list.GetActiveProfile().features[CBootstrapProfile::SharedNotebooks]);
    EXPECT_EQ(list.GetActiveProfile().cardScanUrl, u"https://scan.example/cardagain");
    EXPECT_EQ(listener.Reasons(), std::vector<int>{IBootstrapNotificationListener::kListAndStateChanged});
    EXPECT_EQ(service.BootstrapLocales(), std::vector<std::string>{"en-US"});
    EXPECT_TRUE(appLog.Contains("[Bootstrap info] Requesting bootstrap info from \"" + host + "\" (en-US)"));
    EXPECT_TRUE(appLog.Contains("[Bootstrap info] request to \"" + host + "\" returned profiles: Alpha,Beta,Gamma"));

    // Choosing a profile tells the listeners once.
    EXPECT_TRUE(controller.SetActiveProfile(u"Gamma"));
    EXPECT_FALSE(controller.SetActiveProfile(u"Gamma"));
    EXPECT_FALSE(controller.SetActiveProfile(u"Nobody"));
    EXPECT_EQ(listener.Reasons().back(), IBootstrapNotificationListener::kActiveProfileChanged);
    EXPECT_TRUE(appLog.Contains("[Bootstrap info] Alpha,Beta,Gamma[2] (loadedFresh) -- set"));
    controller.RemoveListener(&listener);
}

TEST_F(BootstrapControllerTest, TwoWaitingCallersShareOneRequest)
{
    AskTheStandIn();
    quillbox::orbis::BootstrapInfo answer;
    answer.profiles = {ServiceProfile("Here", serverUrl.ToUtf8())};
    service.SetBootstrapInfo(answer);
    // The answer takes a while, so that the second caller comes while the
    // first one's request runs.
    service.InjectException("getCLBootstrapInfo", [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });

    CBootstrapController controller;
    CBootstrapProfiles first;
    CBootstrapProfiles second;
    auto firstCaller = std::async(std::launch::async, [&] { return controller.GetFreshBootstrapInfo(first, kNoTimeLimit); });
    ASSERT_TRUE(WaitUntil([&] { return controller.HasCurrentRequest(); }));
    const bool secondResult = controller.GetFreshBootstrapInfo(second, kNoTimeLimit);
    const bool firstResult = firstCaller.get();

    EXPECT_TRUE(firstResult);
    EXPECT_FALSE(secondResult);
    EXPECT_EQ(first.GetProfileNamesText(), u"Here");
    EXPECT_EQ(second.GetProfileNamesText(), u"");
    EXPECT_EQ(service.CallsOf("getCLBootstrapInfo").size(), 1u);
    // A caller's result does not change the held list.
    EXPECT_EQ(controller.GetLoadState(), kBootstrapLoadedBundled);

    // Adopted, fresh profiles of the server's host need no new request.
    controller.SetBootstrapInfo(first, kBootstrapLoadedFresh);
    EXPECT_TRUE(controller.GetFreshBootstrapInfo(first, kNoTimeLimit));
    EXPECT_EQ(service.CallsOf("getCLBootstrapInfo").size(), 1u);
}

TEST_F(BootstrapControllerTest, ACallerThatGivesUpLeavesTheResultToTheController)
{
    AskTheStandIn();
    quillbox::orbis::BootstrapInfo answer;
    answer.profiles = {ServiceProfile("Late", serverUrl.ToUtf8())};
    service.SetBootstrapInfo(answer);
    service.InjectException("getCLBootstrapInfo", [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });

    CBootstrapController controller;
    CBootstrapProfiles info;
    EXPECT_FALSE(controller.GetFreshBootstrapInfo(info, 10));
    ASSERT_TRUE(WaitForState(controller, kBootstrapLoadedFresh));
    EXPECT_EQ(NamesOf(controller), "Late");
    EXPECT_EQ(info.GetProfileNamesText(), u"");
}

TEST_F(BootstrapControllerTest, AStoppedServiceChangesNothing)
{
    AskTheStandIn();
    service.Stop();
    CBootstrapController controller;
    CRecordingListener listener;
    controller.AddListener(&listener);
    CBootstrapProfiles info;
    EXPECT_FALSE(controller.GetFreshBootstrapInfo(info, kNoTimeLimit));
    EXPECT_TRUE(controller.RefreshBootstrapInfo());
    ASSERT_TRUE(WaitUntil([&] { return !controller.HasCurrentRequest(); }));
    EXPECT_EQ(controller.GetLoadState(), kBootstrapLoadedBundled);
    EXPECT_EQ(NamesOf(controller), "Quillbox-China");
    EXPECT_TRUE(listener.Reasons().empty());
    EXPECT_TRUE(appLog.Contains("* failed, error: timeout"));
    EXPECT_TRUE(appLog.Contains("[Bootstrap info] request to \"" + serverUrl.ToUtf8() + "\" failed, error: timeout"));
    controller.RemoveListener(&listener);
}

TEST_F(BootstrapControllerTest, TheStartUpRefreshRunsOnlyForANewVersionOrWithoutASavedList)
{
    AskTheStandIn();
    service.SetBootstrapInfo({});
    Global& options = Global::Instance();
    options.LastBootstrapInfo = XmlOf({Profile(u"Here", serverUrl)});
    options.LastLogin = CString(u"alice");
    options.LastClientVersion = Context::GetVersionText();
    CBootstrapController controller;
    EXPECT_FALSE(controller.RefreshBootstrapInfo());
    options.LastClientVersion = CString(u"0.0.0.1");
    EXPECT_TRUE(controller.RefreshBootstrapInfo());
    ASSERT_TRUE(WaitUntil([&] { return !controller.HasCurrentRequest(); }));
    options.LastClientVersion = Context::GetVersionText();
    options.CmdLineFlags = CBootstrapController::kCmdLineNoLastLogin;
    EXPECT_TRUE(controller.RefreshBootstrapInfo());
    options.CmdLineFlags = 0;
}

TEST_F(BootstrapControllerTest, ADatabaseOfAnotherHostAsksItAndItsCloseStoresTheList)
{
    quillbox::orbis::BootstrapInfo answer;
    answer.profiles = {ServiceProfile("Stand-in", service.Host())};
    service.SetBootstrapInfo(answer);
    CBootstrapController controller;
    CBaseController& databases = *CBaseController::Instance();

    ASSERT_TRUE(databases.OpenDatabase(CString(("alice#" + service.Host()).c_str()), 0));
    ASSERT_TRUE(WaitForState(controller, kBootstrapLoadedFresh));
    EXPECT_EQ(NamesOf(controller), "Stand-in");
    ASSERT_EQ(service.CallsOf("getCLBootstrapInfo").size(), 1u);

    CRecordingListener listener;
    controller.AddListener(&listener);
    ASSERT_TRUE(databases.CloseBase());
    EXPECT_EQ(controller.GetLoadState(), kBootstrapLoadedLastUsed);
    EXPECT_TRUE(listener.Reasons().empty());

    // Opened again, the stored list is adopted without a request.
    ASSERT_TRUE(databases.OpenDatabase(CString(("alice#" + service.Host()).c_str()), 0));
    EXPECT_EQ(controller.GetLoadState(), kBootstrapLoadedDatabase);
    EXPECT_EQ(NamesOf(controller), "Stand-in");
    EXPECT_EQ(listener.Reasons(), std::vector<int>{IBootstrapNotificationListener::kListAndStateChanged});
    EXPECT_FALSE(controller.HasCurrentRequest());
    EXPECT_EQ(service.CallsOf("getCLBootstrapInfo").size(), 1u);
    controller.RemoveListener(&listener);
}

}  // namespace

TEST_F(BootstrapControllerTest, TheLogReportHeaderListsTheProfilesWhileTheControllerLives)
{
    AskTheStandIn();
    {
        CBootstrapController controller;
        CBootstrapProfiles list;
        list.SetProfiles({Profile(u"Other", u"other.example"), Profile(u"Here", serverUrl)});
        list.SelectProfileByName(u"Here");
        controller.SetBootstrapInfo(list, kBootstrapLoadedFresh);

        const AppLogReportFacts facts = CollectAppLogReportFacts();
        EXPECT_EQ(facts.bootstrapState, u"loadedFresh");
        EXPECT_EQ(facts.profilesXml, XmlOf({Profile(u"Other", u"other.example"), Profile(u"Here", serverUrl)}, u"Here"));
        const CString header = BuildAppLogReportHeader(facts);
        EXPECT_NE(header.Find(u"---\r\nBootstrap info: loadedFresh\r\n<bootstrap_info"), -1) << header.ToUtf8();
        EXPECT_NE(header.Find(u"active_profile=\"Here\""), -1) << header.ToUtf8();
    }
    const AppLogReportFacts facts = CollectAppLogReportFacts();
    EXPECT_TRUE(facts.bootstrapState.IsEmpty());
    EXPECT_TRUE(facts.profilesXml.IsEmpty());
}
