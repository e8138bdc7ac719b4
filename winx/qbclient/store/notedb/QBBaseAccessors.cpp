// CQBBase: the typed attribute accessors in their three forms (store,
// caller's transaction, loaded item).

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/items/Tran.h"

#include "qbclient/core/buffers/Buffer.h"

#include <cstring>

namespace {

template <class T>
T FirstBytesAs(const BYTE* data, UINT size)
{
    T value{};
    if (data && size >= sizeof(T))
        std::memcpy(&value, data, sizeof(T));
    return value;
}

CString TextOfBytes(const BYTE* data, UINT size)
{
    if (!data)
        return CString();
    const char* text = reinterpret_cast<const char*>(data);
    return CString(std::string_view(text, strnlen(text, size)));
}

CString UidText(UINT uid)
{
    CString text;
    text.Format(u"%u", uid);
    return text;
}

// The first 32-bit word of a value; 0 for a shorter one.
UINT FirstWord(CAttr* value)
{
    return value ? FirstBytesAs<UINT>(value->GetData(), value->GetSize()) : 0;
}

}  // namespace

// ---- plumbing ----

template <class Read>
bool CQBBase::ReadStored(UINT uid, UINT aid, UINT afl, Read&& read)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    auto statement = CAttrStatement::PrepareOne(connection, uid, aid, afl);
    if (!statement.Step())
        return false;
    const BYTE* data = nullptr;
    UINT size = 0;
    statement.GetDataColumn(data, size);
    read(data, size);
    return true;
}

CItem* CQBBase::LoadInTran(CTran& tran, UINT uid)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return nullptr;
    return tran.GetItem(uid);
}

template <class Set>
bool CQBBase::SetInCallerTran(CTran& tran, UINT uid, Set&& set)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    CItem* item = tran.GetItem(uid);
    return item && set(item);
}

template <class Set>
bool CQBBase::SetInOwnTran(UINT uid, Set&& set)
{
    CTran tran(this);
    if (!SetInCallerTran(tran, uid, set))
        return false;
    return tran.Commit(0);
}

UINT CQBBase::FlagsAfl(UINT aid, UINT index) const
{
    UINT afl = TypedAttrAfl(index, atUInt);
    if (aid != 0 && aid == Aid(AttrDict::LOCAL_FLAGS))
        afl |= AFL_LOCAL_ONLY;
    return afl;
}

CItem* CQBBase::LoadWellKnownItem(CTran& tran, AttrDict entry)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return nullptr;
    if (const UINT uid = Aid(entry); uid != 0) {
        if (CItem* item = tran.GetItem(uid))
            return item;
    }
    const GUID& guid = FindAttrDictionaryEntry(entry)->guid;
    if (CItem* item = tran.GetItemByGuid(guid))
        return item;
    return tran.CreateItem(guid, 0);
}

CItem* CQBBase::LoadBaseItem(CTran& tran)
{
    return LoadWellKnownItem(tran, AttrDict::BASE_ITEM);
}

bool CQBBase::SetBaseVersion(CTran& tran, UINT version)
{
    CItem* base = LoadBaseItem(tran);
    return base && base->SetUIntAttr(Aid(AttrDict::VERSION), version) != nullptr;
}

// ---- store reads ----

bool CQBBase::GetBool(UINT uid, UINT aid, UINT index)
{
    return GetUInt(uid, aid, index) != 0;
}

UINT CQBBase::GetUInt(UINT uid, UINT aid, UINT index)
{
    UINT value = 0;
    ReadStored(uid, aid, TypedAttrAfl(index, atUInt),
               [&](const BYTE* data, UINT size) { value = FirstBytesAs<UINT>(data, size); });
    return value;
}

UINT CQBBase::GetUIntAttrOrDefault(UINT uid, UINT aid, UINT defaultValue, UINT index)
{
    UINT value = defaultValue;
    ReadStored(uid, aid, TypedAttrAfl(index, atUInt),
               [&](const BYTE* data, UINT size) { value = FirstBytesAs<UINT>(data, size); });
    return value;
}

LONGLONG CQBBase::GetLong(UINT uid, UINT aid, UINT index)
{
    LONGLONG value = 0;
    ReadStored(uid, aid, TypedAttrAfl(index, atLong),
               [&](const BYTE* data, UINT size) { value = FirstBytesAs<LONGLONG>(data, size); });
    return value;
}

