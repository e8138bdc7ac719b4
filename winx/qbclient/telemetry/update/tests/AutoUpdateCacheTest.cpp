#include "qbclient/telemetry/update/AutoUpdateCache.h"

#include "qbclient/app/base/identity/Context.h"
#include "qbclient/app/base/program/ProgramStatics.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/system/RegistryStore.h"
#include "qbclient/telemetry/update/UpdateCore.h"
#include "qbclient/telemetry/update/tests/UpdateFixtures.h"
#include "testing/RecordingLogger.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using coralink::testing::CRecordingLogger;
using namespace update_fixtures;

namespace {

class AutoUpdateCacheTest : public ::testing::Test {
protected:
    void SetUp() override { cache.Clear(true); }

    std::string Folder() const { return Context::GetAutoUpdateFolder().ToUtf8(); }
    CString Value(const char16_t* name) const
    {
        CString value;
        (void)OptionsRegistryStore().ReadString(value, name, kAutoUpdateSubKey);
        return value;
    }

    CRecordingLogger logger;
    CAutoUpdateCache cache{OptionsRegistryStore(), logger};
};

TEST_F(AutoUpdateCacheTest, AnUnchangedDescriptionIsLeftAlone)
{
    cache.SaveUpdate(Bytes(Manifest()), Bytes("<p>notes</p>"));
    const std::string xml = Folder() + "/update.xml";
    EXPECT_EQ(CString(xml.c_str()), Value(u"AutoUpdateCacheUpdateXML"));
    utimbuf old{1000, 1000};
    ASSERT_EQ(0, utime(xml.c_str(), &old));
    cache.SaveUpdate(Bytes(Manifest()), Bytes("<p>other notes</p>"));
    struct stat info {};
    ASSERT_EQ(0, stat(xml.c_str(), &info));
    EXPECT_EQ(1000, info.st_mtime);
    CBuffer notes;
    ASSERT_EQ(0u, cache.GetUpdateReleaseNotes(notes));
    EXPECT_EQ(18u, notes.GetSize());
    cache.SaveUpdate(Bytes(Manifest({{"revision", "201"}})), Bytes("<p>other notes</p>"));
    EXPECT_NE(Manifest(), ReadFile(xml));
}

TEST_F(AutoUpdateCacheTest, TheInstalledUpdateBecomesTheCurrentVersion)
{
    cache.SaveUpdate(Bytes(Manifest({{"revision", "200"}})), Bytes("<p>200</p>"));
    EXPECT_NE(nullptr, cache.LoadPendingUpdate(150, false));  // still pending while 150 runs
    EXPECT_EQ(nullptr, cache.LoadPendingUpdate(200, false));  // 200 runs now
    EXPECT_TRUE(Value(u"AutoUpdateCacheUpdateXML").IsEmpty());
    EXPECT_FALSE(FileExists(CString((Folder() + "/update.xml").c_str())));
    CBuffer xml;
    EXPECT_EQ(0u, cache.CheckCurrent(200, &xml));
    EXPECT_EQ(Manifest({{"revision", "200"}}).size(), xml.GetSize());
    CBuffer notes;
    ASSERT_EQ(0u, cache.GetCurrentReleaseNotes(200, notes));
    EXPECT_EQ("<p>200</p>", std::string(reinterpret_cast<const char*>(notes.GetData()), notes.GetSize()));
    // Notes of another revision are not the running version's: forgotten.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, cache.GetCurrentReleaseNotes(201, notes));
    EXPECT_TRUE(Value(u"AutoUpdateCacheCurrentXML").IsEmpty());
}

TEST_F(AutoUpdateCacheTest, AnOlderOrUnreadablePendingUpdateIsForgotten)
{
    for (const std::string& xml : {Manifest({{"revision", "90"}}), std::string("<update/>")}) {
        cache.SaveUpdate(Bytes(xml), Bytes("<p/>"));
        EXPECT_EQ(nullptr, cache.LoadPendingUpdate(100, false));
        EXPECT_TRUE(Value(u"AutoUpdateCacheUpdateXML").IsEmpty());
        EXPECT_TRUE(Value(u"AutoUpdateCacheUpdateRN").IsEmpty());
    }
    // Without release notes there is no pending update either.
    cache.SaveUpdate(Bytes(Manifest()), CBuffer());
    EXPECT_EQ(nullptr, cache.LoadPendingUpdate(100, false));
}

TEST_F(AutoUpdateCacheTest, AnInstallerThatCannotBeMatchedIsDeletedAndNotOffered)
{
    cache.SaveUpdate(Bytes(Manifest({{"revision", "200"}})), Bytes("<p/>"));
    const std::string installer = Folder() + "/Coralink-10.3.exe";
    WriteFile(installer, "MZ");
    cache.SetUpdateInstaller(CString(installer.c_str()));
    CString path;
    ASSERT_EQ(0u, cache.GetUpdateInstaller(path));

    auto unchecked = cache.LoadPendingUpdate(100, false);
    ASSERT_NE(nullptr, unchecked);
    EXPECT_EQ(0u, cache.GetUpdateInstaller(path));

    auto checked = cache.LoadPendingUpdate(100, true);
    ASSERT_NE(nullptr, checked);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, cache.GetUpdateInstaller(path));
    EXPECT_FALSE(FileExists(CString(installer.c_str())));
    CString params, type;
    bool patch = false;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, checked->GetInstallInfo(params, type, patch));
}

TEST_F(AutoUpdateCacheTest, ANewInstallerReplacesTheOldOne)
{
    const std::string first = Folder() + "/a.exe";
    const std::string second = Folder() + "/b.exe";
    WriteFile(first, "1");
    WriteFile(second, "2");
    cache.SetUpdateInstaller(CString(first.c_str()));
    cache.SetUpdateInstaller(CString(first.c_str()));
    EXPECT_TRUE(FileExists(CString(first.c_str())));
    cache.SetUpdateInstaller(CString(second.c_str()));
    EXPECT_FALSE(FileExists(CString(first.c_str())));
    CString path;
    ASSERT_EQ(0u, cache.GetUpdateInstaller(path));
    EXPECT_EQ(CString(second.c_str()), path);
    // An entry whose file disappeared counts as absent.
    std::remove(second.c_str());
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, cache.GetUpdateInstaller(path));
}

}  // namespace
