#include "qbclient/core/files/Paths.h"

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Folders.h"

#include <vector>

namespace {

// The file facts of a path; false when they cannot be read.
bool QueryAttributes(const char16_t* path, WIN32_FILE_ATTRIBUTE_DATA& data)
{
    return path && GetFileAttributesExW(path, GetFileExInfoStandard, &data) != FALSE;
}

// Creates one folder; an existing one (or a file of that name) is fine.
// Leaves the system's error as the last error on failure.
bool CreateOneFolder(const char16_t* path)
{
    if (CreateDirectoryW(path, nullptr))
        return true;
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

// Where the components of a rooted path begin: after "X:" and its separator,
// or after the leading separators.
size_t RootLength(const CString& path)
{
    const int length = path.GetLength();
    if (length >= 2 && IsDriveLetter(path[0]) && path[1] == u':')
        return length >= 3 && IsPathSeparator(path[2]) ? 3 : 2;
    int i = 0;
    while (i < length && IsPathSeparator(path[i]))
        ++i;
    return static_cast<size_t>(i);
}

}  // namespace

// ---- Path text ----------------------------------------------------------

const char16_t* FindExtension(const char16_t* path)
{
    if (!path)
        return nullptr;
    const char16_t* extension = nullptr;
    const char16_t* p = path;
    for (; *p; ++p) {
        if (*p == u'.')
            extension = p;
        else if (*p == u' ' || IsPathSeparator(*p))
            extension = nullptr;
    }
    return extension ? extension : p;
}

const char16_t* FindFileName(const char16_t* path)
{
    if (!path)
        return nullptr;
    const char16_t* name = path;
    for (const char16_t* p = path; *p; ++p) {
        if ((IsPathSeparator(*p) || *p == u':') && p[1] && !IsPathSeparator(p[1]))
            name = p + 1;
    }
    return name;
}

bool IsDriveLetter(char16_t ch)
{
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z');
}

bool IsRelativePath(const char16_t* path)
{
    if (!path || !*path)
        return true;
    if (IsPathSeparator(path[0]))
        return false;
    return !(IsDriveLetter(path[0]) && path[1] == u':');
}

bool IsRootPath(const char16_t* path)
{
    if (!path || !*path)
        return false;
    if (IsDriveLetter(path[0]) && path[1] == u':')
        return IsPathSeparator(path[2]) && path[3] == 0;
    if (IsPathSeparator(path[0]) && path[1] == 0)
        return true;
    if (IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
        int separators = 0;
        for (const char16_t* p = path + 2; *p; ++p)
            if (IsPathSeparator(*p))
                ++separators;
        return separators <= 1;
    }
    return false;
}

bool AddTrailingBackslash(CString& path)
{
    if (!path.IsEmpty() && IsPathSeparator(path[path.GetLength() - 1]))
        return false;
    path += kPathSeparator;
    return true;
}

bool AppendPathComponent(CString& path, const char16_t* name)
{
    AddTrailingBackslash(path);
    path += name;
    return true;
}

bool AddExtensionIfMissing(CString& path, const char16_t* extension)
{
    if (*FindExtension(path.GetString()))
        return false;
    path += extension;
    return true;
}

bool RemoveTrailingSeparator(CString& path)
{
    if (path.IsEmpty() || !IsPathSeparator(path[path.GetLength() - 1]))
        return false;
    path.Truncate(path.GetLength() - 1);
    return true;
}

bool RemoveExtension(CString& path)
{
    const char16_t* text = path.GetString();
    const int at = static_cast<int>(FindExtension(text) - text);
    if (at >= path.GetLength())
        return false;
    path.Truncate(at);
    return true;
}

void ReplaceExtension(CString& path, const char16_t* extension)
{
    RemoveExtension(path);
    if (extension)
        path += extension;
}

bool RemoveFileSpecInPlace(char16_t* path)
{
    if (!path)
        return false;
    char16_t* point = path;
    for (char16_t* p = path; *p; ++p) {
        if (IsPathSeparator(*p)) {
            point = p;
        } else if (*p == u':') {
            if (IsPathSeparator(p[1]))
                ++p;
            point = p + 1;
        }
    }
    if (*point == 0)
        return false;
    const bool loneRoot = point == path && IsPathSeparator(*point);
    const bool serverStart = point == path + 1 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]);
    if (loneRoot || serverStart) {
        if (point[1] == 0)
            return false;
        point[1] = 0;
        return true;
    }
    *point = 0;
    return true;
}

bool RemoveFileSpec(CString& path)
{
    if (path.IsEmpty())
        return false;
    std::u16string text = path.Str();
    if (!RemoveFileSpecInPlace(text.data()))
        return false;
    path = CString(text.c_str());
    return true;
}

