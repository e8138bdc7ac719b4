#include "qbclient/app/base/identity/Context.h"

#include "platform/File.h"
#include "platform/Machine.h"
#include "platform/Registry.h"
#include "qbclient/app/base/identity/AppVersion.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/app/base/identity/VersionInfo.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/resources/ResString.h"

#include <gtest/gtest.h>

#include <climits>
#include <regex>
#include <string>
#include <unistd.h>

namespace {

std::string U8(const CString& text)
{
    return text.ToUtf8();
}

std::string Md5Hex(const std::string& bytes)
{
    CMd5 md5;
    CString hex;
    return U8(Md5ToHex(md5, bytes.data(), bytes.size(), hex));
}

void SetInstallationValue(const char16_t* name, const char16_t* text)
{
    winx::CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, u"Software\\Halvora Tamsu\\Coralink"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue(name, text), ERROR_SUCCESS);
}

TEST(ContextIdentityTest, VersionTextsComeFromTheVersionBlock)
{
    WORD major = 0, minor = 0, build = 0, revision = 0;
    ASSERT_TRUE(Context::GetProductVersion(major, minor, build, revision));
    const CString plain = Context::GetPlainVersionText();
    EXPECT_EQ(U8(plain), U8(CAppVersion(major, minor, build, revision).Format()));

    CString svnRevision;
    const bool hasRevision = CVerInfo::Instance().GetString(u"SvnRevision", svnRevision);
    const std::string expected = U8(plain) + (hasRevision ? " (" + U8(svnRevision) + ")" : "");
    EXPECT_EQ(U8(Context::GetVersionText()), expected);
}

TEST(ContextIdentityTest, UserAgentShapeAndLanguage)
{
    const std::regex shape(
        R"(^HVTS CL Windows/1(\S+) \(([A-Za-z-]+), DDL\); Windows/\d+\.\d+\.\d+ \(Win32\); OrbisVersion=V2;$)");
    std::smatch parts;
    const std::string agent = U8(Context::GetUserAgent());
    ASSERT_TRUE(std::regex_match(agent, parts, shape)) << agent;
    EXPECT_EQ(parts[2].str(), U8(Global::Instance().ApplicationLanguage));

    // After the fixed start: the source revision, else the file version.
    CString svnRevision;
    if (CVerInfo::Instance().GetString(u"SvnRevision", svnRevision) && svnRevision != u"0") {
        EXPECT_EQ(parts[1].str(), U8(svnRevision));
    } else {
        const VS_FIXEDFILEINFO* fixed = CVerInfo::Instance().GetFixedInfo();
        ASSERT_NE(fixed, nullptr);
        CString version;
        version.Format(u"%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                       HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
        EXPECT_EQ(parts[1].str(), U8(version));
    }

    // A change of interface language builds the text anew.
    Global::Instance().ApplicationLanguage = u"de-DE";
    const std::string german = U8(Context::GetUserAgent());
    EXPECT_NE(german.find(" (de-DE, DDL);"), std::string::npos) << german;
    EXPECT_EQ(german.substr(0, 17), "HVTS CL Windows/1");
}

TEST(ContextIdentityTest, DeviceIdentifierIsStableAndNotTheMachineId)
{
    const CString first = Context::GetSystemVolumeSerial();
    EXPECT_EQ(Context::GetSystemVolumeSerial(), first);
    const std::string serial = U8(first);
    ASSERT_FALSE(serial.empty());
    EXPECT_LE(serial.size(), 32u);
    EXPECT_EQ(serial.find_first_not_of("0123456789"), std::string::npos) << serial;

    std::string machineId;
    if (!winx::ReadWholeFile(u"/etc/machine-id", machineId, 4096))
        GTEST_SKIP() << "this machine has no /etc/machine-id";
    EXPECT_EQ(serial, std::to_string(winx::DeriveVolumeSerial(machineId)));
    EXPECT_EQ(machineId.find(serial), std::string::npos);
    EXPECT_EQ(serial.find(machineId.substr(0, 8)), std::string::npos);
}

TEST(ContextIdentityTest, MachineNameIsTheHostName)
{
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(::gethostname(host, sizeof(host) - 1), 0);
    std::string label(host);
    label = label.substr(0, label.find('.')).substr(0, 64);
    EXPECT_EQ(U8(Context::GetMachineName()), label);
}

TEST(ContextIdentityTest, InterfaceLocaleName)
{
    EXPECT_EQ(U8(Context::GetUiLocaleName()), "en-US");
    EXPECT_EQ(U8(GetUiLanguageCode()), "en");
    RegisterResString(31001, u"ZH-CN");
    EXPECT_EQ(U8(GetUiLanguageCode()), "zh");
    RegisterResString(31001, nullptr);
}

TEST(ContextIdentityTest, InstallationValuesMustBeTerminatedTexts)
{
    SetInstallationValue(u"TM", u"Coralink\u2122");
    {
        winx::CRegKey key;
        ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, u"Software\\Halvora Tamsu\\Coralink"), ERROR_SUCCESS);
        const char16_t unterminated[] = {u'A', u'p', u'p'};
        ASSERT_EQ(key.SetBinaryValue(u"Unused", unterminated, sizeof(unterminated)), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, u"AppShortcut", 0, REG_SZ, reinterpret_cast<const BYTE*>(unterminated),
                                 sizeof(unterminated)),
                  ERROR_SUCCESS);
    }
    EXPECT_EQ(U8(Context::GetTrademarkText()), "Coralink\u2122");
    EXPECT_EQ(U8(Context::GetAppShortcutName()), "");
}

