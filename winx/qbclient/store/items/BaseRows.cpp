// CBase: reads and writes of rows, and the uid and csn sources.

#include "qbclient/store/items/Base.h"

#include "qbclient/store/values/Attr.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/sql/DBTransaction.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/values/UidVector.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/encoding/GuidText.h"
#include "qbclient/core/encoding/Utf8.h"

#include <cstring>
#include <mutex>

namespace {

// Attribute value types the typed getters look for.
constexpr UINT kUIntType = 1;
constexpr UINT kTextType = 2;
constexpr UINT kDateType = 3;
constexpr UINT kGuidType = 5;
constexpr UINT kLongType = 6;

constexpr UINT TypedAfl(UINT index, UINT type)
{
    return (index << 16) + type;
}

template <class... Args>
[[noreturn]] void ThrowBindFailure(CSQLiteStatement& statement, const char16_t* format, const Args&... args)
{
    statement.UpdateErrorText(false);
    CString message;
    message.Format(format, args...);
    throw CDBException(CDBException::CantBindParameter, message);
}

CString GuidText(const GUID& guid)
{
    CString text;
    FormatGuidInto(guid, text);
    return text;
}

// The null GUID is stored as NULL: the service does not know the item yet.
int BindGuidOrNull(sqlite3_stmt* statement, int index, const GUID& guid)
{
    if (guid == GUID_NULL)
        return sqlite3_bind_null(statement, index);
    return sqlite3_bind_blob(statement, index, &guid, sizeof(GUID), SQLITE_TRANSIENT);
}

// The GUID column: its 16 bytes, or the null GUID for any other size.
GUID ReadGuidColumn(const CSQLiteStatement& statement, int column)
{
    GUID guid = GUID_NULL;
    if (!statement.ColumnGuid(column, guid))
        guid = GUID_NULL;
    return guid;
}

// Commits a transaction that this operation began; inside the caller's
// transaction the work is the caller's to commit.
bool CommitOwn(CDBTransaction& transaction, bool began)
{
    return began ? transaction.Commit() : true;
}

}  // namespace

// ---- reads of items ----

bool CBase::GetItemGuid(UINT uid, GUID& guid)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    auto statement = CSQLiteStatement::PrepareWithUid(connection, u"SELECT guid FROM items WHERE uid = ?", uid, 1);
    if (!statement.StepRow()) {
        CBaseLastError::SetError(BaseError::ITEM_NOT_FOUND);
        return false;
    }
    guid = ReadGuidColumn(statement, 0);
    return true;
}

bool CBase::GetItemUid(const GUID& guid, UINT& uid)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    auto statement = CSQLiteStatement::PrepareWithGuid(connection, u"SELECT uid FROM items WHERE guid = ?", guid, 1);
    if (statement.StepRow()) {
        uid = ColumnUInt32(statement, 0);
        if (uid != 0)
            return true;
    }
    CBaseLastError::SetError(BaseError::ITEM_NOT_FOUND);
    return false;
}

UINT CBase::GetItemCsn(UINT uid)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return 0;
    CSQLiteConnectionRef connection(this);
    auto statement = CSQLiteStatement::PrepareWithUid(connection, u"SELECT csn FROM items WHERE uid=?", uid, 1);
    return statement.StepRow() ? ColumnUInt32(statement, 0) : 0;
}

bool CBase::ItemExists(UINT uid)
{
    GUID guid;
    return GetItemGuid(uid, guid);
}

bool CBase::HasGuid(UINT uid)
{
    GUID guid;
    return GetItemGuid(uid, guid) && guid != GUID_NULL;
}

bool CBase::ItemHasGuid(UINT uid, const GUID& guid)
{
    GUID stored;
    return GetItemGuid(uid, stored) && stored == guid;
}

bool CBase::HasItemWithGuid(const GUID& guid)
{
    UINT uid = 0;
    return GetItemUid(guid, uid);
}

