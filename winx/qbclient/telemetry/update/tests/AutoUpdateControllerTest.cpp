#include "qbclient/telemetry/update/AutoUpdateController.h"

#include "qbclient/app/base/program/Global.h"
#include "qbclient/app/base/program/ProgramStatics.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/system/RegistryStore.h"
#include "qbclient/telemetry/update/tests/UpdateFixtures.h"
#include "testing/HttpTestServer.h"
#include "testing/RecordingLogger.h"
#include "testing/TempHome.h"
#include "testing/Waits.h"

#include "platform/Error.h"
#include "platform/Network.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

using coralink::testing::CRecordingLogger;
using coralink::testing::HttpTestResponse;
using coralink::testing::HttpTestServer;
using coralink::testing::WaitUntil;
using namespace update_fixtures;
namespace fs = std::filesystem;

namespace {

constexpr DWORD kLocal = 100;

// Records what the controller asks its view to show.
class CRecordingView : public CHeadlessAutoUpdateView {
public:
    void ShowMessageBox(const char16_t* id, const CString& text, const CString& error) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_boxes.push_back(CString(id).ToUtf8());
        m_lastText = text;
        m_lastError = error;
    }
    void ShowUpdateDialog(const CAutoUpdateDetails& details, IAutoUpdateDlgListener&) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dialogs.push_back(details);
    }
    bool HasReleaseNotesWindow() override { return m_notesWindow; }
    void ShowReleaseNotesWindow(const CString&, const CBuffer& notes, IAutoUpdateDlgListener&) override
    {
        m_notesWindow = true;
        m_notes = notes;
    }
    void BringReleaseNotesToFront() override { ++m_notesBroughtForward; }

    std::vector<std::string> Boxes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_boxes;
    }
    std::vector<CAutoUpdateDetails> Dialogs()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_dialogs;
    }

    bool m_notesWindow = false;
    CBuffer m_notes;
    int m_notesBroughtForward = 0;
    CString m_lastText;
    CString m_lastError;

private:
    std::mutex m_mutex;
    std::vector<std::string> m_boxes;
    std::vector<CAutoUpdateDetails> m_dialogs;
};

class CRecordingListener : public IAutoUpdateListener {
public:
    void OnAutoUpdateStarted() override { ++started; }
    void OnAutoUpdateFinished(bool exit) override
    {
        ++finished;
        exits += exit;
    }
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<int> exits{0};
};

class AutoUpdateControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        winx::SetConnectedStateOverride(true);
        ASSERT_TRUE(server.Start());
        for (const char16_t* name : {u"UpdateServiceHost", u"AutoUpdateURL", u"AutoUpdatePrereleaseURL",
                                     u"AutoUpdateType", u"ContentHost"})
            (void)OptionsRegistryStore().WriteString(u"", name, kAutoUpdateSubKey);
        environment = CAutoUpdateEnvironment::Program();
        environment.localVersion = [](CString& version, DWORD& revision) {
            version = u"10.2.0";
            revision = kLocal;
            return DWORD{0};
        };
        environment.startInstaller = [this](const CString&, const CString&) {
            ++installerStarts;
            return DWORD{0};
        };
    }
    void TearDown() override { winx::SetConnectedStateOverride(std::nullopt); }

    void ConfigureServiceHost()
    {
        ASSERT_TRUE(OptionsRegistryStore().WriteString(CString(("127.0.0.1:" + std::to_string(server.Port())).c_str()),
                                                       u"UpdateServiceHost", kAutoUpdateSubKey));
    }
    // Serves a channel's manifest for `revision` with its package and notes.
    void ServeChannel(const std::string& channel, const std::string& revision, const std::string& extra = "",
                      std::map<std::string, std::string> release = {})
    {
        const std::string children = "<executable url=\"" + server.Url("/pkg/" + channel + ".exe") +
                                     "\" length=\"3\" checksum=\"" + Md5Sum("MZ!") + "\"/><releasenotes url=\"" +
                                     server.Url("/rn/" + channel + ".html") + "\" lang=\"en-us\"/>" + extra;
        server.Route("/" + channel + "/CLWin1/update.xml",
                     HttpTestResponse{200, "OK", {}, ManifestFor(channel, revision, children, release)});
        server.Route("/rn/" + channel + ".html", HttpTestResponse{200, "OK", {}, "<p>" + channel + "</p>"});
        server.Route("/pkg/" + channel + ".exe", HttpTestResponse{200, "OK", {}, "MZ!"});
    }
    static std::string ManifestFor(const std::string& channel, const std::string& revision,
                                   const std::string& children, std::map<std::string, std::string> release)
    {
        release["revision"] = revision;
        release["version"] = channel;
        return Manifest(release, children);
    }
    std::unique_ptr<CAutoUpdateController> MakeController()
    {
        auto controller = std::make_unique<CAutoUpdateController>(view, logger, OptionsRegistryStore(),
                                                                  Global::Instance(), dataFolder, environment);
        EXPECT_EQ(0u, controller->AddListener(&listener));
        return controller;
    }
    bool RequestedPath(const std::string& path) const
    {
        for (const auto& request : server.Requests())
            if (request.path == path)
                return true;
        return false;
    }
    void WaitFinished(int count)
    {
        ASSERT_TRUE(WaitUntil([&] { return listener.finished.load() >= count; }));
    }
    void WaitDialogs(size_t count)
    {
        ASSERT_TRUE(WaitUntil([&] { return view.Dialogs().size() >= count; }));
    }

    HttpTestServer server;
    CRecordingLogger logger;
    CRecordingView view;
    CRecordingListener listener;
    CAutoUpdateEnvironment environment;
    std::atomic<int> installerStarts{0};
    CString dataFolder = CString((coralink::testing::TestHome() + "/data").c_str());
};

