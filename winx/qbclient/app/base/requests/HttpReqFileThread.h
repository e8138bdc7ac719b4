#pragma once
// CHttpReqFileThread: downloads files in the background for feature
// controllers (the AI feature's configuration file, designs from the design
// tool), newest request first, with connection time-outs, cancellation of
// every task, and the file name the server suggests.
//
// The suggested name comes from the response's Content-Disposition header
// and is made safe before any handler sees it: quotes, further parameters
// and folder parts are removed and the name is cleaned like every file name
// from outside, so a handler can put it into its folder as it is.

#include "platform/String.h"
#include "qbclient/app/base/requests/HttpRequestQueue.h"
#include "qbclient/core/lifetime/RefCount.h"
#include "qbclient/core/net/UrlLoader.h"

#include <atomic>

class CBuffer;

// Implemented by the file thread's clients; every call comes on the worker.
class IHttpDownloadFileNotificationHandler {
public:
    // Asked before each download; true skips the task.
    virtual bool OnDownloadStart(const CString& url, int parameter) = 0;
    // The body arrived. The buffer is freed when the call returns.
    virtual void OnDownloadEnd(CBuffer& response, const CString& url, const CString& fileName, int parameter) = 0;
    // The download failed (not called for skipped or cancelled tasks).
    virtual void OnDownloadFailed(const CString& url, int parameter) = 0;

protected:
    ~IHttpDownloadFileNotificationHandler() = default;
};

// One file download: its own loader callback, so that cancelling it stops a
// running transfer at the next progress notification.
class CRequestFileTask : public IUrlLoaderCallback, public CRefCount<CRequestFileTask> {
public:
    CRequestFileTask(CString url, int parameter) : m_url(std::move(url)), m_parameter(parameter) {}

    const CString& GetUrl() const { return m_url; }
    int GetParameter() const { return m_parameter; }
    bool IsCancelled() const { return m_cancel.load(); }
    void Cancel() { m_cancel.store(true); }

    void OnUrlLoaderStarting(CUrlLoader*, const char16_t*, DWORD) override {}
    void OnUrlLoaderProgress(CUrlLoader*, DWORD, DWORD, bool& cancel) override { cancel = m_cancel.load(); }
    void OnUrlLoaderError(CUrlLoader*, DWORD) override {}
    void OnUrlLoaderFinished(CUrlLoader*, bool) override {}

private:
    CString m_url;
    int m_parameter;
    std::atomic<bool> m_cancel{false};
};

class CHttpReqFileThread : public CHttpRequestQueue<CRequestFileTask> {
public:
    // Results of one download.
    enum DownloadResult : int { kDelivered = 0, kFailed = 1, kSkipped = 2 };

    CHttpReqFileThread() = default;
    ~CHttpReqFileThread() override { Stop(); }

    // Keeps the handler and the time-outs (seconds, 0 for the default; they
    // apply from the next task on) and starts the worker unless it runs.
    bool Start(IHttpDownloadFileNotificationHandler* handler, int connectTimeout, int sendTimeout,
               int receiveTimeout);
    void AddTask(const CString& url, int parameter);
    // Cancels the running task and every queued one; queued tasks are
    // skipped when their turn comes, tasks added later run normally.
    void CancelAll();
    // Stops the worker, drops the queued tasks and forgets the handler. It
    // can be started again.
    void Stop();

protected:
    void OnTaskTaken(CRequestFileTask* task) override { m_current = task; }
    void Serve(CRequestFileTask& task) override;

private:
    DownloadResult DownloadTask(CRequestFileTask& task);

    std::atomic<IHttpDownloadFileNotificationHandler*> m_handler{nullptr};
    CRequestFileTask* m_current = nullptr;  // guarded by m_lock
    std::atomic<int> m_connectTimeout{0};
    std::atomic<int> m_sendTimeout{0};
    std::atomic<int> m_receiveTimeout{0};
};

// The file name a Content-Disposition header suggests: the "filename="
// value, else the "UTF-8''" one (percent-decoded UTF-8), without quotes,
// further parameters or folder parts, cleaned for use as a file name. Empty
// when the header names none usable.
CString GetContentDispositionFileName(const CString& header);
