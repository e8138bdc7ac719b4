// CQBBase: reading a resource's data in whichever of its three forms
// RESOURCE_DATA holds it (inline bytes, the id of a resources row, the path
// of a file below the attachments folder), and the questions about it that
// never load the bytes: availability, digest, type and name.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/sql/SqlFunctions.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/files/File.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/buffers/MemBlock.h"
#include "qbclient/core/files/MimeTypeHelper.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/lifetime/Singleton.h"

#include "platform/File.h"

#include <sqlite3.h>

#include <cstring>
#include <limits>

namespace {

constexpr UINT kResourceNoteAfl = 0xA0;
// Files this large are refused by the whole-file read.
constexpr ULONGLONG kMaxResourceFileBytes = 0x80000000ull;

CString TextOf(const BYTE* data, UINT size)
{
    if (!data)
        return CString();
    const char* text = reinterpret_cast<const char*>(data);
    return CString(std::string_view(text, strnlen(text, size)));
}

// The row id of a LONG form; 0 when the value is not exactly 8 bytes.
LONGLONG RowIdOf(const BYTE* data, UINT size)
{
    LONGLONG rowid = 0;
    if (data && size == sizeof rowid)
        std::memcpy(&rowid, data, sizeof rowid);
    return rowid;
}

void ThrowBindFailure(CSQLiteStatement& statement, const CString& text)
{
    statement.UpdateErrorText(false);
    throw CDBException(CDBException::CantBindParameter, text);
}

CString RowIdText(LONGLONG rowid)
{
    CString text;
    text.Format(u"resource rowid=%I64u", static_cast<ULONGLONG>(rowid));
    return text;
}

bool IsDigestOf(CAttr* value)
{
    return value && value->GetSize() == CMd5::kDigestSize;
}

// The first RESOURCE_DATA row of a resource by its flags: the attrs row
// that holds it and its form. Its bytes are read apart, so that large
// inline data is copied only once.
bool FindResourceDataRow(CSQLiteConnectionRef& connection, UINT resource, UINT aid, LONGLONG& attrRow, UINT& type)
{
    CSQLiteStatement statement(connection, u"SELECT rowid, afl FROM attrs WHERE uid = ? AND aid = ? ORDER BY afl");
    if (BindUInt32(statement, 1, resource) != SQLITE_OK || BindUInt32(statement, 2, aid) != SQLITE_OK) {
        CString text;
        text.Format(u"uid=%u", resource);
        ThrowBindFailure(statement, text);
    }
    if (!statement.StepRow())
        return false;
    attrRow = sqlite3_column_int64(statement, 0);
    type = AttrTypeOf(ColumnUInt32(statement, 1));
    return true;
}

}  // namespace

// The data that a row form (the id of a resources row) or a file form (a
// path below the attachments folder) names.
static bool ReadNamedData(CQBBase& base, UINT type, const BYTE* data, UINT size, CBuffer& out)
{
    if (type == atLong) {
        const LONGLONG rowid = RowIdOf(data, size);
        return rowid != 0 && base.ReadResourceRow(rowid, out);
    }
    if (type == atText) {
        const CString path = TextOf(data, size);
        return !path.IsEmpty() && base.ReadResourceFile(path, out);
    }
    return false;
}

bool CQBBase::SelectResourcesRow(CSQLiteConnectionRef& connection, const char16_t* sql, LONGLONG key,
                                 const CString& keyText, const std::function<bool(CSQLiteStatement&)>& use)
{
    CSQLiteStatement statement(connection, sql);
    if (sqlite3_bind_int64(statement, 1, key) != SQLITE_OK)
        ThrowBindFailure(statement, keyText);
    if (!statement.StepRow()) {
        CBaseLastError::SetError(BaseError::CANT_SELECT_RESOURCES_TABLE, statement.GetErrorText());
        return false;
    }
    return use(statement);
}

bool CQBBase::QueryUidsOf(const char16_t* format, UINT uid, std::vector<UINT>* uids)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    CString sql;
    sql.Format(format, uid);
    CSQLiteConnectionRef connection(this);
    CSQLiteStatement statement(connection, sql, true);
    bool any = false;
    while (statement.StepRow()) {
        any = true;
        if (!uids)
            break;
        uids->push_back(ColumnUInt32(statement, 0));
    }
    return any;
}

// ---- the resources table ----

bool CQBBase::ReadResourceRow(LONGLONG rowid, CBuffer& out)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    if (!ReadBlobInto(connection, "resources", "data", rowid, out)) {
        CString text;
        text.Format(u"resource rowid=%I64u: %S", static_cast<ULONGLONG>(rowid), sqlite3_errmsg(connection.GetHandle()));
        CBaseLastError::SetError(BaseError::CANT_SELECT_RESOURCES_TABLE, text);
        return false;
    }
    // An empty row holds no data.
    return out.GetSize() != 0;
}

