#include "platform/Machine.h"

#include "platform/Error.h"
#include "platform/File.h"

#include <openssl/evp.h>

#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A machine-id is 32 hexadecimal digits and a line feed; anything far longer
// is not one.
constexpr size_t kMachineIdMaxBytes = 4096;

// Keys the hash to this program, so the number cannot be matched with what
// other programs derive from the same machine identity.
constexpr std::string_view kSerialKey = "Coralink system volume serial v1";

std::string HostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0)
        return {};
    return name;
}

std::string ComputerName(COMPUTER_NAME_FORMAT format, bool& known)
{
    known = true;
    const std::string host = HostName();
    const size_t dot = host.find('.');
    const std::string label = host.substr(0, dot);
    switch (format) {
    case ComputerNameNetBIOS:
    case ComputerNamePhysicalNetBIOS: {
        std::string netbios = label.substr(0, 15);
        for (char& c : netbios)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return netbios;
    }
    case ComputerNameDnsHostname:
    case ComputerNamePhysicalDnsHostname:
        return label;
    case ComputerNameDnsDomain:
    case ComputerNamePhysicalDnsDomain:
        return dot == std::string::npos ? std::string() : host.substr(dot + 1);
    case ComputerNameDnsFullyQualified:
    case ComputerNamePhysicalDnsFullyQualified:
        return host;
    }
    known = false;
    return {};
}

bool ReadMachineId(std::string& id)
{
    for (const char16_t* path : {u"/etc/machine-id", u"/var/lib/dbus/machine-id"}) {
        std::string text;
        if (!winx::ReadWholeFile(path, text, kMachineIdMaxBytes))
            continue;
        const size_t first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos)
            continue;
        id = text;
        return true;
    }
    return false;
}

// Copies `text` out with the terminator when `size` units hold it.
bool CopyText(std::u16string_view text, char16_t* buffer, DWORD size)
{
    if (!buffer || size <= text.size())
        return false;
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return true;
}

}  // namespace

BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT format, char16_t* buffer, DWORD* size)
{
    bool known = false;
    const std::string name = ComputerName(format, known);
    if (!known || !size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const CString text(name.c_str());
    const DWORD needed = static_cast<DWORD>(text.GetLength()) + 1;
    if (!buffer || *size < needed) {
        *size = needed;
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    CopyText(text.View(), buffer, *size);
    *size = needed - 1;
    return TRUE;
}

UINT GetSystemWindowsDirectoryW(char16_t* buffer, UINT size)
{
    constexpr std::u16string_view kRoot = u"/";
    if (!CopyText(kRoot, buffer, size))
        return static_cast<UINT>(kRoot.size() + 1);
    return static_cast<UINT>(kRoot.size());
}

BOOL GetVolumeInformationW(const char16_t* rootPath, char16_t* volumeName, DWORD volumeNameSize,
                           DWORD* serialNumber, DWORD* maxComponentLength, DWORD* fileSystemFlags,
                           char16_t* fileSystemName, DWORD fileSystemNameSize)
{
    const std::string path = rootPath ? winx::ToNativePath(rootPath) : std::string(".");
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string machineId;
    if (!ReadMachineId(machineId)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if ((volumeName && !CopyText(u"", volumeName, volumeNameSize)) ||
        (fileSystemName && !CopyText(u"ext", fileSystemName, fileSystemNameSize))) {
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    if (serialNumber)
        *serialNumber = winx::DeriveVolumeSerial(machineId);
    if (maxComponentLength)
        *maxComponentLength = 255;
    if (fileSystemFlags)
        *fileSystemFlags = 0x3;
    return TRUE;
}

namespace winx {

DWORD DeriveVolumeSerial(std::string_view machineId)
{
    const size_t first = machineId.find_first_not_of(" \t\r\n");
    const size_t last = machineId.find_last_not_of(" \t\r\n");
    machineId = first == std::string_view::npos ? std::string_view() : machineId.substr(first, last - first + 1);

    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned int digestLength = 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool hashed = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
                        EVP_DigestUpdate(context, kSerialKey.data(), kSerialKey.size()) == 1 &&
                        EVP_DigestUpdate(context, machineId.data(), machineId.size()) == 1 &&
                        EVP_DigestFinal_ex(context, digest, &digestLength) == 1;
    EVP_MD_CTX_free(context);
    if (!hashed || digestLength < 4)
        return 0;
    return static_cast<DWORD>(digest[0]) | (static_cast<DWORD>(digest[1]) << 8) |
           (static_cast<DWORD>(digest[2]) << 16) | (static_cast<DWORD>(digest[3]) << 24);
}

bool ReadMachineIdentity(std::string& id)
{
    std::string text;
    if (!ReadMachineId(text))
        return false;
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    id = text.substr(first, last - first + 1);
    return true;
}

}  // namespace winx
