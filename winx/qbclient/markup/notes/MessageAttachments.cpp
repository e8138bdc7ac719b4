#include "qbclient/markup/notes/MessageAttachments.h"

#include "qbclient/core/threads/Lock.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/search/NameCompare.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

constexpr UINT kTypeNote = 1;
constexpr UINT kTypeNotebook = 2;
constexpr UINT kLinkAttachmentItem = 0x90;
constexpr UINT kLinkNotebookNotes = 0x60;

struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

CString NameOrUid(CQBBase& base, UINT uid)
{
    CString name;
    base.GetItemName(uid, name, false);
    if (name.IsEmpty())
        name.Format(u"%u", uid);
    return name;
}

// The local notebook an attachment stands for: its linked item, the item
// of its GUID, or the linked notebook that shares the notebook of that GUID.
UINT FindLocalNotebook(CQBBase& base, UINT attachment, const GUID& guid)
{
    if (const UINT linked = base.GetFirstLink(attachment, base.Aid(AttrDict::ATTACHMENT_ITEM), kLinkAttachmentItem))
        return linked;
    if (guid == GUID_NULL)
        return 0;
    {
        CSharedLockGuard hold(base.GetLock());
        CTran tran(&base);
        if (CItem* item = tran.GetItemByGuid(guid))
            return item->GetUid();
    }
    UINT notebook = 0;
    return base.FindLinkedNotebookBySharedNotebookGuid(guid, notebook) ? notebook : 0;
}

// The later entry of a GUID wins; the survivors come in GUID byte order.
template <class Entry>
void KeepLastByGuid(std::vector<Entry>& entries)
{
    std::map<GUID, Entry, GuidLess> byGuid;
    for (Entry& entry : entries)
        byGuid[entry.guid] = std::move(entry);
    entries.clear();
    for (auto& [guid, entry] : byGuid)
        entries.push_back(std::move(entry));
}

bool NameLess(const CString& a, const CString& b)
{
    return CompareNamesNatural(a.GetString(), a.GetLength(), b.GetString(), b.GetLength()) < 0;
}

}  // namespace

void SplitMessageAttachments(CQBBase& base, const std::vector<UINT>& attachments,
                             std::vector<NoteAttachmentEntry>& notes, std::vector<NotebookAttachmentEntry>& notebooks)
{
    notes.clear();
    notebooks.clear();
    const UINT typeAid = base.Aid(AttrDict::ATTACHMENT_TYPE);
    const UINT guidAid = base.Aid(AttrDict::ATTACHMENT_GUID);
    for (UINT attachment : attachments) {
        const UINT type = base.GetUInt(attachment, typeAid);
        GUID guid = GUID_NULL;
        if (type == kTypeNote) {
            base.GetGuid(attachment, guidAid, guid);
            notes.push_back({attachment, guid, NameOrUid(base, attachment)});
        } else if (type == kTypeNotebook) {
            base.GetGuid(attachment, guidAid, guid);
            NotebookAttachmentEntry entry{attachment, guid, NameOrUid(base, attachment), 0};
            if (const UINT notebook = FindLocalNotebook(base, attachment, guid))
                entry.noteCount = base.GetLinkCount(notebook, base.Aid(AttrDict::NOTEBOOK), kLinkNotebookNotes);
            notebooks.push_back(std::move(entry));
        }
    }
    KeepLastByGuid(notes);
    KeepLastByGuid(notebooks);
    std::sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) { return NameLess(a.title, b.title); });
    std::sort(notebooks.begin(), notebooks.end(),
              [](const auto& a, const auto& b) { return NameLess(a.name, b.name); });
}