bool CBase::LoadItemRow(CSQLiteConnectionRef& connection, UINT uid, GUID& guid, UINT& type, UINT& csn)
{
    auto statement =
        CSQLiteStatement::PrepareWithUid(connection, u"SELECT guid, type, csn FROM items WHERE uid=?", uid, 1);
    if (!statement.StepRow()) {
        CBaseLastError::SetError(BaseError::ITEM_NOT_FOUND);
        return false;
    }
    guid = ReadGuidColumn(statement, 0);
    type = ColumnUInt32(statement, 1);
    csn = ColumnUInt32(statement, 2);
    return true;
}

bool CBase::FindItemByGuid(CSQLiteConnectionRef& connection, const GUID& guid, UINT& uid, UINT& type, UINT& csn)
{
    if (guid == GUID_NULL) {
        CBaseLastError::SetError(BaseError::INVALID_ITEM_DATA);
        return false;
    }
    auto statement =
        CSQLiteStatement::PrepareWithGuid(connection, u"SELECT uid, type, csn FROM items WHERE guid=?", guid, 1);
    if (!statement.StepRow()) {
        CBaseLastError::SetError(BaseError::ITEM_NOT_FOUND);
        return false;
    }
    uid = ColumnUInt32(statement, 0);
    if (uid == 0) {
        CBaseLastError::SetError(BaseError::INVALID_ITEM_DATA);
        return false;
    }
    type = ColumnUInt32(statement, 1);
    csn = ColumnUInt32(statement, 2);
    return true;
}

// ---- reads of attribute values ----

template <class Use>
bool CBase::ReadAttr(UINT uid, UINT aid, UINT afl, Use&& use)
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
    return use(data, size, statement);
}

bool CBase::GetAttrData(UINT uid, UINT aid, UINT afl, CBuffer& buffer)
{
    // A large stored value (a resource's bytes) is copied from the file
    // straight into the buffer: one copy, where a statement's column would
    // first hold a second whole value in memory.
    constexpr int kLargeValueBytes = 1 << 20;
    {
        CReadHold hold(*this);
        if (!hold.Held())
            return false;
        CSQLiteConnectionRef connection(this);
        CSQLiteStatement large(connection, u"SELECT rowid FROM attrs WHERE uid = ? AND aid = ? AND afl = ? "
                                           u"AND typeof(data) = 'blob' AND length(data) >= ?");
        if (BindUInt32(large, 1, uid) != SQLITE_OK || BindUInt32(large, 2, aid) != SQLITE_OK ||
            BindUInt32(large, 3, afl) != SQLITE_OK || sqlite3_bind_int(large, 4, kLargeValueBytes) != SQLITE_OK)
            ThrowBindFailure(large, u"uid=%u aid=%u afl=%08x", uid, aid, afl);
        if (large.StepRow())
            return ReadBlobInto(connection, "attrs", "data", sqlite3_column_int64(large, 0), buffer);
    }
    // A stored zero-length value is a value: it reads back as empty bytes.
    return ReadAttr(uid, aid, afl, [&](const BYTE* data, UINT size, const CAttrStatement&) {
        buffer.SetSize(0);
        return buffer.Append(data, size);
    });
}

UINT CBase::GetAttrCsn(UINT uid, UINT aid, UINT afl)
{
    UINT csn = 0;
    ReadAttr(uid, aid, afl, [&](const BYTE*, UINT, const CAttrStatement& statement) {
        csn = statement.GetCsn();
        return true;
    });
    return csn;
}

bool CBase::HasAttr(UINT uid, UINT aid)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    auto statement = CAttrStatement::PrepareAll(connection, uid, aid);
    return statement.Step();
}

namespace {

template <class T>
auto ReadExactly(T& value)
{
    return [&value](const BYTE* data, UINT size, const CAttrStatement&) {
        if (size != sizeof(T))
            return false;
        std::memcpy(&value, data, sizeof(T));
        return true;
    };
}

}  // namespace

bool CBase::GetUIntAttr(UINT uid, UINT aid, UINT& value, UINT index)
{
    return ReadAttr(uid, aid, TypedAfl(index, kUIntType), ReadExactly(value));
}

