#pragma once
// CAutoUpdateTaskRunner: the request queue and thread of one web-editor
// package updater.
//
// A request word packs three bytes: bits 0-7 the use-latest value to
// apply, bits 8-15 "check for an update", bits 16-23 "apply the
// configuration". Posts merge until the thread takes them: the check and
// apply bytes are or-ed, the value is that of the last word that asks to
// apply (a plain check leaves it). So two posts before the thread wakes
// give one run.
//
// Ownership: a member of its updater, which runs the requests.
// Threads: Post from any thread; Take and Wait on the runner thread; Start
// and Shutdown on the owner's thread.

#include "qbclient/core/threads/QBThread.h"

#include "platform/Types.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

class CAutoUpdateTaskRunner {
public:
    static constexpr DWORD kCheck = 0x100;
    static constexpr DWORD kApply = 0x10000;

    struct Request {
        BYTE value = 0;
        bool check = false;
        bool apply = false;
    };

    CAutoUpdateTaskRunner() = default;
    CAutoUpdateTaskRunner(const CAutoUpdateTaskRunner&) = delete;
    CAutoUpdateTaskRunner& operator=(const CAutoUpdateTaskRunner&) = delete;

    void Post(DWORD word);
    // The merged pending request, cleared.
    Request Take();
    // Waits until a post (or Shutdown) wakes the runner.
    void WaitForWake();

    bool IsRunning() const { return m_running.load(); }
    CQBThread& Thread() { return m_thread; }
    // Ends the loop: clears the running flag and wakes the thread.
    void Shutdown();

private:
    std::mutex m_requestLock;
    BYTE m_value = 0;
    BYTE m_check = 0;
    BYTE m_apply = 0;
    CQBThread m_thread;
    std::atomic<bool> m_running{true};
    bool m_wake = false;
    std::mutex m_wakeLock;
    std::condition_variable m_wakeCondition;
};