bool CQBBase::GetResourceRowSize(LONGLONG rowid, UINT& size)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    // length() of a blob is read from the record header: the bytes stay on
    // disk.
    return SelectResourcesRow(connection, u"SELECT length(data) FROM resources WHERE rowid = ?", rowid,
                              RowIdText(rowid), [&](CSQLiteStatement& statement) {
                                  size = static_cast<UINT>(sqlite3_column_int64(statement, 0));
                                  return true;
                              });
}

bool CQBBase::ReadResourcesRowByUid(UINT uid, CBuffer& out)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    CString keyText;
    keyText.Format(u"resource uid=%u", uid);
    return SelectResourcesRow(connection, u"SELECT data FROM resources WHERE uid = ?", uid, keyText,
                              [&](CSQLiteStatement& statement) { return statement.ColumnBuffer(0, out); });
}

// ---- files below the attachments folder ----

bool CQBBase::ReadWholeRegularFile(const CString& path, CBuffer& out)
{
    // Only regular files: a FIFO or a device planted there must not hang
    // the reader.
    const DWORD attributes = GetFileAttributesW(path.GetString());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return false;
    CFile file;
    if (!file.Open(path.GetString(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN))
        return false;
    ULONGLONG size = 0;
    if (!file.GetSize64(size) || size >= kMaxResourceFileBytes)
        return false;
    out.SetSize(0);
    const UINT total = static_cast<UINT>(size);
    BYTE* room = out.GetWritePointer(total);
    if (!room && total != 0)
        return false;
    UINT done = 0;
    while (done < total) {
        DWORD read = 0;
        if (!file.Read(room + done, total - done, &read)) {
            out.SetSize(0);
            return false;
        }
        if (read == 0)
            break;  // cut short meanwhile: what is there is the file
        done += read;
    }
    return out.SetSize(done);
}

bool CQBBase::ReadResourceFile(const CString& relativePath, CBuffer& out)
{
    CString path;
    return GetResourceFilePath(path, relativePath) && ReadWholeRegularFile(path, out);
}

bool CQBBase::GetResourceFileSize(const CString& relativePath, ULONGLONG& size)
{
    CString path;
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetResourceFilePath(path, relativePath) ||
        !GetFileAttributesExW(path.GetString(), GetFileExInfoStandard, &info))
        return false;
    size = (static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
}

// ---- the data in its three forms ----

bool CQBBase::GetResourceData(UINT resource, CBuffer& out)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    LONGLONG attrRow = 0;
    UINT type = 0;
    if (!FindResourceDataRow(connection, resource, Aid(AttrDict::RESOURCE_DATA), attrRow, type))
        return false;
    if (type == atBlob)
        return ReadBlobInto(connection, "attrs", "data", attrRow, out) && out.GetSize() != 0;
    CBuffer value;
    return ReadBlobInto(connection, "attrs", "data", attrRow, value) &&
           ReadNamedData(*this, type, value.GetData(), value.GetSize(), out);
}

bool CQBBase::GetItemResourceData(const CItem& resource, CBuffer& out)
{
    CBaseLastErrorKeeper keep;
    CAttr* value = resource.FindAttr(Aid(AttrDict::RESOURCE_DATA));
    if (!value)
        return false;
    const BYTE* data = value->GetData();
    const UINT size = value->GetSize();
    if (value->GetType() == atBlob) {
        out.SetSize(0);
        return size == 0 || out.Append(data, size);
    }
    return ReadNamedData(*this, value->GetType(), data, size, out);
}

bool CQBBase::GetResourceDataToMapping(UINT resource, CMemBlock& out)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    LONGLONG attrRow = 0;
    UINT type = 0;
    CBuffer value;
    if (!FindResourceDataRow(connection, resource, Aid(AttrDict::RESOURCE_DATA), attrRow, type) ||
        !ReadBlobInto(connection, "attrs", "data", attrRow, value))
        return false;
    switch (type) {
    case atBlob:
        return value.GetSize() != 0 && out.Create(value.GetSize(), false) &&
               out.Write(value.GetData(), value.GetSize(), 0);
    case atLong: {
        const LONGLONG rowid = RowIdOf(value.GetData(), value.GetSize());
        return rowid != 0 && SelectResourcesRow(connection, u"SELECT data FROM resources WHERE rowid = ?", rowid,
                                                RowIdText(rowid), [&](CSQLiteStatement& statement) {
                                                    return statement.ColumnMapping(0, out);
                                                });
    }
    case atText: {
        CString path;
        return GetResourceFilePath(path, TextOf(value.GetData(), value.GetSize())) && out.LoadFromFile(path);
    }
    default:
        return false;
    }
}

// ---- availability ----

