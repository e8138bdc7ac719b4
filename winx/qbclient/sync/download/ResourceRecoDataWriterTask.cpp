#include "qbclient/sync/download/ResourceRecoDataWriterTask.h"

#include "qbclient/api/clients/ServiceErrorDispatch.h"
#include "qbclient/api/values/OrbisConversions.h"
#include "qbclient/core/text/TextFormat.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/sync/base/BlockProfile.h"
#include "qbclient/sync/base/QBBaseNoteDatabase.h"
#include "qbclient/sync/base/SyncLog.h"

#include <vector>

namespace qbsync {

using quillbox::orbis::Data;
using quillbox::orbis::Resource;

namespace {

constexpr UINT kAltResourcesAfl = 0xA0;

const BYTE* DigestOf(const Data& data)
{
    return data.__isset.bodyHash && data.bodyHash.size() == 16 ? reinterpret_cast<const BYTE*>(data.bodyHash.data())
                                                                : nullptr;
}

UINT DataSize(const Data& data)
{
    return data.__isset.size ? static_cast<UINT>(data.size) : static_cast<UINT>(data.body.size());
}

}  // namespace

// ---- recognition and alternate data ----

CSyncResourceRecoDataWriterTask::CSyncResourceRecoDataWriterTask(CQBBase* base, void* context)
    : CSyncBaseWriterTask(base, context, u"resourceRecoDataWriterTask")
{
}

CSyncResourceRecoDataWriterTask::~CSyncResourceRecoDataWriterTask() = default;

void CSyncResourceRecoDataWriterTask::AddResource(UINT resourceUid, const Resource& resource)
{
    m_pending[resourceUid] = Entry{resource.guid, resource.recognition, resource.alternateData};
}

ULONGLONG CSyncResourceRecoDataWriterTask::PendingBodySize() const
{
    ULONGLONG size = 0;
    for (const auto& [uid, entry] : m_pending)
        size += entry.recognition.body.size() + entry.alternateData.body.size();
    return size;
}

bool CSyncResourceRecoDataWriterTask::Execute()
{
    SyncLogDebug(u"CSyncResourceRecoDataWriterTask::Execute: %u resource(s)\n", GetCount());
    return WriteResourceRecoData();
}

bool CSyncResourceRecoDataWriterTask::WriteResourceRecoData()
{
    CString prefix;
    prefix.Format(u"CSyncResourceRecoDataWriterTask::WriteResourceRecoData: %u resource(s) written in ", GetCount());
    CBlockProfile profile(prefix, u"\n");
    if (m_pending.empty())
        return true;
    CTran tran(m_pBase);
    {
        CSharedLockGuard hold(m_pBase->GetLock());
        for (auto& [uid, entry] : m_pending) {
            if (!entry.recognition.__isset.bodyHash && !entry.alternateData.__isset.bodyHash)
                continue;
            CItem* item = tran.GetItem(uid);
            if (!item) {
                SyncLogError(u"Unable to update reco data for resource uid=%u, {%S} because the resource doesn't exist",
                             uid, entry.guid.c_str());
                continue;
            }
            SyncLogInfo(u"Updating resource reco data, resource={%S}", entry.guid.c_str());
            if (!UpdateResource(tran, *item, uid, entry))
                return false;
        }
    }
    if (!Commit(tran, u"writeResourcesRecoData", 0))
        return false;
    m_pending.clear();
    return true;
}

bool CSyncResourceRecoDataWriterTask::UpdateResource(CTran& tran, CItem& item, UINT uid, Entry& entry)
{
    CQBBase& base = *m_pBase;
    const BYTE* recognitionDigest = DigestOf(entry.recognition);
    const bool needsRecognition = recognitionDigest && !entry.recognition.__isset.body &&
                                  !(base.HasRecoData(uid) && base.IsRecoDataMd5(uid, recognitionDigest));
    bool needsAlternate = false;
    if (const BYTE* digest = DigestOf(entry.alternateData); digest && !entry.alternateData.__isset.body) {
        std::vector<UINT> alternates;
        base.GetLinks(uid, base.Aid(AttrDict::ALT_RESOURCE), kAltResourcesAfl, alternates);
        needsAlternate = true;
        for (UINT alternate : alternates) {
            if (base.IsResourceMd5(alternate, digest))
                needsAlternate = false;
        }
    }
    if (needsRecognition && !FetchBody(uid, entry.guid, true, entry.recognition)) {
        SyncLogWarning(u"Failed to get recognition resource data. The data is not ready yet.");
        return false;
    }
    if (needsAlternate && !FetchBody(uid, entry.guid, false, entry.alternateData)) {
        SyncLogWarning(u"Failed to get alternative resource data. The data is not ready yet.");
        return false;
    }
    bool stored = true;
    if (entry.recognition.__isset.body) {
        SyncLogInfo(u"* %s data size=%u", u"resource reco", DataSize(entry.recognition));
        const bool set = entry.recognition.body.empty()
                             ? (item.DeleteAttrs(base.Aid(AttrDict::RECODATA)),
                                item.DeleteAttrs(base.Aid(AttrDict::RECODATA_MD5)), true)
                             : base.SetItemRecoData(&item, entry.recognition.body, 0);
        if (!set) {
            SyncLogError(u"Failed to set recognition resource data");
            stored = false;
        }
    }
    if (entry.alternateData.__isset.body) {
        SyncLogInfo(u"* %s data size=%u", u"alternate resource", DataSize(entry.alternateData));
        std::vector<UINT> alternates;
        base.GetLinks(uid, base.Aid(AttrDict::ALT_RESOURCE), kAltResourcesAfl, alternates);
        bool replaced = true;
        for (UINT alternate : alternates) {
            if (CItem* old = tran.GetItem(alternate))
                replaced = tran.KillItem(old) && replaced;
        }
        const std::string& body = entry.alternateData.body;
        if (!replaced || !base.CreateAltResource(tran, &item, nullptr, body.data(), static_cast<UINT>(body.size()))) {
            SyncLogError(u"Failed to set alternative resource data");
            stored = false;
        }
    }
    return stored;
}

bool CSyncResourceRecoDataWriterTask::FetchBody(UINT uid, const std::string& guid, bool recognition, Data& data)
{
    auto found = m_fetched.find(guid);
    if (found == m_fetched.end()) {
        FetchNoteOf(uid);
        found = m_fetched.find(guid);
    }
    if (found == m_fetched.end())
        return false;
    const Data& fetched = recognition ? found->second.recognition : found->second.alternateData;
    data.__set_body(fetched.body);
    return true;
}

bool CSyncResourceRecoDataWriterTask::FetchNoteOf(UINT uid)
{
    const UINT note = m_pBase->GetResourceNote(uid);
    GUID noteGuid = GUID_NULL;
    if (note == 0 || !m_pBase->GetItemGuid(note, noteGuid))
        return false;
    // The note's own shard: the business's, a linked notebook's or the
    // account's.
    m_pNoteStore = std::make_unique<CNoteStoreClient>();
    CQBBaseNoteDatabase database(*m_pBase);
    const bool connected =
        m_pBase->IsBusinessNote(note) ? m_pNoteStore->ConnectToBusinessShard(&database)
        : m_pBase->IsInList(note, m_pBase->Aid(AttrDict::LINKED_NOTES))
            ? m_pNoteStore->ConnectToSharedNotebookShard(&database, m_pBase->GetNoteNotebook(note))
            : m_pNoteStore->ConnectToAccountShard(&database);
    if (!connected)
        return false;
    quillbox::orbis::NoteResultSpec spec;
    spec.__set_includeResourcesRecognition(true);
    spec.__set_includeResourcesAlternateData(true);
    quillbox::orbis::Note fetched;
    try {
        m_pNoteStore->getNoteWithResultSpec(fetched, GuidToStdString(noteGuid), spec);
    } catch (...) {
        LogCurrentServiceError(*m_pNoteStore);
        return false;
    }
    for (const Resource& resource : fetched.resources)
        m_fetched[resource.guid] = Entry{resource.guid, resource.recognition, resource.alternateData};
    return true;
}

// ---- search text ----

CSyncResourceSearchTextWriterTask::CSyncResourceSearchTextWriterTask(CQBBase* base, void* context)
    : CSyncBaseWriterTask(base, context, u"resourceSearchTextWriterTask")
{
}

CSyncResourceSearchTextWriterTask::~CSyncResourceSearchTextWriterTask() = default;

void CSyncResourceSearchTextWriterTask::AddText(UINT resourceUid, std::string text)
{
    std::string& slot = m_texts[resourceUid];
    m_size -= slot.size();
    slot = std::move(text);
    m_size += slot.size();
}

bool CSyncResourceSearchTextWriterTask::Execute()
{
    SyncLogDebug(u"CSyncResourceSearchTextWriterTask::Execute: %u resource(s)\n", GetCount());
    return WriteResourceSearchText();
}

bool CSyncResourceSearchTextWriterTask::WriteResourceSearchText()
{
    CString prefix;
    prefix.Format(u"CSyncResourceSearchTextWriterTask::WriteResourceSearchText: %u resource(s) written in ",
                  GetCount());
    CBlockProfile profile(prefix, u"\n");
    if (m_texts.empty())
        return true;
    CTran tran(m_pBase);
    {
        CSharedLockGuard hold(m_pBase->GetLock());
        for (const auto& [uid, text] : m_texts) {
            CItem* item = tran.GetItem(uid);
            if (!item)
                continue;
            GUID guid = GUID_NULL;
            m_pBase->GetItemGuid(uid, guid);
            SyncLogInfo(u"Updating resource search text, resource={%S}", GuidToStdString(guid).c_str());
            SyncLogInfo(u"* resource search text size %s", FormatByteSizeText(text.size()).GetString());
            m_pBase->SetItemSearchTextUtf8(item, text, 0);
        }
    }
    if (!Commit(tran, u"writeResourcesSearchText", 0))
        return false;
    m_texts.clear();
    m_size = 0;
    return true;
}

// ---- the retrieval of missing search texts ----

namespace {

std::vector<UINT> FindResourcesWithoutSearchText(CQBBase& base, int scope)
{
    std::vector<std::pair<UINT, UINT>> rows;
    {
        CSharedLockGuard hold(base.GetLock());
        try {
            CSQLiteConnectionRef connection(&base);
            // clang-format off
            CSQLiteStatement statement(connection, u"SELECT uid, note FROM 'resource_attr' WHERE (has_search_text IS NULL OR has_search_text == 0) AND (partial_sync IS NULL OR partial_sync == 0) AND  NDXRES(mime)");
            // clang-format on
            while (statement.StepRow())
                rows.emplace_back(ColumnUInt32(statement, 0), ColumnUInt32(statement, 1));
        } catch (const CDBException& failure) {
            SyncLogError(u"RetrieveMissingSearchText: %s", failure.GetMessage().GetString());
        }
    }
    std::vector<UINT> found;
    const UINT linkedNotes = base.Aid(AttrDict::LINKED_NOTES);
    for (const auto& [uid, note] : rows) {
        if (uid == 0 || note == 0)
            continue;
        const bool keep = scope == 0    ? !base.IsInList(note, linkedNotes)
                          : scope == -1 ? base.IsBusinessNote(note)
                                        : base.GetNoteNotebook(note) == static_cast<UINT>(scope);
        if (keep)
            found.push_back(uid);
    }
    return found;
}

}  // namespace

bool FetchResourceSearchText(CQBBase& base, CNoteStoreClient& noteStore, UINT resourceUid, std::string& text)
{
    GUID guid = GUID_NULL;
    if (!base.GetItemGuid(resourceUid, guid) || guid == GUID_NULL)
        return false;
    text = " ";
    const std::string guidText = GuidToStdString(guid);
    SyncLogInfo(u"Retrieving resource search text, resource={%S}", guidText.c_str());
    try {
        noteStore.getResourceSearchText(text, guidText);
        SyncLogInfo(u"* resource search text size %s", FormatByteSizeText(text.size()).GetString());
        if (text.empty())
            text = " ";
    } catch (...) {
        const ServiceErrorKind kind = LogCurrentServiceError(noteStore);
        if (kind == ServiceErrorKind::Other)
            SyncLogError(u"Unknown exception while retrieving resource search text");
        text = kind == ServiceErrorKind::User || kind == ServiceErrorKind::NotFound ? " " : "";
    }
    return true;
}

bool RetrieveMissingSearchText(const MissingSearchTextRetrieval& record, int scope)
{
    const std::vector<UINT> resources = FindResourcesWithoutSearchText(*record.base, scope);
    if (resources.empty())
        return false;
    SyncLogInfo(u"Retrieving missing search text for %u resources", static_cast<UINT>(resources.size()));
    CSyncBaseWriterTaskList tasks;
    CRefCountPtr<CSyncResourceSearchTextWriterTask> task;
    for (UINT uid : resources) {
        std::string text;
        if (!FetchResourceSearchText(*record.base, *record.noteStore, uid, text))
            continue;
        if (!task)
            task = CRefCountPtr<CSyncResourceSearchTextWriterTask>(
                new CSyncResourceSearchTextWriterTask(record.base, record.context));
        task->AddText(uid, std::move(text));
        if (task->TextSize() > kResourceWriterTaskLimit)
            HandOverWriterTask(task, tasks);
    }
    HandOverWriterTask(task, tasks);
    return tasks.WaitForAll();
}

}  // namespace qbsync