bool CBase::GetDateAttr(UINT uid, UINT aid, double& value, UINT index)
{
    return ReadAttr(uid, aid, TypedAfl(index, kDateType), ReadExactly(value));
}

bool CBase::GetGuidAttr(UINT uid, UINT aid, GUID& guid, UINT index)
{
    return ReadAttr(uid, aid, TypedAfl(index, kGuidType), ReadExactly(guid));
}

bool CBase::GetLongAttr(UINT uid, UINT aid, LONGLONG& value, UINT index)
{
    return ReadAttr(uid, aid, TypedAfl(index, kLongType), ReadExactly(value));
}

bool CBase::GetTextAttr(UINT uid, UINT aid, CString& text, UINT index)
{
    text.Empty();
    return ReadAttr(uid, aid, TypedAfl(index, kTextType), [&](const BYTE* data, UINT size, const CAttrStatement&) {
        if (size == 0)
            return false;
        AppendUtf8ToString(reinterpret_cast<const char*>(data), size, text);
        return true;
    });
}

bool CBase::GetTextAttrUtf8(UINT uid, UINT aid, std::string& text, UINT index)
{
    return ReadAttr(uid, aid, TypedAfl(index, kTextType), [&](const BYTE* data, UINT size, const CAttrStatement&) {
        if (size == 0)
            return false;
        while (size > 0 && data[size - 1] == 0)
            --size;
        text.assign(reinterpret_cast<const char*>(data), size);
        return true;
    });
}

bool CBase::GetTextAttrBuffer(UINT uid, UINT aid, CBuffer& text, UINT index)
{
    text.SetSize(0);
    return ReadAttr(uid, aid, TypedAfl(index, kTextType), [&](const BYTE* data, UINT size, const CAttrStatement&) {
        if (size == 0)
            return false;
        Utf8ToWideText(reinterpret_cast<const char*>(data), size, text);
        return true;
    });
}

UINT CBase::GetTextAttrLength(UINT uid, UINT aid, UINT index)
{
    UINT length = 0;
    ReadAttr(uid, aid, TypedAfl(index, kTextType), [&](const BYTE* data, UINT size, const CAttrStatement&) {
        while (size > 0 && data[size - 1] == 0)
            --size;
        length = size == 0 ? 0 : CountUtf8Chars(reinterpret_cast<const char*>(data), size);
        return true;
    });
    return length;
}

bool CBase::GetLinks(UINT uid, UINT aid, UINT afl, std::vector<UINT>& uids)
{
    ReadAttr(uid, aid, afl, [&](const BYTE* data, UINT size, const CAttrStatement&) {
        const UINT count = size / sizeof(UINT);
        uids.reserve(uids.size() + count);
        for (UINT i = 0; i < count; ++i) {
            UINT value;
            std::memcpy(&value, data + i * sizeof(UINT), sizeof(UINT));
            uids.push_back(value);
        }
        return true;
    });
    return !uids.empty();
}

UINT CBase::GetLinkCount(UINT uid, UINT aid, UINT afl)
{
    UINT count = 0;
    ReadAttr(uid, aid, afl, [&](const BYTE*, UINT size, const CAttrStatement&) {
        count = size / sizeof(UINT);
        return true;
    });
    return count;
}

bool CBase::GetLinksOfAllIndexes(UINT uid, UINT aid, UINT lowFlags, std::vector<UINT>& uids)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    auto statement = CAttrStatement::PrepareAll(connection, uid, aid);
    while (statement.Step()) {
        if ((statement.GetAfl() & 0xFFFF) != (lowFlags & 0xFFFF))
            continue;
        const BYTE* data = nullptr;
        UINT size = 0;
        if (!statement.GetDataColumn(data, size))
            return false;
        const UINT count = size / sizeof(UINT);
        uids.reserve(uids.size() + count);
        for (UINT i = 0; i < count; ++i) {
            UINT value;
            std::memcpy(&value, data + i * sizeof(UINT), sizeof(UINT));
            uids.push_back(value);
        }
    }
    return !uids.empty();
}

