#pragma once
// CLogListenerThread: the worker that writes the log lines of the browser's
// render process (which has no log file of its own) into the program's log.
//
// It runs rounds of CLogListenerServer: publish the listener's channel, write
// every received line unchanged through the process logger at level 2 (so
// the configured level filters them as any other entry), and after a failed
// round try again a second later, until it is stopped or the application
// terminates.

#include "platform/Handle.h"
#include "qbclient/app/base/ipc/LogListenerServer.h"
#include "qbclient/core/threads/QBThread.h"

#include <atomic>

class CLogListenerThread : public CQBThread, public ILogListenerServerCallback {
public:
    static constexpr DWORD kRetryPauseMs = 1000;

    CLogListenerThread();
    ~CLogListenerThread() override;

    // Starts the thread (stopping a running one first). False, logged, when
    // it cannot be created.
    bool Start();
    // True when it stopped a running thread (and waited for it).
    bool Stop() { return CQBThread::Stop(); }

    void OnLogListenerData(CLogListenerServer& server, int level, const std::string& bytes) override;

protected:
    void RequestStop() override;

private:
    static DWORD ThreadProc(void* self);
    DWORD Run();
    bool IsTerminating() const;

    winx::CHandle m_stopEvent;
    std::atomic<bool> m_stop{false};
    CLogListenerServer m_server;
};
