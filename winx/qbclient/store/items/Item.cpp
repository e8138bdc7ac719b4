// CItem: values, loading and saving of one item.

#include "qbclient/store/items/Item.h"

#include "qbclient/store/items/Base.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/sql/DBTransaction.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"

#include "qbclient/core/threads/Lock.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr UINT kLinkMultiplicityBits = MULTI | REVMULTI;

constexpr UINT kItemBaseSize = 80;
constexpr UINT kValueOverhead = 36;

// The stored key of one attrs row.
struct StoredKey {
    UINT aid;
    UINT afl;
};

}  // namespace

// ---- CAttrList ----

size_t CAttrList::LowerBound(UINT aid, UINT afl) const
{
    const auto found = std::lower_bound(m_values.begin(), m_values.end(), AttrKey{aid, afl},
                                        [](const std::unique_ptr<CAttr>& value, const AttrKey& key) {
                                            return value->Compare(key.aid, key.afl) < 0;
                                        });
    return static_cast<size_t>(found - m_values.begin());
}

CAttr* CAttrList::Insert(std::unique_ptr<CAttr> value)
{
    if (m_values.empty() || m_values.back()->Compare(value->GetAid(), value->GetAfl()) < 0) {
        m_values.push_back(std::move(value));
        return m_values.back().get();
    }
    const size_t position = LowerBound(value->GetAid(), value->GetAfl());
    if (m_values[position]->Compare(value->GetAid(), value->GetAfl()) == 0) {
        CBaseLastError::SetError(BaseError::ATTR_ALREADY_EXISTS);
        return nullptr;
    }
    return m_values.insert(m_values.begin() + static_cast<std::ptrdiff_t>(position), std::move(value))->get();
}

std::unique_ptr<CAttr> CAttrList::Take(const CAttr* value)
{
    const auto found = std::find_if(m_values.begin(), m_values.end(),
                                    [value](const std::unique_ptr<CAttr>& held) { return held.get() == value; });
    if (found == m_values.end())
        return nullptr;
    std::unique_ptr<CAttr> taken = std::move(*found);
    m_values.erase(found);
    return taken;
}

CAttr* CAttrList::FindByKey(UINT aid, UINT afl) const
{
    const size_t position = LowerBound(aid, afl);
    if (position < m_values.size() && m_values[position]->Compare(aid, afl) == 0)
        return m_values[position].get();
    CBaseLastError::SetError(BaseError::ATTR_NOT_FOUND);
    return nullptr;
}

CAttr* CAttrList::FindLink(UINT aid, UINT afl) const
{
    const UINT wanted = afl & ~kLinkMultiplicityBits;
    for (size_t position = LowerBound(aid, 0); position < m_values.size(); ++position) {
        CAttr* value = m_values[position].get();
        if (value->GetAid() != aid)
            break;
        if ((value->GetAfl() & ~kLinkMultiplicityBits) == wanted)
            return value;
    }
    CBaseLastError::SetError(BaseError::ATTR_NOT_FOUND);
    return nullptr;
}

CAttr* CAttrList::FindFirst(UINT aid) const
{
    const size_t position = LowerBound(aid, 0);
    if (position < m_values.size() && m_values[position]->GetAid() == aid)
        return m_values[position].get();
    CBaseLastError::SetError(BaseError::ATTR_NOT_FOUND);
    return nullptr;
}

// ---- construction ----

CItem::CItem(CBase* store, const GUID& guid, UINT uid, UINT type) : m_store(store), m_guid(guid), m_uid(uid), m_type(type)
{
}

CItem::CItem(const CItem& other)
    : IAttrOwner(other),
      m_store(other.m_store),
      m_guid(other.m_guid),
      m_uid(other.m_uid),
      m_type(other.m_type),
      m_csn(other.m_csn),
      m_flags(other.m_flags),
      m_expungeData(other.m_expungeData),
      m_state(other.m_state)
{
    CopyAttrsFrom(other);
}

