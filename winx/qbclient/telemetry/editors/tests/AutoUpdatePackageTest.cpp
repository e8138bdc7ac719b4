#include "qbclient/telemetry/editors/AutoUpdateCE.h"
#include "qbclient/telemetry/editors/AutoUpdateME.h"
#include "qbclient/telemetry/editors/AutoUpdateMindmap.h"
#include "qbclient/telemetry/editors/AutoUpdateSuperTemplate.h"

#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/app/base/program/ProgramStatics.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/system/RegistryStore.h"
#include "qbclient/core/threads/OnIdleHandler.h"
#include "qbclient/telemetry/editors/tests/ZipFixture.h"
#include "qbclient/telemetry/update/AutoUpdateCache.h"
#include "testing/HttpTestServer.h"
#include "testing/RecordingLogger.h"
#include "testing/TempHome.h"
#include "testing/Waits.h"

#include "platform/Network.h"

#include <gtest/gtest.h>

#include <filesystem>

using coralink::testing::CRecordingLogger;
using coralink::testing::HttpTestResponse;
using coralink::testing::HttpTestServer;
using coralink::testing::WaitUntil;
namespace fs = std::filesystem;

namespace {

constexpr char kPointerPath[] = "/ce/zav/internal/win/latest-url.txt";

class AutoUpdatePackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        winx::SetConnectedStateOverride(true);
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(OptionsRegistryStore().WriteString(CString(("127.0.0.1:" + std::to_string(server.Port())).c_str()),
                                                       u"ContentHost", kAutoUpdateSubKey));
        dataFolder = CString((coralink::testing::TestHome() + "/data").c_str());
        Global::Instance().CommonEditorPath = u"";
        Global::Instance().bUpdateToLatestCE = true;
    }
    void TearDown() override { winx::SetConnectedStateOverride(std::nullopt); }

    // Serves the pointer file and the package zip.
    void Serve(const std::string& pointerBody, const std::vector<zip_fixture::Entry>& entries)
    {
        server.Route(kPointerPath, HttpTestResponse{200, "OK", {}, pointerBody});
        server.Route("/pkg/ce-1.2.3.4.zip",
                     HttpTestResponse{200, "OK", {}, zip_fixture::MakeZip(coralink::testing::TestHome() + "/z", entries)});
    }
    size_t ZipRequests() const
    {
        size_t count = 0;
        for (const auto& request : server.Requests())
            count += request.path == "/pkg/ce-1.2.3.4.zip";
        return count;
    }
    static void RunIdleCalls() { CSingletonT<COnIdleHandler>::Instance()->ExecuteAll(); }
    static void WaitIdle(const CAutoUpdatePackage& updater)
    {
        ASSERT_TRUE(WaitUntil([&] { return updater.IsIdle(); }));
    }

    HttpTestServer server;
    CRecordingLogger logger;
    CString dataFolder;
    const std::vector<zip_fixture::Entry> package = {{"CE.js", "// ce-1.2.3.4 build\nx()"}, {"win.html", "<html/>"}};
};

TEST_F(AutoUpdatePackageTest, ANewerPackageBecomesTheEditorsPage)
{
    Serve(server.Url("/pkg/ce-1.2.3.4.zip") + "\nsecond line", package);
    {
        CAutoUpdateCE updater(Global::Instance(), logger, OptionsRegistryStore(), dataFolder);
        updater.UpdateNow();
        EXPECT_TRUE(updater.HoldsApplicationLock());
        WaitIdle(updater);
        ASSERT_TRUE(FileExists(updater.Paths().entryPage));
        const PackageVersion installed = updater.ReadInstalledVersion(updater.Paths().versionFile);
        EXPECT_TRUE((installed == PackageVersion{{1, 2, 3, 4}}));
        RunIdleCalls();
        EXPECT_EQ(updater.Paths().entryPage, Global::Instance().CommonEditorPath.Get());

        // The same version again downloads nothing.
        updater.UpdateNow();
        WaitIdle(updater);
        EXPECT_EQ(1u, ZipRequests());
        EXPECT_FALSE(fs::exists((updater.Paths().latest + u"_old").ToUtf8()));
    }
    // The lock files stay: the lock is the handle, not the file.
    EXPECT_TRUE(FileExists(dataFolder + u"/CE/.applock"));
    EXPECT_TRUE(FileExists(dataFolder + u"/CE/.lock"));
}

