#include "qbcrashrep/HostInfo.h"

#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Resources.h"

#include <map>
#include <string>
#include <sys/utsname.h>
#include <vector>

namespace {

// The values of an os-release file: KEY=value lines, the value optionally in
// double or single quotes with backslash escapes.
std::map<std::string, std::string> ParseOsRelease(std::string_view text)
{
    std::map<std::string, std::string> values;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string_view::npos)
            continue;
        std::string value(line.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            std::string unquoted;
            for (size_t i = 1; i + 1 < value.size(); ++i) {
                if (value[i] == '\\' && i + 2 < value.size())
                    ++i;
                unquoted.push_back(value[i]);
            }
            value = unquoted;
        }
        values[std::string(line.substr(0, equals))] = value;
    }
    return values;
}

}  // namespace

OsNames DetectOsNames(std::string_view osRelease, bool present, std::string_view kernelRelease)
{
    OsNames names{u"Linux", {}};
    if (!present)
        return names;
    auto values = ParseOsRelease(osRelease);
    std::string name = values.count("NAME") ? values["NAME"] : "Linux";
    if (!values["VERSION_ID"].empty())
        name += " " + values["VERSION_ID"];
    const std::string pretty = values["PRETTY_NAME"].empty() ? name : values["PRETTY_NAME"];
    std::string description = pretty + " (build " + std::string(kernelRelease) + ")";
    if constexpr (sizeof(void*) == 8)
        description += " 64-bit";
    else
        description += " 32-bit";
    names.name = CString(name);
    names.description = CString(description);
    return names;
}

OsNames DetectOsNames()
{
    struct utsname system{};
    const std::string release = ::uname(&system) == 0 ? system.release : "";
    for (const char16_t* path : {u"/etc/os-release", u"/usr/lib/os-release"}) {
        std::string text;
        if (winx::ReadWholeFile(path, text, 64 * 1024))
            return DetectOsNames(text, true, release);
    }
    return DetectOsNames({}, false, release);
}

HostNames InitHostInfo()
{
    HostNames host;
    const CString path = winx::GetModuleFilePath();
    host.fileName = path.Mid(path.ReverseFind(u'/') + 1) + u".exe";
    host.title = host.fileName;

    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0)
        return host;
    std::vector<BYTE> block(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(path, handle, size, block.data()) ||
        !VerQueryValueW(block.data(), u"\\", reinterpret_cast<LPVOID*>(&fixed), &length) || !fixed)
        return host;
    host.version.Format(u"%hu.%hu.%hu.%hu", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                        HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    host.title += u" v." + host.version;
    return host;
}