CItem::~CItem() = default;

void CItem::SetGuid(const GUID& guid)
{
    if (guid == m_guid)
        return;
    m_guid = guid;
    MarkChanged();
}

void CItem::SetType(UINT type)
{
    if (type == m_type)
        return;
    m_type = type;
    MarkChanged();
}

void CItem::SetState(int state)
{
    if (state == m_state)
        return;
    // A created item is never stored; only the commit's copy of it changes.
    if (m_state == stateCreated && state != stateCreatedCopy)
        return;
    m_state = state;
}

void CItem::MarkChanged()
{
    if (m_state != stateCreated && m_state != stateChanged)
        m_state = stateChanged;
}

// ---- typed values ----

template <class Write>
CAttr* CItem::AddTyped(UINT aid, UINT type, UINT index, Write&& write)
{
    std::unique_ptr<CAttr> value = CreateAttr(aid, TypedAttrAfl(index, type), 0, nullptr, 0);
    if (!value || !write(*value))
        return nullptr;
    CAttr* attached = AttachAttr(std::move(value));
    if (attached)
        MarkChanged();
    return attached;
}

template <class Write>
CAttr* CItem::SetTyped(UINT aid, UINT type, UINT index, Write&& write)
{
    CAttr* value = m_attrs.FindByKey(aid, TypedAttrAfl(index, type));
    if (!value)
        return AddTyped(aid, type, index, std::forward<Write>(write));
    if (!write(*value))
        return nullptr;
    MarkChanged();
    return value;
}

CAttr* CItem::FindTyped(UINT aid, UINT type, UINT index) const
{
    return m_attrs.FindByKey(aid, TypedAttrAfl(index, type));
}

namespace {

auto BytesWriter(const void* data, UINT size)
{
    return [data, size](CAttr& value) { return value.SetBytes(data, size); };
}

}  // namespace

CAttr* CItem::AddBlobAttr(UINT aid, const void* data, UINT size, UINT index)
{
    return AddTyped(aid, atBlob, index, BytesWriter(data, size));
}

CAttr* CItem::SetBlobAttr(UINT aid, const void* data, UINT size, UINT index)
{
    return SetTyped(aid, atBlob, index, BytesWriter(data, size));
}

CAttr* CItem::AddDateAttr(UINT aid, double value, UINT index)
{
    return AddTyped(aid, atDate, index, BytesWriter(&value, sizeof(value)));
}

CAttr* CItem::SetDateAttr(UINT aid, double value, UINT index)
{
    return SetTyped(aid, atDate, index, BytesWriter(&value, sizeof(value)));
}

bool CItem::GetDateAttr(UINT aid, double& value, UINT index) const
{
    CAttr* found = FindTyped(aid, atDate, index);
    if (!found)
        return false;
    value = found->GetDate();
    return true;
}

CAttr* CItem::AddGuidAttr(UINT aid, const GUID* guid, UINT index)
{
    return AddTyped(aid, atGuid, index, BytesWriter(guid, guid ? sizeof(GUID) : 0));
}

CAttr* CItem::SetGuidAttr(UINT aid, const GUID* guid, UINT index)
{
    return SetTyped(aid, atGuid, index, BytesWriter(guid, guid ? sizeof(GUID) : 0));
}

bool CItem::GetGuidAttr(UINT aid, GUID& guid, UINT index) const
{
    CAttr* found = FindTyped(aid, atGuid, index);
    if (!found)
        return false;
    guid = found->GetGuid();
    return true;
}

CAttr* CItem::AddLongAttr(UINT aid, LONGLONG value, UINT index)
{
    return AddTyped(aid, atLong, index, BytesWriter(&value, sizeof(value)));
}

CAttr* CItem::SetLongAttr(UINT aid, LONGLONG value, UINT index)
{
    return SetTyped(aid, atLong, index, BytesWriter(&value, sizeof(value)));
}

