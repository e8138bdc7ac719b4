#include "qbclient/store/bulk/UidSelectors.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/ReaderQuery.h"

#include <algorithm>
#include <iterator>

bool CNoteUidSelector::Collect(const char16_t* sql, std::vector<UINT>& uids)
{
    CReaderQuery query(*m_base, sql);
    return query.FetchUids(uids);
}

bool CNoteUidSelector::GetAllNotes(std::vector<UINT>& notes)
{
    return Collect(u"SELECT uid FROM note_attr ORDER by uid", notes);
}

bool CNoteUidSelector::GetLocalNotebookNotes(std::vector<UINT>& notes)
{
    return Collect(u"SELECT N.uid FROM note_attr N, notebook_attr NB WHERE N.notebook_uid = NB.uid AND NB.is_local == 1 ORDER by N.uid",
                   notes);
}

bool CNoteUidSelector::GetOfflineNotebookNotes(std::vector<UINT>& notes)
{
    return Collect(u"SELECT N.uid FROM note_attr N, notebook_attr NB WHERE N.notebook_uid = NB.uid AND NB.is_offline == 1 ORDER by N.uid",
                   notes);
}

bool CNoteUidSelector::GetPartialSyncNotes(std::vector<UINT>& notes)
{
    return Collect(u"SELECT uid FROM note_attr WHERE partial_sync == 1 ORDER BY uid", notes);
}

bool CNoteUidSelector::GetSyncRequiredNotes(std::vector<UINT>& notes)
{
    return Collect(u"SELECT uid FROM note_attr WHERE sync_required == 1 ORDER BY uid", notes);
}

bool CNoteUidSelector::GetNotesWithSyncErrorInfo(std::vector<UINT>& notes)
{
    return Collect(u"SELECT uid FROM note_attr WHERE has_sync_error_info > 0 ORDER BY uid", notes);
}

bool CNoteUidSelector::HasNoteWithSyncErrorInfo()
{
    CReaderQuery query(*m_base, u"SELECT uid FROM note_attr WHERE has_sync_error_info > 0 LIMIT 1");
    return query.Step();
}

bool CNoteUidSelector::GetLinkedNotebookNotes(std::vector<UINT>& notes)
{
    return Collect(u"SELECT N.uid FROM note_attr N, notebook_attr NB WHERE N.notebook_uid = NB.uid AND (NB.is_linked == 1) AND (N.is_deleted IS NULL OR N.is_deleted == 0) ORDER BY N.uid",
                   notes);
}

bool CNoteUidSelector::GetBusinessTrashNotes(std::vector<UINT>& notes)
{
    const UINT business = m_base->GetUInt(m_base->GetBaseItemUid(), m_base->Aid(AttrDict::BUSINESS_ID));
    if (business == 0)
        return false;
    CString sql;
    sql.Format(u"SELECT N.uid FROM note_attr N, notebook_attr NB WHERE N.notebook_uid = NB.uid AND (NB.business_id == %u) AND (N.is_deleted > 0) ORDER BY N.uid",
               business);
    CReaderQuery query(*m_base, sql);
    return query.FetchUids(notes);
}

bool CNoteUidSelector::GetNotesWithPdf(std::vector<UINT>& notes)
{
    return Collect(u"SELECT DISTINCT note FROM resource_attr WHERE mime = 'application/pdf' ORDER BY note", notes);
}

bool CNoteUidSelector::GetPartialSyncResources(std::vector<UINT>& resources)
{
    return Collect(u"SELECT uid FROM resource_attr WHERE partial_sync == 1 ORDER BY uid", resources);
}

bool CNoteUidSelector::GetChatSharedNotes(std::vector<UINT>& notes, bool allSenders)
{
    std::vector<UINT> attached;
    if (allSenders) {
        Collect(u"SELECT DISTINCT item_uid FROM attachment_attr WHERE type == 1 AND item_uid > 0 ORDER BY item_uid",
                attached);
    } else {
        const UINT user = m_base->GetUInt(m_base->GetBaseItemUid(), m_base->Aid(AttrDict::SYNC_USERID));
        CReaderQuery query(*m_base,
                           u"SELECT DISTINCT item_uid FROM attachment_attr LEFT JOIN message_attr ON attachment_attr.message_uid = message_attr.uid WHERE type == 1 AND item_uid > 0 AND message_attr.sender_id != ? ORDER BY item_uid");
        CString what;
        what.Format(u"sender_id=%u", user);
        query.BindUInt(1, user, what);
        query.FetchUids(attached);
    }
    if (attached.empty())
        return false;
    std::vector<UINT> deletedPersonal;
    Collect(u"SELECT N.uid FROM note_attr N, notebook_attr NB WHERE N.notebook_uid = NB.uid AND (NB.business_id IS NULL OR NB.business_id == 0) AND (N.is_deleted > 0) ORDER BY N.uid",
            deletedPersonal);
    std::set_difference(attached.begin(), attached.end(), deletedPersonal.begin(), deletedPersonal.end(),
                        std::back_inserter(notes));
    return true;
}

bool CResourceSelector::GetPurgeResources(const std::vector<UINT>& notes, Candidates& candidates,
                                          UINT pdfSizeLimit)
{
    UidHashSet set(notes.size());
    set.insert(notes.begin(), notes.end());
    CReaderQuery query(
        *m_base,
        u"SELECT R.uid, R.size, N.uid, NB.uid, NB.full_sync FROM (note_attr AS N INNER JOIN notebook_attr AS NB ON N.notebook_uid = NB.uid) INNER JOIN resource_attr AS R ON (R.note = N.uid AND ((R.mime_flag != 0x11 AND R.mime_flag != 0x10 AND R.mime_flag != 0x40) OR R.mime_flag IS NULL)) WHERE UIDIN2(N.uid, ?) AND (R.mime != 'application/pdf' OR (R.mime = 'application/pdf' AND R.size < ?)) ORDER BY R.uid");
    query.BindUidHashSet(1, set, u"Bind GetPurgeResources vuidNotes");
    query.BindUInt(2, pdfSizeLimit, u"Bind GetPurgeResources vuidNotes");
    while (query.Step()) {
        auto candidate = std::make_shared<NoteSelectorResourceRelatedInfo>();
        candidate->resource_uid = query.UInt(0);
        candidate->size = query.Int(1);
        candidate->note_uid = query.UInt(2);
        candidate->notebook_uid = query.UInt(3);
        candidate->full_sync = query.Bool(4);
        candidates.push_back(std::move(candidate));
    }
    return !candidates.empty();
}
