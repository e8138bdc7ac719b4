#pragma once
// The resource download: resources that changed without their note come
// from the sync chunks without bodies. The get-resources task fetches the
// bodies with getResource calls, many to one request up to the batch
// threshold (huge resources over plain HTTP), and hands each batch to a
// resource writer task, which stores it through the note saver.

#include "qbclient/api/clients/NoteStoreClient.h"
#include "qbclient/store/values/UidVector.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncBaseWriter.h"
#include "qbclient/sync/base/SyncTask.h"
#include "qbclient/sync/download/ResourceFetcher.h"

#include <memory>
#include <vector>

namespace qbsync {

class CSyncGetResourcesTask;

using ResourceList = std::vector<std::unique_ptr<quillbox::orbis::Resource>>;

class ISyncGetResourcesTaskCallback {
public:
    virtual void OnSyncGetResourcesTaskStarted(CSyncGetResourcesTask& task) = 0;
    virtual void OnSyncGetResourcesTaskStopped(CSyncGetResourcesTask& task) = 0;

protected:
    ~ISyncGetResourcesTaskCallback() = default;
};

class CSyncResourceWriterTask : public CSyncBaseWriterTask {
public:
    CSyncResourceWriterTask(CQBBase* base, void* context, ResourceList resources, int scope);
    bool Execute() override;
    // Stores the batch in one transaction; a resource that fails is logged
    // and skipped. The batch stays for a retry when the commit fails.
    bool WriteResources();

private:
    ResourceList m_resources;
    const int m_scope;
};

class CGetResourcesDelegate : public CNoteStoreClientDelegate {
public:
    static constexpr UINT kOneByOneGroupBytes = 5 * 1024 * 1024;
    // The answer of a getResource call beside its bodies.
    static constexpr UINT kCallOverheadBytes = 208;

    CGetResourcesDelegate(CQBBase& base, void* context, ResourceList resources, int scope,
                          bool allData = false);
    ~CGetResourcesDelegate() override;
    bool Execute(CNoteStoreClient& client) override;
    // Huge resources after the batches; false when nothing was done.
    bool DownloadHugeResources();
    ResourceList TakeRemaining();
    bool WasStopped() const { return m_stopped; }
    const CSyncBaseWriterTaskList& GetWriterTasks() const { return m_writers; }

private:
    // Points the client at the shard of the linked notebook; false when
    // that connection fails.
    bool GetResources(CNoteStoreClient& client);
    void GetResourcesBatch(CNoteStoreClient& client, UINT threshold);
    void GetResourcesOneByOne(CNoteStoreClient& client);
    void SubmitResourcesForWriting(size_t first, size_t last);
    // Splits a resource above the huge threshold off for its own download.
    void SplitHuge(CResourceFetcher& fetcher, quillbox::orbis::Resource& resource);
    bool StopRequested();

    CQBBase& m_base;
    void* const m_context;
    CQBBaseNoteDatabase m_database;
    ResourceList m_resources;
    const int m_scope;
    // Fetch every body, whatever the incomplete-sync rules would leave out.
    const bool m_allData;
    std::vector<quillbox::orbis::Resource> m_hugeResources;
    CSyncBaseWriterTaskList m_writers;
    bool m_stopped = false;
};

class CSyncGetResourcesTask : public CSyncTask {
public:
    // Null entries of `resources` are dropped. `scope`: the linked notebook
    // whose resources these are, 0 for the account's own.
    // `allData`: an on-demand download, which wants every body now (the
    // incomplete sync leaves some for later).
    CSyncGetResourcesTask(CQBBase* base, void* context, ResourceList resources, int scope,
                          ISyncGetResourcesTaskCallback* callback, bool allData = false);
    DWORD Run() override;

    CUidVector m_writtenUids;

private:
    bool Download();

    ResourceList m_resources;
    const int m_scope;
    ISyncGetResourcesTaskCallback* const m_callback;
    const bool m_allData;
};

}  // namespace qbsync