double CQBBase::GetDate(UINT uid, UINT aid, UINT index)
{
    double value = 0;
    ReadStored(uid, aid, TypedAttrAfl(index, atDate),
               [&](const BYTE* data, UINT size) { value = FirstBytesAs<double>(data, size); });
    return value;
}

bool CQBBase::GetGuid(UINT uid, UINT aid, GUID& guid, UINT index)
{
    return ReadStored(uid, aid, TypedAttrAfl(index, atGuid),
                      [&](const BYTE* data, UINT size) { guid = FirstBytesAs<GUID>(data, size); });
}

CString CQBBase::GetText(UINT uid, UINT aid, UINT index)
{
    CString text;
    ReadStored(uid, aid, TypedAttrAfl(index, atText), [&](const BYTE* data, UINT size) { text = TextOfBytes(data, size); });
    return text;
}

double CQBBase::GetTextAsDouble(UINT uid, UINT aid, UINT index)
{
    return ParseDouble(GetText(uid, aid, index));
}

bool CQBBase::GetBlob(UINT uid, UINT aid, CBuffer& data)
{
    return GetAttrData(uid, aid, TypedAttrAfl(0, atBlob), data);
}

UINT CQBBase::GetFlags(UINT uid, UINT aid, UINT index)
{
    UINT value = 0;
    ReadStored(uid, aid, FlagsAfl(aid, index), [&](const BYTE* data, UINT size) {
        if (size == sizeof(UINT))
            value = FirstBytesAs<UINT>(data, size);
    });
    return value;
}

bool CQBBase::GetItemName(UINT uid, CString& name, bool fallback)
{
    name.Empty();
    ReadStored(uid, 0, TypedAttrAfl(0, atText), [&](const BYTE* data, UINT size) { name = TextOfBytes(data, size); });
    if (name.IsEmpty() && fallback)
        name = UidText(uid);
    return !name.IsEmpty();
}

CString CQBBase::GetItemNameString(UINT uid, bool fallback)
{
    CString name;
    GetItemName(uid, name, fallback);
    return name;
}

// ---- in the caller's transaction ----

UINT CQBBase::GetUIntInTran(CTran& tran, UINT uid, UINT aid, UINT index)
{
    return GetItemUIntAttr(LoadInTran(tran, uid), aid, index);
}

UINT CQBBase::GetUIntInTranOrDefault(CTran& tran, UINT uid, UINT aid, UINT defaultValue, UINT index)
{
    CItem* item = LoadInTran(tran, uid);
    return item ? GetItemUIntAttrOrDefault(item, aid, defaultValue, index) : defaultValue;
}

LONGLONG CQBBase::GetLongInTran(CTran& tran, UINT uid, UINT aid, UINT index)
{
    return GetItemLongAttr(LoadInTran(tran, uid), aid, index);
}

double CQBBase::GetDateInTran(CTran& tran, UINT uid, UINT aid, UINT index)
{
    return GetItemDoubleAttr(LoadInTran(tran, uid), aid, index);
}

bool CQBBase::GetGuidInTran(CTran& tran, UINT uid, UINT aid, GUID& guid, UINT index)
{
    return GetItemGuidAttr(LoadInTran(tran, uid), aid, guid, index);
}

CString CQBBase::GetTextInTran(CTran& tran, UINT uid, UINT aid, UINT index)
{
    return GetItemTextAttr(LoadInTran(tran, uid), aid, index);
}

bool CQBBase::GetBlobInTran(CTran& tran, UINT uid, UINT aid, CBuffer& data)
{
    CItem* item = tran.GetItem(uid);
    CAttr* value = item ? item->GetAttrs().FindByKey(aid, TypedAttrAfl(0, atBlob)) : nullptr;
    if (!value)
        return false;
    data.SetSize(0);
    return value->GetSize() == 0 || data.Append(value->GetData(), value->GetSize());
}

UINT CQBBase::GetItemUIntValueInTran(CTran& tran, UINT uid, UINT aid, UINT index)
{
    return GetItemUIntValue(LoadInTran(tran, uid), aid, index);
}

