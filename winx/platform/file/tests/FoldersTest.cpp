#include "platform/Folders.h"

#include "platform/Error.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace winx;
namespace fs = std::filesystem;

namespace {

std::string Utf8(const CString& text)
{
    return text.ToUtf8();
}

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Sets or clears an environment variable for the scope.
class CEnvOverride {
public:
    CEnvOverride(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~CEnvOverride()
    {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

}  // namespace

TEST(FoldersTest, UnderCoralinkHomeEveryFolderHasItsPlace)
{
    const std::string home = coralink::testing::TestHome() + "/home";
    ASSERT_EQ(Utf8(GetCoralinkHome()), home);
    struct Case { KnownFolder folder; const char* path; };
    const Case cases[] = {
        {KnownFolder::Config, "/config"},       {KnownFolder::Data, "/data"},
        {KnownFolder::Cache, "/cache"},         {KnownFolder::Runtime, "/run"},
        {KnownFolder::Temp, "/tmp"},            {KnownFolder::Documents, "/Documents"},
        {KnownFolder::Desktop, "/Desktop"},     {KnownFolder::Profile, ""},
    };
    for (const Case& c : cases) {
        const std::string path = Utf8(GetKnownFolder(c.folder));
        EXPECT_EQ(path, home + c.path);
        EXPECT_TRUE(fs::is_directory(path)) << path;
        if (*c.path) {
            EXPECT_EQ(ModeOf(path), 0700u) << path;
        }
    }
}

TEST(FoldersTest, TempPathIsTheTempFolderWithASeparator)
{
    const CString temp = GetKnownFolder(KnownFolder::Temp) + u"/";
    char16_t buffer[512];
    const DWORD length = GetTempPathW(512, buffer);
    ASSERT_EQ(length, static_cast<DWORD>(temp.GetLength()));
    EXPECT_EQ(CString(buffer), temp);

    // Too small: the room needed, terminator included, and the buffer untouched.
    char16_t small[4] = {u'x', u'x', u'x', u'\0'};
    EXPECT_EQ(GetTempPathW(4, small), length + 1);
    EXPECT_EQ(CString(small), u"xxx");
}

TEST(FoldersTest, PrivateFolderIsNarrowedAndALinkIsRefused)
{
    const std::string temp = Utf8(GetKnownFolder(KnownFolder::Temp));
    ASSERT_EQ(::chmod(temp.c_str(), 0755), 0);
    EXPECT_EQ(Utf8(GetKnownFolder(KnownFolder::Temp)), temp);
    EXPECT_EQ(ModeOf(temp), 0700u);

    // A link planted in its place is not handed out, even to a folder of ours.
    const std::string elsewhere = coralink::testing::TestHome() + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    fs::remove_all(temp);
    fs::create_directory_symlink(elsewhere, temp);
    EXPECT_TRUE(GetKnownFolder(KnownFolder::Temp).IsEmpty());
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    char16_t buffer[512];
    EXPECT_EQ(GetTempPathW(512, buffer), 0u);
}

TEST(FoldersTest, WithoutCoralinkHomeTheXdgFoldersAreUsed)
{
    const std::string root = coralink::testing::TestHome() + "/xdg";
    const std::string userHome = root + "/user";
    const std::string config = root + "/config";
    fs::create_directories(config);
    std::ofstream(config + "/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                 "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                                 "XDG_DOCUMENTS_DIR=\"" << root << "/papers/\"\n";
    CEnvOverride noHome("CORALINK_HOME", nullptr);
    CEnvOverride home("HOME", userHome.c_str());
    CEnvOverride configHome("XDG_CONFIG_HOME", config.c_str());
    CEnvOverride dataHome("XDG_DATA_HOME", "relative/is/ignored");
    CEnvOverride cacheHome("XDG_CACHE_HOME", nullptr);
    CEnvOverride runtime("XDG_RUNTIME_DIR", (root + "/run").c_str());

    EXPECT_TRUE(GetCoralinkHome().IsEmpty());
    struct Case { KnownFolder folder; std::string path; };
    const Case cases[] = {
        {KnownFolder::Config, config + "/Coralink"},
        {KnownFolder::Data, userHome + "/.local/share/Coralink"},
        {KnownFolder::Cache, userHome + "/.cache/Coralink"},
        {KnownFolder::Temp, userHome + "/.cache/Coralink/tmp"},
        {KnownFolder::Runtime, root + "/run/coralink"},
        {KnownFolder::Documents, root + "/papers"},
        {KnownFolder::Desktop, userHome + "/Schreibtisch"},
        {KnownFolder::Profile, userHome},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(GetKnownFolder(c.folder)), c.path);

    // No user-dirs entry: the usual names under the home folder.
    fs::remove(config + "/user-dirs.dirs");
    EXPECT_EQ(Utf8(GetKnownFolder(KnownFolder::Documents)), userHome + "/Documents");

    // No runtime folder: a private one of this user under TMPDIR.
    CEnvOverride noRuntime("XDG_RUNTIME_DIR", nullptr);
    CEnvOverride tmp("TMPDIR", root.c_str());
    const std::string fallback = root + "/coralink-" + std::to_string(::geteuid());
    EXPECT_EQ(Utf8(GetKnownFolder(KnownFolder::Runtime)), fallback);
    EXPECT_EQ(ModeOf(fallback), 0700u);
}

TEST(FoldersTest, ModulePathIsTheRunningProgram)
{
    const CString path = GetModuleFilePath();
    const CString folder = GetModuleFolder();
    EXPECT_EQ(fs::path(Utf8(path)).filename(), "qb_platform_tests");
    EXPECT_EQ(folder + u"/qb_platform_tests", path);
}