TEST_F(AutoUpdateControllerTest, WithoutAnAddressNothingIsAsked)
{
    auto controller = MakeController();
    ASSERT_EQ(0u, controller->CheckForUpdates(kAutoUpdateCheckRequested));
    WaitFinished(1);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(std::vector<std::string>{"AutoUpdateErrorCheckingForUpdate"}, view.Boxes());
    EXPECT_EQ(CString(u"Unable to check for an update at this time."), view.m_lastText);
    EXPECT_EQ(1, listener.started.load());
    EXPECT_EQ(0, listener.exits.load());
    EXPECT_FALSE(controller->IsBusy());
}

TEST_F(AutoUpdateControllerTest, ANewerRevisionIsOfferedButNeverInstalled)
{
    ConfigureServiceHost();
    ServeChannel("public", "200", "<minrevision revision=\"150\"/>");
    auto controller = MakeController();
    ASSERT_EQ(0u, controller->CheckForUpdates(kAutoUpdateCheckRequested));
    WaitDialogs(1);
    CAutoUpdateDetails offer = view.Dialogs()[0];
    EXPECT_EQ(CString(u"public"), offer.version);
    EXPECT_EQ(200u, offer.revision);
    EXPECT_EQ(CString(u"10.2.0 100"), offer.localText);
    EXPECT_FALSE(offer.ready);
    EXPECT_TRUE(offer.cannotInstall);
    EXPECT_TRUE(offer.required);
    EXPECT_EQ(13u, offer.releaseNotes.GetSize());  // "<p>public</p>"
    EXPECT_TRUE(controller->IsBusy());

    // Download: the package fails verification, is deleted, and the flow ends.
    controller->OnAutoUpdateDlgResult(AutoUpdateDialog::Update, kAutoUpdateDlgDownload);
    WaitFinished(1);
    EXPECT_TRUE(RequestedPath("/pkg/public.exe"));
    EXPECT_EQ(std::vector<std::string>{"AutoUpdateErrorDownloadingUpdate"}, view.Boxes());
    EXPECT_TRUE(logger.Contains("has invalid signature (File has no signature)"));
    EXPECT_FALSE(fs::exists(Context::GetAutoUpdateFolder().ToUtf8() + "/public.exe"));
    EXPECT_FALSE(controller->IsBusy());

    // Install (button 1 is disabled, but an answer may still arrive): nothing starts.
    controller->OnAutoUpdateDlgResult(AutoUpdateDialog::Update, kAutoUpdateDlgInstall);
    EXPECT_EQ(0, installerStarts.load());
    EXPECT_TRUE(logger.Contains("Can't execute"));
    EXPECT_EQ("AutoUpdateErrorExecutingUpdate", view.Boxes().back());
    EXPECT_FALSE(view.m_lastError.IsEmpty());
    EXPECT_EQ(CString(u"Unable to execute the update: ") + view.m_lastError, view.m_lastText);
    EXPECT_EQ(0, listener.exits.load());
    DWORD remind = 1;
    EXPECT_TRUE(OptionsRegistryStore().ReadDword(remind, u"AutoUpdateRemind", kAutoUpdateSubKey));
    EXPECT_EQ(0u, remind);
}