bool CBase::HasLinkTo(UINT uid, UINT aid, UINT afl, UINT target)
{
    return ReadAttr(uid, aid, afl, [&](const BYTE* data, UINT size, const CAttrStatement&) {
        UINT remaining = size / sizeof(UINT);
        if (remaining == 0)
            return false;
        const UINT count = remaining;
        UINT position = 0;
        const auto at = [data](UINT i) {
            UINT value;
            std::memcpy(&value, data + i * sizeof(UINT), sizeof(UINT));
            return value;
        };
        while (remaining > 0) {
            const UINT half = remaining / 2;
            if (at(position + half) < target) {
                position += half + 1;
                remaining -= half + 1;
            } else {
                remaining = half;
            }
        }
        if (position < count && at(position) == target)
            return true;
        CBaseLastError::SetError(BaseError::LINK_NOT_FOUND);
        return false;
    });
}

UINT CBase::GetMaxAttrCsn()
{
    CReadHold hold(*this);
    if (!hold.Held())
        return 0;
    CSQLiteConnectionRef connection(this);
    CSQLiteStatement statement(connection, u"SELECT MAX(csn) FROM attrs");
    return statement.StepRow() ? ColumnUInt32(statement, 0) : 0;
}

bool CBase::SetAttrsCsn(const std::vector<UINT>& uids, UINT aid, UINT csn)
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    CDBTransaction transaction(connection);
    const bool began = transaction.Begin();
    for (const UINT uid : uids) {
        CSQLiteStatement statement(connection, u"UPDATE attrs SET csn=? WHERE uid=? AND aid=?");
        if (BindUInt32(statement, 1, csn) != SQLITE_OK || BindUInt32(statement, 2, uid) != SQLITE_OK ||
            BindUInt32(statement, 3, aid) != SQLITE_OK || !statement.StepDone() ||
            sqlite3_changes(connection.GetHandle()) == 0)
            return false;
    }
    return CommitOwn(transaction, began);
}

// ---- reads of expunge records ----

bool CBase::GetExpungedItem(CSQLiteConnectionRef& connection, const GUID& guid, UINT& type, UINT& csn)
{
    auto statement =
        CSQLiteStatement::PrepareWithGuid(connection, u"SELECT type, csn FROM expunged_items WHERE guid=?", guid, 1);
    if (!statement.StepRow()) {
        CBaseLastError::SetError(BaseError::ITEM_NOT_FOUND);
        return false;
    }
    type = ColumnUInt32(statement, 0);
    csn = ColumnUInt32(statement, 1);
    return true;
}

bool CBase::IsExpungedWithCsn(CSQLiteConnectionRef& connection, const GUID& guid)
{
    auto statement = CSQLiteStatement::PrepareWithGuid(
        connection, u"SELECT * FROM expunged_items WHERE guid=? AND csn > 0", guid, 1);
    if (statement.StepRow())
        return true;
    CBaseLastError::SetError(BaseError::ITEM_NOT_FOUND);
    return false;
}

// ---- writes of items and attribute values ----

bool CBase::InsertItem(CSQLiteConnectionRef& connection, UINT uid, const GUID& guid, UINT type, UINT csn)
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    if (guid != GUID_NULL)
        DeleteExpungedItemRow(connection, guid);
    CSQLiteStatement statement(connection, u"INSERT INTO items (uid, guid, type, csn) VALUES (?,?,?,?)");
    if (BindUInt32(statement, 1, uid) != SQLITE_OK)
        ThrowBindFailure(statement, u"uid=%u", uid);
    if (BindGuidOrNull(statement, 2, guid) != SQLITE_OK)
        ThrowBindFailure(statement, u"guid=%s", GuidText(guid));
    if (BindUInt32(statement, 3, type) != SQLITE_OK || BindUInt32(statement, 4, csn) != SQLITE_OK)
        ThrowBindFailure(statement, u"type=%08x csn=%u", type, csn);
    if (!statement.StepDone()) {
        CBaseLastError::SetError(BaseError::CANT_INSERT_INTO_ITEMS);
        return false;
    }
    return true;
}

