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
#include "qbclient/store/items/Tran.h"

#include "qbclient/core/buffers/Buffer.h"

#include <sqlite3.h>

#include <cstring>
#include <limits>

namespace {

constexpr UINT kNoteResourcesAfl = 0x50;

CString TextOf(const BYTE* data, UINT size)
{
    if (!data)
        return CString();
    const char* text = reinterpret_cast<const char*>(data);
    return CString(std::string_view(text, strnlen(text, size)));
}

}  // namespace

// The size of the data that one RESOURCE_DATA value designates: inline
// bytes, the 8-byte id of a resources row, or a file path. A file of 4 GiB
// or more reports the largest 32-bit size.
static bool SizeOfDataForm(CQBBase& base, UINT afl, const BYTE* data, UINT bytes, UINT& size)
{
    switch (AttrTypeOf(afl)) {
    case atBlob:
        size = bytes;
        return true;
    case atLong: {
        LONGLONG rowid = 0;
        if (bytes != sizeof rowid)
            return false;
        std::memcpy(&rowid, data, sizeof rowid);
        return rowid != 0 && base.GetResourceRowSize(rowid, size);
    }
    case atText: {
        const CString path = TextOf(data, bytes);
        ULONGLONG fileSize = 0;
        if (path.IsEmpty() || !base.GetResourceFileSize(path, fileSize))
            return false;
        size = fileSize >= std::numeric_limits<UINT>::max() ? std::numeric_limits<UINT>::max()
                                                            : static_cast<UINT>(fileSize);
        return true;
    }
    default:
        return false;
    }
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

UINT CQBBase::GetNoteResourcesSize(UINT note)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return 0;
    std::vector<UINT> resources;
    CBase::GetLinks(note, Aid(AttrDict::RESOURCE), kNoteResourcesAfl, resources);
    UINT size = 0;
    for (UINT resource : resources)
        size += GetStoredResourceDataSize(resource);
    return size;
}

// ---- the note's content and the whole note ----

UINT CQBBase::GetNoteContentSize(UINT note)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return 0;
    const UINT content = Aid(AttrDict::CONTENT);
    {
        CBaseLastErrorKeeper keep;
        if (!HasAttr(note, content))
            return GetUInt(note, Aid(AttrDict::CONTENT_LENGTH));
    }
    CSQLiteConnectionRef connection(this);
    CSQLiteStatement statement(connection, u"SELECT SUM(LENGTH(data)) FROM attrs WHERE uid = ? and aid = ?");
    if (BindUInt32(statement, 1, note) != SQLITE_OK || BindUInt32(statement, 2, content) != SQLITE_OK) {
        statement.UpdateErrorText(false);
        throw CDBException(CDBException::CantBindParameter, u"aid");
    }
    if (!statement.StepRow())
        return 0;
    // Less the text's terminating NUL.
    const LONGLONG sum = sqlite3_column_int64(statement, 0);
    return sum != 0 ? static_cast<UINT>(sum - 1) : 0;
}

UINT CQBBase::GetNoteContentSizeInTran(CTran& tran, UINT note)
{
    CItem* item = LoadInTran(tran, note);
    if (!item)
        return 0;
    CBaseLastErrorKeeper keep;
    const UINT content = Aid(AttrDict::CONTENT);
    if (!item->FindAttr(content))
        return GetItemUIntAttr(item, Aid(AttrDict::CONTENT_LENGTH));
    CAttr* text = item->GetAttrs().FindByKey(content, TypedAttrAfl(1, atText));
    if (!text)
        text = item->GetAttrs().FindByKey(content, TypedAttrAfl(4, atText));
    if (!text)
        return 0;
    const BYTE* data = text->GetData();
    UINT size = text->GetSize();
    while (size > 0 && data[size - 1] == 0)
        --size;
    return size;
}

UINT CQBBase::GetNoteSize(UINT note)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return 0;
    const UINT content = GetNoteContentSize(note);
    return content == 0 ? 0 : content + GetNoteResourcesSize(note);
}

UINT CQBBase::GetNoteSizeInTran(CTran& tran, UINT note)
{
    const UINT content = GetNoteContentSizeInTran(tran, note);
    if (content == 0)
        return 0;
    CReadHold hold(*this);
    if (!hold.Held())
        return 0;
    std::vector<UINT> resources;
    GetItemLinkAttr(tran.GetItem(note), Aid(AttrDict::RESOURCE), kNoteResourcesAfl, resources);
    UINT size = content;
    for (UINT uid : resources) {
        UINT resourceSize = 0;
        CItem* resource = tran.GetItem(uid);
        if (resource && GetResourceDataSize(*resource, resourceSize))
            size += resourceSize;
    }
    return size;
}
