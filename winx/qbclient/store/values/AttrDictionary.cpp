// The attribute dictionary's look-up and its pass at open.

#include "qbclient/store/values/AttrDictionary.h"

#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"

#include "platform/String.h"

#include <array>

namespace {

// Membership of a list: the member's back link (list, 0xA0), mirrored by
// the list's own link (list, 0x50).
constexpr UINT kMemberAfl = 0xA0;

// Entry positions by number, built once.
const std::array<int, ATTR_DICTIONARY_SLOTS>& PositionsByNumber()
{
    static const std::array<int, ATTR_DICTIONARY_SLOTS> positions = [] {
        std::array<int, ATTR_DICTIONARY_SLOTS> result;
        result.fill(-1);
        const auto entries = GetAttrDictionary();
        for (size_t i = 0; i < entries.size(); ++i)
            result[static_cast<UINT>(entries[i].number)] = static_cast<int>(i);
        return result;
    }();
    return positions;
}

}  // namespace

const AttrDictionaryEntry* FindAttrDictionaryEntry(AttrDict number)
{
    const UINT slot = static_cast<UINT>(number);
    if (slot >= ATTR_DICTIONARY_SLOTS)
        return nullptr;
    const int position = PositionsByNumber()[slot];
    return position < 0 ? nullptr : &GetAttrDictionary()[static_cast<size_t>(position)];
}

bool ApplyAttrDictionary(CTran& tran, UINT (&uids)[ATTR_DICTIONARY_SLOTS], bool& changed)
{
    const UINT attributesSlot = static_cast<UINT>(AttrDict::ATTRIBUTES);
    for (const AttrDictionaryEntry& entry : GetAttrDictionary()) {
        const UINT slot = static_cast<UINT>(entry.number);
        if (CItem* item = tran.GetItemByGuid(entry.guid)) {
            uids[slot] = item->GetUid();
            CString name;
            item->GetTextAttr(0, name, 0);
            if (name != entry.name) {
                if (!item->SetTextAttr(0, entry.name, 0))
                    return false;
                changed = true;
            }
            continue;
        }
        CItem* item = tran.CreateItem(entry.guid, 0);
        if (!item)
            return false;
        uids[slot] = item->GetUid();
        if (!item->AddTextAttr(0, entry.name, 0))
            return false;
        // ATTRIBUTES comes first, so its uid is known for every member,
        // itself included.
        const UINT list = uids[attributesSlot];
        if (!tran.AddLink(item, list, kMemberAfl, list, true))
            return false;
        changed = true;
    }
    return true;
}