bool CBase::UpdateItemGuid(CSQLiteConnectionRef& connection, UINT uid, const GUID& guid)
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteStatement statement(connection, u"UPDATE items SET guid=? WHERE uid=?");
    if (BindGuidOrNull(statement, 1, guid) != SQLITE_OK || BindUInt32(statement, 2, uid) != SQLITE_OK)
        ThrowBindFailure(statement, u"guid=%s", GuidText(guid));
    if (!statement.StepDone()) {
        CBaseLastError::SetError(BaseError::CANT_UPDATE_ITEM_GUID);
        return false;
    }
    return true;
}

bool CBase::UpdateItemNumber(CSQLiteConnectionRef& connection, UINT uid, const char16_t* sql, UINT value,
                             const char16_t* logFormat, DWORD error)
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteStatement statement(connection, sql);
    if (BindUInt32(statement, 1, value) != SQLITE_OK || BindUInt32(statement, 2, uid) != SQLITE_OK)
        ThrowBindFailure(statement, logFormat, value);
    if (!statement.StepDone()) {
        CBaseLastError::SetError(error);
        return false;
    }
    return true;
}

bool CBase::UpdateItemType(CSQLiteConnectionRef& connection, UINT uid, UINT type)
{
    return UpdateItemNumber(connection, uid, u"UPDATE items SET type=? WHERE uid=?", type, u"type=%08x",
                            BaseError::CANT_UPDATE_ITEM_TYPE);
}

bool CBase::UpdateItemCsn(CSQLiteConnectionRef& connection, UINT uid, UINT csn)
{
    return UpdateItemNumber(connection, uid, u"UPDATE items SET csn=? WHERE uid=?", csn, u"csn=%u",
                            BaseError::CANT_UPDATE_ITEM_VER);
}

bool CBase::SetItemGuid(UINT uid, const GUID& guid)
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    CDBTransaction transaction(connection);
    const bool began = transaction.Begin();
    return UpdateItemGuid(connection, uid, guid) && CommitOwn(transaction, began);
}

bool CBase::InsertAttr(CSQLiteConnectionRef& connection, UINT uid, CAttr& value, UINT csn)
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    if ((value.GetAfl() & AFL_LOCAL_ONLY) != 0)
        csn = 0;
    CSQLiteStatement statement(connection, u"INSERT INTO attrs (uid, aid, afl, csn, data) VALUES (?,?,?,?,?)");
    if (BindUInt32(statement, 1, uid) != SQLITE_OK || BindUInt32(statement, 2, value.GetAid()) != SQLITE_OK ||
        BindUInt32(statement, 3, value.GetAfl()) != SQLITE_OK || BindUInt32(statement, 4, csn) != SQLITE_OK ||
        !value.BindData(statement, 5))
        ThrowBindFailure(statement, u"aid=%u afl=%08x csn=%u cbAttr=%u", value.GetAid(), value.GetAfl(), csn,
                         value.GetSize());
    if (!statement.StepDone()) {
        CBaseLastError::SetError(BaseError::CANT_INSERT_ATTRS_TABLE);
        return false;
    }
    return true;
}

bool CBase::UpdateAttr(CSQLiteConnectionRef& connection, UINT uid, CAttr& value, UINT csn)
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    if ((value.GetAfl() & AFL_LOCAL_ONLY) != 0)
        csn = 0;
    CSQLiteStatement statement(connection, u"UPDATE attrs SET data=?, csn=? WHERE uid=? AND aid=? AND afl=?");
    if (!value.BindData(statement, 1) || BindUInt32(statement, 2, csn) != SQLITE_OK ||
        BindUInt32(statement, 3, uid) != SQLITE_OK || BindUInt32(statement, 4, value.GetAid()) != SQLITE_OK ||
        BindUInt32(statement, 5, value.GetAfl()) != SQLITE_OK)
        ThrowBindFailure(statement, u"aid=%u afl=%08x cbAttr=%u", value.GetAid(), value.GetAfl(), value.GetSize());
    if (!statement.StepDone()) {
        CBaseLastError::SetError(BaseError::CANT_UPDATE_ATTRS_TABLE);
        return false;
    }
    return true;
}

