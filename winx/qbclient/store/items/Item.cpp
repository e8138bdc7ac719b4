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
#include <iterator>

namespace {

constexpr UINT kLinkMultiplicityBits = MULTI | REVMULTI;

constexpr UINT kItemBaseSize = 80;
constexpr UINT kValueOverhead = 36;

// One step of a row walk; a failure is recorded on the statement.
enum class StepResult { Row, End, Failed };

StepResult StepRows(CSQLiteStatement& statement)
{
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW)
        return StepResult::Row;
    if (rc == SQLITE_DONE)
        return StepResult::End;
    statement.UpdateErrorText(false);
    return StepResult::Failed;
}

bool SameBytes(const BYTE* data, UINT size, const CBuffer& other)
{
    return size == other.GetSize() && (size == 0 || std::memcmp(data, other.GetData(), size) == 0);
}

// The sorted uids of a link value's bytes.
std::vector<UINT> LinkUids(const BYTE* data, UINT size)
{
    std::vector<UINT> uids(size / sizeof(UINT));
    if (!uids.empty())
        std::memcpy(uids.data(), data, uids.size() * sizeof(UINT));
    return uids;
}

// The stored targets with this side's additions and removals since `base`
// applied: what both sides wanted, each target once, in order.
CBuffer MergeLinkTargets(const std::vector<UINT>& stored, const std::vector<UINT>& base, const std::vector<UINT>& ours)
{
    std::vector<UINT> removed;
    std::vector<UINT> added;
    std::set_difference(base.begin(), base.end(), ours.begin(), ours.end(), std::back_inserter(removed));
    std::set_difference(ours.begin(), ours.end(), base.begin(), base.end(), std::back_inserter(added));
    std::vector<UINT> kept;
    std::set_difference(stored.begin(), stored.end(), removed.begin(), removed.end(), std::back_inserter(kept));
    std::vector<UINT> merged;
    std::set_union(kept.begin(), kept.end(), added.begin(), added.end(), std::back_inserter(merged));
    CBuffer bytes;
    bytes.SetBytes(merged.data(), static_cast<UINT>(merged.size() * sizeof(UINT)));
    return bytes;
}

}  // namespace

struct CItem::StoredRow {
    UINT aid;
    UINT afl;
    CBuffer data;
};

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