CAttr* CItem::AddTextAttrA(UINT aid, const char* text, UINT index)
{
    return AddTyped(aid, atText, index, [text](CAttr& value) { return value.SetTextA(text); });
}

CAttr* CItem::SetTextAttrA(UINT aid, const char* text, UINT index)
{
    return SetTyped(aid, atText, index, [text](CAttr& value) { return value.SetTextA(text); });
}

bool CItem::GetTextAttrA(UINT aid, std::string& text, UINT index) const
{
    CAttr* found = FindTyped(aid, atText, index);
    if (!found)
        return false;
    found->GetTextA(text);
    return true;
}

CAttr* CItem::AddTextAttr(UINT aid, const char16_t* text, UINT index)
{
    return AddTyped(aid, atText, index, [text](CAttr& value) { return value.SetText(text); });
}

CAttr* CItem::SetTextAttr(UINT aid, const char16_t* text, UINT index)
{
    return SetTyped(aid, atText, index, [text](CAttr& value) { return value.SetText(text); });
}

bool CItem::GetTextAttr(UINT aid, CString& text, UINT index) const
{
    CAttr* found = FindTyped(aid, atText, index);
    if (!found)
        return false;
    found->GetText(text);
    return true;
}

CAttr* CItem::AddUIntAttr(UINT aid, UINT value, UINT index)
{
    return AddTyped(aid, atUInt, index, BytesWriter(&value, sizeof(value)));
}

CAttr* CItem::SetUIntAttr(UINT aid, UINT value, UINT index)
{
    return SetTyped(aid, atUInt, index, BytesWriter(&value, sizeof(value)));
}

bool CItem::GetUIntAttr(UINT aid, UINT& value, UINT index) const
{
    CAttr* found = FindTyped(aid, atUInt, index);
    if (!found)
        return false;
    value = found->GetUInt();
    return true;
}

// ---- the value list ----

CAttr* CItem::AttachAttr(std::unique_ptr<CAttr> value)
{
    if (!value)
        return nullptr;
    value->SetOwner(this);
    return m_attrs.Insert(std::move(value));
}

CAttr* CItem::ReplaceAttr(std::unique_ptr<CAttr> value)
{
    if (!value)
        return nullptr;
    if (CAttr* existing = m_attrs.FindByKey(value->GetAid(), value->GetAfl()))
        m_attrs.Take(existing);
    return AttachAttr(std::move(value));
}

bool CItem::RemoveAttr(UINT aid, UINT afl)
{
    CAttr* value = m_attrs.FindByKey(aid, afl);
    return value && RemoveAttrObj(value);
}

bool CItem::RemoveAttrObj(CAttr* value)
{
    std::unique_ptr<CAttr> taken = m_attrs.Take(value);
    if (!taken) {
        CBaseLastError::SetError(BaseError::ATTR_NOT_FOUND);
        return false;
    }
    m_removedKeys.insert({taken->GetAid(), taken->GetAfl()});
    MarkChanged();
    return true;
}

bool CItem::DeleteAttrs(UINT aid)
{
    bool removed = false;
    while (CAttr* value = m_attrs.FindFirst(aid))
        removed = RemoveAttrObj(value) || removed;
    if (removed)
        CBaseLastError::SetError(BaseError::NONE);
    return removed;
}

void CItem::DiscardAttr(CAttr* value)
{
    m_attrs.Take(value);
}

// ---- links ----

bool CItem::GetLinks(UINT aid, UINT afl, std::vector<UINT>& uids) const
{
    CAttr* found = m_attrs.FindLink(aid, afl);
    if (!found || found->GetType() != atLink)
        return false;
    auto* link = static_cast<CLinkAttr*>(found);
    const UINT count = link->GetCount();
    uids.reserve(uids.size() + count);
    for (UINT position = 0; position < count; ++position)
        uids.push_back(link->GetUidAt(position));
    return !uids.empty();
}

