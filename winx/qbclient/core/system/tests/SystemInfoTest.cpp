#include "qbclient/core/system/SystemInfo.h"

#include "platform/System.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/utsname.h>

namespace {

TEST(SystemInfoTest, FactsWithoutACounterpartAnswerNo)
{
    EXPECT_FALSE(IsWow64(GetCurrentProcess()));
    EXPECT_FALSE(IsPackagedApp());
    EXPECT_TRUE(GetNtdllVersionText().IsEmpty());
}

TEST(SystemInfoTest, VersionTextIsTheRunningKernels)
{
    const std::string text = GetOSVersionText(false).ToUtf8();
    ASSERT_TRUE(std::regex_match(text, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+"))) << text;
    struct utsname names {};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(std::string(names.release).rfind(text, 0), 0u) << text << " / " << names.release;
    // No service packs: the third number is 0 with the flag.
    const std::string withServicePack = GetOSVersionText(true).ToUtf8();
    EXPECT_EQ(withServicePack.substr(withServicePack.rfind('.')), ".0");

    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE(GetVersionExW(&version));
    const DWORD major = version.dwMajorVersion;
    const DWORD minor = version.dwMinorVersion;
    EXPECT_TRUE(IsWindowsMajorVersion(major));
    EXPECT_FALSE(IsWindowsMajorVersion(major + 1));
    EXPECT_TRUE(IsWindowsMinorVersion(minor));
    EXPECT_TRUE(IsOSVersionAtLeast(major, minor, 0, 0));
    EXPECT_TRUE(IsOSVersionAtLeast(major - 1, minor + 5, 0, 0));  // major decides before minor
    EXPECT_FALSE(IsOSVersionAtLeast(major + 1, 0, 0, 0));
    EXPECT_FALSE(IsOSVersionAtLeast(major, minor, 1, 0));
    EXPECT_TRUE(IsOSVersionAtMost(major, minor, 0, version.dwBuildNumber));
    EXPECT_FALSE(IsOSVersionAtMost(major, minor, 0, version.dwBuildNumber - 1 + (version.dwBuildNumber == 0)));
}

TEST(SystemInfoTest, ProgramVersionInformation)
{
    const CFileVersionInfo info;
    ASSERT_NE(info.GetData(), nullptr);
    ASSERT_NE(info.GetFixedFileInfo(), nullptr);
    EXPECT_NE(HIWORD(info.GetFixedFileInfo()->dwProductVersionMS), 0);
    CString name;
    ASSERT_TRUE(info.GetString(u"ProductName", name));
    EXPECT_EQ(name, CString(u"Coralink"));
    EXPECT_FALSE(info.GetString(u"NoSuchValue", name));

    const CFileVersionInfo other(u"/no/such/file", 1033, 1200);
    EXPECT_EQ(other.GetData(), nullptr);
    EXPECT_EQ(other.GetFixedFileInfo(), nullptr);
    const CFileVersionInfo otherLanguage(nullptr, 1031, 1200);
    EXPECT_FALSE(otherLanguage.GetString(u"ProductName", name));
}

}  // namespace