TEST_F(AutoUpdateControllerTest, ADemandedUpdateDownloadsAtOnceAndStillInstallsNothing)
{
    ConfigureServiceHost();
    ServeChannel("public", "200");
    auto controller = MakeController();
    ASSERT_EQ(0u, controller->SetUpdateRequired());
    ASSERT_EQ(0u, controller->CheckForUpdates(kAutoUpdateCheckRequested));
    WaitDialogs(1);
    EXPECT_TRUE(RequestedPath("/pkg/public.exe"));
    EXPECT_FALSE(view.Dialogs()[0].ready);
    EXPECT_EQ(std::vector<std::string>{"AutoUpdateErrorDownloadingUpdate"}, view.Boxes());
    EXPECT_EQ(0, installerStarts.load());
}

TEST_F(AutoUpdateControllerTest, UpToDateAndSkippedRevisions)
{
    ConfigureServiceHost();
    ServeChannel("public", "100");
    auto controller = MakeController();
    ASSERT_EQ(0u, controller->CheckForUpdates(kAutoUpdateCheckRequested));
    WaitFinished(1);
    EXPECT_EQ(std::vector<std::string>{"AutoUpdateUpToDate"}, view.Boxes());
    EXPECT_TRUE(logger.Contains("remote revision is the same as the local revision (100)"));

    ServeChannel("public", "200");
    ASSERT_TRUE(OptionsRegistryStore().WriteDword(200, u"AutoUpateSkip", kAutoUpdateSubKey));
    ASSERT_TRUE(OptionsRegistryStore().WriteBinary("\0\0\0\0\0\0\0\0", 8, u"AutoUpdateLastCheck", kAutoUpdateSubKey));
    ASSERT_EQ(0u, controller->CheckForUpdates(kAutoUpdateCheckAutomatic));
    WaitFinished(2);
    EXPECT_TRUE(logger.Contains("Found update revision 200, but it was previously marked as skipped."));
    EXPECT_TRUE(view.Dialogs().empty());
    ASSERT_EQ(0u, controller->CheckForUpdates(kAutoUpdateCheckRequested));
    WaitDialogs(1);
}

TEST_F(AutoUpdateControllerTest, ThePrereleaseChannelIsAskedOnlyWhenNamedExactly)
{
    ConfigureServiceHost();
    ServeChannel("public", "200");
    ServeChannel("prerelease", "200");
    {
        ASSERT_TRUE(OptionsRegistryStore().WriteString(u"prerelease", u"AutoUpdateType", kAutoUpdateSubKey));
        auto controller = MakeController();
        ASSERT_EQ(0u, controller->CheckForUpdates(kAutoUpdateCheckRequested));
        WaitDialogs(1);
        EXPECT_FALSE(RequestedPath("/prerelease/CLWin1/update.xml"));
        EXPECT_EQ(CString(u"public"), view.Dialogs()[0].version);
        controller->OnAutoUpdateDlgResult(AutoUpdateDialog::Update, kAutoUpdateDlgLater);
    }
    ASSERT_TRUE(OptionsRegistryStore().WriteString(u"Prerelease", u"AutoUpdateType", kAutoUpdateSubKey));
    auto controller = MakeController();
    ASSERT_EQ(0u, controller->CheckForUpdates(kAutoUpdateCheckRequested));
    WaitDialogs(2);
    EXPECT_TRUE(RequestedPath("/prerelease/CLWin1/update.xml"));
    EXPECT_EQ(CString(u"prerelease"), view.Dialogs()[1].version);  // equal revisions pick prerelease
}

TEST_F(AutoUpdateControllerTest, AutomaticChecksUseTheUsersBucket)
{
    ConfigureServiceHost();
    ServeChannel("public", "200", "", {{"releasePercentage", "33"}});
    environment.signedInUserId = [] { return LONG{1234}; };
    auto controller = MakeController();
    ASSERT_EQ(0u, controller->CheckForUpdates(kAutoUpdateCheckAutomatic));
    WaitFinished(1);
    EXPECT_TRUE(logger.Contains("intended for release percentage 33 and below. Local release percentage is 34."));
    EXPECT_TRUE(view.Dialogs().empty());
    // A requested check sees every staged release.
    ASSERT_EQ(0u, controller->CheckForUpdates(kAutoUpdateCheckRequested));
    WaitDialogs(1);
}

