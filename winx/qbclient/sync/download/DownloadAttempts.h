#pragma once
// The connection attempts of a download task: a connection that failed
// with a time-out or a reset is tried again after a second, at most twice;
// any other failure, or a stop request, ends the task's download.

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/core/lifetime/RefCount.h"
#include "qbclient/store/values/UidVector.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/base/SyncTask.h"

#include "platform/Http.h"
#include "platform/Thread.h"
#include "platform/Types.h"

#include <memory>
#include <utility>
#include <vector>

namespace qbsync {

inline constexpr unsigned kMaxDownloadRetries = 2;
inline constexpr DWORD kDownloadRetryPauseMs = 1000;

// `attempt(DWORD& transportError)` makes one connection and gives true when
// it connected and its work completed; `takeBack()` recovers the work a
// failed attempt left before the next one. `what` names the work in the
// retry line ("notes", "resources").
template <class Attempt, class TakeBack>
bool RunDownloadAttempts(const char16_t* task, const char16_t* what, Attempt&& attempt, TakeBack&& takeBack)
{
    for (unsigned retries = 0;;) {
        if (SyncContext().IsStopRequested())
            return false;
        DWORD error = 0;
        if (attempt(error))
            return true;
        if ((error != ERROR_INTERNET_TIMEOUT && error != ERROR_INTERNET_CONNECTION_RESET) ||
            retries >= kMaxDownloadRetries)
            return false;
        ++retries;
        SyncLogInfo(u"[%s] Retrying connection, attempt %u of %u (%s)", task, retries, kMaxDownloadRetries, what);
        takeBack();
        Sleep(kDownloadRetryPauseMs);
    }
}

// The non-null entries of `items`, moved out; `items` is left empty.
template <class Item>
std::vector<std::unique_ptr<Item>> TakeNonNull(std::vector<std::unique_ptr<Item>>& items)
{
    std::vector<std::unique_ptr<Item>> taken;
    for (auto& item : items)
        if (item)
            taken.push_back(std::move(item));
    items.clear();
    return taken;
}

// The download of a task through one delegate per connection attempt:
// `make(items)` builds the delegate from the work left (which it takes
// over); after a connection that completed, the delegate's huge resources
// follow. The written uids and byte counts go to the task. True when an
// attempt completed without a stop request cutting it short.
template <class Delegate, class Items, class Make>
bool DownloadThroughDelegates(CSyncTask& task, const char16_t* taskName, const char16_t* what, Items& items,
                              CUidVector& written, Make&& make)
{
    CRefCountPtr<Delegate> delegate;
    bool stopped = false;
    const auto attempt = [&](DWORD& transportError) {
        CNoteStoreClient client;
        delegate = CRefCountPtr<Delegate>(make(std::move(items)));
        CQBBaseNoteDatabase database(*task.GetBase());
        const bool connected = client.ConnectDefault(&database, delegate.Get());
        if (connected)
            delegate->DownloadHugeResources();  // their items are stored: the huge bodies can follow
        delegate->GetWriterTasks().CollectWrittenUids(written);
        task.m_bytesReceived += client.TakeBytesReceived();
        task.m_bytesSent += client.TakeBytesSent();
        transportError = client.GetLastTransportError();
        stopped = delegate->WasStopped();
        return connected;
    };
    const auto takeBack = [&] { items = delegate->TakeRemaining(); };
    return RunDownloadAttempts(taskName, what, attempt, takeBack) && !stopped;
}

// The Run of a download task: the owner told of the start, the download,
// the final state (a download that did not complete, also one a stop cut
// short, leaves items unstored: Failed), then the owner told of the end
// before the done event.
template <class Started, class Download, class Stopped>
void RunDownloadTask(CSyncTask& task, const char16_t* className, Started&& started, Download&& download,
                     Stopped&& stopped)
{
    CSyncTaskRun run(task, className);
    started();
    bool succeeded = false;
    try {
        succeeded = download();
    } catch (const CSyncException&) {
        succeeded = false;
    }
    run.Finish(succeeded);
    if (!succeeded)
        task.SetState(SyncTaskState::Failed);
    stopped();
}

}  // namespace qbsync
