#pragma once
// Name maps of tags, notebooks and saved searches: local item names to
// uids, ordered and searched with the store's name comparison (letter case
// ignored, digit runs compared as numbers), by which service items are
// matched to local items that carry no GUID yet. Of two equal names the
// later entered keeps its uid. Each fill adds to the map it is given and
// is true when the map then holds an entry.

#include "qbclient/api/orbis/Types_types.h"
#include "qbclient/store/search/NameCompare.h"
#include "platform/String.h"
#include "platform/Types.h"

#include <map>

class CQBBase;
class CTran;

namespace qbsync {

struct CNaturalNameLess {
    bool operator()(const CString& a, const CString& b) const
    {
        return CompareNamesNatural(a.GetString(), a.GetLength(), b.GetString(), b.GetLength()) < 0;
    }
};

using CNameMap = std::map<CString, UINT, CNaturalNameLess>;

// The scope word of tags: the account's own, the business's, or else the
// local uid of a linked notebook.
inline constexpr int kAccountTagScope = 0;
inline constexpr int kBusinessTagScope = -1;

bool FillSavedSearchNameMap(CQBBase& base, CTran& tran, CNameMap& map);
// The account's notebooks: those in no workspace or groupspace other than a
// discoverable groupspace.
bool FillAccountNotebookNameMap(CQBBase& base, CTran& tran, CNameMap& map);
// The notebooks linked from the workspace; nothing for workspace 0.
bool FillWorkspaceNotebookNameMap(CQBBase& base, CTran& tran, CNameMap& map, UINT workspace);
// The business's linked notebooks.
bool FillBusinessNotebookNameMap(CQBBase& base, CNameMap& map);
// Scope 0: the account's tags; −1: linked tags of no personal linked
// notebook; a linked notebook's uid: its linked tags.
bool FillTagNameMap(CQBBase& base, CTran& tran, CNameMap& map, int scope);

// ---- service records of local items, for the upload ----
// Each fills only the fields the caller has not filled: the GUID (lower
// case with hyphens) when the item has one, the name when it is unset or
// empty (trimmed of spaces; the no-name text when nothing is left).
// False when the tag's row cannot be read.
bool BuildServiceTag(CQBBase& base, quillbox::orbis::Tag& tag, UINT uid);
// The stack, the default and published flags, and the publishing values
// when the caller marked publishing set. Always true.
bool BuildServiceNotebook(CQBBase& base, quillbox::orbis::Notebook& notebook, UINT uid);
// The query, its format and the scope. Always true.
bool BuildServiceSavedSearch(CQBBase& base, quillbox::orbis::SavedSearch& search, UINT uid);

// The name given to an item whose name is empty, and to placeholder tags.
CString GetNoNameText();

// The map entry that points to `uid`, removed.
void RemoveNameMapEntry(CNameMap& map, UINT uid);

}  // namespace qbsync
