#include "platform/Shell.h"

#include "platform/Error.h"
#include "platform/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace winx {

namespace {

// Creates `path` and its missing parents, each mode 0700.
bool MakeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            SetLastErrorFromErrno(errno);
            return false;
        }
        if (slash == std::string::npos)
            return true;
    }
}

bool HasControlCharacter(const CString& text)
{
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] < 0x20 || text[i] == 0x7F)
            return true;
    return false;
}

// The program as the single argument of an Exec key: quoted, with the
// characters that quoting does not protect escaped, and then escaped once
// more as the value of a string key (backslashes doubled); '%' is a field
// code unless doubled.
std::string ExecArgument(const std::string& program)
{
    std::string quoted = "\"";
    for (const char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (const char c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else
            value += c;
    }
    return value;
}

std::string StringValue(const std::string& text)
{
    std::string value;
    for (const char c : text) {
        if (c == '\\')
            value += "\\\\";
        else
            value += c;
    }
    return value;
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += static_cast<size_t>(result);
    }
    return true;
}

}  // namespace

CString GetAutostartFolder(bool create)
{
    std::string folder;
    const CString home = GetCoralinkHome();
    if (!home.IsEmpty()) {
        folder = home.ToUtf8() + "/autostart";
    } else {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        if (config && config[0] == '/') {
            folder = std::string(config) + "/autostart";
        } else {
            const CString profile = GetKnownFolder(KnownFolder::Profile);
            if (profile.IsEmpty())
                return {};
            folder = profile.ToUtf8() + "/.config/autostart";
        }
    }
    if (create && !MakeFolders(folder))
        return {};
    return CString(std::string_view(folder));
}

bool CreateAutostartEntry(const CString& entryPath, const CString& program, const CString& name)
{
    if (entryPath.IsEmpty() || program.IsEmpty() || program[0] != u'/' || HasControlCharacter(program) ||
        HasControlCharacter(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::string entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=" + StringValue(name.ToUtf8()) + "\n"
                              "Exec=" + ExecArgument(program.ToUtf8()) + "\n"
                              "Terminal=false\n"
                              "X-GNOME-Autostart-enabled=true\n";

    const std::string target = entryPath.ToUtf8();
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, entry) && ::fsync(fd) == 0;
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = written && closed ? errno : writeError;
        ::unlink(temporary.c_str());
        SetLastErrorFromErrno(error);
        return false;
    }
    return true;
}

}  // namespace winx
