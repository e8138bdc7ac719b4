#include "qbclient/sync/ondemand/PurgeNoteResourcesTask.h"

#include "qbclient/core/files/MimeTypeHelper.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/items/TranCallback.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/sync/base/SyncBaseWriter.h"

#include <map>

namespace qbsync {

namespace {

// The local flags of a note the sync gave up on or could not send.
constexpr UINT kRefusedLocalFlags = 0x7;

}  // namespace

CPurgeNoteResourcesTask::CPurgeNoteResourcesTask(CQBBase* base, std::vector<UINT> uids, UINT purgeMode,
                                                 std::weak_ptr<PurgeNoteResourcesDelegate> callback)
    : m_base(base), m_uids(std::move(uids)), m_purgeMode(purgeMode), m_purgeCallback(std::move(callback))
{
}

bool CPurgeNoteResourcesTask::NoteQualifies(UINT note)
{
    // Unsent changes would be lost with the data; a note the service does
    // not have could not give it back. A note the service refused, or whose
    // last sending failed, may hold the only copy even with its change
    // counters cleared.
    UINT usn = 0;
    if (note == 0 || m_base->IsNoteModified(note) || !m_base->GetUIntAttr(note, m_base->Aid(AttrDict::USN), usn) ||
        usn == 0)
        return false;
    if ((m_base->GetFlags(note, m_base->Aid(AttrDict::LOCAL_FLAGS)) & kRefusedLocalFlags) != 0)
        return false;
    const UINT errorAid = m_base->Aid(AttrDict::SYNC_ERRORINFO);
    return m_base->GetText(note, errorAid, 0).IsEmpty() && m_base->GetText(note, errorAid, 1).IsEmpty();
}

bool CPurgeNoteResourcesTask::IsKeptInNotebookPurge(UINT resource)
{
    CString mime;
    m_base->QueryResourceMime(resource, mime);
    if ((CMimeTypeHelper::GetMimeTypeFlags(mime.GetString()) & MIMETYPE_FLAG_IMAGE) != 0)
        return true;
    if (mime != u"application/pdf")
        return false;
    UINT size = 0;
    return !m_base->QueryResourceDataSize(resource, size) || size > kLargestPurgedPdf;
}

std::vector<UINT> CPurgeNoteResourcesTask::SelectResources()
{
    std::map<UINT, bool> qualifies;  // computed once per note
    const auto noteQualifies = [&](UINT note) {
        const auto [entry, added] = qualifies.emplace(note, false);
        if (added)
            entry->second = NoteQualifies(note);
        return entry->second;
    };
    const auto serviceHolds = [&](UINT resource) {
        GUID guid = GUID_NULL;
        return m_base->GetItemGuid(resource, guid) && guid != GUID_NULL;
    };

    std::vector<UINT> selected;
    if (m_purgeMode == kPurgeResources) {
        for (const UINT resource : m_uids) {
            if (serviceHolds(resource) && noteQualifies(m_base->GetResourceNote(resource)))
                selected.push_back(resource);
        }
        return selected;
    }
    for (const UINT notebook : m_uids) {
        std::vector<UINT> notes;
        {
            CSharedLockGuard hold(&m_base->GetLock());
            CTran tran(m_base);
            m_base->GetNotebookNotesInTran(tran, notebook, notes);
        }
        for (const UINT note : notes) {
            if (!noteQualifies(note))
                continue;
            std::vector<UINT> resources;
            m_base->GetNoteResources(note, resources);
            for (const UINT resource : resources) {
                if (serviceHolds(resource) && !IsKeptInNotebookPurge(resource))
                    selected.push_back(resource);
            }
        }
    }
    return selected;
}

bool CPurgeNoteResourcesTask::ExecuteTask()
{
    const std::vector<UINT> selected = SelectResources();
    CTran tran(m_base);
    CSharedLockGuard hold(&m_base->GetLock());
    const UINT dataAid = m_base->Aid(AttrDict::RESOURCE_DATA);
    UINT purged = 0;
    for (const UINT uid : selected) {
        CItem* item = tran.GetItem(uid);
        CAttr* data = item ? item->FindAttr(dataAid) : nullptr;
        if (!data || data->GetType() != atText)
            continue;  // inline and table-held data stay
        CString relative;
        CString path;
        data->GetText(relative);
        if (relative.IsEmpty() || !m_base->GetResourceFilePath(path, relative) || !FileExists(path.GetString()))
            continue;
        UINT size = 0;
        if (!item->GetUIntAttr(m_base->Aid(AttrDict::RESOURCE_DATA_SIZE), size)) {
            ULONGLONG fileSize = 0;
            m_base->GetResourceFileSize(relative, fileSize);
            size = static_cast<UINT>(fileSize);
        }
        // The file goes when the commit succeeds.
        if (m_base->RemoveResourceData(*item))
            purged += size;
    }
    m_purgedBytes.store(purged);
    // Cached data, not the user's: no local change to send.
    if (!selected.empty())
        m_purgeSucceeded.store(CommitSyncTransaction(tran, m_name.GetString(), TRAN_COMMIT_NO_CSN));
    hold.Unlock();
    if (auto callback = m_purgeCallback.lock())
        callback->OnPurgeNoteResourcesFinished(*this);
    return m_purgeSucceeded.load();
}

}  // namespace qbsync
