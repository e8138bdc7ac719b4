#include "qbclient/core/files/InstanceLockFile.h"

#include "platform/Clock.h"
#include "platform/Thread.h"
#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/files/FileFinder.h"
#include "qbclient/core/files/Paths.h"

#include <algorithm>

namespace {

// A marker name is taken when an instance of the same process id started in
// the same second and tick; a few more ticks settle it.
constexpr int kMaxCreateAttempts = 64;

// A file time (UTC) as a local day number; 0 for a zero time.
double LocalDayNumber(const FILETIME& utc)
{
    if (utc.dwLowDateTime == 0 && utc.dwHighDateTime == 0)
        return 0;
    CDateTime fields;
    fields.FromFileTime(utc);
    double date = 0;
    if (!fields.ToDate(date))
        return 0;
    return UtcDateToLocal(date);
}

}  // namespace

namespace {

// The private temp folder survives a logout and a restart (the runtime
// folder does not), so a crash followed by either is still found.
CString MarkerFolder()
{
    CString folder;
    GetTempFolderPath(folder);
    RemoveTrailingSeparator(folder);
    return folder;
}

}  // namespace

CInstanceLockFile::CInstanceLockFile() : CInstanceLockFile(MarkerFolder(), GetProgramFileName()) {}

CInstanceLockFile::CInstanceLockFile(const CString& folder, const CString& programFileName)
    : m_folder(folder), m_programFileName(programFileName)
{
}

CInstanceLockFile::~CInstanceLockFile()
{
    Close();
}

CString CInstanceLockFile::MakePrefix(const CString& programFileName)
{
    CString prefix = programFileName;
    prefix.Replace(u'.', u'_');
    CString result;
    result.Format(u"%s_PID", prefix.GetString());
    return result;
}

bool CInstanceLockFile::IsRunningInstance(const CString& processIdText) const
{
    if (processIdText.IsEmpty() || processIdText.GetLength() > 10)
        return false;
    DWORD processId = 0;
    for (int i = 0; i < processIdText.GetLength(); ++i) {
        const char16_t ch = processIdText[i];
        if (ch < u'0' || ch > u'9')
            return false;
        processId = processId * 10 + static_cast<DWORD>(ch - u'0');
    }
    return std::find(m_runningInstances.begin(), m_runningInstances.end(), processId) != m_runningInstances.end();
}

void CInstanceLockFile::RemoveStaleMarkers(const CString& prefix)
{
    m_staleCount = 0;
    m_newestStaleTime = 0;
    CFileFinder finder;
    const CString pattern = m_folder + u"/" + prefix + u"*.lok";
    for (bool found = finder.FindFile(pattern); found; found = finder.FindNextFile()) {
        if (finder.IsDirectory())
            continue;
        CString name;
        finder.GetFileName(name);
        const CString rest = name.Mid(prefix.GetLength());
        const int underscore = rest.Find(u'_');
        const CString processIdText = underscore < 0 ? CString() : rest.Left(underscore);
        if (IsRunningInstance(processIdText))
            continue;
        CString path;
        finder.GetFilePath(path);
        const auto probe = winx::CLivenessFile::RemoveIfAbandoned(path);
        // A marker that went between the listing and the probe belonged to
        // an instance that ended cleanly: no crash to count.
        if (probe == winx::CLivenessFile::Probe::Live || probe == winx::CLivenessFile::Probe::NotAMarker ||
            probe == winx::CLivenessFile::Probe::Gone)
            continue;
        ++m_staleCount;
        m_newestStaleTime = std::max(m_newestStaleTime, LocalDayNumber(finder.GetFindData().ftCreationTime));
    }
}

bool CInstanceLockFile::Create()
{
    Close();
    if (m_folder.IsEmpty() || m_programFileName.IsEmpty())
        return false;
    const CString prefix = MakePrefix(m_programFileName);
    RemoveStaleMarkers(prefix);

    SYSTEMTIME now{};
    GetLocalTime(&now);
    CString stamp;
    stamp.Format(u"%d%d%d_%d%d%d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    CString baseName;
    baseName.Format(u"%s%d_%s", prefix.GetString(), static_cast<int>(GetCurrentProcessId()), stamp.GetString());

    for (int attempt = 0; attempt < kMaxCreateAttempts; ++attempt) {
        CString path;
        path.Format(u"%s/%s%08X.lok", m_folder.GetString(), baseName.GetString(),
                    static_cast<unsigned>(GetTickCount() + static_cast<DWORD>(attempt)));
        if (m_marker.Create(path))
            return true;
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        Sleep(0);
    }
    return false;
}

void CInstanceLockFile::Close()
{
    m_marker.Close();
}
