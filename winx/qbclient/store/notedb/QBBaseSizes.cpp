// CQBBase: the size of a note with its resources, and of a resource's data
// in whichever form it is stored (inline, a row of the resources table or a
// file beside the database).

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"

#include "qbclient/core/buffers/Buffer.h"

#include "platform/File.h"

#include <sqlite3.h>

#include <cstring>
#include <limits>

namespace {

constexpr UINT kTypeBits = 0xF;
constexpr UINT kNoteContentAfl = TypedAttrAfl(1, atText);
constexpr UINT kInkContentAfl = TypedAttrAfl(4, atText);

UINT LengthWithoutTrailingZeros(const BYTE* data, UINT size)
{
    while (size > 0 && data[size - 1] == 0)
        --size;
    return size;
}

// The byte count of a resources row; false (CANT_SELECT_RESOURCES_TABLE)
// when there is none.
bool GetResourceRowSize(CBase& store, LONGLONG rowid, UINT& size)
{
    CSQLiteConnectionRef connection(store);
    CSQLiteStatement statement(connection, u"SELECT data FROM resources WHERE rowid = ?");
    if (sqlite3_bind_int64(statement, 1, rowid) != SQLITE_OK) {
        statement.UpdateErrorText(false);
        CString message;
        message.Format(u"resource rowid=%I64u", static_cast<ULONGLONG>(rowid));
        throw CDBException(CDBException::CantBindParameter, message);
    }
    if (!statement.StepRow()) {
        CBaseLastError::SetError(BaseError::CANT_SELECT_RESOURCES_TABLE, statement.GetErrorText());
        return false;
    }
    size = static_cast<UINT>(sqlite3_column_bytes(statement, 0));
    return true;
}

// A file of 4 GiB or more reports the largest 32-bit size.
bool GetResourceFileSize(const CString& path, UINT& size)
{
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExW(path.GetString(), GetFileExInfoStandard, &info))
        return false;
    const ULONGLONG bytes = (static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    size = bytes >= std::numeric_limits<UINT>::max() ? std::numeric_limits<UINT>::max() : static_cast<UINT>(bytes);
    return true;
}

CString TextOf(const BYTE* data, UINT size)
{
    const char* text = reinterpret_cast<const char*>(data);
    return CString(std::string_view(text, strnlen(text, size)));
}

// The size of the data that one RESOURCE_DATA value designates: inline
// bytes, the 8-byte id of a resources row, or a file path.
bool SizeOfDataForm(CQBBase& base, UINT afl, const BYTE* data, UINT bytes, UINT& size)
{
    switch (afl & kTypeBits) {
    case atBlob:
        size = bytes;
        return true;
    case atLong: {
        LONGLONG rowid = 0;
        if (bytes != sizeof rowid)
            return false;
        std::memcpy(&rowid, data, sizeof rowid);
        return rowid != 0 && GetResourceRowSize(base, rowid, size);
    }
    case atText: {
        const CString path = TextOf(data, bytes);
        return !path.IsEmpty() && GetResourceFileSize(base.GetResourceFilePath(path), size);
    }
    default:
        return false;
    }
}

}  // namespace

CString CQBBase::GetResourceFilePath(const CString& relativePath) const
{
    CString path = GetDatabasePath();
    path += u".attachments\\";
    path += relativePath;
    return path;
}

bool CQBBase::GetResourceDataSizeOfAttr(CAttr& resourceData, UINT& size)
{
    const BYTE* data = resourceData.GetData();  // reads a lazily loaded value first
    return SizeOfDataForm(*this, resourceData.GetAfl(), data, resourceData.GetSize(), size);
}

bool CQBBase::GetResourceDataSize(const CItem& resource, UINT& size)
{
    CBaseLastErrorKeeper keep;
    if (resource.GetAttrs().FindByKey(Aid(AttrDict::RESOURCE_DATA_SIZE), atUInt)) {
        size = GetItemUIntAttr(&resource, Aid(AttrDict::RESOURCE_DATA_SIZE));
        return true;
    }
    CAttr* data = resource.FindAttr(Aid(AttrDict::RESOURCE_DATA));
    return data && GetResourceDataSizeOfAttr(*data, size);
}

bool CQBBase::QueryResourceDataSize(UINT resource, UINT& size)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    {
        CBaseLastErrorKeeper keep;
        if (GetUIntAttr(resource, Aid(AttrDict::RESOURCE_DATA_SIZE), size))
            return true;
    }
    CSQLiteConnectionRef connection(this);
    auto statement = CAttrStatement::PrepareAll(connection, resource, Aid(AttrDict::RESOURCE_DATA));
    if (!statement.Step())
        return false;
    const BYTE* data = nullptr;
    UINT bytes = 0;
    statement.GetDataColumn(data, bytes);
    return SizeOfDataForm(*this, statement.GetAfl(), data, bytes, size);
}

UINT CQBBase::GetStoredResourceDataSize(UINT resource)
{
    UINT size = 0;
    return QueryResourceDataSize(resource, size) ? size : 0;
}

UINT CQBBase::GetNoteContentSize(UINT note)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return 0;
    const UINT content = Aid(AttrDict::CONTENT);
    if (!HasAttr(note, content))
        return GetUInt(note, Aid(AttrDict::CONTENT_LENGTH));
    CBuffer data;
    if (!GetAttrData(note, content, kNoteContentAfl, data) && !GetAttrData(note, content, kInkContentAfl, data))
        return 0;
    return LengthWithoutTrailingZeros(data.GetData(), data.GetSize());
}

UINT CQBBase::GetNoteSize(UINT note)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return 0;
    const UINT content = GetNoteContentSize(note);
    if (content == 0)
        return 0;
    std::vector<UINT> resources;
    CBase::GetLinks(note, Aid(AttrDict::RESOURCE), 0x50, resources);
    UINT size = content;
    for (UINT resource : resources)
        size += GetStoredResourceDataSize(resource);
    return size;
}