TEST(ContextIdentityTest, ReferralIdentifiers)
{
    CString signature;
    CString id;
    EXPECT_FALSE(Context::GetReferralSignature(KEY_READ, signature));
    EXPECT_FALSE(Context::GetReferralId(id));

    // The installer of a partner build leaves its key under CLSID.
    for (const char16_t* name : {u"{00000000-0000-0000-0000-000000000001}", u"not a guid",
                                 u"{3BA99D9B-A39B-4317-95EF-34073DB6D28A}"}) {
        winx::CRegKey key;
        ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, (CString(u"CLSID\\") + name).GetString()), ERROR_SUCCESS);
    }
    SetInstallationValue(u"DeviceSpecific", u"Partner");

    ASSERT_TRUE(Context::GetReferralSignature(KEY_READ, signature));
    EXPECT_EQ(U8(signature), "3ba99d9b-a39b-4317-95ef-34073db6d28a");

    const std::regex shape(R"(^(Partner)-([0-9a-f]{32})-([0-9a-f]{32})$)");
    std::string randomParts[2];
    for (std::string& randomPart : randomParts) {
        ASSERT_TRUE(Context::GetReferralId(id));
        const std::string text = U8(id);
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(text, parts, shape)) << text;
        randomPart = parts[2].str();
        const std::string base = parts[1].str() + "-" + randomPart;
        EXPECT_EQ(parts[3].str(), Md5Hex(base + "-" + U8(signature)));
    }
    EXPECT_NE(randomParts[0], randomParts[1]);
}

TEST(ContextIdentityTest, InstalledFontNamesIgnoreAliasesAndLongNames)
{
    EXPECT_EQ(U8(Context::GetInstalledFontName(u"dejavu sans mono")), "DejaVu Sans Mono");
    EXPECT_TRUE(Context::GetInstalledFontName(u"Segoe UI").IsEmpty());  // drawn through an alias only
    // Only the first 31 characters name the family.
    EXPECT_EQ(U8(Context::GetInstalledFontName(u"DejaVu Sans Mono and a tail past thirty-one")), "");
    EXPECT_TRUE(Context::GetInstalledFontName(u"").IsEmpty());
}

}  // namespace