bool CAttrList::Contains(UINT aid, UINT afl) const
{
    const size_t position = LowerBound(aid, afl);
    return position < m_values.size() && m_values[position]->Compare(aid, afl) == 0;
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
      m_state(other.m_state),
      m_headerChanges(other.m_headerChanges)
{
    CopyAttrsFrom(other);
}

CItem::~CItem() = default;

void CItem::SetGuid(const GUID& guid)
{
    if (guid == m_guid)
        return;
    m_guid = guid;
    m_headerChanges |= kGuidChanged;
    MarkChanged();
}

void CItem::SetType(UINT type)
{
    if (type == m_type)
        return;
    m_type = type;
    m_headerChanges |= kTypeChanged;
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
    // A value that comes back under a removed key is based on what the
    // removed one was based on.
    if (const auto removed = m_removedBases.find({value->GetAid(), value->GetAfl()}); removed != m_removedBases.end())
        value->SetStoredBase(removed->second.stored, removed->second.bytes);
    value->SetOwner(this);
    return m_attrs.Insert(std::move(value));
}

CAttr* CItem::ReplaceAttr(std::unique_ptr<CAttr> value)
{
    if (!value)
        return nullptr;
    if (CAttr* existing = m_attrs.FindByKey(value->GetAid(), value->GetAfl())) {
        CBuffer base;
        const bool stored = existing->GetStoredBase(base);
        value->SetStoredBase(stored, base);
        m_attrs.Take(existing);
    }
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
    const AttrKey key{taken->GetAid(), taken->GetAfl()};
    m_removedKeys.insert(key);
    if (m_removedBases.find(key) == m_removedBases.end()) {
        CBaseLastErrorKeeper keep;  // a row that is gone already is no failure of the removal
        RemovedBase base;
        base.stored = taken->GetStoredBase(base.bytes);
        m_removedBases.emplace(key, std::move(base));
    }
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
    CAttrStatement statement = CAttrStatement::PrepareItem(connection, m_uid, withData);
    m_attrs.Clear();
    m_removedKeys.clear();
    m_removedBases.clear();
    for (StepResult step; (step = StepRows(statement)) != StepResult::End;) {
        if (step == StepResult::Failed) {
            // Rows past the failure were never seen: the item is not loaded.
            m_attrs.Clear();
            connection.SetErrorText(statement.GetErrorText());
            CBaseLastError::SetError(BaseError::INVALID_ITEM_ATTR, statement.GetErrorText());
            return false;
        }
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

bool CItem::FailSave(DWORD conflict)
{
    m_saveConflict = conflict;
    CBaseLastError::SetError(BaseError::TRAN_SYNC_ERROR);
    return false;
}

bool CItem::SaveRow(CSQLiteConnectionRef& connection, UINT csn)
{
    GUID storedGuid = GUID_NULL;
    UINT storedType = 0;
    UINT storedCsn = 0;
    const bool stored = m_store->LoadItemRow(connection, m_uid, storedGuid, storedType, storedCsn);
    if (!stored) {
        // A loaded item whose row is gone was killed by another open of the
        // file: writing it would bring it back with only this side's values.
        if (m_state != stateCreated && m_state != stateEmpty)
            return FailSave(kConflictKilled);
        return m_store->InsertItem(connection, m_uid, m_guid, m_type, csn);
    }
    if (m_state == stateCreated && !m_saved) {
        // A new item's uid was handed out to it alone; a row under it belongs
        // to another item, which a save must not turn into this one.
        CString message;
        message.Format(u"uid=%u is taken", m_uid);
        CBaseLastError::SetError(BaseError::CANT_INSERT_INTO_ITEMS, message);
        return false;
    }
    if ((m_headerChanges & kGuidChanged) != 0 && storedGuid != m_guid) {
        if (!m_store->UpdateItemGuid(connection, m_uid, m_guid))
            return false;
        if ((m_flags & FLAG_EXPUNGE_REPLACED_GUID) != 0 && storedGuid != GUID_NULL) {
            CBaseLastErrorKeeper keep;  // a missing record does not stop the save
            m_store->InsertExpungedItem(connection, storedGuid, m_type, csn);
        }
    }
    if ((m_headerChanges & kTypeChanged) != 0 && storedType != m_type &&
        !m_store->UpdateItemType(connection, m_uid, m_type))
        return false;
    if (csn != 0 && csn != m_csn && !m_store->UpdateItemCsn(connection, m_uid, csn))
        return false;
    return true;
}

bool CItem::ReadStoredRows(CSQLiteConnectionRef& connection, std::vector<StoredRow>& rows)
{
    CAttrStatement statement = CAttrStatement::PrepareItem(connection, m_uid);
    for (StepResult step; (step = StepRows(statement)) != StepResult::End;) {
        if (step == StepResult::Failed) {
            connection.SetErrorText(statement.GetErrorText());
            return false;
        }
        StoredRow row{statement.GetAid(), statement.GetAfl(), CBuffer()};
        const void* data = sqlite3_column_blob(statement, 0);
        const int bytes = sqlite3_column_bytes(statement, 0);
        if (bytes > 0 && (data == nullptr || !row.data.SetBytes(data, static_cast<UINT>(bytes)))) {
            CBaseLastError::SetError(BaseError::NOT_ENOUGH_MEMORY);
            return false;
        }
        rows.push_back(std::move(row));
    }
    // The list's (unsigned) order; SQLite's is signed.
    std::sort(rows.begin(), rows.end(), [](const StoredRow& a, const StoredRow& b) {
        return a.aid != b.aid ? a.aid < b.aid : a.afl < b.afl;
    });
    return true;
}

namespace {

template <class Row>
const Row* FindRow(const std::vector<Row>& rows, UINT aid, UINT afl)
{
    const auto found = std::lower_bound(rows.begin(), rows.end(), AttrKey{aid, afl}, [](const Row& row, const AttrKey& key) {
        return row.aid != key.aid ? row.aid < key.aid : row.afl < key.afl;
    });
    return found != rows.end() && found->aid == aid && found->afl == afl ? &*found : nullptr;
}

}  // namespace

bool CItem::SaveValues(CSQLiteConnectionRef& connection, UINT csn)
{
    std::vector<StoredRow> stored;
    if (!ReadStoredRows(connection, stored))
        return false;

    for (const auto& held : m_attrs) {
        CAttr& value = *held;
        // A value this side did not change is whatever the store holds now.
        if (value.GetStatus() == asLoaded || value.GetStatus() == asMemOnly)
            continue;
        const StoredRow* row = FindRow(stored, value.GetAid(), value.GetAfl());
        CBuffer base;
        const bool based = value.GetStoredBase(base);
        const bool unchangedElsewhere = row ? based && SameBytes(row->data.GetData(), row->data.GetSize(), base) : !based;
        if (!unchangedElsewhere) {
            const BYTE* ours = value.GetData();
            if (value.GetType() == atLink) {
                const CBuffer merged = MergeLinkTargets(
                    row ? LinkUids(row->data.GetData(), row->data.GetSize()) : std::vector<UINT>(),
                    LinkUids(base.GetData(), base.GetSize()), LinkUids(ours, value.GetSize()));
                if (!value.SetBytes(merged.GetData(), merged.GetSize()))
                    return false;
            } else if (row && SameBytes(ours, value.GetSize(), row->data)) {
                continue;  // the same change, made on both sides
            } else {
                return FailSave(kConflictChanged);
            }
        }
        if (row ? !m_store->UpdateAttr(connection, m_uid, value, csn) : !m_store->InsertAttr(connection, m_uid, value, csn))
            return false;
    }
    return SaveRemovedKeys(connection, csn, stored);
}

bool CItem::SaveRemovedKeys(CSQLiteConnectionRef& connection, UINT csn, const std::vector<StoredRow>& stored)
{
    for (const AttrKey& key : m_removedKeys) {
        const StoredRow* row = FindRow(stored, key.aid, key.afl);
        const CAttr* current = m_attrs.Contains(key.aid, key.afl) ? m_attrs.FindByKey(key.aid, key.afl) : nullptr;
        if (!row || (current && current->GetStatus() != asMemOnly))
            continue;  // gone already, or added again under the same key (a value kept in memory only is not stored)
        const auto removed = m_removedBases.find(key);
        if (removed == m_removedBases.end() || !removed->second.stored)
            continue;  // this side removed a value of its own, never a stored row
        const CBuffer& base = removed->second.bytes;
        if (SameBytes(row->data.GetData(), row->data.GetSize(), base)) {
            if (!m_store->DeleteAttr(connection, m_uid, key.aid, key.afl))
                return false;
            continue;
        }
        if (AttrTypeOf(key.afl) != atLink)
            return FailSave(kConflictChanged);
        // Targets linked elsewhere since this side read the value stay.
        const CBuffer kept = MergeLinkTargets(LinkUids(row->data.GetData(), row->data.GetSize()),
                                              LinkUids(base.GetData(), base.GetSize()), {});
        if (kept.GetSize() == 0) {
            if (!m_store->DeleteAttr(connection, m_uid, key.aid, key.afl))
                return false;
            continue;
        }
        CLinkAttr remaining(key.aid, key.afl, 0);
        remaining.SetBytes(kept.GetData(), kept.GetSize());
        if (!m_store->UpdateAttr(connection, m_uid, remaining, csn))
            return false;
    }
    return true;
}

bool CItem::StoredRowsAreAsRead(CSQLiteConnectionRef& connection)
{
    m_saveConflict = 0;
    std::vector<StoredRow> stored;
    if (!ReadStoredRows(connection, stored))
        return false;
    for (const StoredRow& row : stored) {
        CBuffer base;
        bool based = false;
        if (CAttr* held = m_attrs.Contains(row.aid, row.afl) ? m_attrs.FindByKey(row.aid, row.afl) : nullptr) {
            based = held->GetStoredBase(base);
        } else if (const auto removed = m_removedBases.find({row.aid, row.afl}); removed != m_removedBases.end()) {
            based = removed->second.stored;
            base = removed->second.bytes;
        }
        if (!based || !SameBytes(row.data.GetData(), row.data.GetSize(), base))
            return FailSave(kConflictChangedKilledHere);
    }
    return true;
}

bool CItem::Save(UINT csn)
{
    m_saveConflict = 0;
    if (m_uid == 0)
        return false;
    CSQLiteConnectionRef connection(m_store);
    CDBTransaction transaction(connection);
    const bool began = transaction.Begin();
    if (!SaveRow(connection, csn) || !SaveValues(connection, csn))
        return false;  // the enclosing transaction rolls back
    if (began && !transaction.Commit())
        return false;
    RebaseOnSaved();
    return true;
}

void CItem::RebaseOnSaved()
{
    m_saved = true;
    for (const auto& value : m_attrs) {
        if (value->GetStatus() == asLoaded || value->GetStatus() == asMemOnly)
            continue;
        CBuffer written;
        if (const BYTE* data = value->GetData())
            written.SetBytes(data, value->GetSize());
        value->SetStoredBase(true, written);
    }
    for (auto& [key, base] : m_removedBases) {
        base.stored = false;
        base.bytes = CBuffer();
    }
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
    m_removedBases.clear();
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

std::unique_ptr<CItem> FinishLoad(std::unique_ptr<CItem> item, bool withData)
{
    if (!item->LoadAttrs(withData))
        return nullptr;
    item->ForgetHeaderChanges();
    return item;
}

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