bool CBase::DeleteAttr(CSQLiteConnectionRef& connection, UINT uid, UINT aid, UINT afl)
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteStatement statement(connection, u"DELETE FROM attrs WHERE uid=? AND aid=? AND afl=?");
    if (BindUInt32(statement, 1, uid) != SQLITE_OK || BindUInt32(statement, 2, aid) != SQLITE_OK ||
        BindUInt32(statement, 3, afl) != SQLITE_OK)
        ThrowBindFailure(statement, u"aid=%u afl=%08x", aid, afl);
    return statement.StepDone();
}

bool CBase::DeleteItemAttrs(CSQLiteConnectionRef& connection, UINT uid)
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    auto statement = CSQLiteStatement::PrepareWithUid(connection, u"DELETE FROM attrs WHERE uid=?", uid, 1);
    return statement.StepDone();
}

// ---- removal of items and expunge records ----

bool CBase::MoveItemToExpunged(CSQLiteConnectionRef& connection, UINT uid, UINT csn, const BYTE* data, UINT size)
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    {
        CSQLiteStatement statement(connection,
                                   u"INSERT OR REPLACE INTO expunged_items (guid, type, csn, data) SELECT guid, type, ?, "
                                   u"? FROM items WHERE uid = ? AND guid NOT NULL AND type IN (1,2,4,5,6,16)");
        if (BindUInt32(statement, 1, csn) != SQLITE_OK)
            ThrowBindFailure(statement, u"csn=%u", csn);
        const int rc = data != nullptr && size > 0
                           ? sqlite3_bind_blob(statement, 2, data, static_cast<int>(size), SQLITE_TRANSIENT)
                           : sqlite3_bind_null(statement, 2);
        if (rc != SQLITE_OK || BindUInt32(statement, 3, uid) != SQLITE_OK)
            ThrowBindFailure(statement, u"cb=%u", size);
        if (!statement.StepDone()) {
            CBaseLastError::SetError(BaseError::CANT_INSERT_INTO_EXPUNGED_ITEMS);
            return false;
        }
    }
    auto statement = CSQLiteStatement::PrepareWithUid(connection, u"DELETE FROM items WHERE uid=?", uid, 1);
    if (!statement.StepDone()) {
        CBaseLastError::SetError(BaseError::CANT_DELETE_FROM_ITEMS);
        return false;
    }
    return true;
}

bool CBase::ExpungeItem(UINT uid, UINT csn, const BYTE* expungeData, UINT size)
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    CDBTransaction transaction(connection);
    const bool began = transaction.Begin();
    return MoveItemToExpunged(connection, uid, csn, expungeData, size) && DeleteItemAttrs(connection, uid) &&
           CommitOwn(transaction, began);
}

bool CBase::ExpungeItem(const CItem& item, UINT csn)
{
    const CBuffer& data = item.GetExpungeData();
    return ExpungeItem(item.GetUid(), csn, data.GetData(), data.GetSize());
}

bool CBase::InsertExpungedItem(CSQLiteConnectionRef& connection, const GUID& guid, UINT type, UINT csn)
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteStatement statement(connection, u"INSERT OR REPLACE INTO expunged_items (guid, type, csn) VALUES (?,?,?)");
    if (sqlite3_bind_blob(statement, 1, &guid, sizeof(GUID), SQLITE_TRANSIENT) != SQLITE_OK)
        ThrowBindFailure(statement, u"guid=%s", GuidText(guid));
    if (BindUInt32(statement, 2, type) != SQLITE_OK || BindUInt32(statement, 3, csn) != SQLITE_OK)
        ThrowBindFailure(statement, u"type=%u csn=%u", type, csn);
    if (!statement.StepDone()) {
        CBaseLastError::SetError(BaseError::CANT_INSERT_INTO_EXPUNGED_ITEMS);
        return false;
    }
    return true;
}