bool CQBBase::GetItemNameInTran(CTran& tran, UINT uid, CString& name, bool fallback)
{
    CItem* item = LoadInTran(tran, uid);
    if (!item) {
        name.Empty();
        return false;
    }
    return GetLoadedItemName(item, name, fallback);
}

CString CQBBase::GetItemAttrText(CTran& tran, UINT uid, bool fallback)
{
    CString name;
    GetItemNameInTran(tran, uid, name, fallback);
    return name;
}

// ---- loaded items ----

UINT CQBBase::GetItemUIntAttrOrDefault(const CItem* item, UINT aid, UINT defaultValue, UINT index)
{
    CAttr* value = item ? item->GetAttrs().FindByKey(aid, TypedAttrAfl(index, atUInt)) : nullptr;
    return value ? FirstWord(value) : defaultValue;
}

UINT CQBBase::GetItemUIntValue(const CItem* item, UINT aid, UINT index)
{
    return item ? FirstWord(item->GetAttrs().FindByKey(aid, FlagsAfl(aid, index))) : 0;
}

bool CQBBase::GetLoadedItemName(const CItem* item, CString& name, bool fallback)
{
    name.Empty();
    if (!item)
        return false;
    for (const auto& value : item->GetAttrs()) {
        if (value->GetAid() != 0)
            break;
        if (value->GetType() == atText) {
            value->GetText(name);
            return !name.IsEmpty();
        }
    }
    if (fallback)
        name = UidText(item->GetUid());
    return !name.IsEmpty();
}

CString CQBBase::GetLoadedItemNameString(const CItem* item, bool fallback)
{
    CString name;
    GetLoadedItemName(item, name, fallback);
    return name;
}

// ---- setters: loaded items ----

bool CQBBase::SetItemGuidAttr(CItem* item, UINT aid, const GUID& value, UINT index)
{
    return item && item->SetGuidAttr(aid, &value, index) != nullptr;
}

bool CQBBase::SetItemBlobAttr(CItem* item, UINT aid, const void* data, UINT size, UINT index)
{
    return item && item->SetBlobAttr(aid, data, size, index) != nullptr;
}

bool CQBBase::SetItemText(CItem* item, UINT aid, const char16_t* text, UINT index)
{
    return item && text && item->SetTextAttr(aid, text, index) != nullptr;
}

bool CQBBase::SetItemFlagsValue(CItem* item, UINT aid, UINT value, UINT index)
{
    if (!item)
        return false;
    const UINT afl = FlagsAfl(aid, index);
    if (CAttr* stored = item->GetAttrs().FindByKey(aid, afl)) {
        if (FirstWord(stored) == value || !stored->SetBytes(&value, sizeof value))
            return false;
        item->MarkChanged();
        return true;
    }
    if (value == 0)
        return false;
    std::unique_ptr<CAttr> added = CreateAttr(aid, afl, 0, &value, sizeof value);
    if (!added || !item->AttachAttr(std::move(added)))
        return false;
    item->MarkChanged();
    return true;
}

bool CQBBase::ModifyItemFlags(CItem* item, UINT aid, UINT clear, UINT set, UINT index)
{
    if (!item)
        return false;
    CAttr* stored = item->GetAttrs().FindByKey(aid, FlagsAfl(aid, index));
    const UINT current = FirstWord(stored);
    const UINT value = (current & ~clear) | set;
    if (stored && value == current)
        return false;
    return SetItemFlagsValue(item, aid, value, index);
}

// ---- setters: caller's transaction ----

bool CQBBase::SetBoolInTran(CTran& tran, UINT uid, UINT aid, bool value, UINT index)
{
    return SetInCallerTran(tran, uid, [&](CItem* item) { return SetItemBoolAttr(item, aid, value, index); });
}

bool CQBBase::SetUIntInTran(CTran& tran, UINT uid, UINT aid, UINT value, UINT index)
{
    return SetInCallerTran(tran, uid, [&](CItem* item) { return SetItemUIntAttr(item, aid, value, index); });
}

bool CQBBase::SetLongInTran(CTran& tran, UINT uid, UINT aid, LONGLONG value, UINT index)
{
    return SetInCallerTran(tran, uid, [&](CItem* item) { return SetItemLongAttr(item, aid, value, index); });
}

