#include "platform/Folders.h"

#include "platform/Error.h"
#include "platform/File.h"

#include <cerrno>
#include <dlfcn.h>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr mode_t kFolderMode = 0700;
// user-dirs.dirs is a few hundred bytes; anything far larger is not one.
constexpr size_t kUserDirsMaxBytes = 64 * 1024;

std::string StripTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// An environment variable that names a folder: set, non-empty and absolute.
std::string EnvFolder(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return {};
    return StripTrailingSlashes(value);
}

std::string HomeFolder()
{
    std::string home = EnvFolder("HOME");
    if (!home.empty())
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return StripTrailingSlashes(found->pw_dir);
    return {};
}

std::string CoralinkHome()
{
    const char* value = std::getenv("CORALINK_HOME");
    if (!value || !*value)
        return {};
    std::error_code error;
    std::filesystem::path root = std::filesystem::absolute(value, error);
    if (error)
        return {};
    return StripTrailingSlashes(root.lexically_normal().string());
}

std::string XdgBase(const char* variable, const char* fallbackUnderHome)
{
    std::string base = EnvFolder(variable);
    if (!base.empty())
        return base;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/" + fallbackUnderHome;
}

// The value of one XDG_*_DIR line of user-dirs.dirs: "$HOME/Name" or an
// absolute path in double quotes. Empty when the file or line is missing.
std::string UserDirsEntry(std::string_view key, const std::string& home)
{
    const std::string configBase = XdgBase("XDG_CONFIG_HOME", ".config");
    if (configBase.empty())
        return {};
    std::string content;
    if (!winx::ReadWholeFile(CString(std::string_view(configBase + "/user-dirs.dirs")), content, kUserDirsMaxBytes))
        return {};
    std::string_view rest = content;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.substr(0, key.size()) != key || line.substr(key.size(), 1) != "=")
            continue;
        std::string_view value = line.substr(key.size() + 1);
        if (value.size() < 2 || value.front() != '"')
            continue;
        const size_t close = value.find('"', 1);
        if (close == std::string_view::npos)
            continue;
        value = value.substr(1, close - 1);
        std::string path;
        if (value.substr(0, 5) == "$HOME") {
            if (home.empty())
                continue;
            path = home + std::string(value.substr(5));
        } else if (!value.empty() && value.front() == '/') {
            path = std::string(value);
        } else {
            continue;  // relative entries are not valid
        }
        return StripTrailingSlashes(path);
    }
    return {};
}

std::string RuntimeFolder()
{
    const std::string runtime = EnvFolder("XDG_RUNTIME_DIR");
    if (!runtime.empty())
        return runtime + "/coralink";
    std::string tmp = EnvFolder("TMPDIR");
    if (tmp.empty())
        tmp = "/tmp";
    return tmp + "/coralink-" + std::to_string(::geteuid());
}

bool IsPrivateFolder(winx::KnownFolder folder)
{
    return folder == winx::KnownFolder::Runtime || folder == winx::KnownFolder::Temp;
}

// Where a folder lies; empty when there is no base to put it under.
std::string FolderPath(winx::KnownFolder folder)
{
    using winx::KnownFolder;
    const std::string root = CoralinkHome();
    if (!root.empty()) {
        switch (folder) {
        case KnownFolder::Config: return root + "/config";
        case KnownFolder::Data: return root + "/data";
        case KnownFolder::Cache: return root + "/cache";
        case KnownFolder::Runtime: return root + "/run";
        case KnownFolder::Temp: return root + "/tmp";
        case KnownFolder::Documents: return root + "/Documents";
        case KnownFolder::Desktop: return root + "/Desktop";
        case KnownFolder::Profile: return root;
        }
        return {};
    }
    auto under = [](const std::string& base, const char* name) {
        return base.empty() ? std::string() : base + "/" + name;
    };
    const std::string home = HomeFolder();
    switch (folder) {
    case KnownFolder::Config: return under(XdgBase("XDG_CONFIG_HOME", ".config"), "Coralink");
    case KnownFolder::Data: return under(XdgBase("XDG_DATA_HOME", ".local/share"), "Coralink");
    case KnownFolder::Cache: return under(XdgBase("XDG_CACHE_HOME", ".cache"), "Coralink");
    case KnownFolder::Runtime: return RuntimeFolder();
    case KnownFolder::Temp: return under(under(XdgBase("XDG_CACHE_HOME", ".cache"), "Coralink"), "tmp");
    case KnownFolder::Documents: {
        std::string path = UserDirsEntry("XDG_DOCUMENTS_DIR", home);
        return path.empty() ? under(home, "Documents") : path;
    }
    case KnownFolder::Desktop: {
        std::string path = UserDirsEntry("XDG_DESKTOP_DIR", home);
        return path.empty() ? under(home, "Desktop") : path;
    }
    case KnownFolder::Profile: return home;
    }
    return {};
}

// Creates the folder and its missing parents, each with mode 0700.
bool MakeFolderTree(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), kFolderMode) != 0 && errno != EEXIST) {
            winx::SetLastErrorFromErrno();
            return false;
        }
        if (slash == std::string::npos)
            break;
    }
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return false;
    }
    return true;
}

// A private folder must be a real folder of ours that nobody else can enter:
// a link or a stranger's folder planted in a shared place is refused.
bool SecurePrivateFolder(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        winx::SetLastErrorFromErrno();
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if ((info.st_mode & 0077) != 0 && ::chmod(path.c_str(), kFolderMode) != 0) {
        winx::SetLastErrorFromErrno();
        return false;
    }
    return true;
}

}  // namespace

namespace winx {

CString GetKnownFolder(KnownFolder folder)
{
    const std::string path = FolderPath(folder);
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return {};
    }
    if (!MakeFolderTree(path))
        return {};
    if (IsPrivateFolder(folder) && !SecurePrivateFolder(path))
        return {};
    return CString(std::string_view(path));
}

CString GetCoralinkHome()
{
    return CString(std::string_view(CoralinkHome()));
}

CString GetModuleFilePathOf(const void* address)
{
    Dl_info info{};
    if (!address || ::dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return GetModuleFilePath();
    std::error_code error;
    const std::filesystem::path full = std::filesystem::canonical(info.dli_fname, error);
    return CString(std::string_view(error ? std::string(info.dli_fname) : full.string()));
}

CString GetModuleFilePath()
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            SetLastErrorFromErrno();
            return {};
        }
        if (static_cast<size_t>(length) < buffer.size())
            return CString(std::string_view(buffer.data(), static_cast<size_t>(length)));
        buffer.resize(buffer.size() * 2);
    }
}

CString GetModuleFolder()
{
    CString path = GetModuleFilePath();
    const int slash = path.ReverseFind(u'/');
    if (slash < 0)
        return {};
    return path.Left(slash == 0 ? 1 : slash);
}

}  // namespace winx

DWORD GetTempPathW(DWORD bufferLength, char16_t* buffer)
{
    CString path = winx::GetKnownFolder(winx::KnownFolder::Temp);
    if (path.IsEmpty())
        return 0;
    path += u'/';
    const DWORD length = static_cast<DWORD>(path.GetLength());
    if (!buffer || bufferLength <= length)
        return length + 1;
    std::char_traits<char16_t>::copy(buffer, path.GetString(), length + 1);
    return length;
}
