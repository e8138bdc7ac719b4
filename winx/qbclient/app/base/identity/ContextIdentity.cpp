// Context: version, user agent, system and device identity.

#include "qbclient/app/base/identity/Context.h"

#include "platform/Clock.h"
#include "platform/Com.h"
#include "platform/Fonts.h"
#include "platform/Machine.h"
#include "platform/Registry.h"
#include "platform/System.h"
#include "platform/Thread.h"
#include "qbclient/core/crypto/Arc4.h"
#include "qbclient/app/base/program/Global.h"
#include "qbclient/app/base/program/ServiceLimits.h"
#include "qbclient/app/base/identity/VersionInfo.h"
#include "qbclient/core/encoding/GuidText.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/text/MessageText.h"
#include "qbclient/core/resources/ResString.h"
#include "qbclient/core/system/SystemInfo.h"

#include <array>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr const char16_t* kInstallationKey = u"Software\\Halvora Tamsu\\Coralink";
// Installation values longer than this (in characters, without the
// terminator) are not ones the installer wrote.
constexpr DWORD kInstallationValueMaxChars = 258;

constexpr UINT kUiLocaleNameId = 31001;
constexpr UINT kComputerDescriptionId = 31575;

// The referral keys the installers of the partner builds create under
// HKEY_CLASSES_ROOT\CLSID.
constexpr std::array<GUID, 6> kReferralGuids = {{
    {0x8BBD91E3, 0x6A8B, 0x4A64, {0x83, 0xF2, 0xB0, 0xCD, 0x7E, 0x51, 0x58, 0xA6}},
    {0xA0AB4756, 0x7BFC, 0x46A5, {0x85, 0x9A, 0x74, 0xC4, 0x65, 0x5E, 0xD4, 0x87}},
    {0x3BA99D9B, 0xA39B, 0x4317, {0x95, 0xEF, 0x34, 0x07, 0x3D, 0xB6, 0xD2, 0x8A}},
    {0xA289FBEE, 0xE8FA, 0x4C3A, {0x97, 0x35, 0x43, 0x95, 0xB0, 0x18, 0x75, 0x2D}},
    {0x5A77C29E, 0xAFDC, 0x4819, {0x95, 0x41, 0xD8, 0x55, 0x96, 0xD9, 0x74, 0xA1}},
    {0xF6E4B6E2, 0xF238, 0x4EF2, {0x9E, 0x82, 0x90, 0x6E, 0xB9, 0xC4, 0xCD, 0xDC}},
}};
// The signature of the store build.
constexpr GUID kStoreReferralGuid = {0x6B510381, 0xEF31, 0x41C9, {0x86, 0x01, 0x7F, 0x24, 0xA7, 0xD2, 0x67, 0xF0}};

// An installation value: REG_SZ or REG_EXPAND_SZ, terminated inside its
// stored size; anything else reads as empty.
CString ReadInstallationValue(const char16_t* name)
{
    winx::CRegKey key;
    if (key.Open(HKEY_CLASSES_ROOT, kInstallationKey, KEY_READ) != ERROR_SUCCESS)
        return CString();
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (key.QueryValue(name, type, data) != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) ||
        data.size() > (kInstallationValueMaxChars + 1) * sizeof(char16_t) || data.size() % sizeof(char16_t) != 0)
        return CString();
    std::u16string text(data.size() / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), data.data(), data.size());
    const size_t end = text.find(u'\0');
    if (end == std::u16string::npos)
        return CString();
    text.resize(end);
    return CString(std::move(text));
}

CString FormatFourParts(DWORD mostSignificant, DWORD leastSignificant)
{
    CString text;
    text.Format(u"%u.%u.%u.%u", HIWORD(mostSignificant), LOWORD(mostSignificant), HIWORD(leastSignificant),
                LOWORD(leastSignificant));
    return text;
}

CString ProductVersionText(const CVerInfo& info)
{
    const VS_FIXEDFILEINFO* fixed = info.GetFixedInfo();
    return fixed ? FormatFourParts(fixed->dwProductVersionMS, fixed->dwProductVersionLS) : FormatFourParts(0, 0);
}

