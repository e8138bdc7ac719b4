// The crash reporter's small tables: file names, developer information, the
// system's names and the dialog's texts.
#include "qbcrashrep/CrashFileName.h"
#include "qbcrashrep/CrashInfoMap.h"
#include "qbcrashrep/HostInfo.h"
#include "qbcrashrep/HttpPutRequest.h"
#include "qbcrashrep/QbCrashRepDlg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(CrashFileNameTest, BuildsAndParsesNamesWithUnderscoresAndWithoutAVersion)
{
    const SYSTEMTIME time{2024, 2, 2, 20, 11, 48, 1, 0};
    EXPECT_EQ(CString(u"Coralink_exe_2_8_10_731_20240220_114801"),
              CCrashFileName::FormatBaseName(u"Coralink.exe", u"2.8.10.731", time));
    EXPECT_EQ(CString(u"Coralink_exe__20240220_114801"), CCrashFileName::FormatBaseName(u"Coralink.exe", u"", time));

    CCrashFileName name;
    ASSERT_TRUE(name.Parse(u"/data/Crashes/My_Tool_exe_10_2_0_7_20240220_114801.txt"));
    EXPECT_EQ(CString(u"My_Tool.exe"), name.ProgramFileName());
    EXPECT_EQ(CString(u"10.2.0.7"), name.ProgramVersion());
    EXPECT_EQ(CString(u"/data/Crashes"), name.Folder());
    EXPECT_EQ(2024, name.DateTime()[0]);
    EXPECT_EQ(1, name.DateTime()[5]);
    // Without a version only four parts are left: nothing is found.
    EXPECT_FALSE(name.Parse(u"Coralink_exe__20240220_114801.txt"));
    EXPECT_TRUE(name.BaseName().IsEmpty());
    EXPECT_TRUE(name.ProgramVersion().IsEmpty());
}

TEST(CrashInfoMapTest, KeysAreOrderedUnsignedAndPrintedSigned)
{
    CCrashInfoMap info;
    info.Set(4294967295u, u"last");
    info.Set(10, u"");  // empty: no entry
    info.Set(3, u"first");
    info.Set(3, u"database");
    info.Set(10, u"/nonexistent/log.txt");  // a log that does not open is left out
    std::FILE* file = std::tmpfile();
    ASSERT_NE(nullptr, file);
    info.Write(file);
    std::rewind(file);
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    EXPECT_EQ("\nDeveloper Info:\n 3 database\n 10 /nonexistent/log.txt\n -1 last\n", text);

    info.Clear();
    file = std::tmpfile();
    info.Write(file);
    EXPECT_EQ(0, std::ftell(file));
    std::fclose(file);
}

TEST(HostInfoTest, SystemNamesComeFromOsReleaseAndTheKernel)
{
    const OsNames debian = DetectOsNames(
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", true,
        "6.1.0-18-amd64");
    EXPECT_EQ(CString(u"Debian GNU/Linux 12"), debian.name);
    EXPECT_EQ(CString(u"Debian GNU/Linux 12 (bookworm) (build 6.1.0-18-amd64) 64-bit"), debian.description);

    const OsNames rolling = DetectOsNames("NAME=Arch\nPRETTY_NAME='Arch Linux'\n", true, "6.7.1");
    EXPECT_EQ(CString(u"Arch"), rolling.name);
    EXPECT_EQ(CString(u"Arch Linux (build 6.7.1) 64-bit"), rolling.description);

    const OsNames missing = DetectOsNames({}, false, "6.1.0");
    EXPECT_EQ(CString(u"Linux"), missing.name);
    EXPECT_TRUE(missing.description.IsEmpty());
}

TEST(HttpPutRequestTest, KeyTimeLastsAnHourAndPathsAreSignedUnescaped)
{
    EXPECT_EQ("1700000000;1700003600", FormatKeyTime(17000000000000000ull + 9999999ull));
    std::string path;
    ASSERT_TRUE(CrackUrlPath("https://storage.example/log/vq/a%20b_0.txt", path));
    EXPECT_EQ("/log/vq/a b_0.txt", path);
    EXPECT_FALSE(CrackUrlPath("", path));
    // The same inputs sign alike; another path signs differently.
    const CStorageKeys keys{"AKID", "secret"};
    const std::string signature = FormatObjectStorageAuthorization("PUT", "/a", keys, 17000000000000000ull);
    EXPECT_EQ(signature, FormatObjectStorageAuthorization("put", "/a", keys, 17000000000000000ull));
    EXPECT_NE(signature, FormatObjectStorageAuthorization("PUT", "/b", keys, 17000000000000000ull));
    CHttpPutRequest request("HVTS CL/Windows");
    EXPECT_FALSE(request.Send("", "", ""));
    EXPECT_EQ("cracking url", request.LastFailedStep());
}

TEST(QbCrashRepDlgTest, TemplatesAndTextsPerLanguage)
{
    CQbCrashRepDlg crash(u"/nonexistent.txt", false, u"Coralink.exe v.1.2.3.4", u"ann@example.com");
    EXPECT_EQ(CString(u"Coralink.exe v.1.2.3.4 has encountered a problem and needs to close.  We are sorry for "
                      u"the inconvenience."),
              crash.ControlText(CQbCrashRepDlg::IDC_HEADLINE));
    EXPECT_EQ(CString(u"Your e-mail (optional):"), crash.ControlText(CQbCrashRepDlg::IDC_EMAIL_LABEL));
    EXPECT_FALSE(crash.IsOpenLogEnabled());  // no text report file
    EXPECT_EQ(CString(u"ann@example.com"), crash.InitialEmail());
    // Headless: nobody is asked, so nothing is sent.
    EXPECT_EQ(kCrashRepCancel, crash.DoModal());

    CQbCrashRepDlg earlier(u"", true, u"Coralink.exe", u"", CrashRepLanguage::ChineseSimplified);
    EXPECT_EQ(0, earlier.ControlText(CQbCrashRepDlg::IDC_HEADLINE).Find(u"Coralink.exe "));
    EXPECT_FALSE(earlier.HasControl(CQbCrashRepDlg::IDC_OPEN_LOG));
    EXPECT_TRUE(earlier.ControlText(CQbCrashRepDlg::IDC_OPEN_LOG_HINT).IsEmpty());
    EXPECT_TRUE(LoadCrashRepString(116, CrashRepLanguage::ChineseSimplified).IsEmpty());
    EXPECT_NE(-1, LoadCrashRepString(115, CrashRepLanguage::English).Find(u"Privacy Policy (https://"));
}

}  // namespace