UINT CItem::GetLinkCount(UINT aid, UINT afl) const
{
    CAttr* found = m_attrs.FindLink(aid, afl);
    return found && found->GetType() == atLink ? static_cast<CLinkAttr*>(found)->GetCount() : 0;
}

bool CItem::HasLink(UINT aid, UINT afl, UINT uid) const
{
    CAttr* found = m_attrs.FindLink(aid, afl);
    return found && found->GetType() == atLink && static_cast<CLinkAttr*>(found)->HasUid(uid);
}

// ---- store access ----

bool CItem::LoadAttrs(bool withData)
{
    CSQLiteConnectionRef connection(m_store);
    CAttrStatement statement = CAttrStatement::PrepareItem(connection, m_uid);
    m_attrs.Clear();
    m_removedKeys.clear();
    while (statement.Step()) {
        const UINT aid = statement.GetAid();
        const UINT afl = statement.GetAfl();
        const UINT csn = statement.GetCsn();
        const void* data = nullptr;
        UINT size = 0;
        if (withData) {
            // A stored empty value is a value: SQLite hands out no pointer for
            // it, which only means that there are no bytes to copy.
            data = sqlite3_column_blob(statement, 0);
            const int bytes = sqlite3_column_bytes(statement, 0);
            if (data == nullptr && bytes > 0)
                continue;  // the bytes could not be had
            size = static_cast<UINT>(bytes);
        }
        std::unique_ptr<CAttr> value = CreateAttr(aid, afl, csn, data, size);
        if (!value) {
            CBaseLastError::SetError(BaseError::INVALID_ITEM_ATTR);
            return false;
        }
        value->SetStatus(asLoaded);
        // SQLite orders the keys as signed numbers, the list as unsigned ones.
        if (!AttachAttr(std::move(value))) {
            CBaseLastError::SetError(BaseError::INVALID_ITEM_ATTR);
            return false;
        }
    }
    if (m_state != stateCreated)
        m_state = stateLoaded;
    return true;
}

bool CItem::SaveRow(CSQLiteConnectionRef& connection, UINT csn)
{
    GUID storedGuid = GUID_NULL;
    UINT storedType = 0;
    UINT storedCsn = 0;
    if (!m_store->LoadItemRow(connection, m_uid, storedGuid, storedType, storedCsn))
        return m_store->InsertItem(connection, m_uid, m_guid, m_type, csn);
    if (storedGuid != m_guid) {
        if (!m_store->UpdateItemGuid(connection, m_uid, m_guid))
            return false;
        if ((m_flags & FLAG_EXPUNGE_REPLACED_GUID) != 0 && storedGuid != GUID_NULL) {
            CBaseLastErrorKeeper keep;  // a missing record does not stop the save
            m_store->InsertExpungedItem(connection, storedGuid, m_type, csn);
        }
    }
    if (storedType != m_type && !m_store->UpdateItemType(connection, m_uid, m_type))
        return false;
    if (csn != 0 && csn != m_csn && !m_store->UpdateItemCsn(connection, m_uid, csn))
        return false;
    return true;
}

