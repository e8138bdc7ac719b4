#pragma once
// The unit of work of one store connection run: a reference-counted delegate
// whose Execute makes the calls (through the connection's timed wrappers)
// and whose Complete hands the result back. The done event (manual reset,
// created not signalled) is how a requester on another thread learns that
// the run is over.
//
// And the observer of a connection's runs: told when a run begins (after
// the connection reset its state) and when it ends (after Complete, and
// also when an exception leaves the run).

#include "qbclient/core/lifetime/RefCount.h"

#include "platform/Handle.h"
#include "platform/Sync.h"

#include <atomic>

namespace qbsync {

template <class Client, class Self>
class CServiceCallDelegateT : public CRefCount<Self> {
public:
    CServiceCallDelegateT() : m_doneEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

    // Makes the calls; the run's result.
    virtual bool Execute(Client& client) = 0;
    // Keeps the result and wakes the requester.
    virtual void Complete(bool result)
    {
        m_result.store(result);
        if (m_doneEvent.IsValid())
            SetEvent(m_doneEvent.Get());
    }
    HANDLE GetDoneEvent() const { return m_doneEvent.Get(); }
    bool GetResult() const { return m_result.load(); }

private:
    winx::CHandle m_doneEvent;
    std::atomic<bool> m_result{false};
};

template <class Client, class Delegate>
class IServiceRunCallbackT {
public:
    virtual void OnRunBegin(Client& client, Delegate& delegate) = 0;
    virtual void OnRunEnd(Client& client, Delegate& delegate) = 0;

protected:
    ~IServiceRunCallbackT() = default;
};

}  // namespace qbsync
