#pragma once
// Objects shared between the processes of one user.
//
// The session atom table stands for the Windows table of registered window
// messages and clipboard formats: a name gets the same number, from 0xC000
// up in the order of first registration, in every process of the user's
// session, and RegisterWindowMessageW and RegisterClipboardFormatW share
// one set of numbers, as on Windows. Names compare without regard to case.
// The table is a small SQLite file ("atoms.db") in the runtime folder, which
// lives as long as the user's session; each process keeps what it learnt in
// memory, since a number never changes once given.
//
// CNamedMutex stands for a named Win32 mutex: every process (and thread) that
// opens the same name gets the same mutex. It is a lock file in the runtime
// folder ("<name>.lock"), locked with flock. The lock belongs to the open
// file, so a holder that dies releases it with its last descriptor, as a
// Windows mutex of a dead owner is given to the next waiter. Within one
// process the threads exclude each other as well, and the owning thread may
// take the mutex again (recursion), as on Windows.
//
// Waiting polls the lock until the time-out, against the real monotonic
// clock (like every wait of Sync.h): a test that stops the program's clock
// must not make a wait hang. Waits are meant to be short and bounded.
// Wait and Release may be called from any thread; Open and Close must not run
// while other threads use the object.

#include "platform/Error.h"
#include "platform/Handle.h"
#include "platform/String.h"
#include "platform/Sync.h"  // WAIT_OBJECT_0, ERROR_NOT_OWNER
#include "platform/Types.h"

#include <atomic>
#include <mutex>

// A clipboard format number (registered ones are 0xC000 to 0xFFFF).
using CLIPFORMAT = WORD;

// The number of a registered window message or clipboard format name, the
// same in every process of the session. 0, with the last error set, when
// the name is null, empty or longer than 255 characters
// (ERROR_INVALID_PARAMETER), the table is full (ERROR_NOT_ENOUGH_MEMORY) or
// cannot be used.
UINT RegisterWindowMessageW(LPCWSTR name);
UINT RegisterClipboardFormatW(LPCWSTR name);

namespace winx {

// The longest name the atom table takes.
inline constexpr int kMaxAtomNameLength = 255;
// The first and last numbers the table hands out.
inline constexpr UINT kFirstSessionAtom = 0xC000;
inline constexpr UINT kLastSessionAtom = 0xFFFF;

// The name registered under a number (as its first registration spelt it);
// empty for a number the table does not hold.
CString SessionAtomName(UINT number);

// The file of the session atom table; empty when there is no usable runtime
// folder.
CString SessionAtomTablePath();

// CLivenessFile: a marker file that tells other processes that its creator
// still runs. The creator holds a lock on it for as long as it lives; the
// system drops the lock when the process ends, however it ends, so a marker
// without a holder was left behind by a process that did not end cleanly.
// Whether a marker is live is decided by its lock, never by its name (a
// process id in a name may belong to an unrelated process by now).
//
// A marker is created exclusively, private to the user (0600), without
// following a link, and appears under its name only once it is locked, so
// that no other process can see it unlocked.
class CLivenessFile {
public:
    CLivenessFile() = default;
    ~CLivenessFile();
    CLivenessFile(const CLivenessFile&) = delete;
    CLivenessFile& operator=(const CLivenessFile&) = delete;

    // Creates and locks the marker. False, with the last error set, when a
    // file of that name exists (ERROR_FILE_EXISTS) or the marker cannot be
    // made. An open marker is closed first.
    bool Create(const CString& path);
    // Deletes the marker (when the name still refers to it) and releases it.
    void Close();
    bool IsOpen() const { return m_fd.IsValid(); }
    const CString& GetPath() const { return m_path; }

    enum class Probe {
        Live,        // its creator holds it: left alone
        Removed,     // abandoned, and deleted now
        NotRemoved,  // abandoned, but it could not be deleted
        NotAMarker,  // not a regular file of this user (a link, a folder...): left alone
        Gone,        // no longer there, or its name now names a new marker:
                     // its creator removed it (a clean exit), nothing was removed
    };
    // Deletes the marker at `path` unless a live process holds it. The check
    // and the deletion happen under the marker's lock, so a live marker is
    // never deleted.
    static Probe RemoveIfAbandoned(const CString& path);

private:
    CUniqueFd m_fd;
    CString m_path;
};

class CNamedMutex {
public:
    CNamedMutex() = default;
    ~CNamedMutex();
    CNamedMutex(const CNamedMutex&) = delete;
    CNamedMutex& operator=(const CNamedMutex&) = delete;

    // Creates or opens the mutex of this name (not owned). '\' and '/' in the
    // name cannot make it leave the runtime folder. False, with the last
    // error set, when the name is empty or the lock file cannot be opened. An
    // open mutex is closed first.
    bool Open(const CString& name);
    // Releases the mutex when this object holds it, then closes it.
    void Close();
    bool IsOpen() const { return m_fd.IsValid(); }

    // WAIT_OBJECT_0 when the calling thread now owns the mutex (again, when it
    // already did), WAIT_TIMEOUT when it could not be had in time, WAIT_FAILED
    // with the last error set when the mutex is not open or the lock fails.
    DWORD Wait(DWORD milliseconds);
    // Gives up one level of ownership; the mutex is free when the owner has
    // released it as often as it took it. FALSE with ERROR_NOT_OWNER when
    // the calling thread does not own it.
    bool Release();

    // The lock file of a name (in the runtime folder); empty when there is
    // no usable runtime folder.
    static CString LockFilePath(const CString& name);

private:
    CUniqueFd m_fd;
    // Threads of this process take this first, then the file lock.
    std::timed_mutex m_threadLock;
    std::atomic<DWORD> m_ownerThread{0};
    unsigned m_depth = 0;  // touched only by the owner
};

}  // namespace winx
