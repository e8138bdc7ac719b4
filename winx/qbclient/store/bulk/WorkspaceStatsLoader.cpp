#include "qbclient/store/bulk/WorkspaceStatsLoader.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/readers/ReaderQuery.h"
#include "qbclient/store/values/UidVector.h"

namespace {

CString Formatted(const char16_t* format, UINT value)
{
    CString text;
    text.Format(format, value);
    return text;
}

CString WorkspaceText(UINT workspace)
{
    return Formatted(u"uidWorkspace=%u", workspace);
}

void WriteRecord(ItemStatsMap& stats, UINT uid, double date, UINT editor, const CString& name)
{
    ItemStats record;
    record.date_edited = date;
    record.editor_id = editor;
    record.edited_by = name;
    stats[uid] = record;
}

}  // namespace

bool CWorkspaceStatsLoader::LoadWorkspaceStats(UINT workspace, ItemStatsMap& stats)
{
    return LoadNotebookStats(workspace, stats) && LoadNoteStats(workspace, stats);
}

bool CWorkspaceStatsLoader::LoadNotebookStats(UINT workspace, ItemStatsMap& stats)
{
    if (workspace == 0)
        return false;
    {
        CReaderQuery query(
            *m_base,
            u"SELECT A.uid, B.max_date_edited, B.editor_id, B.edited_by FROM notebook_attr A LEFT JOIN (   SELECT MAX(Z.date_edited) AS max_date_edited, Y.last_editor_id AS editor_id, Y.last_edited_by AS edited_by, Y.notebook_uid AS nb_uid   FROM note_attr Y   INNER JOIN   (     SELECT uid, IFNULL(date_updated, date_created) AS date_edited, last_editor_id, last_edited_by, notebook_uid     FROM note_attr   ) Z   ON Y.uid = Z.uid   GROUP BY Y.notebook_uid ) B ON A.uid = B.nb_uid WHERE A.workspace_uid = ? AND A.is_workspace_backing IS NULL");
        query.BindUInt(1, workspace, WorkspaceText(workspace));
        while (query.Step())
            WriteRecord(stats, query.UInt(0), query.Double(1), query.UInt(2), query.Text(3));
    }
    CUidVector members;
    {
        CReaderQuery query(*m_base, u"SELECT recipient_id FROM workspacemembership_attr WHERE workspace_uid = ?");
        query.BindUInt(1, workspace, WorkspaceText(workspace));
        while (query.Step()) {
            if (const UINT id = query.UInt(0))
                members.Insert(id);
        }
    }
    if (members.IsEmpty())
        return true;
    CReaderQuery query(*m_base,
                       u"SELECT A.uid, B.shared_notebook_count FROM notebook_attr A INNER JOIN (   SELECT COUNT(uid) AS shared_notebook_count, notebook_uid FROM sharednotebook_attr   WHERE recipient_user_id IS NULL OR NOT (UIDIN(recipient_user_id, ?))   GROUP BY notebook_uid ) B ON A.uid = B.notebook_uid WHERE A.workspace_uid = ? AND A.is_workspace_backing IS NULL ");
    query.BindUids(1, members, Formatted(u"vRecipientIds.size()=%u", static_cast<UINT>(members.GetCount())));
    query.BindUInt(2, workspace, WorkspaceText(workspace));
    while (query.Step())
        stats[query.UInt(0)].shared = query.Int(1) != 0;
    return true;
}

bool CWorkspaceStatsLoader::LoadNoteStats(UINT workspace, ItemStatsMap& stats)
{
    if (workspace == 0)
        return false;
    std::vector<UINT> notebooks;
    {
        CReaderQuery query(*m_base, u"SELECT uid FROM notebook_attr WHERE workspace_uid = ?");
        query.BindUInt(1, workspace, WorkspaceText(workspace));
        query.FetchUids(notebooks);
    }
    return !notebooks.empty() && LoadNoteStatsForNotebooks(workspace, notebooks, stats);
}

