#pragma once
// The session's directory of windows that other processes can reach, and
// the handle blocks that keep window handles unique across the session.
//
// Window handles are 32-bit values. Every process that creates windows takes
// a block of them from the session (the high 16 bits, 1 to 0xFFFF; the low
// 16 bits count up in steps of 2 within the block), so that a handle names
// one window in the whole session and a handle handed over by another process
// never collides with one of this process.
//
// Windows that take messages from other processes are published here with
// their handle, process, thread, class name and title; FindWindowW of another
// process looks them up here. The directory is a small SQLite file
// ("windows/windows.db" in the runtime folder, which only the user can enter).
//
// Liveness: each process that takes a block or publishes a window holds a
// marker ("windows/<pid>.live", a CLivenessFile) for as long as it runs. A
// record whose process holds no marker any more is dropped, never trusted:
// the process ended, however it ended. A new process that finds records
// under its own process id drops them first, since they belong to an earlier
// process with the same id.
//
// All calls are thread-safe; none waits on another process for longer than
// the database's busy time-out (2 s).

#include "platform/Ipc.h"
#include "platform/Types.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace winx {

struct PublishedWindow {
    std::uint32_t handle = 0;
    DWORD processId = 0;
    DWORD threadId = 0;
    std::u16string className;
    std::u16string title;
};

// Window class names compare without regard to the case of ASCII letters:
// the key a name is compared by.
std::u16string WindowClassKey(std::u16string_view className);

class CWindowDirectory {
public:
    // The process's directory; null once the process is ending (after its
    // destruction at exit).
    static CWindowDirectory* Instance();

    CWindowDirectory() = default;
    ~CWindowDirectory();
    CWindowDirectory(const CWindowDirectory&) = delete;
    CWindowDirectory& operator=(const CWindowDirectory&) = delete;

    // Makes the folder, the database and this process's marker ready. False,
    // with the last error set, when the directory cannot be used.
    bool Open();

    // A handle block for this process (the high 16 bits of the handles it
    // may issue): the next one the session has not given out, or, once the
    // counter went round, one whose process no longer runs. 0 with the last
    // error set when none can be had.
    std::uint16_t AllocateHandleBlock();

    // Publishes a window of this process (its process id is this process's).
    bool Publish(const PublishedWindow& window);
    void Withdraw(std::uint32_t handle);
    void SetTitle(std::uint32_t handle, std::u16string_view title);

    // The record of a handle whose process still runs.
    std::optional<PublishedWindow> Find(std::uint32_t handle);
    // Windows of other processes that still run, with the class (any class
    // when null) and the title (any title when null), the most recently
    // published first.
    std::vector<PublishedWindow> FindOthers(const std::u16string* className, const std::u16string* title);

    // Whether the process still runs; when it does not, its records are
    // dropped now.
    bool IsProcessLive(DWORD processId);

    // Paths in the directory's folder (native); empty when there is no
    // usable runtime folder.
    static std::string FolderPath();
    static std::string EndpointPath(DWORD processId);
    static std::string MarkerPath(DWORD processId);

private:
    // Opens the database and makes this process's marker (the lock is held).
    bool EnsureReady();
    bool EnsureOwnMarker();
    bool Execute(const char* sql);
    bool IsLiveLocked(DWORD processId);
    void DropProcessLocked(DWORD processId);
    void CloseLocked();

    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
    std::string m_path;  // of the open database
    CLivenessFile m_marker;
};

}  // namespace winx
