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

CGetResourcesDelegate::CGetResourcesDelegate(CQBBase& base, void* context, ResourceList resources, int scope,
                                             bool allData)
    : m_base(base),
      m_context(context),
      m_database(base),
      m_resources(std::move(resources)),
      m_scope(scope),
      m_allData(allData)
{
    SyncLogDebug(u"CGetResourcesDelegate::ctor: %08x\n", static_cast<UINT>(reinterpret_cast<std::uintptr_t>(this)));
}

CGetResourcesDelegate::~CGetResourcesDelegate()
{
    SyncLogDebug(u"CGetResourcesDelegate::dtor: %08x\n", static_cast<UINT>(reinterpret_cast<std::uintptr_t>(this)));
}

bool CGetResourcesDelegate::StopRequested()
{
    if (SyncContext().IsStopRequested())
        m_stopped = true;
    return m_stopped;
}

bool CGetResourcesDelegate::Execute(CNoteStoreClient& client)
{
    if (m_resources.empty())
        return true;
    if (!GetResources(client))
        return false;
    try {
        const int32_t threshold = SyncContext().m_batchThreshold.load();
        if (threshold > 0)
            GetResourcesBatch(client, static_cast<UINT>(threshold));
        else
            GetResourcesOneByOne(client);
    } catch (...) {
        m_writers.WaitForAll();
        throw;
    }
    return m_writers.WaitForAll();
}

bool CGetResourcesDelegate::GetResources(CNoteStoreClient& client)
{
    // The business's resources live on the business's shard.
    if (m_scope == kBusinessNoteContext)
        return client.ConnectToBusinessShard(&m_database);
    if (m_scope <= 0 || !m_base.IsInList(static_cast<UINT>(m_scope), m_base.Aid(AttrDict::LINKED_NOTEBOOKS)))
        return true;
    if (client.ConnectToSharedNotebookShard(&m_database, static_cast<UINT>(m_scope)))
        return true;
    SyncLogError(u"[GetResources] Unable to connect shared notebook shard .");
    return false;
}

void CGetResourcesDelegate::SplitHuge(CResourceFetcher& fetcher, Resource& resource)
{
    const UINT huge = static_cast<UINT>(std::max(SyncContext().m_hugeResourceThreshold.load(), 0));
    if (huge == 0 || resource.data.size <= 0 || static_cast<UINT>(resource.data.size) <= huge)
        return;
    if (fetcher.NeedsData(fetcher.LocalUid(resource.guid), resource))
        m_hugeResources.push_back(resource);
    resource.__isset.data = false;
}

void CGetResourcesDelegate::GetResourcesBatch(CNoteStoreClient& client, UINT threshold)
{
    if (StopRequested())
        return;
    SyncLogInfo(u"[GetResourcesBatch] Retrieving %u %s", static_cast<UINT>(m_resources.size()),
                m_resources.size() == 1 ? u"resource" : u"resources");
    CResourceFetcher fetcher(m_base, client, !m_allData);
    size_t next = 0;
    while (next < m_resources.size()) {
        const size_t first = next;
        COrbisCallList calls;
        UINT batchBytes = 0;
        {
            CBatchedRequest batch(client);
            {
                CBatchSnapshot snapshot(m_base);
                // At least one resource per batch.
                do {
                    if (StopRequested())
                        return;
                    Resource& resource = *m_resources[next++];
                    SyncLogInfo(u"[GetResourcesBatch] Retrieving resource \"%S\"",
                                resource.attributes.fileName.c_str());
                    SyncLogInfo(u"* guid={%S}", resource.guid.c_str());
                    SplitHuge(fetcher, resource);
                    batchBytes += fetcher.QueueGetResource(resource, calls);
                    SyncProgressStep(1);
                } while (next < m_resources.size() && batchBytes < threshold);
            }
            batch.Send();
        }
        if (!calls.empty()) {
            CString size;
            FormatByteSize(size, batchBytes, 0);
            SyncLogDebug(u"CGetResourcesDelegate::GetResources: batch of %u calls, size=%s\n",
                         static_cast<UINT>(calls.size()), size.GetString());
            SyncLogInfo(u"[GetResourcesBatch] Submitting a batch of %u resource calls, size=%s",
                        static_cast<UINT>(calls.size()), size.GetString());
            CString label;
            label.Format(u"CGetResourcesDelegate::GetNotes: batch of %u calls, size=%s, executed in ",
                         static_cast<UINT>(calls.size()), size.GetString());
            CBlockProfile profile(label, u"\n");
            RunPendingOrbisCalls(calls, client);
        }
        SubmitResourcesForWriting(first, next);
    }
}