bool CItem::SaveValues(CSQLiteConnectionRef& connection, UINT csn)
{
    // The stored keys, in the list's (unsigned) order.
    std::vector<StoredKey> stored;
    {
        CAttrStatement statement = CAttrStatement::PrepareItem(connection, m_uid);
        while (statement.Step())
            stored.push_back({statement.GetAid(), statement.GetAfl()});
    }
    std::sort(stored.begin(), stored.end(), [](const StoredKey& a, const StoredKey& b) {
        return a.aid != b.aid ? a.aid < b.aid : a.afl < b.afl;
    });

    auto value = m_attrs.begin();
    auto row = stored.begin();
    while (value != m_attrs.end() && row != stored.end()) {
        CAttr& attr = **value;
        if (attr.GetStatus() == asMemOnly) {
            ++value;
            continue;
        }
        const int order = attr.Compare(row->aid, row->afl);
        if (order == 0) {
            if (attr.GetStatus() != asLoaded && !m_store->UpdateAttr(connection, m_uid, attr, csn))
                return false;
            ++value;
            ++row;
        } else if (order < 0) {
            if (!m_store->InsertAttr(connection, m_uid, attr, csn))
                return false;
            ++value;
        } else {
            if (!m_store->DeleteAttr(connection, m_uid, row->aid, row->afl))
                return false;
            ++row;
        }
    }
    for (; value != m_attrs.end(); ++value) {
        if ((*value)->GetStatus() != asMemOnly && !m_store->InsertAttr(connection, m_uid, **value, csn))
            return false;
    }
    for (; row != stored.end(); ++row) {
        if (!m_store->DeleteAttr(connection, m_uid, row->aid, row->afl))
            return false;
    }
    return true;
}

bool CItem::Save(UINT csn)
{
    if (m_uid == 0)
        return false;
    CSQLiteConnectionRef connection(m_store);
    CDBTransaction transaction(connection);
    const bool began = transaction.Begin();
    if (!SaveRow(connection, csn) || !SaveValues(connection, csn))
        return false;  // the enclosing transaction rolls back
    return !began || transaction.Commit();
}

UINT CItem::GetSize() const
{
    UINT size = kItemBaseSize + kValueOverhead * static_cast<UINT>(m_attrs.GetCount());
    for (const auto& value : m_attrs)
        size += value->GetSize();
    return size;
}

void CItem::Clear()
{
    m_attrs.Clear();
    m_removedKeys.clear();
    m_flags = 0;
    m_expungeData = CBuffer();
    m_state = stateEmpty;
}

bool CItem::CopyAttrsFrom(const CItem& other)
{
    m_attrs.Clear();
    for (const auto& source : other.m_attrs) {
        const BYTE* data = source->GetData();
        std::unique_ptr<CAttr> copy =
            CreateAttr(source->GetAid(), source->GetAfl(), source->GetCsn(), data, source->GetSize());
        if (!copy || !AttachAttr(std::move(copy)))
            return false;
    }
    return true;
}

// ---- reading items ----

namespace {

std::unique_ptr<CItem> FinishLoad(std::unique_ptr<CItem> item, bool withData)
{
    if (!item->LoadAttrs(withData))
        return nullptr;
    return item;
}

}  // namespace

std::unique_ptr<CItem> LoadItem(CBase* store, UINT uid, bool withData)
{
    CSharedLockGuard hold(store->GetLock());
    CSQLiteConnectionRef connection(store);
    GUID guid = GUID_NULL;
    UINT type = 0;
    UINT csn = 0;
    if (!store->LoadItemRow(connection, uid, guid, type, csn))
        return nullptr;
    auto item = std::make_unique<CItem>(store, guid, uid, type);
    item->SetCsn(csn);
    return FinishLoad(std::move(item), withData);
}

std::unique_ptr<CItem> LoadItemByGuid(CBase* store, const GUID& guid, bool withData)
{
    CSharedLockGuard hold(store->GetLock());
    CSQLiteConnectionRef connection(store);
    UINT uid = 0;
    UINT type = 0;
    UINT csn = 0;
    if (!store->FindItemByGuid(connection, guid, uid, type, csn))
        return nullptr;
    auto item = std::make_unique<CItem>(store, guid, uid, type);
    item->SetCsn(csn);
    return FinishLoad(std::move(item), withData);
}

std::unique_ptr<CItem> CloneItemHeader(CBase* store, const CItem& item)
{
    auto copy = std::make_unique<CItem>(store, item.GetGuid(), item.GetUid(), item.GetType());
    copy->SetCsn(item.GetCsn());
    copy->SetFlags(item.GetFlags());
    copy->SetState(item.GetState());
    return copy;
}
