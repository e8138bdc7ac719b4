#pragma once
// CWorkspaceStatsLoader: when the notebooks and notes of a workspace were
// last edited, by whom, and whether each is shared with someone outside the
// workspace, in one map over notebook and note uids (five statements per
// workspace whatever its size).

#include "platform/String.h"
#include "platform/Types.h"

#include <map>
#include <vector>

class CQBBase;

struct ItemStats {
    // Shared with someone who is not a member of the workspace.
    bool shared = false;
    UINT reserved32 = 0;
    ULONGLONG reserved64 = 0;
    // The note's date_updated (date_created when NULL); for a notebook the
    // latest among its notes.
    double date_edited = 0;
    UINT editor_id = 0;
    CString edited_by;
};
using ItemStatsMap = std::map<UINT, ItemStats>;

class CWorkspaceStatsLoader {
public:
    explicit CWorkspaceStatsLoader(CQBBase* base) : m_base(base) {}

    bool LoadWorkspaceStats(UINT workspace, ItemStatsMap& stats);
    bool LoadNotebookStats(UINT workspace, ItemStatsMap& stats);
    bool LoadNoteStats(UINT workspace, ItemStatsMap& stats);
    bool LoadNoteStatsForNotebooks(UINT workspace, const std::vector<UINT>& notebooks, ItemStatsMap& stats);
    // User id 0 asks for the current user.
    bool HasUserNoteInWorkspace(UINT workspace, UINT userId);

private:
    CQBBase* m_base;
};
