#pragma once
// The on-demand worker that runs shared requests one at a time in arrival
// order (the edit locks' and the note viewers' workers): a FIFO queue and
// the slot of the request being run, both under the queue lock, which is
// never held while a request runs.

#include "qbclient/sync/single/IdleExitThread.h"

#include <algorithm>
#include <deque>
#include <memory>

namespace qbsync {

template <class Request>
class CFifoRequestThread : public CIdleExitThread {
public:
    using RequestPtr = std::shared_ptr<Request>;

    static constexpr DWORD kIdleLimitMs = 15000;

    using CIdleExitThread::CIdleExitThread;
    ~CFifoRequestThread() override
    {
        StopWorker();
        DiscardQueuedRequests();
    }

    // Removes every queued request without running it; the running one is
    // left alone.
    void DiscardQueuedRequests()
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_queue.clear();
    }

    // Whether `test` holds for the running request or a queued one.
    template <class Test>
    bool AnyPending(Test&& test) const
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        return (m_current && test(*m_current)) ||
               std::any_of(m_queue.begin(), m_queue.end(), [&](const RequestPtr& request) { return test(*request); });
    }
    // Calls `visit` for the running request and each queued one.
    template <class Visit>
    void ForEachPending(Visit&& visit) const
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        if (m_current)
            visit(*m_current);
        for (const RequestPtr& request : m_queue)
            visit(*request);
    }

protected:
    // Appends the request and wakes or starts the worker.
    void Enqueue(RequestPtr request)
    {
        {
            std::lock_guard<std::mutex> guard(m_queueLock);
            m_queue.push_back(std::move(request));
            OnWorkQueuedLocked();
        }
        EnsureRunning();
    }
    virtual void RunRequest(Request& request) = 0;

    DWORD IdleLimitMs() const override { return kIdleLimitMs; }
    bool HasQueuedWorkLocked() const override { return !m_queue.empty(); }
    void RunQueuedWork() override
    {
        for (;;) {
            RequestPtr request;
            {
                std::lock_guard<std::mutex> guard(m_queueLock);
                if (m_queue.empty())
                    return;
                request = m_current = m_queue.front();
                m_queue.pop_front();
            }
            RunRequest(*request);
            {
                std::lock_guard<std::mutex> guard(m_queueLock);
                m_current.reset();
            }
            TouchActivity();
            if (IsStopRequested() || IsTerminating())
                return;
        }
    }

private:
    std::deque<RequestPtr> m_queue;  // m_queueLock
    RequestPtr m_current;            // m_queueLock
};

}  // namespace qbsync
