// FindFirstFileW, FindNextFileW, FindClose and the wildcard rules of their
// patterns.

#include "platform/File.h"
#include "platform/file/FileObjects.h"
#include "platform/Unicode.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

using namespace winx::detail;
using winx::CUniqueFd;

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

class CFindObject : public winx::CKernelObject {
public:
    CFindObject(DirPtr dir, std::u16string pattern) : m_dir(std::move(dir)), m_pattern(std::move(pattern)) {}

    // The next matching entry; false at the end (last error set).
    bool Next(WIN32_FIND_DATAW& data)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(m_dir.get());
            if (!entry) {
                if (errno != 0)
                    winx::SetLastErrorFromErrno(errno);
                else
                    SetLastError(ERROR_NO_MORE_FILES);
                return false;
            }
            const std::u16string name = winx::Utf8ToUtf16(entry->d_name);
            if (name.size() >= MAX_PATH || !winx::MatchesFilePattern(name, m_pattern))
                continue;
            if (Fill(entry->d_name, name, data))
                return true;
        }
    }

private:
    bool Fill(const char* nativeName, const std::u16string& name, WIN32_FIND_DATAW& data) const
    {
        const int folder = ::dirfd(m_dir.get());
        struct stat info {};
        if (::fstatat(folder, nativeName, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return false;  // gone since it was listed
        const struct stat linkInfo = info;
        DWORD attributes = 0;
        if (S_ISLNK(info.st_mode)) {
            // Report the target's facts, but never as a folder: a walk that
            // descends into folders must not follow a link out of its tree.
            struct stat target {};
            if (::fstatat(folder, nativeName, &target, 0) == 0)
                info = target;
            attributes = (AttributesOf(info, nativeName) & ~(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_NORMAL)) |
                         FILE_ATTRIBUTE_REPARSE_POINT;
        } else {
            attributes = AttributesOf(info, nativeName);
        }
        data = WIN32_FIND_DATAW{};
        data.dwFileAttributes = attributes;
        data.ftCreationTime = CreationTimeOf(folder, nativeName, S_ISLNK(linkInfo.st_mode) ? 0 : AT_SYMLINK_NOFOLLOW, info);
        data.ftLastAccessTime = ToFileTime(info.st_atim);
        data.ftLastWriteTime = ToFileTime(info.st_mtim);
        if (!S_ISDIR(info.st_mode))
            SplitSize(static_cast<std::uint64_t>(info.st_size), data.nFileSizeHigh, data.nFileSizeLow);
        std::copy(name.begin(), name.end(), data.cFileName);
        data.cFileName[name.size()] = u'\0';
        return true;
    }

    std::mutex m_mutex;
    DirPtr m_dir;
    std::u16string m_pattern;
};

}  // namespace

HANDLE FindFirstFileW(LPCWSTR fileName, WIN32_FIND_DATAW* findData)
{
    if (!findData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string path;
    if (!NativePath(fileName, path))
        return INVALID_HANDLE_VALUE;
    const size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::u16string pattern = winx::Utf8ToUtf16(slash == std::string::npos ? path : path.substr(slash + 1));
    if (folder.find_first_of("*?") != std::string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    DirPtr dir(::opendir(folder.c_str()));
    if (!dir) {
        const int error = errno;
        SetLastError(error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND : winx::Win32ErrorFromErrno(error));
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<CFindObject>(std::move(dir), pattern);
    if (!search->Next(*findData)) {
        if (GetLastError() == ERROR_NO_MORE_FILES)
            SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return winx::CreateHandle(std::move(search));
}

BOOL FindNextFileW(HANDLE findFile, WIN32_FIND_DATAW* findData)
{
    const auto search = winx::GetHandleObjectAs<CFindObject>(findFile);
    if (!search)
        return Fail(ERROR_INVALID_HANDLE);
    if (!findData)
        return Fail(ERROR_INVALID_PARAMETER);
    return search->Next(*findData) ? TRUE : FALSE;
}

BOOL FindClose(HANDLE findFile)
{
    if (!winx::GetHandleObjectAs<CFindObject>(findFile))
        return Fail(ERROR_INVALID_HANDLE);
    return CloseHandle(findFile);
}

namespace winx {

namespace {

// '*' runs over anything, '?' takes one unit; the last '*' is the only point
// to return to, which keeps the match linear in practice.
bool WildcardMatch(std::u16string_view name, std::u16string_view pattern)
{
    size_t n = 0;
    size_t p = 0;
    size_t starPattern = std::u16string_view::npos;
    size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (starPattern != std::u16string_view::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

}  // namespace

bool MatchesFilePattern(std::u16string_view name, std::u16string_view pattern)
{
    if (WildcardMatch(name, pattern))
        return true;
    // "name.*" also finds "name", as on Windows ("*.*" finds every name).
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*" &&
           WildcardMatch(name, pattern.substr(0, pattern.size() - 2));
}

}  // namespace winx