void CGetResourcesDelegate::GetResourcesOneByOne(CNoteStoreClient& client)
{
    if (StopRequested())
        return;
    SyncLogInfo(u"[GetResourcesOneByOne] Retrieving %u %s", static_cast<UINT>(m_resources.size()),
                m_resources.size() == 1 ? u"resource" : u"resources");
    CResourceFetcher fetcher(m_base, client, !m_allData);
    size_t next = 0;
    while (next < m_resources.size()) {
        const size_t first = next;
        ULONGLONG groupBytes = 0;
        while (next < m_resources.size() && groupBytes < kOneByOneGroupBytes) {
            if (StopRequested())
                return;
            Resource& resource = *m_resources[next++];
            SyncLogInfo(u"[GetResourcesOneByOne] Retrieving resource \"%S\"", resource.attributes.fileName.c_str());
            SyncLogInfo(u"* guid={%S}", resource.guid.c_str());
            const UINT local = fetcher.LocalUid(resource.guid);
            const bool withData = fetcher.NeedsData(local, resource);
            const bool withRecognition = fetcher.NeedsRecognition(local, resource);
            const bool withAlternateData = fetcher.NeedsAlternateData(local, resource);
            const auto sizeOf = [](bool wanted, int32_t size) { return wanted && size > 0 ? static_cast<UINT>(size) : 0u; };
            const ULONGLONG bytes = kCallOverheadBytes + sizeOf(withData, resource.data.size) +
                                    sizeOf(withRecognition, resource.recognition.size) +
                                    sizeOf(withAlternateData, resource.alternateData.size);
            CString size;
            FormatByteSize(size, bytes, 0);
            SyncLogInfo(u"* total data size=%s", size.GetString());
            Resource answer;
            client.getResource(answer, resource.guid, withData, withRecognition, true, withAlternateData);
            resource = std::move(answer);
            SyncProgressStep(1);
            groupBytes += bytes;
        }
        SubmitResourcesForWriting(first, next);
    }
}

void CGetResourcesDelegate::SubmitResourcesForWriting(size_t first, size_t last)
{
    ResourceList batch;
    for (size_t i = first; i < last && i < m_resources.size(); ++i)
        if (m_resources[i])
            batch.push_back(std::move(m_resources[i]));
    if (batch.empty())
        return;
    SyncLogInfo(u"[GetResourcesTask] Submitting %u resources for writing", static_cast<UINT>(batch.size()));
    CRefCountPtr<CSyncBaseWriterTask> task(new CSyncResourceWriterTask(&m_base, m_context, std::move(batch), m_scope));
    if (GetSyncBaseWriter()->AddTask(task.Get(), CSyncLog::GetThreadSyncLogValue()))
        m_writers.Add(task.Get());
}

bool CGetResourcesDelegate::DownloadHugeResources()
{
    return DownloadAndQueueHugeResources(m_hugeResources, m_base, m_context, m_scope, m_writers);
}

ResourceList CGetResourcesDelegate::TakeRemaining()
{
    return TakeNonNull(m_resources);
}

// ---------------------------------------------------------------------------
// The task

CSyncGetResourcesTask::CSyncGetResourcesTask(CQBBase* base, void* context, ResourceList resources, int scope,
                                             ISyncGetResourcesTaskCallback* callback, bool allData)
    : CSyncTask(base, context, u"syncGetResourcesTask"), m_scope(scope), m_callback(callback), m_allData(allData)
{
    m_resources = TakeNonNull(resources);
}

DWORD CSyncGetResourcesTask::Run()
{
    RunDownloadTask(
        *this, u"CSyncGetResourcesTask",
        [&] {
            if (m_callback)
                m_callback->OnSyncGetResourcesTaskStarted(*this);
        },
        [&] { return Download(); },
        [&] {
            if (m_callback)
                m_callback->OnSyncGetResourcesTaskStopped(*this);
        });
    return 0;
}

bool CSyncGetResourcesTask::Download()
{
    return DownloadThroughDelegates<CGetResourcesDelegate>(*this, u"GetResourcesTask", u"resources", m_resources, m_writtenUids, [&](auto work) {
        return new CGetResourcesDelegate(*GetBase(), GetContext(), std::move(work), m_scope, m_allData);
    });
}

}  // namespace qbsync
