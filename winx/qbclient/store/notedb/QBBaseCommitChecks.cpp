#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/search/NoteTextBuilder.h"

#include <vector>

namespace {

constexpr UINT kNameAid = 0;
constexpr UINT kNoteType = 1;

bool IsNoteItem(const CItem& item)
{
    return (item.GetType() & 0xFF) == kNoteType;
}

bool IsNewOrChanged(const CItem& item)
{
    return item.GetState() == CItem::stateCreated || item.GetState() == CItem::stateChanged;
}

}  // namespace

bool CQBBase::SyncNoteIndexes(CTran& tran)
{
    std::vector<UINT> leaving;
    for (const auto& [uid, item] : tran.GetKilledItems().Items()) {
        if (IsNoteItem(*item))
            leaving.push_back(uid);
    }
    bool indexed = true;
    CNoteTextBuilder builder(*this);
    for (const auto& [uid, item] : tran.GetLoadedItems().Items()) {
        CItem& note = *item;
        if (!IsNoteItem(note) || !IsNewOrChanged(note))
            continue;
        const bool textChanged = HasOrHadAttr(&note, GetContentAttrUid()) || HasOrHadAttr(&note, kNameAid) ||
                                 HasOrHadAttr(&note, Aid(AttrDict::RESOURCE));
        const bool listChanged =
            HasOrHadAttr(&note, Aid(AttrDict::ACTIVE_NOTES)) || HasOrHadAttr(&note, Aid(AttrDict::DELETED_NOTES));
        if (!textChanged && !listChanged)
            continue;
        if (!ItemIsActiveNote(&note) || ItemIsDeletedNote(&note)) {
            if (listChanged)
                leaving.push_back(uid);
            continue;
        }
        builder.BuildNoteText(tran, note);
        if (!m_tasFts.IndexNote(note, true, true))
            indexed = false;
    }
    if (!leaving.empty() && !m_tasFts.RemoveNotes(leaving))
        indexed = false;
    return indexed;
}
