#include "qbclient/store/bulk/ShareSummaryLoader.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/ReaderQuery.h"
#include "qbclient/store/values/AttrDictionary.h"

#include <vector>

namespace {

CString Formatted(const char16_t* format, UINT value)
{
    CString text;
    text.Format(format, value);
    return text;
}

constexpr const char16_t* kLinkedNotebookEdits =
    u"SELECT A.uid, A.is_linked, A.business_id, B.editor_id, B.edited_by,   (SELECT     CASE       WHEN B.max_date_edited > COALESCE(A.date_updated, A.date_created) THEN B.max_date_edited       ELSE COALESCE(A.date_updated, A.date_created)     END   ) AS max_date_edited FROM notebook_attr A LEFT JOIN (   SELECT MAX(Z.date_edited) AS max_date_edited, Y.last_editor_id AS editor_id, Y.last_edited_by AS edited_by, Y.notebook_uid AS nb_uid   FROM note_attr Y   INNER JOIN   (     SELECT uid, IFNULL(date_updated, date_created) AS date_edited, last_editor_id, last_edited_by, notebook_uid     FROM note_attr   ) Z   ON Y.uid = Z.uid   GROUP BY Y.notebook_uid ) B ON A.uid = B.nb_uid WHERE A.is_linked == 1";

constexpr const char16_t* kLinkedNotebookShares =
    u"SELECT A.uid, B.nb_shares_count FROM notebook_attr A LEFT JOIN (   SELECT notebook_uid AS nb_uid, COUNT(recipient_user_id) AS nb_shares_count FROM sharednotebook_attr   WHERE recipient_user_id IS NULL OR recipient_user_id != ?   GROUP BY notebook_uid ) B ON A.uid = B.nb_uid WHERE A.is_linked == 1";

constexpr const char16_t* kNoteEdits =
    u"SELECT uid, IFNULL(date_updated, date_created), last_editor_id, last_edited_by FROM note_attr WHERE notebook_uid IS NOT NULL AND notebook_uid = ?";

constexpr const char16_t* kNoteShares =
    u"SELECT A.uid, B.direct_shares_count, C.nb_shares_count, (   SELECT COUNT(recipient_id) FROM workspacemembership_attr   WHERE workspace_uid = ? AND recipient_id != ? ) AS ws_members_count FROM note_attr A LEFT JOIN (   SELECT note_uid, COUNT(recipient_identity_uid) AS direct_shares_count FROM notesharednote_attr   WHERE recipient_identity_uid IS NULL OR recipient_identity_uid != ?   GROUP BY note_uid ) B ON A.uid = B.note_uid LEFT JOIN (   SELECT notebook_uid AS nb_uid, COUNT(recipient_user_id) AS nb_shares_count FROM sharednotebook_attr   WHERE recipient_user_id IS NULL OR recipient_user_id != ?   GROUP BY notebook_uid ) C ON A.notebook_uid = C.nb_uid WHERE A.notebook_uid = ?";

}  // namespace

bool CShareSummaryLoader::GetLinkedNotebookSummaries(ItemStatsMap& summaries)
{
    if (!m_base->IsOpen())
        return false;
    const UINT businessId = m_base->GetBusinessId();
    {
        CReaderQuery query(*m_base, kLinkedNotebookEdits);
        while (query.Step()) {
            ItemStats& entry = summaries[query.UInt(0)];
            entry.editor_id = query.UInt(3);
            entry.edited_by = query.Text(4);
            entry.date_edited = query.Double(5);
            entry.shared = query.Bool(1) && query.UInt(2) != businessId;
        }
    }
    const UINT userId = m_base->GetAccountUserId();
    if (userId == 0)
        return false;
    CReaderQuery query(*m_base, kLinkedNotebookShares);
    query.BindUInt(1, userId, Formatted(u"userId=%u", userId));
    while (query.Step()) {
        ItemStats& entry = summaries[query.UInt(0)];
        if (!entry.shared)
            entry.shared = query.Int(1) != 0;
    }
    return true;
}

UINT CShareSummaryLoader::GetOwnIdentityUid(UINT userId)
{
    CReaderQuery query(*m_base, u"SELECT uid FROM identity_attr WHERE user_id = ? ORDER BY uid LIMIT 1");
    query.BindUInt(1, userId, Formatted(u"userId=%u", userId));
    return query.Step() ? query.UInt(0) : 0;
}

bool CShareSummaryLoader::GetNotebookNoteSummaries(UINT notebook, ItemStatsMap& summaries)
{
    if (!m_base->IsOpen() || notebook == 0)
        return false;
    const bool countShares = !m_base->IsInList(notebook, m_base->Aid(AttrDict::LINKED_NOTEBOOKS)) ||
                             m_base->IsBusinessNotebook(notebook);
    std::vector<UINT> withoutEditor;
    {
        CReaderQuery query(*m_base, kNoteEdits);
        query.BindUInt(1, notebook, Formatted(u"uidNotebook=%u", notebook));
        while (query.Step()) {
            const UINT note = query.UInt(0);
            ItemStats& entry = summaries[note];
            entry.shared = false;
            entry.date_edited = query.Double(1);
            entry.editor_id = query.UInt(2);
            entry.edited_by = query.Text(3);
            if (entry.editor_id == 0)
                withoutEditor.push_back(note);
        }
    }
    if (!withoutEditor.empty()) {
        // A note made here and never synced was last edited by the user.
        const UINT userId = m_base->GetAccountUserId();
        for (UINT note : withoutEditor) {
            if (!m_base->HasGuid(note))
                summaries[note].editor_id = userId;
        }
    }
    if (!countShares)
        return true;
    const UINT userId = m_base->GetAccountUserId();
    if (userId == 0)
        return false;
    const UINT ownIdentity = GetOwnIdentityUid(userId);
    const UINT workspace = m_base->GetNotebookWorkspace(notebook, false);
    CReaderQuery query(*m_base, kNoteShares);
    query.BindUInt(1, workspace, Formatted(u"uidWorkspace=%u", workspace));
    query.BindUInt(2, userId, Formatted(u"userId=%u", userId));
    query.BindUInt(3, ownIdentity, Formatted(u"uidIdentity=%u", ownIdentity));
    query.BindUInt(4, userId, Formatted(u"userId=%u", userId));
    query.BindUInt(5, notebook, Formatted(u"uidNotebook=%u", notebook));
    while (query.Step())
        summaries[query.UInt(0)].shared = query.Int(1) != 0 || query.Int(2) != 0 || query.Int(3) != 0;
    return true;
}
