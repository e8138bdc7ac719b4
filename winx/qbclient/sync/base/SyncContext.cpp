#include "qbclient/sync/base/SyncContext.h"

#include "qbclient/core/lifetime/Singleton.h"

#include "platform/Machine.h"
#include "platform/File.h"
#include "platform/System.h"

#include <algorithm>
#include <stdexcept>

namespace qbsync {

namespace {

// The service's longest device identifier and description.
constexpr int kMaxDeviceIdentifier = 32;
constexpr int kMaxDeviceDescription = 64;
// What a volume without a readable serial number answers.
constexpr DWORD kUnknownVolumeSerial = 42330;

// The volume that holds the system folder: its root.
CString SystemVolumeRoot()
{
    char16_t folder[MAX_PATH] = {};
    const UINT length = GetSystemWindowsDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return u"/";
    // The root is the first separator.
    return folder[0] == u'/' ? CString(u"/") : CString(folder).Left(3);
}

// The name of the Windows release the version record stands for, as the
// fallback description words it.
const char16_t* ReleaseName()
{
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExW(&info))
        return u"";
    if (info.dwMajorVersion == 5)
        return u"XP";
    if (info.dwMajorVersion == 6 && info.dwMinorVersion == 0)
        return u"Vista";
    if (info.dwMajorVersion == 6 && info.dwMinorVersion == 1)
        return u"7";
    if (info.dwMajorVersion > 6 || (info.dwMajorVersion == 6 && info.dwMinorVersion > 1))
        return u"8";
    return u"";
}

}  // namespace

CSyncContext::CSyncContext()
{
    m_deviceIdentifier = ComputeDeviceIdentifier().ToUtf8();
    m_deviceDescription = ComputeDeviceDescription().ToUtf8();
    SetHeader("client", "CoralinkWindows");
}

void CSyncContext::SplitHostAndPort(const std::string& hostAndPort, std::string& host, int& port)
{
    host = hostAndPort;
    port = 0;
    const size_t colon = hostAndPort.rfind(':');
    if (colon != std::string::npos) {
        const std::string digits = hostAndPort.substr(colon + 1);
        if (digits.empty()) {
            host = hostAndPort.substr(0, colon);
        } else if (digits.size() <= 5 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            host = hostAndPort.substr(0, colon);
            port = std::stoi(digits);
        }
    }
}

void CSyncContext::SetHost(const std::string& hostAndPort)
{
    std::string host;
    int port = 0;
    SplitHostAndPort(hostAndPort, host, port);
    std::lock_guard<std::mutex> lock(m_textLock);
    m_host = host;
    m_port.store(port);
}

std::string CSyncContext::GetHost() const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_host;
}

void CSyncContext::SetRealTimeHost(const std::string& host)
{
    std::lock_guard<std::mutex> lock(m_textLock);
    m_realTimeHost = host;
}

std::string CSyncContext::GetRealTimeHost() const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_realTimeHost.empty() ? "ws." + m_host : m_realTimeHost;
}

void CSyncContext::SetUserAgent(const std::string& userAgent)
{
    std::lock_guard<std::mutex> lock(m_textLock);
    m_userAgent = userAgent;
}

std::string CSyncContext::GetUserAgent() const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_userAgent;
}

void CSyncContext::SetLocale(const CString& locale)
{
    std::lock_guard<std::mutex> lock(m_textLock);
    m_locale = locale.ToUtf8();
}

std::string CSyncContext::GetLocale() const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_locale;
}

void CSyncContext::SetHeader(const std::string& name, const std::string& value)
{
    if (name.empty())
        return;
    std::lock_guard<std::mutex> lock(m_textLock);
    m_headers.erase(name);
    if (!value.empty())
        m_headers.emplace(name, value);
}

std::map<std::string, std::string> CSyncContext::GetHeaders() const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_headers;
}

void CSyncContext::SetConsumerCredentials(const std::string& storedKey, const std::string& storedSecret)
{
    std::lock_guard<std::mutex> lock(m_textLock);
    m_consumerKey = storedKey;
    m_consumerSecret = storedSecret;
}

std::string CSyncContext::GetStoredConsumerKey() const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_consumerKey;
}

std::string CSyncContext::GetStoredConsumerSecret() const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_consumerSecret;
}

void CSyncContext::SetDeviceIdentity(const std::string& identifier, const std::string& description)
{
    std::lock_guard<std::mutex> lock(m_textLock);
    m_deviceIdentifier = identifier.substr(0, 32);
    m_deviceDescription = description.substr(0, 64);
}

std::string CSyncContext::GetDeviceIdentifier() const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_deviceIdentifier;
}

std::string CSyncContext::GetDeviceDescription() const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_deviceDescription;
}

void CSyncContext::TransformConsumerCredential(std::string& text)
{
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i)
        text[i] = static_cast<char>(static_cast<unsigned char>(text[i]) ^ static_cast<unsigned char>((n - i) & 0xFF));
}

CSyncContext& SyncContext()
{
    CSyncContext* context = CSingletonT<CSyncContext>::Instance();
    if (!context)
        throw std::runtime_error("the sync context is gone: the program is shutting down");
    return *context;
}

bool IsLocalEditionProfile()
{
    const CSyncContext* context = CSingletonT<CSyncContext>::Instance();
    return context && context->m_localEditionProfile.load();
}

CString ComputeDeviceIdentifier(const char16_t* root)
{
    const CString volume = root ? CString(root) : SystemVolumeRoot();
    DWORD serial = 0;
    if (!GetVolumeInformationW(volume.GetString(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        serial = kUnknownVolumeSerial;
    CString text;
    text.Format(u"%lu", static_cast<unsigned long>(serial));
    return text.Left(kMaxDeviceIdentifier);
}

CString ComputeDeviceDescription()
{
    DWORD size = MAX_PATH;
    std::u16string name(size, u'\0');
    if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, name.data(), &size)) {
        if (GetLastError() != ERROR_MORE_DATA)
            return DeviceDescriptionFromHostName(CString());
        name.assign(size, u'\0');
        if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, name.data(), &size))
            return DeviceDescriptionFromHostName(CString());
    }
    name.resize(size);
    return DeviceDescriptionFromHostName(CString(name.c_str()));
}

CString DeviceDescriptionFromHostName(const CString& hostName)
{
    CString description = hostName;
    if (description.IsEmpty())
        description.Format(u"Windows %s Computer", ReleaseName());
    return description.Left(kMaxDeviceDescription);
}

}  // namespace qbsync