TEST_F(AutoUpdatePackageTest, PointerLinesThatOfferNothing)
{
    const std::string other = "http://localhost:" + std::to_string(server.Port()) + "/pkg/ce-1.2.3.4.zip";
    for (const std::string& pointer : {server.Url("/pkg/ce-1.2.3.4.zip") + "\r\n", other + "\n"}) {
        Serve(pointer, package);
        CAutoUpdateCE updater(Global::Instance(), logger, OptionsRegistryStore(), dataFolder);
        updater.UpdateNow();
        WaitIdle(updater);
        RunIdleCalls();
        EXPECT_EQ(0u, ZipRequests()) << pointer;
        EXPECT_FALSE(FileExists(updater.Paths().latest, false));
        // Use-latest without a package leaves the editor on its own page.
        EXPECT_TRUE(Global::Instance().CommonEditorPath.IsEmpty());
    }
}

TEST_F(AutoUpdatePackageTest, AHostilePackageChangesNothing)
{
    Serve(server.Url("/pkg/ce-1.2.3.4.zip"), {{"CE.js", "// ce-1.2.3.4 x"}, {"../x", "escaped"}});
    CAutoUpdateCE updater(Global::Instance(), logger, OptionsRegistryStore(), dataFolder);
    updater.UpdateNow();
    WaitIdle(updater);
    EXPECT_EQ(1u, ZipRequests());
    EXPECT_FALSE(FileExists(updater.Paths().latest, false));
    EXPECT_FALSE(fs::exists((dataFolder + u"/CE/x").ToUtf8()));
}

TEST_F(AutoUpdatePackageTest, WithoutAContentHostNothingIsFetched)
{
    ASSERT_TRUE(OptionsRegistryStore().WriteString(u"", u"ContentHost", kAutoUpdateSubKey));
    CAutoUpdateCE updater(Global::Instance(), logger, OptionsRegistryStore(), dataFolder);
    updater.UpdateNow();
    WaitIdle(updater);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(AutoUpdatePackageTest, ASecondInstanceFollowsAndKeepsASetPathOption)
{
    Serve(server.Url("/pkg/ce-1.2.3.4.zip"), package);
    CAutoUpdateCE first(Global::Instance(), logger, OptionsRegistryStore(), dataFolder);
    first.UpdateNow();
    WaitIdle(first);
    RunIdleCalls();
    Global::Instance().CommonEditorPath = u"/opt/editor/win.html";  // set before start, as from the registry
    CAutoUpdateCE second(Global::Instance(), logger, OptionsRegistryStore(), dataFolder);
    second.UpdateNow();
    EXPECT_FALSE(second.HoldsApplicationLock());
    EXPECT_EQ(CString(u"/opt/editor/win.html"), Global::Instance().CommonEditorPath.Get());
    EXPECT_TRUE(logger.Contains("CAutoUpdateCE disabled: mGlobal.commonEditorPath is already set"));
}

TEST_F(AutoUpdatePackageTest, TheFourPackagesKeepTheirOwnFolders)
{
    Options& options = Global::Instance();
    CRegistryStore& registry = OptionsRegistryStore();
    CAutoUpdateME markdown(options, logger, registry, dataFolder);
    CAutoUpdateMindmap mindmap(options, logger, registry, dataFolder);
    CAutoUpdateSuperTemplate templates(options, logger, registry, dataFolder);
    EXPECT_EQ(dataFolder + u"/ME/latest/markdown-win-version.txt", markdown.Paths().versionFile);
    EXPECT_EQ(dataFolder + u"/MindMap/latest/index.html", mindmap.Paths().entryPage);
    EXPECT_EQ(dataFolder + u"/SuperTemplate/latest_temp", templates.Paths().staging);
    // The super-note template pattern takes no letter V; the others need it.
    EXPECT_TRUE((templates.ParseVersionText("SUPER_TEMPLATES_VERSION=2.1") == PackageVersion{{2, 1, 0, 0}}));
    EXPECT_TRUE((mindmap.ParseVersionText("MINDMAP_WIN_VERSION=2.1") == PackageVersion{}));
    EXPECT_TRUE((mindmap.ParseVersionText("MINDMAP_WIN_VERSION=V2.1") == PackageVersion{{2, 1, 0, 0}}));
    EXPECT_TRUE((markdown.ParseVersionText("MARKDOWN_VERSION=V3\xff") == PackageVersion{}));  // not UTF-8
}

}  // namespace
