#include "qbclient/core/files/FindFiles.h"

#include "qbclient/core/files/Paths.h"

#include "platform/Error.h"
#include "platform/File.h"

bool FindMatchingFiles(const CString& pattern, std::vector<CString>& paths)
{
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(pattern.GetString(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    CString folder = pattern;
    RemoveFileSpec(folder);
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        CString path = folder;
        AddTrailingBackslash(path);
        paths.push_back(path + found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}
