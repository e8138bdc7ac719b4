#pragma once
// Name maps of tags, notebooks and saved searches: local item names to
// uids, ordered and searched with the store's name comparison (letter case
// ignored, digit runs compared as numbers), by which service items are
// matched to local items that carry no GUID yet. Of two equal names the
// later entered keeps its uid. Each fill adds to the map it is given and
// is true when the map then holds an entry.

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
// Scope 0: the account's tags; −1: linked tags of no personal linked
// notebook; a linked notebook's uid: its linked tags.
bool FillTagNameMap(CQBBase& base, CTran& tran, CNameMap& map, int scope);

// The map entry that points to `uid`, removed.
void RemoveNameMapEntry(CNameMap& map, UINT uid);

}  // namespace qbsync
