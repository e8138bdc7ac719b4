#pragma once
// CInstanceLockFile: the marker that each running instance of a program keeps
// while it runs, and the count of markers that earlier instances left behind
// because they did not end cleanly.
//
// Markers live in the user's private temp folder (mode 0700), which outlives
// a logout and a restart. The running instance holds a lock on its marker; a
// marker that nobody holds is stale and is removed when the next instance
// starts. A marker whose creator still runs is never removed, whatever its
// name says, and one that disappears before it is probed was removed by an
// instance that ended cleanly: neither counts as stale.
//
// Marker names: the program file's name with every "." replaced by "_" and
// "_PID" appended (the prefix, for instance "Coralink_exe_PID"), the process
// id, "_", the local start time as "%d%d%d_%d%d%d" (year, month, day, hour,
// minute, second without leading zeros), the tick count as eight hexadecimal
// digits and ".lok".

#include "platform/Ipc.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

class CInstanceLockFile {
public:
    // Markers in the private temp folder, with the running program's file name.
    CInstanceLockFile();
    // Markers in `folder` for the program file `programFileName` (such as
    // "Coralink.exe").
    CInstanceLockFile(const CString& folder, const CString& programFileName);
    ~CInstanceLockFile();
    CInstanceLockFile(const CInstanceLockFile&) = delete;
    CInstanceLockFile& operator=(const CInstanceLockFile&) = delete;

    // The process ids of the program's running instances (from the instance
    // registry), copied in before Create: a stale-looking marker that names
    // one of them is left alone.
    void SetRunningInstances(std::vector<DWORD> processIds) { m_runningInstances = std::move(processIds); }

    // At program start: removes the stale markers of earlier instances, then
    // creates this instance's marker and keeps it locked. True when the
    // marker exists; without one the program runs on all the same.
    bool Create();
    // At normal exit: deletes the marker.
    void Close();

    // The number of stale markers found by Create (counted even when one
    // could not be deleted), and the newest creation time among them as a
    // local day number (0 when none).
    DWORD GetStaleCount() const { return m_staleCount; }
    double GetNewestStaleTime() const { return m_newestStaleTime; }
    // The marker's path; empty when none was created.
    const CString& GetPath() const { return m_marker.GetPath(); }
    const CString& GetFolder() const { return m_folder; }

    // "<program file name with "." as "_">_PID".
    static CString MakePrefix(const CString& programFileName);

private:
    void RemoveStaleMarkers(const CString& prefix);
    bool IsRunningInstance(const CString& processIdText) const;

    CString m_folder;
    CString m_programFileName;
    std::vector<DWORD> m_runningInstances;
    DWORD m_staleCount = 0;
    double m_newestStaleTime = 0;
    winx::CLivenessFile m_marker;
};