bool CQBBase::SetDateInTran(CTran& tran, UINT uid, UINT aid, double value, UINT index)
{
    return SetInCallerTran(tran, uid, [&](CItem* item) { return SetItemDateAttr(item, aid, value, index); });
}

bool CQBBase::SetGuidInTran(CTran& tran, UINT uid, UINT aid, const GUID& value, UINT index)
{
    return SetInCallerTran(tran, uid, [&](CItem* item) { return SetItemGuidAttr(item, aid, value, index); });
}

bool CQBBase::SetBlobInTran(CTran& tran, UINT uid, UINT aid, const void* data, UINT size, UINT index)
{
    return SetInCallerTran(tran, uid, [&](CItem* item) { return SetItemBlobAttr(item, aid, data, size, index); });
}

bool CQBBase::SetTextInTranDirect(CTran& tran, UINT uid, UINT aid, const char16_t* text, UINT index)
{
    return SetInCallerTran(tran, uid, [&](CItem* item) { return SetItemText(item, aid, text, index); });
}

bool CQBBase::SetTextInTran(CTran& tran, UINT uid, UINT aid, const char16_t* text, UINT index)
{
    return SetInCallerTran(tran, uid, [&](CItem* item) { return SetItemTextAttr(item, aid, text, index); });
}

bool CQBBase::SetFlagsValueInTran(CTran& tran, UINT uid, UINT aid, UINT value, UINT index)
{
    return SetInCallerTran(tran, uid, [&](CItem* item) { return SetItemFlagsValue(item, aid, value, index); });
}

bool CQBBase::ModifyFlagsInTran(CTran& tran, UINT uid, UINT aid, UINT clear, UINT set, UINT index)
{
    return SetInCallerTran(tran, uid, [&](CItem* item) { return ModifyItemFlags(item, aid, clear, set, index); });
}

// ---- setters: own transaction ----

bool CQBBase::SetBool(UINT uid, UINT aid, bool value, UINT index)
{
    return SetInOwnTran(uid, [&](CItem* item) { return SetItemBoolAttr(item, aid, value, index); });
}

bool CQBBase::SetUInt(UINT uid, UINT aid, UINT value, UINT index)
{
    return SetInOwnTran(uid, [&](CItem* item) { return SetItemUIntAttr(item, aid, value, index); });
}

bool CQBBase::SetLong(UINT uid, UINT aid, LONGLONG value, UINT index)
{
    return SetInOwnTran(uid, [&](CItem* item) { return SetItemLongAttr(item, aid, value, index); });
}

bool CQBBase::SetDate(UINT uid, UINT aid, double value, UINT index)
{
    return SetInOwnTran(uid, [&](CItem* item) { return SetItemDateAttr(item, aid, value, index); });
}

bool CQBBase::SetGuid(UINT uid, UINT aid, const GUID& value, UINT index)
{
    return SetInOwnTran(uid, [&](CItem* item) { return SetItemGuidAttr(item, aid, value, index); });
}

bool CQBBase::SetBlob(UINT uid, UINT aid, const void* data, UINT size, UINT index)
{
    return SetInOwnTran(uid, [&](CItem* item) { return SetItemBlobAttr(item, aid, data, size, index); });
}

bool CQBBase::SetText(UINT uid, UINT aid, const char16_t* text, UINT index)
{
    return SetInOwnTran(uid, [&](CItem* item) { return SetItemText(item, aid, text, index); });
}

bool CQBBase::SetTextOrEmpty(UINT uid, UINT aid, const char16_t* text, UINT index)
{
    return SetInOwnTran(uid, [&](CItem* item) { return SetItemTextAttr(item, aid, text, index); });
}

bool CQBBase::SetFlagsValue(UINT uid, UINT aid, UINT value, UINT index)
{
    return SetInOwnTran(uid, [&](CItem* item) { return SetItemFlagsValue(item, aid, value, index); });
}

bool CQBBase::ModifyFlags(UINT uid, UINT aid, UINT clear, UINT set, UINT index)
{
    return SetInOwnTran(uid, [&](CItem* item) { return ModifyItemFlags(item, aid, clear, set, index); });
}
