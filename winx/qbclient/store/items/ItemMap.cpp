// CItemMap: a transaction's items by uid and by GUID.

#include "qbclient/store/items/ItemMap.h"

#include "qbclient/store/items/BaseLastError.h"

CItem* CItemMap::Insert(std::unique_ptr<CItem> item)
{
    if (!item)
        return nullptr;
    const UINT uid = item->GetUid();
    if (m_byUid.count(uid) != 0) {
        CBaseLastError::SetError(BaseError::DUPLICATE_ITEM_UID);
        return nullptr;
    }
    const bool indexedByGuid = !item->HasNullGuid();
    if (indexedByGuid && m_byGuid.count(item->GetGuid()) != 0) {
        CBaseLastError::SetError(BaseError::DUPLICATE_ITEM_NAME);
        return nullptr;
    }
    CItem* inserted = item.get();
    m_byUid.emplace(uid, std::move(item));
    if (indexedByGuid)
        m_byGuid.emplace(inserted->GetGuid(), inserted);
    return inserted;
}

std::unique_ptr<CItem> CItemMap::Remove(const CItem* item)
{
    if (!Contains(item))
        return nullptr;
    const auto found = m_byUid.find(item->GetUid());
    std::unique_ptr<CItem> taken = std::move(found->second);
    m_byUid.erase(found);
    const auto byGuid = m_byGuid.find(taken->GetGuid());
    if (byGuid != m_byGuid.end() && byGuid->second == taken.get())
        m_byGuid.erase(byGuid);
    return taken;
}

CItem* CItemMap::FindByUid(UINT uid) const
{
    const auto found = m_byUid.find(uid);
    if (found == m_byUid.end()) {
        CBaseLastError::SetError(BaseError::ITEM_NOT_FOUND);
        return nullptr;
    }
    return found->second.get();
}

CItem* CItemMap::FindByGuid(const GUID& guid) const
{
    const auto found = m_byGuid.find(guid);
    if (found == m_byGuid.end()) {
        CBaseLastError::SetError(BaseError::ITEM_NOT_FOUND);
        return nullptr;
    }
    return found->second;
}

bool CItemMap::Contains(const CItem* item) const
{
    if (!item)
        return false;
    const auto found = m_byUid.find(item->GetUid());
    if (found == m_byUid.end()) {
        CBaseLastError::SetError(BaseError::ITEM_NOT_FOUND);
        return false;
    }
    return found->second.get() == item;
}

bool CItemMap::HasOtherWithGuid(const GUID& guid, const CItem* except) const
{
    const auto found = m_byGuid.find(guid);
    return found != m_byGuid.end() && found->second != except;
}

void CItemMap::DeleteAll()
{
    m_byGuid.clear();
    m_byUid.clear();
}
