#pragma once
// The process-wide owner of the log listener thread
// (CSingletonT<CLogListenerController>::Instance()). The application routine
// creates it after the application and log controllers and starts its
// thread; the at-exit list stops and deletes it.

#include "qbclient/app/base/ipc/LogListenerThread.h"
#include "qbclient/core/lifetime/Singleton.h"

class CLogListenerController {
public:
    CLogListenerController();
    ~CLogListenerController();
    CLogListenerController(const CLogListenerController&) = delete;
    CLogListenerController& operator=(const CLogListenerController&) = delete;

    CLogListenerThread& GetThread() { return m_thread; }

private:
    CLogListenerThread m_thread;
};
