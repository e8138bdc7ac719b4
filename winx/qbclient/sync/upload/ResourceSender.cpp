// CSyncSendChanges: resources that changed on their own, and what the
// service derives from a sent resource (recognition data, alternate data,
// search text), collected into writer tasks for the database writer.

#include "qbclient/sync/upload/SyncSendChanges.h"

#include "qbclient/api/clients/ServiceErrorDispatch.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/text/TextFormat.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/SqlFunctions.h"
#include "qbclient/sync/base/SyncLog.h"
#include "qbclient/sync/download/ResourceRecoDataWriterTask.h"
#include "qbclient/sync/download/ServiceNoteBuilder.h"

namespace qbsync {

using quillbox::orbis::Resource;

namespace {

// NOTEBOOK_RESTRICTIONS: no new notes, no note updates.
constexpr UINT kReadOnlyNotebook = 0x6;

}  // namespace

void CSyncSendChanges::SendChangedResources()
{
    for (UINT uid : std::vector<UINT>(m_changedResources.begin(), m_changedResources.end())) {
        SendChangedResource(uid);
        AdvanceSyncProgress(1);
    }
}

void CSyncSendChanges::SendChangedResource(UINT resourceUid)
{
    SyncLogDebug(u"CSyncSendChanges::SendChangedResource: uid=%u\n", resourceUid);
    if (m_sentItemUids.Contains(resourceUid))
        return;
    const UINT note = m_pBase->GetResourceNote(resourceUid);
    if (note == 0) {
        m_skippedItemUids.Insert(resourceUid);
        return;
    }
    const CString resourceName = UploadLogName(m_pBase->GetItemLabel(resourceUid));
    const CString noteName = UploadLogName(m_pBase->GetItemLabel(note));
    GUID noteGuid = GUID_NULL;
    if (!m_pBase->GetItemGuid(note, noteGuid) || noteGuid == GUID_NULL) {
        if (m_pBase->IsInList(note, m_pBase->Aid(AttrDict::ACTIVE_NOTES)))
            SyncLogInfo(u"[SyncSendChanges] Skipping resource \"%s\" of an unsynced note \"%s\"",
                        resourceName.GetString(), noteName.GetString());
        else
            m_skippedItemUids.Insert(resourceUid);
        return;
    }
    const UINT notebook = m_pBase->GetNoteNotebook(note);
    if (notebook == 0) {
        SyncLogInfo(u"[SyncSendChanges] Skipping resource \"%s\" of a note \"%s\" because the note has no notebook",
                    resourceName.GetString(), noteName.GetString());
        m_skippedItemUids.Insert(resourceUid);
        return;
    }
    if (m_pBase->GetUInt(notebook, m_pBase->Aid(AttrDict::NOTEBOOK_RESTRICTIONS)) & kReadOnlyNotebook) {
        SyncLogInfo(u"[SyncSendChanges] Skipping resource \"%s\" of a note \"%s\" because the note is in a "
                    u"read-only notebook",
                    resourceName.GetString(), noteName.GetString());
        m_skippedItemUids.Insert(resourceUid);
        return;
    }
    GUID guid = GUID_NULL;
    if (!m_pBase->GetItemGuid(resourceUid, guid) || guid == GUID_NULL) {
        m_skippedItemUids.Insert(resourceUid);
        return;
    }
    Resource resource;
    if (!CServiceNoteBuilder(m_pBase, kBuildModeUpload).BuildResource(resource, resourceUid))
        return;
    resource.__set_guid(GuidToStdString(guid));
    SyncLogInfo(u"[SyncSendChanges] Updating server resource \"%s\"", resourceName.GetString());
    SyncLogInfo(u"* resource={%S}, note={%S}", resource.guid.c_str(), resource.noteGuid.c_str());
    m_pNoteStoreClient->updateResource(resource);
    SetReturnedUsn(resourceUid, static_cast<UINT>(resource.updateSequenceNum));
    QueueResourceRecoData(resourceUid, resource);
    m_sentItemUids.Insert(resourceUid);
}

bool CSyncSendChanges::QueueResourceRecoData(UINT resourceUid, const Resource& resource)
{
    if (resource.__isset.recognition || resource.__isset.alternateData) {
        if (!m_pRecoDataWriterTask)
            m_pRecoDataWriterTask = CRefCountPtr<CSyncResourceRecoDataWriterTask>(
                new CSyncResourceRecoDataWriterTask(m_pBase, m_pTaskParam));
        m_pRecoDataWriterTask->AddResource(resourceUid, resource);
        if (m_pRecoDataWriterTask->PendingBodySize() > kResourceWriterTaskLimit)
            FlushRecoDataWriterTask();
    }
    return RetrieveResourceSearchText(resourceUid, resource);
}

bool CSyncSendChanges::RetrieveResourceSearchText(UINT resourceUid, const Resource& resource)
{
    if (!IsIndexedResourceMimeType(resource.mime))
        return false;
    std::string text = " ";
    SyncLogInfo(u"* Retrieving resource search text for \"%S\"", resource.mime.c_str());
    SyncLogInfo(u"* resource={%S}, note={%S}", resource.guid.c_str(), resource.noteGuid.c_str());
    try {
        m_pNoteStoreClient->getResourceSearchText(text, resource.guid);
        SyncLogInfo(u"* resource search text %s", FormatByteSizeText(text.size()).GetString());
    } catch (...) {
        const ServiceErrorKind kind = LogCurrentServiceError(*m_pNoteStoreClient);
        if (kind == ServiceErrorKind::Other)
            SyncLogError(u"[SyncSendChanges] Unknown exception while retrieving resource search text");
        // A refusal or a resource the service does not know has no text
        // (" " keeps it from being asked again); a failure leaves the old
        // text alone, so that the next sync asks again.
        if (kind != ServiceErrorKind::User && kind != ServiceErrorKind::NotFound)
            return false;
        text = " ";
    }
    if (!m_pSearchTextWriterTask)
        m_pSearchTextWriterTask = CRefCountPtr<CSyncResourceSearchTextWriterTask>(
            new CSyncResourceSearchTextWriterTask(m_pBase, m_pTaskParam));
    m_pSearchTextWriterTask->AddText(resourceUid, std::move(text));
    if (m_pSearchTextWriterTask->TextSize() > kResourceWriterTaskLimit)
        FlushSearchTextWriterTask();
    return true;
}

void CSyncSendChanges::FlushRecoDataWriterTask()
{
    HandOverWriterTask(m_pRecoDataWriterTask, m_writerTasks);
}

void CSyncSendChanges::FlushSearchTextWriterTask()
{
    HandOverWriterTask(m_pSearchTextWriterTask, m_writerTasks);
}

}  // namespace qbsync
