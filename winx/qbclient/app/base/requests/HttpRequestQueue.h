#pragma once
// The worker pattern of the background HTTP request threads: one worker
// thread serves a queue of reference-counted tasks, newest first (the task
// asked for last is the one the user waits for now), and every handler call
// runs on that worker with no lock held.

#include "qbclient/core/threads/QBThread.h"
#include "qbclient/core/lifetime/RefCount.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

template <class Task>
class CHttpRequestQueue : public CQBThread {
public:
    CHttpRequestQueue() = default;
    // A derived class stops the worker in its own destructor, before the
    // members that Serve uses go; tasks still queued are released here.
    ~CHttpRequestQueue() override = default;

protected:
    // Starts the worker under `name` unless it already runs (true then).
    bool StartWorker(const CString& name)
    {
        if (IsRunning())
            return true;
        m_running.store(true);
        SetName(name);
        if (Start(&WorkerProc, this))
            return true;
        m_running.store(false);
        return false;
    }

    // Takes a reference on the task for the queue, appends it and wakes the
    // worker. Tasks may be queued before the worker starts.
    void Enqueue(Task* task)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_queue.emplace_back(task);
        }
        m_wake.notify_one();
    }

    // Stops the worker (a download in progress is finished first) and drops
    // every task still queued. On the worker itself it only asks.
    void StopWorker()
    {
        CQBThread::Stop();
        std::deque<CRefCountPtr<Task>> dropped;
        std::lock_guard<std::mutex> lock(m_lock);
        dropped.swap(m_queue);
    }

    void RequestStop() override
    {
        m_running.store(false);
        std::lock_guard<std::mutex> lock(m_lock);
        m_wake.notify_all();
    }

    // Called with the lock held when the worker takes a task.
    virtual void OnTaskTaken(Task* /*task*/) {}
    // Serves one task on the worker, with no lock held.
    virtual void Serve(Task& task) = 0;

    // Guards the queue (and what derived classes keep beside it).
    std::mutex m_lock;
    std::deque<CRefCountPtr<Task>> m_queue;

private:
    static DWORD WorkerProc(void* self)
    {
        static_cast<CHttpRequestQueue*>(self)->RunLoop();
        return 0;
    }

    void RunLoop()
    {
        while (m_running.load()) {
            CRefCountPtr<Task> task;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_wake.wait(lock, [this] { return !m_queue.empty() || !m_running.load(); });
                if (!m_running.load())
                    break;
                task = std::move(m_queue.back());
                m_queue.pop_back();
                OnTaskTaken(task.Get());
            }
            Serve(*task);
        }
    }

    std::atomic<bool> m_running{false};
    std::condition_variable m_wake;
};