bool CQBBase::IsResourceDataAvailable(UINT resource)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    CSQLiteConnectionRef connection(this);
    auto statement = CAttrStatement::PrepareAll(connection, resource, Aid(AttrDict::RESOURCE_DATA));
    if (!statement.Step())
        return false;
    if (AttrTypeOf(statement.GetAfl()) != atText)
        return true;
    const BYTE* data = nullptr;
    UINT size = 0;
    statement.GetDataColumn(data, size);
    CString path;
    return GetResourceFilePath(path, TextOf(data, size)) && FileExists(path.GetString());
}

bool CQBBase::IsItemResourceDataAvailable(const CItem& resource)
{
    CReadHold hold(*this);
    CBaseLastErrorKeeper keep;
    CAttr* value = resource.FindAttr(Aid(AttrDict::RESOURCE_DATA));
    if (!value)
        return false;
    if (value->GetType() != atText)
        return true;
    CString path;
    return GetResourceFilePath(path, TextOf(value->GetData(), value->GetSize())) && FileExists(path.GetString());
}

bool CQBBase::AnyNoteHasPartialSyncResource(const std::vector<UINT>& notes)
{
    if (notes.empty())
        return false;
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    UidHashSet uids;
    uids.reserve(notes.size());
    uids.insert(notes.begin(), notes.end());
    CSQLiteConnectionRef connection(this);
    CSQLiteStatement statement(connection,
                               u"SELECT N.uid FROM note_attr AS N INNER JOIN resource_attr AS R ON R.note = N.uid "
                               u"AND R.partial_sync = 1 WHERE UIDIN2(N.uid,?) LIMIT 1");
    if (BindUidHashSet(statement, 1, uids) != SQLITE_OK)
        ThrowBindFailure(statement, u"sorting vuid");
    return statement.StepRow();
}

bool CQBBase::NoteHasPartialSyncResource(UINT note)
{
    return QueryUidsOf(u"SELECT N.uid FROM note_attr AS N INNER JOIN resource_attr AS R ON R.note = N.uid AND "
                       u"R.partial_sync = 1 WHERE N.uid == %u LIMIT 1",
                       note, nullptr);
}

// ---- digest, type and name ----

bool CQBBase::GetResourceMd5(UINT resource, BYTE digest[16])
{
    CBuffer value;
    CBaseLastErrorKeeper keep;
    if (!GetAttrData(resource, Aid(AttrDict::RESOURCE_DATA_MD5), TypedAttrAfl(0, atBlob), value) ||
        value.GetSize() != CMd5::kDigestSize)
        return false;
    std::memcpy(digest, value.GetData(), CMd5::kDigestSize);
    return true;
}

bool CQBBase::GetItemResourceMd5(const CItem& resource, BYTE digest[16])
{
    CBaseLastErrorKeeper keep;
    CAttr* value = resource.GetAttrs().FindByKey(Aid(AttrDict::RESOURCE_DATA_MD5), TypedAttrAfl(0, atBlob));
    if (!IsDigestOf(value))
        return false;
    std::memcpy(digest, value->GetData(), CMd5::kDigestSize);
    return true;
}

bool CQBBase::IsResourceMd5(UINT resource, const BYTE digest[16])
{
    BYTE stored[CMd5::kDigestSize];
    return GetResourceMd5(resource, stored) && std::memcmp(stored, digest, CMd5::kDigestSize) == 0;
}

bool CQBBase::IsItemResourceMd5(const CItem& resource, const BYTE digest[16])
{
    BYTE stored[CMd5::kDigestSize];
    return GetItemResourceMd5(resource, stored) && std::memcmp(stored, digest, CMd5::kDigestSize) == 0;
}

bool CQBBase::QueryResourceMime(UINT resource, CString& mime)
{
    CBaseLastErrorKeeper keep;
    return GetTextAttr(resource, Aid(AttrDict::RESOURCE_DATA_TYPE), mime) && !mime.IsEmpty();
}

bool CQBBase::GetItemResourceMime(const CItem& resource, CString& mime)
{
    CBaseLastErrorKeeper keep;
    return resource.GetTextAttr(Aid(AttrDict::RESOURCE_DATA_TYPE), mime);
}

bool CQBBase::GetItemFileName(CString& out, const CItem& item)
{
    out = GetItemTextAttr(&item, Aid(AttrDict::FILE_NAME));
    return !out.IsEmpty();
}

CString CQBBase::GetResourceFileExtension(const CItem& resource)
{
    CString name;
    if (GetItemFileName(name, resource)) {
        const char16_t* extension = FindExtension(name.GetString());
        if (extension && *extension == u'.')
            return CString(extension);
    }
    CString mime;
    CString extension;
    if (GetItemResourceMime(resource, mime) && !mime.IsEmpty() &&
        CSingletonT<CMimeTypeHelper>::Instance()->GetExtension(mime.GetString(), extension))
        return extension;
    return CString();
}

UINT CQBBase::GetFirstLinkOfItem(const CItem& resource)
{
    return GetFirstItemLink(&resource, Aid(AttrDict::RESOURCE), kResourceNoteAfl);
}