CString ReferralSignatureText(const GUID& guid)
{
    CString text;
    text.Format(u"%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", guid.Data1, guid.Data2, guid.Data3,
                guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
    return text;
}

// The Windows version's name in the computer description.
CString WindowsVersionName()
{
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionExW(&version))
        return CString();
    if (version.dwMajorVersion == 5)
        return CString(u"XP");
    if (version.dwMajorVersion == 6 && version.dwMinorVersion == 0)
        return CString(u"Vista");
    if (version.dwMajorVersion == 6 && version.dwMinorVersion == 1)
        return CString(u"7");
    if (version.dwMajorVersion > 6 || (version.dwMajorVersion == 6 && version.dwMinorVersion > 1))
        return CString(u"8");
    return CString();
}

CString PhysicalDnsHostName()
{
    DWORD size = 0;
    GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &size);
    if (size == 0)
        return CString();
    std::u16string name(size, u'\0');
    if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, name.data(), &size))
        return CString();
    name.resize(size);
    return CString(std::move(name));
}

// The folder of the system, reduced to the root of its volume.
CString SystemVolumeRoot()
{
    char16_t folder[261] = {};
    const UINT length = GetSystemWindowsDirectoryW(folder, 261);
    const CString path = length > 0 && length < 261 ? CString(folder) : CString();
    if (path.GetLength() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/'))
        return path.Left(3);
    if (!path.IsEmpty() && (path[0] == u'/' || path[0] == u'\\'))
        return path.Left(1);
    return CString(u"C:\\");
}

// The process-wide random source of referral identifiers, keyed once with
// the tick count in seconds and the thread id (both little-endian).
class CReferralRandom {
public:
    static CReferralRandom& Instance()
    {
        static CReferralRandom random;
        return random;
    }

    // Four keystream values laid out one after the other, each little-endian.
    std::array<BYTE, 16> Draw()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::array<BYTE, 16> bytes{};
        for (size_t k = 0; k < 4; ++k) {
            const DWORD value = m_arc4.NextDword();
            for (size_t b = 0; b < 4; ++b)
                bytes[k * 4 + b] = static_cast<BYTE>(value >> (8 * b));
        }
        return bytes;
    }

private:
    CReferralRandom() : m_arc4(MakeKey().data(), 8) {}

    static std::array<BYTE, 8> MakeKey()
    {
        const DWORD seconds = GetTickCount() / 1000;
        const DWORD threadId = GetCurrentThreadId();
        std::array<BYTE, 8> key{};
        for (size_t b = 0; b < 4; ++b) {
            key[b] = static_cast<BYTE>(seconds >> (8 * b));
            key[4 + b] = static_cast<BYTE>(threadId >> (8 * b));
        }
        return key;
    }

    std::mutex m_mutex;
    CArc4 m_arc4;
};

CString Md5Hex(const void* bytes, size_t count)
{
    CMd5 md5;
    CString hex;
    return Md5ToHex(md5, bytes, count, hex);
}

// The user agent and the interface language it was built for.
struct CUserAgentCache {
    std::mutex mutex;
    CString text;
    CString language;
};

CString BuildUserAgent(const CString& language)
{
    CString agent = u"HVTS CL Windows/1";
    const CVerInfo info;  // read afresh
    CString revision;
    if (info.GetString(u"SvnRevision", revision) && revision != u"0") {
        agent += revision;
    } else {
        const VS_FIXEDFILEINFO* fixed = info.GetFixedInfo();
        agent += fixed ? FormatFourParts(fixed->dwFileVersionMS, fixed->dwFileVersionLS) : FormatFourParts(0, 0);
    }
    agent.AppendFormat(u" (%s, %s);", language, IsPackagedApp() ? u"MWS" : u"DDL");
    agent += u" Windows/";
    agent += GetOSVersionText(true);
    agent += IsWow64(GetCurrentProcess()) ? u" (Win64);" : u" (Win32);";
    agent += u" OrbisVersion=V2;";
    return agent;
}

}  // namespace

bool Context::GetProductVersion(WORD& major, WORD& minor, WORD& build, WORD& revision)
{
    const VS_FIXEDFILEINFO* fixed = CVerInfo::Instance().GetFixedInfo();
    major = fixed ? HIWORD(fixed->dwProductVersionMS) : 0;
    minor = fixed ? LOWORD(fixed->dwProductVersionMS) : 0;
    build = fixed ? HIWORD(fixed->dwProductVersionLS) : 0;
    revision = fixed ? LOWORD(fixed->dwProductVersionLS) : 0;
    return major != 0;
}

