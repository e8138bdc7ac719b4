#pragma once
// The records the offline-cache dialogs show in their notebook trees, and
// the rows those trees display (the tree's window paints them).
//
// Notebooks come from the LINKED_NOTEBOOKS list only, grouped under "My
// Notebook" (kind 1) and "Team Notebook" (kind 2) by the notebook
// controller's team tests. Check states: 1 unchecked, 2 partly, 3 checked.

#include "platform/String.h"
#include "platform/Types.h"

#include <map>
#include <memory>
#include <vector>

class CQBBase;

namespace qbsync {

inline constexpr int kCheckUnchecked = 1;
inline constexpr int kCheckPartly = 2;
inline constexpr int kCheckChecked = 3;

inline constexpr int kGroupMyNotebooks = 1;
inline constexpr int kGroupTeamNotebooks = 2;

// A size not known yet.
inline constexpr ULONGLONG kSizeUnknown = ~0ull;


struct NotebookInfoEntry {
    CString name;
    int checkState = kCheckUnchecked;
    ULONGLONG size = kSizeUnknown;
    int level = 0;
    UINT notebookUid = 0;
    int treeIndex = 0;
    int groupKind = kGroupMyNotebooks;
};

struct NotebookInfoGroup {
    CString name;
    bool expanded = false;
    int checkState = kCheckUnchecked;
    ULONGLONG totalSize = kSizeUnknown;
    int level = 0;
    int treeIndex = 0;
    int kind = kGroupMyNotebooks;
    std::vector<std::unique_ptr<NotebookInfoEntry>> children;
};

using NotebookInfoGroups = std::map<int, NotebookInfoGroup>;

// "Calculating" while unknown, else the formatted size.
CString NotebookInfoSizeText(ULONGLONG size);

// The notebooks of LINKED_NOTEBOOKS loaded with the notebook loader's
// option word, each an entry of its group (created expanded at its first
// notebook); `removeDuplicates` drops the doubles of a business notebook.
// Entries start unchecked with an unknown size; `fullSync` receives the
// uids whose NOTEBOOK_FULLSYNC is set. False (no groups) when a load fails.
bool LoadNotebookGroups(CQBBase& base, UINT loaderOptions, bool removeDuplicates, NotebookInfoGroups& groups,
                        std::vector<UINT>* fullSync = nullptr);

// Group totals from their entries (64-bit); returns the sum of the groups.
ULONGLONG SumGroupSizes(NotebookInfoGroups& groups);

// One row of a notebook tree: a group, a notebook, or a plain record.
struct NotebookInfoRow {
    enum Kind { Group = 0, Item = 1 };
    Kind kind = Item;
    int indent = 0;  // pixels at 100 %
    CString name;
    CString sizeText;
    int checkState = kCheckUnchecked;
    bool expanded = false;
    const void* userData = nullptr;
};

// The rows of the tree as its owner adds them; the window shows the rows
// once Finish is called and keeps its first visible row across rebuilds.
class CNotebookInfoTreeRows {
public:
    static constexpr int kIndentPerLevel = 30;
    static constexpr int kPlainIndent = 20;

    void Clear();
    int AddGroupItem(const NotebookInfoGroup* group);
    int AddNotebookItem(const NotebookInfoEntry* entry);
    int AddItem(const CString& name, UINT size, int checkState, const void* userData);
    void Finish() { m_shown = m_rows.size(); }

    size_t GetShownCount() const { return m_shown; }
    NotebookInfoRow* GetItem(size_t index) { return index < m_rows.size() ? &m_rows[index] : nullptr; }
    int GetTopIndex() const { return m_top; }
    void SetTopIndex(int index) { m_top = index; }

private:
    std::vector<NotebookInfoRow> m_rows;
    size_t m_shown = 0;
    int m_top = 0;
};

// Refills the rows: each group in kind order, and the entries (level 1)
// of an expanded group; keeps the first visible row.
void FillNotebookTree(NotebookInfoGroups& groups, CNotebookInfoTreeRows& rows);
// The group or entry a row shows; null for a row of another kind.
NotebookInfoGroup* FindGroupOfRow(NotebookInfoGroups& groups, const NotebookInfoRow& row);
NotebookInfoEntry* FindEntryOfRow(NotebookInfoGroups& groups, const NotebookInfoRow& row);

}  // namespace qbsync