bool CBase::DeleteExpungedItemRow(CSQLiteConnectionRef& connection, const GUID& guid)
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    auto statement =
        CSQLiteStatement::PrepareWithGuid(connection, u"DELETE FROM expunged_items WHERE guid=?", guid, 1);
    if (!statement.StepDone()) {
        CBaseLastError::SetError(BaseError::CANT_DELETE_FROM_EXPUNGED_ITEMS);
        return false;
    }
    return true;
}

bool CBase::DeleteExpungedItem(const GUID& guid)
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    CDBTransaction transaction(connection);
    const bool began = transaction.Begin();
    return DeleteExpungedItemRow(connection, guid) && CommitOwn(transaction, began);
}

UINT CBase::DeleteExpungedItems(const std::vector<GUID>& guids)
{
    if (guids.empty())
        return 0;
    CWriteHold hold(*this);
    if (!hold.Held())
        return 0;
    CSQLiteConnectionRef connection(this);
    CDBTransaction transaction(connection);
    const bool began = transaction.Begin();
    UINT deleted = 0;
    for (const GUID& guid : guids) {
        if (DeleteExpungedItemRow(connection, guid))
            ++deleted;
    }
    CommitOwn(transaction, began);
    return deleted;
}

// ---- csn resets after upload ----

bool CBase::ResetAttrCsn(const CUidVector& uids, UINT csnMax)
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    if (uids.IsEmpty())
        return true;
    CSQLiteConnectionRef connection(this);
    CDBTransaction transaction(connection);
    const bool began = transaction.Begin();
    {
        CSQLiteStatement statement(connection, csnMax != 0
                                                   ? u"UPDATE attrs SET csn = 0 WHERE UIDIN(uid, ?) AND csn <= ?"
                                                   : u"UPDATE attrs SET csn = 0 WHERE UIDIN(uid, ?)");
        if (!statement.BindUidVector(1, uids))
            ThrowBindFailure(statement, u"vuid.size()=%u", static_cast<UINT>(uids.GetCount()));
        if (csnMax != 0 && BindUInt32(statement, 2, csnMax) != SQLITE_OK)
            ThrowBindFailure(statement, u"csnMax=%u", csnMax);
        if (!statement.StepDone())
            return false;
    }
    return CommitOwn(transaction, began);
}

bool CBase::SetAttrCsn(const CUidVector& uids, UINT csn, UINT aid)
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    if (uids.IsEmpty())
        return true;
    CSQLiteConnectionRef connection(this);
    CDBTransaction transaction(connection);
    const bool began = transaction.Begin();
    {
        CSQLiteStatement statement(connection, u"UPDATE attrs SET csn = ? WHERE UIDIN(uid, ?) AND aid = ?");
        if (BindUInt32(statement, 1, csn) != SQLITE_OK)
            ThrowBindFailure(statement, u"csn=%u", csn);
        if (!statement.BindUidVector(2, uids))
            ThrowBindFailure(statement, u"vuid.size()=%u", static_cast<UINT>(uids.GetCount()));
        if (BindUInt32(statement, 3, aid) != SQLITE_OK)
            ThrowBindFailure(statement, u"aid=%u", aid);
        if (!statement.StepDone())
            return false;
    }
    return CommitOwn(transaction, began);
}

bool CBase::StampAttrsCsn(const CUidVector& uids, UINT aid)
{
    if (uids.IsEmpty())
        return true;
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    CDBTransaction transaction(connection);
    const bool began = transaction.Begin();
    const DWORD codeBefore = CBaseLastError::GetError();
    UINT csn = 0;
    if (!NextCsn(csn)) {
        if (CBaseLastError::GetError() == codeBefore)
            CBaseLastError::SetError(BaseError::CANT_RETRIEVE_NEXT_CSN);
        return false;
    }
    return SetAttrCsn(uids, csn, aid) && CommitOwn(transaction, began);
}

// ---- after a commit ----

void CBase::NotifyCommitted(CTran* committing, const std::vector<std::unique_ptr<CItem>>& oldVersions,
                            const std::vector<std::unique_ptr<CItem>>& createdCopies)
{
    std::lock_guard guard(m_transLock);
    for (CTran* transaction : m_trans) {
        if (transaction != committing)
            transaction->SyncWithCommit(committing, oldVersions, createdCopies);
    }
}

