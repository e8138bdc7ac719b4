#include "qbclient/sync/download/GetResourcesTask.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/text/FormatByteSize.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/BlockProfile.h"
#include "qbclient/sync/base/SyncException.h"
#include "qbclient/sync/download/DownloadAttempts.h"
#include "qbclient/sync/download/HugeResourceDownload.h"
#include "qbclient/sync/download/NoteSaver.h"

#include <algorithm>

namespace qbsync {

using quillbox::orbis::Resource;

// ---------------------------------------------------------------------------
// The resource writer

CSyncResourceWriterTask::CSyncResourceWriterTask(CQBBase* base, void* context, ResourceList resources, int scope)
    : CSyncBaseWriterTask(base, context, u"resourceWriterTask"), m_resources(std::move(resources)), m_scope(scope)
{
}

bool CSyncResourceWriterTask::Execute()
{
    SyncLogDebug(u"CSyncResourceWriterTask::Execute: %u resource(s)\n", static_cast<UINT>(m_resources.size()));
    return WriteResources();
}

bool CSyncResourceWriterTask::WriteResources()
{
    CString label;
    label.Format(u"CSyncResourceWriterTask::WriteResources: %u resource(s) written in ",
                 static_cast<UINT>(m_resources.size()));
    CBlockProfile profile(label, u"\n");
    if (m_resources.empty())
        return true;
    SyncLogInfo(u"Writing %u resources", static_cast<UINT>(m_resources.size()));
    CQBBase& base = *GetBase();
    CSharedLockGuard hold(&base.GetLock());
    CTran tran(&base);
    OrbisNoteSaver saver(base, nullptr);
    for (const auto& resource : m_resources) {
        if (!saver.SaveResource(tran, *resource, m_scope))
            SyncLogError(u"Failed to save resource \"%S\"", resource->guid.c_str());
    }
    if (!Commit(tran, u"writeResources", 0))
        return false;
    m_writtenUids.InsertAll(saver.GetSavedItems());
    m_resources.clear();
    return true;
}

// ---------------------------------------------------------------------------
// The delegate of one connection attempt

CGetResourcesDelegate::CGetResourcesDelegate(CQBBase& base, void* context, ResourceList resources, int scope)
    : m_base(base), m_context(context), m_resources(std::move(resources)), m_scope(scope)
{
}

bool CGetResourcesDelegate::Execute(CNoteStoreClient& client)
{
    if (m_resources.empty())
        return true;
    try {
        GetResources(client, static_cast<UINT>(std::max(SyncContext().m_batchThreshold.load(), 0)));
    } catch (...) {
        m_writers.WaitForAll();
        throw;
    }
    return m_writers.WaitForAll();
}

void CGetResourcesDelegate::GetResources(CNoteStoreClient& client, UINT threshold)
{
    CResourceFetcher fetcher(m_base, client, true);
    const UINT huge = static_cast<UINT>(std::max(SyncContext().m_hugeResourceThreshold.load(), 0));
    size_t next = 0;
    while (next < m_resources.size()) {
        if (SyncContext().IsStopRequested()) {
            m_stopped = true;
            return;
        }
        const size_t first = next;
        COrbisCallList calls;
        UINT batchBytes = 0;
        {
            CBatchedRequest batch(client);
            // At least one resource per batch, also at threshold 0.
            do {
                Resource& resource = *m_resources[next++];
                if (huge != 0 && resource.data.size > 0 && static_cast<UINT>(resource.data.size) > huge) {
                    if (fetcher.NeedsData(fetcher.LocalUid(resource.guid), resource))
                        m_hugeResources.push_back(resource);
                    resource.__isset.data = false;
                }
                batchBytes += fetcher.QueueGetResource(resource, calls);
            } while (next < m_resources.size() && batchBytes < threshold);
            batch.Send();
        }
        if (!calls.empty()) {
            CString size;
            FormatByteSize(size, batchBytes, 0);
            SyncLogInfo(u"[GetResourcesBatch] Submitting a batch of %u resource calls, size=%s",
                        static_cast<UINT>(calls.size()), size.GetString());
            RunPendingOrbisCalls(calls, client);
        }
        ResourceList batchResources;
        for (size_t i = first; i < next; ++i)
            batchResources.push_back(std::move(m_resources[i]));
        CRefCountPtr<CSyncBaseWriterTask> task(
            new CSyncResourceWriterTask(&m_base, m_context, std::move(batchResources), m_scope));
        if (GetSyncBaseWriter()->AddTask(task.Get(), CSyncLog::GetThreadSyncLogValue()))
            m_writers.Add(task.Get());
    }
}

bool CGetResourcesDelegate::DownloadHugeResources()
{
    return DownloadAndQueueHugeResources(m_hugeResources, m_base, m_context, m_scope, m_writers);
}

ResourceList CGetResourcesDelegate::TakeRemainingResources()
{
    ResourceList remaining;
    for (auto& resource : m_resources)
        if (resource)
            remaining.push_back(std::move(resource));
    m_resources.clear();
    return remaining;
}

// ---------------------------------------------------------------------------
// The task

CSyncGetResourcesTask::CSyncGetResourcesTask(CQBBase* base, void* context, ResourceList resources, int scope,
                                             ISyncGetResourcesTaskCallback* callback)
    : CSyncTask(base, context, u"syncGetResourcesTask"), m_scope(scope), m_callback(callback)
{
    for (auto& resource : resources)
        if (resource)
            m_resources.push_back(std::move(resource));
}

DWORD CSyncGetResourcesTask::Run()
{
    CSyncTaskRun run(*this, u"CSyncGetResourcesTask");
    if (m_callback)
        m_callback->OnSyncGetResourcesTaskStarted(*this);
    bool succeeded = false;
    try {
        succeeded = Download();
    } catch (const CSyncException&) {
        succeeded = false;
    }
    run.Finish(succeeded);
    if (!succeeded)
        SetState(SyncTaskState::Failed);
    if (m_callback)
        m_callback->OnSyncGetResourcesTaskStopped(*this);
    return 0;
}

bool CSyncGetResourcesTask::Download()
{
    CRefCountPtr<CGetResourcesDelegate> delegate;
    bool stopped = false;
    const auto attempt = [&](DWORD& transportError) {
        CNoteStoreClient client;
        delegate = CRefCountPtr<CGetResourcesDelegate>(
            new CGetResourcesDelegate(*GetBase(), GetContext(), std::move(m_resources), m_scope));
        CQBBaseNoteDatabase database(*GetBase());
        const bool connected = client.ConnectDefault(&database, delegate.Get());
        if (connected)
            delegate->DownloadHugeResources();
        delegate->GetWriterTasks().CollectWrittenUids(m_writtenUids);
        m_bytesReceived += client.TakeBytesReceived();
        m_bytesSent += client.TakeBytesSent();
        transportError = client.GetLastTransportError();
        stopped = delegate->WasStopped();
        return connected;
    };
    const auto takeBack = [&] { m_resources = delegate->TakeRemainingResources(); };
    return RunDownloadAttempts(u"GetResourcesTask", u"resources", attempt, takeBack) && !stopped;
}

}  // namespace qbsync