bool CWorkspaceStatsLoader::LoadNoteStatsForNotebooks(UINT workspace, const std::vector<UINT>& notebooks,
                                                      ItemStatsMap& stats)
{
    if (notebooks.empty())
        return false;
    CUidVector notebookSet;
    notebookSet.InsertAll(notebooks);
    std::vector<UINT> withoutEditor;
    {
        CReaderQuery query(*m_base,
                           u"SELECT uid, IFNULL(date_updated, date_created), last_editor_id, last_edited_by FROM note_attr WHERE notebook_uid IS NOT NULL AND UIDIN(notebook_uid, ?)");
        query.BindUids(1, notebookSet,
                       Formatted(u"vuidNotebook.size()=%u", static_cast<UINT>(notebookSet.GetCount())));
        while (query.Step()) {
            const UINT note = query.UInt(0);
            WriteRecord(stats, note, query.Double(1), query.UInt(2), query.Text(3));
            if (query.UInt(2) == 0)
                withoutEditor.push_back(note);
        }
    }
    if (!withoutEditor.empty()) {
        // A note never synchronised was last edited here, by this user.
        const UINT user = m_base->GetUInt(m_base->GetBaseItemUid(), m_base->Aid(AttrDict::SYNC_USERID));
        for (UINT note : withoutEditor) {
            if (!m_base->HasGuid(note))
                stats[note].editor_id = user;
        }
    }
    if (workspace == 0)
        return true;
    CUidVector identities;
    {
        CReaderQuery query(*m_base,
                           u"SELECT B.uid FROM workspacemembership_attr A INNER JOIN (   SELECT uid, user_id FROM identity_attr ) B ON B.user_id = A.recipient_id WHERE workspace_uid = ?");
        query.BindUInt(1, workspace, WorkspaceText(workspace));
        while (query.Step()) {
            if (const UINT identity = query.UInt(0))
                identities.Insert(identity);
        }
    }
    if (identities.IsEmpty())
        return true;
    CReaderQuery query(*m_base,
                       u"SELECT A.uid, B.id_count FROM note_attr A LEFT JOIN ( SELECT note_uid, COUNT(recipient_identity_uid) AS id_count FROM notesharednote_attr WHERE recipient_identity_uid IS NULL OR NOT (UIDIN(recipient_identity_uid, ?)) GROUP BY note_uid ) B ON B.note_uid = A.uid WHERE A.notebook_uid IS NOT NULL AND UIDIN(A.notebook_uid, ?)");
    query.BindUids(1, identities,
                   Formatted(u"vuidIdentities.size()=%u", static_cast<UINT>(identities.GetCount())));
    query.BindUids(2, notebookSet, Formatted(u"vuidNotebooks=%u", static_cast<UINT>(notebookSet.GetCount())));
    while (query.Step())
        stats[query.UInt(0)].shared = query.Int(1) != 0;
    return true;
}

bool CWorkspaceStatsLoader::HasUserNoteInWorkspace(UINT workspace, UINT userId)
{
    if (userId == 0)
        userId = m_base->GetUInt(m_base->GetBaseItemUid(), m_base->Aid(AttrDict::SYNC_USERID));
    if (userId == 0)
        return false;
    CReaderQuery query(*m_base,
                       u"SELECT uid FROM note_attr WHERE notebook_uid IN (    SELECT uid FROM notebook_attr    WHERE workspace_uid IS NOT NULL AND workspace_uid = ? ) AND (   (creator_id IS NOT NULL AND creator_id = ?)   OR   (last_editor_id IS NOT NULL AND last_editor_id = ?) ) LIMIT 1");
    query.BindUInt(1, workspace, WorkspaceText(workspace));
    const CString what = CString(winx::FormatWideArgs(u"userId=%d", static_cast<int>(userId)));
    query.BindUInt(2, userId, what);
    query.BindUInt(3, userId, what);
    return query.Step();
}