CString Context::GetVersionText()
{
    const CVerInfo& info = CVerInfo::Instance();
    CString text = ProductVersionText(info);
    CString extra;
    if (info.GetString(u"SvnRevision", extra))
        text.AppendFormat(u" (%s)", extra);
    if (info.GetString(u"SpecialBuild", extra))
        text.AppendFormat(u" %s", extra);
    return text;
}

CString Context::GetPlainVersionText()
{
    return ProductVersionText(CVerInfo::Instance());
}

CString Context::GetUserAgent()
{
    static CUserAgentCache cache;
    const CString language = Global::Instance().ApplicationLanguage;
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.text.IsEmpty() || cache.language != language) {
        cache.language = language;
        cache.text = BuildUserAgent(language);
    }
    return cache.text;
}

CString Context::GetUiLocaleName()
{
    return LoadResString(kUiLocaleNameId);
}

CString GetUiLanguageCode()
{
    CString code = LoadResString(kUiLocaleNameId).Left(2);
    code.MakeLower();
    return code;
}

CString Context::GetMachineName()
{
    CString name = PhysicalDnsHostName();
    if (name.IsEmpty())
        FormatText1(name, LoadResString(kComputerDescriptionId), WindowsVersionName());
    return name.Left(LIMIT_DEVICE_DESCRIPTION_LENGTH_MAX);
}

CString Context::GetSystemVolumeSerial()
{
    DWORD serial = 0;
    if (!GetVolumeInformationW(SystemVolumeRoot(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        serial = 0;
    CString text;
    text.Format(u"%lu", serial);
    return text.Left(LIMIT_DEVICE_IDENTIFIER_LENGTH_MAX);
}

bool Context::GetReferralSignature(DWORD registryAccess, CString& out)
{
    winx::CRegKey classes;
    const LSTATUS status = classes.Open(HKEY_CLASSES_ROOT, u"CLSID", registryAccess);
    if (status != ERROR_SUCCESS) {
        QB_LOG_DEBUG(u"Context::GetReferralSignature: can't open HKCR\\CLSID, error: %u\n",
                     static_cast<DWORD>(status));
        return false;
    }
    bool found = false;
    for (DWORD index = 0;; ++index) {
        char16_t name[1025] = {};
        DWORD length = 1025;
        if (RegEnumKeyExW(classes, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        GUID guid{};
        const int consumed = StringToGuid(name, guid);
        if (consumed == 0 || static_cast<DWORD>(consumed) != length)
            continue;
        for (const GUID& referral : kReferralGuids) {
            if (guid == referral) {
                out = ReferralSignatureText(guid);
                found = true;
            }
        }
    }
    return found;
}

bool Context::GetReferralId(CString& out)
{
    CString kind;
    CString signature;
    if (IsPackagedApp()) {
        signature = ReferralSignatureText(kStoreReferralGuid);
        kind = u"WindowsStore";
    } else if (!GetReferralSignature(KEY_READ, signature) &&
               !(IsWow64(GetCurrentProcess()) && GetReferralSignature(KEY_READ | KEY_WOW64_64KEY, signature))) {
        return false;
    }

    const std::array<BYTE, 16> random = CReferralRandom::Instance().Draw();
    const CString randomPart = Md5Hex(random.data(), random.size());
    if (kind.IsEmpty()) {
        static const CString deviceSpecific = ReadInstallationValue(u"DeviceSpecific");
        kind = deviceSpecific;
    }
    const CString base = kind + u"-" + randomPart;
    const std::string checked = (base + u"-" + signature).ToUtf8();
    out = base + u"-" + Md5Hex(checked.data(), checked.size());
    return true;
}

CString Context::GetAppShortcutName()
{
    static const CString shortcut = ReadInstallationValue(u"AppShortcut");
    return shortcut;
}

CString Context::GetTrademarkText()
{
    static const CString trademark = ReadInstallationValue(u"TM");
    return trademark;
}

CString Context::GetInstalledFontName(const CString& family)
{
    // A LOGFONT face name holds 31 characters and its terminator.
    return winx::InstalledFontFamilyName(family.Left(31));
}
