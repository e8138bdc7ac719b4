#pragma once
// CItemMap: the items of one of a transaction's two maps (loaded items,
// killed items), found by uid and by GUID. The map owns its items.
//
// Items with the null GUID are kept only by uid. The GUID order compares the
// 16 bytes as unsigned bytes from the first to the last.

#include "qbclient/store/items/Item.h"

#include "platform/Com.h"
#include "platform/Types.h"

#include <cstring>
#include <map>
#include <memory>

class CBase;

struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

class CItemMap {
public:
    using UidMap = std::map<UINT, std::unique_ptr<CItem>>;

    explicit CItemMap(CBase* store) : m_store(store) {}
    CItemMap(const CItemMap&) = delete;
    CItemMap& operator=(const CItemMap&) = delete;

    // Takes the item over and returns it. A uid already present:
    // DUPLICATE_ITEM_UID; a GUID already present: DUPLICATE_ITEM_NAME. On
    // failure the map is unchanged, the item is deleted and the result null.
    CItem* Insert(std::unique_ptr<CItem> item);
    // Takes the item out of the map and hands it back; null when this item
    // is not in the map.
    std::unique_ptr<CItem> Remove(const CItem* item);
    // The item or null with ITEM_NOT_FOUND.
    CItem* FindByUid(UINT uid) const;
    CItem* FindByGuid(const GUID& guid) const;
    // True when the map's entry for the item's uid is this very item.
    bool Contains(const CItem* item) const;
    // Whether another item than `except` holds the GUID (no error is set).
    bool HasOtherWithGuid(const GUID& guid, const CItem* except) const;
    void DeleteAll();

    CBase* GetStore() const { return m_store; }
    size_t GetCount() const { return m_byUid.size(); }
    bool IsEmpty() const { return m_byUid.empty(); }
    // In ascending uid order.
    const UidMap& Items() const { return m_byUid; }

private:
    CBase* m_store;
    UidMap m_byUid;
    std::map<GUID, CItem*, GuidLess> m_byGuid;
};
