#include "qbclient/core/files/TempFileList.h"

#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Handle.h"
#include "qbclient/core/files/Paths.h"

#include <algorithm>

namespace {

// Names are tried with the tick count, then with later counts while the
// clock stands still (a test clock, many names in one millisecond); a
// folder that keeps every name taken ends the attempt.
constexpr int kMaxAttempts = 100000;

bool CreateExclusively(const CString& path)
{
    const winx::CHandle file(
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr));
    return file.IsValid();
}

}  // namespace

CTempFileList::CTempFileList(const CString& namePrefix) : m_namePrefix(namePrefix) {}

CTempFileList::~CTempFileList()
{
    for (const Entry& entry : m_entries)
        if (!entry.keep && FileExists(entry.path, true))
            DeleteFilePath(entry.path);
}

bool CTempFileList::MakePath(CString& path, const char16_t* extension, const char16_t* subFolder, bool keep)
{
    path.Empty();
    CString folder;
    GetTempFolderPath(folder);
    if (folder.IsEmpty())
        return false;
    if (subFolder && *subFolder) {
        folder += subFolder;
        AddTrailingBackslash(folder);
        if (!CreateDirectoryTree(folder))
            return false;
    }

    DWORD count = GetTickCount();
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        CString candidate;
        candidate.Format(u"%s%s%08x%s", folder.GetString(), m_namePrefix.GetString(), count,
                         extension ? extension : u"");
        if (CreateExclusively(candidate)) {
            path = candidate;
            Register(path, keep);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        Sleep(0);
        count = std::max(GetTickCount(), count + 1);
    }
    return false;
}

void CTempFileList::Register(const CString& path, bool keep)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back({path, keep});
}

std::vector<CString> CTempFileList::GetPaths() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<CString> paths;
    paths.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        paths.push_back(entry.path);
    return paths;
}
