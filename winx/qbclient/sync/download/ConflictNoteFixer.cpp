#include "qbclient/sync/download/ConflictNoteFixer.h"

#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/account/AccountQueries.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/SyncContext.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/HugeResourceDownload.h"
#include "qbclient/sync/download/ServiceNoteBuilder.h"

#include <cstring>

namespace qbsync {

namespace {

// Resource records by data size and hash, with recognition data.
constexpr UINT kMissingResourceMode = kBuildDataByHashAlways | kBuildAlwaysRecognition;
constexpr UINT kResourceLinkAfl = 0x50;

}  // namespace

CSyncFixConflictNoteResourceTask::CSyncFixConflictNoteResourceTask(CQBBase* base, void* context, UINT firstNote,
                                                                   UINT secondNote)
    : CSyncTask(base, context, u"SyncFixConflictNoteResourceTask"), m_firstNote(firstNote), m_secondNote(secondNote)
{
}

DWORD CSyncFixConflictNoteResourceTask::Run()
{
    CSyncTaskRun run(*this, u"CSyncFixConflictNoteResourceTask");
    run.Finish(!CollectMissingResources() || DownloadConflictNoteResource());
    return 0;
}

bool CSyncFixConflictNoteResourceTask::CollectMissingResources()
{
    if (m_firstNote == 0)
        return false;
    CQBBase& base = *GetBase();
    std::vector<UINT> resources;
    base.CBase::GetLinks(m_firstNote, base.Aid(AttrDict::RESOURCE), kResourceLinkAfl, resources);
    const CServiceNoteBuilder builder(&base, kMissingResourceMode);
    for (UINT uid : resources) {
        if (base.IsResourceDataAvailable(uid))
            continue;
        auto resource = std::make_unique<quillbox::orbis::Resource>();
        if (builder.BuildResource(*resource, uid))
            m_resources.push_back(std::move(resource));
    }
    return !m_resources.empty();
}

bool CSyncFixConflictNoteResourceTask::DownloadConflictNoteResource()
{
    if (m_resources.empty())
        return true;
    CQBBase& base = *GetBase();
    // The downloader sends the token only to the service's own host.
    const std::optional<HugeResourceDownloader> downloader = AccountHugeResourceDownloader(base);
    if (!downloader)
        return false;
    bool result = true;
    for (const auto& resource : m_resources) {
        if (SyncContext().IsStopRequested()) {
            result = false;
            break;
        }
        const GUID guid = ParseGuid(resource->guid);
        SyncLogInfo(u"CSyncFixConflictNoteResourceTask::DownloadConflictNoteResource guid: %S  START!",
                    resource->guid.c_str());
        auto data = std::make_unique<CMemBlock>();
        if (!DownloadHugeResourceData(*downloader, guid, *data)) {
            SyncLogError(u"CSyncFixConflictNoteResourceTask::DownloadConflictNoteResource download Failed!!");
            continue;
        }
        SyncLogInfo(u"CSyncFixConflictNoteResourceTask::DownloadConflictNoteResource guid: %S  END!!",
                    resource->guid.c_str());
        CRefCountPtr<CSyncBaseWriterTask> task(new CSyncFixConflicNoteResourceWriterTask(
            &base, GetContext(), *resource, std::move(data), m_secondNote));
        if (GetSyncBaseWriter()->AddTask(task.Get(), CSyncLog::GetThreadSyncLogValue()))
            m_writers.Add(task.Get());
    }
    return m_writers.WaitForAll() && result;
}

// ---- the writer task ----

CSyncFixConflicNoteResourceWriterTask::CSyncFixConflicNoteResourceWriterTask(CQBBase* base, void* context,
                                                                             const quillbox::orbis::Resource& resource,
                                                                             std::unique_ptr<CMemBlock> data,
                                                                             UINT targetNote)
    : CSyncBaseWriterTask(base, context, u"FixConflicNoteResourceWriterTask"),
      m_resource(resource),
      m_data(std::move(data)),
      m_targetNote(targetNote)
{
}

bool CSyncFixConflicNoteResourceWriterTask::Execute()
{
    SyncLogDebug(u"CSyncFixConflicNoteResourceWriterTask::Execute: %u bytes\n",
                 static_cast<UINT>(std::max(m_resource.data.size, 0)));
    return AttachConflictNoteResource();
}

bool CSyncFixConflicNoteResourceWriterTask::AttachConflictNoteResource()
{
    CQBBase& base = *GetBase();
    CSharedLockGuard hold(base.GetLock());
    CTran tran(&base);
    CItem* note = tran.GetItem(m_targetNote);
    if (!note)
        return false;
    const std::string& hash = m_resource.data.bodyHash;
    CItem* target = nullptr;
    std::vector<UINT> resources;
    note->GetLinks(base.Aid(AttrDict::RESOURCE), kResourceLinkAfl, resources);
    for (UINT uid : resources) {
        CItem* resource = tran.GetItem(uid);
        if (resource && hash.size() == 16 && !base.IsItemResourceDataAvailable(*resource) &&
            base.IsItemResourceMd5(*resource, reinterpret_cast<const BYTE*>(hash.data()))) {
            target = resource;
            break;
        }
    }
    if (!target) {
        const CString name(std::string_view(m_resource.attributes.fileName));
        target = base.CreateResourceForNote(tran, m_targetNote, name, nullptr, 0);
    }
    if (!target || !base.WriteResourceDataToFile(*target, *m_data))
        return false;
    if (!Commit(tran, u"FixConflicNoteResource", 0))
        return false;
    m_writtenUids.Insert(target->GetUid());
    return true;
}

void CConflictNoteFixer::StartFixResourceTask(CQBBase* base, void* context, UINT firstNote, UINT secondNote)
{
    CRefCountPtr<CSyncTask> task(new CSyncFixConflictNoteResourceTask(base, context, firstNote, secondNote));
    GetSyncThreadPool()->Submit(task.Get(), CSyncLog::GetThreadSyncLogValue(), 0);
}

}  // namespace qbsync
