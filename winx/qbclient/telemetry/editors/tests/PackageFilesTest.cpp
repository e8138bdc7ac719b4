// The pieces of the package updaters that work on files and words: version
// texts, zip packages, the folder swap and the request merging.

#include "qbclient/core/files/Paths.h"
#include "qbclient/telemetry/editors/AutoUpdateTaskRunner.h"
#include "qbclient/telemetry/editors/DeleteFolder.h"
#include "qbclient/telemetry/editors/PackageVersion.h"
#include "qbclient/telemetry/editors/ZipReader.h"
#include "qbclient/telemetry/editors/tests/ZipFixture.h"
#include "testing/RecordingLogger.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using coralink::testing::CRecordingLogger;
using zip_fixture::Entry;
using zip_fixture::MakeZip;
namespace fs = std::filesystem;

namespace {

PackageVersion Version(const char16_t* text)
{
    PackageVersion version;
    version.Parse(text);
    return version;
}

std::string Scratch(const std::string& name)
{
    const std::string folder = coralink::testing::TestHome() + "/files-test";
    fs::create_directories(folder);
    return folder + "/" + name;
}

TEST(PackageVersionTest, ParsesAndCompares)
{
    const struct {
        const char16_t* text;
        PackageVersion version;
    } cases[] = {
        {u"1.2.3.4", {{1, 2, 3, 4}}},     {u"1.x.3", {{1, 0, 3, 0}}},    {u"1.2.3.4.5", {{1, 2, 3, 4}}},
        {u"2", {{2, 0, 0, 0}}},           {u"", {{0, 0, 0, 0}}},         {u" 7.+8", {{7, 8, 0, 0}}},
        {u"-1", {{0xFFFFFFFF, 0, 0, 0}}}, {u"99999999999", {{0xFFFFFFFF, 0, 0, 0}}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Version(c.text) == c.version) << CString(c.text).ToUtf8();
    EXPECT_GT(Version(u"1.2.10"), Version(u"1.2.9"));
    EXPECT_GT(Version(u"2"), Version(u"1.9.9.9"));
    EXPECT_FALSE(Version(u"1.2.3") > Version(u"1.2.3.0"));
}

TEST(ZipReaderTest, UnpacksAPackage)
{
    const std::string zip = MakeZip(Scratch("ok.zip"), {{"win.html", "<html/>"}, {"js/", ""}, {"js/a.js", "a()"}});
    const std::string target = Scratch("ok");
    fs::create_directories(target);
    CZipReader reader;
    ASSERT_TRUE(reader.OpenFromMemory(reinterpret_cast<const BYTE*>(zip.data()), zip.size()));
    ASSERT_TRUE(reader.ExtractAll(CString(target.c_str())));
    EXPECT_TRUE(fs::is_regular_file(target + "/win.html"));
    EXPECT_EQ(3u, fs::file_size(target + "/js/a.js"));
}

TEST(ZipReaderTest, RefusesEntriesThatLeaveTheFolder)
{
    const std::vector<Entry> hostile[] = {
        {{"../x", "escaped"}},
        {{"a\\..\\..\\x", "escaped"}},
        {{"/tmp/x", "escaped"}},
        {{"ok.txt", "fine"}, {"link", "/etc/passwd", true}},
    };
    int index = 0;
    for (const auto& entries : hostile) {
        const std::string zip = MakeZip(Scratch("bad.zip"), entries);
        const std::string target = Scratch("bad" + std::to_string(index++) + "/inner");
        fs::create_directories(target);
        CZipReader reader;
        ASSERT_TRUE(reader.OpenFromMemory(reinterpret_cast<const BYTE*>(zip.data()), zip.size()));
        EXPECT_FALSE(reader.ExtractAll(CString(target.c_str()))) << entries.back().name;
        EXPECT_FALSE(fs::exists(target + "/../x"));
        EXPECT_FALSE(fs::exists(fs::path(target).parent_path().parent_path() / "x"));
        EXPECT_FALSE(fs::is_symlink(target + "/link"));
    }
    CZipReader reader;
    EXPECT_FALSE(reader.OpenFromMemory(reinterpret_cast<const BYTE*>("not a zip"), 9));
}

TEST(PackageSwapTest, AFailedMoveKeepsTheOldPackage)
{
    CRecordingLogger logger;
    const std::string latest = Scratch("latest");
    const std::string staging = Scratch("latest_temp");
    fs::create_directories(latest);
    fs::create_directories(staging);
    std::ofstream(latest + "/win.html") << "old";
    std::ofstream(staging + "/win.html") << "new";
    int moves = 0;
    const FolderMove failSecond = [&](const CString& from, const CString& to) {
        return ++moves != 2 && MoveFolder(from, to);
    };
    EXPECT_FALSE(SwapStagedPackage(CString(staging.c_str()), CString(latest.c_str()), logger, failSecond));
    EXPECT_EQ(3u, fs::file_size(latest + "/win.html"));
    std::ifstream old(latest + "/win.html");
    std::string text;
    old >> text;
    EXPECT_EQ("old", text);

    ASSERT_TRUE(SwapStagedPackage(CString(staging.c_str()), CString(latest.c_str()), logger));
    std::ifstream now(latest + "/win.html");
    now >> text;
    EXPECT_EQ("new", text);
    EXPECT_FALSE(fs::exists(latest + "_old"));
    EXPECT_FALSE(fs::exists(staging));
}

TEST(PackageSwapTest, DeletesFollowNoLinks)
{
    CRecordingLogger logger;
    const std::string outside = Scratch("outside");
    const std::string folder = Scratch("pkg");
    fs::create_directories(outside);
    fs::create_directories(folder);
    std::ofstream(outside + "/keep.txt") << "keep";
    fs::create_directory_symlink(outside, folder + "/link");
    std::ofstream(folder + "/a.txt") << "a";
    ASSERT_TRUE(DeleteFolder(CString((folder + "/*").c_str()), logger));
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
}

TEST(AutoUpdateTaskRunnerTest, TwoPostsMergeIntoOneRun)
{
    CAutoUpdateTaskRunner runner;
    runner.Post(0x100);
    runner.Post(0x10101);
    const auto request = runner.Take();
    EXPECT_TRUE(request.check);
    EXPECT_TRUE(request.apply);
    EXPECT_EQ(1, request.value);
    const auto empty = runner.Take();
    EXPECT_FALSE(empty.check || empty.apply);
    runner.Post(0x10101);
    runner.Post(0x100);  // a later check keeps the apply and its value
    const auto merged = runner.Take();
    EXPECT_TRUE(merged.apply);
    EXPECT_EQ(1, merged.value);
}

}  // namespace