bool StripPath(CString& path)
{
    const char16_t* text = path.GetString();
    const int at = static_cast<int>(FindFileName(text) - text);
    if (at == 0)
        return false;
    path = path.Mid(at);
    return true;
}

bool StripToRoot(CString& path)
{
    while (!IsRootPath(path)) {
        if (!RemoveFileSpec(path))
            return false;
    }
    return true;
}

bool GetFileNamePart(CString& out, const char16_t* path)
{
    out = path ? FindFileName(path) : u"";
    return !out.IsEmpty();
}

CString& MakeValidFileName(CString& text)
{
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] < u' ')
            text.SetAt(i, u' ');
    for (char16_t ch : std::u16string_view(u"<>:\"/\\|?*"))
        text.Remove(ch);
    text.Trim();
    // Outside names pass through here before they reach the file system:
    // nothing may come out that names the folder itself or its parent.
    if (text.IsEmpty() || text == u"." || text == u"..")
        text = kPlaceholderFileName;
    return text;
}

CString GetProgramFileName()
{
    const CString modulePath = winx::GetModuleFilePath();
    CString name = FindFileName(modulePath);
    name += u".exe";
    return name;
}

// ---- Folders and files --------------------------------------------------

bool CreateDirectoryTree(const char16_t* path)
{
    if (!path || !*path)
        return false;
    if (IsRelativePath(path)) {
        SetLastError(ERROR_BAD_PATHNAME);
        return false;
    }
    if (CreateDirectoryW(path, nullptr))
        return true;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return true;
    if (error == ERROR_FILENAME_EXCED_RANGE)
        return false;

    // Create each folder on the way down, then the last one.
    CString walk = path;
    AddTrailingBackslash(walk);
    std::u16string text = walk.Str();
    for (size_t i = RootLength(walk); i < text.size(); ++i) {
        if (!IsPathSeparator(text[i]))
            continue;
        const char16_t separator = text[i];
        text[i] = 0;
        const bool created = CreateOneFolder(text.c_str());
        text[i] = separator;
        if (!created)
            return false;
    }
    return true;
}

bool CreateParentDirectory(const CString& path)
{
    CString parent = path;
    if (!RemoveFileSpec(parent))
        return false;
    return CreateDirectoryTree(parent);
}

bool FileExists(const char16_t* path, bool excludeFolders)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!QueryAttributes(path, data))
        return false;
    return !excludeFolders || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const char16_t* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return QueryAttributes(path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool GetFileSize64(const char16_t* path, ULONGLONG& size)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!QueryAttributes(path, data))
        return false;
    size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

bool GetFileLastWriteTime(const char16_t* path, FILETIME& time)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!QueryAttributes(path, data))
        return false;
    time = data.ftLastWriteTime;
    return true;
}

namespace {

// Runs a Win32 call of the "length or room needed" shape into a CString.
template <class Call>
bool QueryPathText(CString& out, Call call)
{
    std::vector<char16_t> room(MAX_PATH);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD length = call(static_cast<DWORD>(room.size()), room.data());
        if (length == 0)
            return false;
        if (length < room.size()) {
            out = CString(room.data(), static_cast<int>(length));
            return true;
        }
        room.resize(length + 1);
    }
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
}

}  // namespace

bool GetAbsolutePath(CString& out, const char16_t* path)
{
    if (!path)
        return false;
    return QueryPathText(out, [path](DWORD room, char16_t* buffer) {
        return GetFullPathNameW(path, room, buffer, nullptr);
    });
}

bool GetCurrentDirectoryPath(CString& out)
{
    return QueryPathText(out, [](DWORD room, char16_t* buffer) { return GetCurrentDirectoryW(room, buffer); });
}

bool CopyFilePath(const char16_t* from, const char16_t* to, bool failIfExists)
{
    return CopyFileW(from, to, failIfExists ? TRUE : FALSE) != FALSE;
}

bool DeleteFilePath(const char16_t* path)
{
    return DeleteFileW(path) != FALSE;
}

bool MoveFilePath(const char16_t* from, const char16_t* to, bool failIfExists)
{
    // Replacing goes through one atomic rename (or a copy beside the target
    // renamed over it), never "delete the target, then move": a move that
    // fails after the delete would lose the target.
    DWORD flags = MOVEFILE_COPY_ALLOWED;
    if (!failIfExists)
        flags |= MOVEFILE_REPLACE_EXISTING;
    return MoveFileExW(from, to, flags) != FALSE;
}

void GetTempFolderPath(CString& out)
{
    out.Empty();
    QueryPathText(out, [](DWORD room, char16_t* buffer) { return GetTempPathW(room, buffer); });
    if (!out.IsEmpty())
        AddTrailingBackslash(out);
}

DWORD GetAllocationGranularity()
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwAllocationGranularity;
}