// ---- sequence sources ----

bool CBase::AllocUids(UINT& firstUid, UINT count)
{
    if (count == 0)
        count = 1;
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    CDBTransaction transaction(connection);
    // Uids are never taken inside another transaction: a rollback there
    // would hand the same uids out twice.
    if (!transaction.Begin()) {
        CBaseLastError::SetError(BaseError::INVALID_UID_TRANSACTION);
        return false;
    }
    std::lock_guard uidGuard(m_uidLock);
    UINT highest = 0;
    {
        CSQLiteStatement update(connection, u"UPDATE src_uid SET uid = uid + ?");
        if (BindUInt32(update, 1, count) != SQLITE_OK)
            ThrowBindFailure(update, u"nUids=%u", count);
        if (!update.StepDone()) {
            CBaseLastError::SetError(BaseError::CANT_UPDATE_NEXT_UID);
            return false;
        }
        CSQLiteStatement select(connection, u"SELECT uid FROM src_uid");
        if (!select.StepRow()) {
            CBaseLastError::SetError(BaseError::CANT_RETRIEVE_NEXT_UID);
            return false;
        }
        highest = ColumnUInt32(select, 0);
        if (highest == 0) {
            CBaseLastError::SetError(BaseError::INVALID_NEXT_UID);
            return false;
        }
    }
    if (!transaction.Commit())
        return false;
    firstUid = highest - count + 1;
    return firstUid != 0 && firstUid != 0xFFFFFFFF;
}

bool CBase::ReleaseUids(UINT nextUid, UINT lastUid)
{
    if (nextUid == 0 || nextUid >= lastUid)
        return false;
    CSQLiteConnectionRef connection(this);
    CDBTransaction transaction(connection);
    if (transaction.Begin()) {
        // Not inside the caller's transaction: the one just begun rolls back.
        CBaseLastError::SetError(BaseError::INVALID_CSN_TRANSACTION);
        return false;
    }
    {
        CSQLiteStatement select(connection, u"SELECT uid FROM src_uid");
        if (!select.StepRow()) {
            CBaseLastError::SetError(BaseError::CANT_RETRIEVE_NEXT_UID);
            return false;
        }
        const UINT stored = ColumnUInt32(select, 0);
        if (stored == 0) {
            CBaseLastError::SetError(BaseError::INVALID_NEXT_UID);
            return false;
        }
        if (stored != lastUid)
            return false;  // uids were taken since
    }
    CSQLiteStatement update(connection, u"UPDATE src_uid SET uid = ?");
    if (BindUInt32(update, 1, nextUid) != SQLITE_OK)
        ThrowBindFailure(update, u"uidNext=%u", nextUid);
    if (!update.StepDone()) {
        CBaseLastError::SetError(BaseError::CANT_UPDATE_NEXT_UID);
        return false;
    }
    return true;
}

bool CBase::NextCsn(UINT& csn)
{
    CWriteHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    CDBTransaction transaction(connection);
    if (transaction.Begin()) {
        // The increment must belong to the caller's transaction, so that a
        // rolled-back commit gives its csn back.
        CBaseLastError::SetError(BaseError::INVALID_CSN_TRANSACTION);
        return false;
    }
    {
        CSQLiteStatement update(connection, u"UPDATE src_csn SET csn = csn + 1");
        if (!update.StepDone()) {
            CBaseLastError::SetError(BaseError::CANT_UPDATE_NEXT_CSN);
            return false;
        }
    }
    CSQLiteStatement select(connection, u"SELECT csn FROM src_csn");
    if (!select.StepRow()) {
        CBaseLastError::SetError(BaseError::CANT_RETRIEVE_NEXT_CSN);
        return false;
    }
    csn = ColumnUInt32(select, 0);
    if (csn == 0) {
        CBaseLastError::SetError(BaseError::INVALID_NEXT_CSN);
        return false;
    }
    return csn != 0xFFFFFFFF;
}