TEST_F(AutoUpdateControllerTest, AutomaticChecksWaitADay)
{
    ConfigureServiceHost();
    ServeChannel("public", "200");
    const double now = GetCurrentUtcDate();
    ASSERT_TRUE(OptionsRegistryStore().WriteBinary(&now, 8, u"AutoUpdateLastCheck", kAutoUpdateSubKey));
    ASSERT_TRUE(OptionsRegistryStore().WriteDword(1, u"AutoUpdateDisableRNCheck", kAutoUpdateSubKey));
    auto controller = MakeController();
    ASSERT_EQ(0u, controller->CheckForUpdates(kAutoUpdateCheckAutomatic));
    EXPECT_FALSE(controller->IsBusy());
    EXPECT_FALSE(controller->IsReleaseNotesCheckDue());
    EXPECT_FALSE(controller->IsReleaseNotesCheckRunning());
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(AutoUpdateControllerTest, AClockSetBackLetsAnAutomaticCheckRun)
{
    ConfigureServiceHost();
    ServeChannel("public", "200");
    const double future = GetCurrentUtcDate() + 2.0;
    ASSERT_TRUE(OptionsRegistryStore().WriteBinary(&future, 8, u"AutoUpdateLastCheck", kAutoUpdateSubKey));
    auto controller = MakeController();
    ASSERT_EQ(0u, controller->CheckForUpdates(kAutoUpdateCheckAutomatic));
    WaitDialogs(1);
}

TEST_F(AutoUpdateControllerTest, TheStartupCheckOffersOnlyRequiredUpdates)
{
    ConfigureServiceHost();
    ServeChannel("public", "200");
    auto controller = MakeController();
    ASSERT_EQ(0u, controller->CheckForUpdates(kAutoUpdateCheckStartup));
    WaitFinished(1);
    EXPECT_TRUE(view.Dialogs().empty());
    double lastCheck = 0.0;
    EXPECT_FALSE(OptionsRegistryStore().ReadBinary(&lastCheck, 8, u"AutoUpdateLastCheck", kAutoUpdateSubKey));
    EXPECT_EQ(0, listener.exits.load());

    ServeChannel("public", "200", "<minrevision revision=\"100\"/>");
    ASSERT_EQ(0u, controller->CheckForUpdates(kAutoUpdateCheckStartup));
    WaitDialogs(1);
    EXPECT_TRUE(view.Dialogs()[0].required);
    EXPECT_TRUE(OptionsRegistryStore().ReadBinary(&lastCheck, 8, u"AutoUpdateLastCheck", kAutoUpdateSubKey));
}

TEST_F(AutoUpdateControllerTest, ReleaseNotesOfTheRunningVersion)
{
    auto controller = MakeController();
    // Nothing cached and nothing installed beside the program.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, controller->ShowReleaseNotes());
    EXPECT_EQ(std::vector<std::string>{"AutoUpdateErrorShowReleaseNotes"}, view.Boxes());

    // A channel that answers with the running revision refreshes the notes,
    // even with the daily refresh turned off.
    ASSERT_TRUE(OptionsRegistryStore().WriteDword(1, u"AutoUpdateDisableRNCheck", kAutoUpdateSubKey));
    ConfigureServiceHost();
    ServeChannel("public", "100");
    ASSERT_EQ(0u, controller->CheckForUpdates(kAutoUpdateCheckRequested));
    WaitFinished(1);
    ASSERT_EQ(0u, controller->ShowReleaseNotes());
    EXPECT_TRUE(view.m_notesWindow);
    EXPECT_EQ(13u, view.m_notes.GetSize());
    EXPECT_EQ(0u, controller->ShowReleaseNotes());
    EXPECT_EQ(1, view.m_notesBroughtForward);
}

TEST(AutoUpdateVersionTest, RevisionAdjustment)
{
    EXPECT_EQ(0u, AdjustRevision(0, "-5"));
    EXPECT_EQ(95u, AdjustRevision(100, "-5"));
    EXPECT_EQ(107u, AdjustRevision(100, "7"));
    EXPECT_EQ(100u, AdjustRevision(100, "0"));
    EXPECT_EQ(100u, AdjustRevision(100, nullptr));
}

}  // namespace
