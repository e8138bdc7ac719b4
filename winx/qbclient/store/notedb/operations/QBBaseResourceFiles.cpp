// CQBBase: the files of resource data beside the database (paths, writing,
// deleting once nothing names them), the rows of the resources table that
// the writers fill, and the data and thumbnail files of items keyed by
// their own uid.

#include "qbclient/store/notedb/QBBase.h"

#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/sql/DBException.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/sql/SQLiteConnectionRef.h"
#include "qbclient/store/sql/SQLiteStatement.h"
#include "qbclient/store/items/Tran.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/buffers/BufferStream.h"
#include "qbclient/core/threads/CriticalSectionLock.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/buffers/MemBlock.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/text/TextFormat.h"

#include "platform/File.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int kMaxNoteUidDigits = 10;
constexpr int kDigestHexDigits = 32;
constexpr int kMaxExtensionCharacters = 16;

bool IsLowerHexDigit(char16_t ch)
{
    return (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f');
}

// An extension the file names may carry: a dot and 1 to 16 characters,
// none of them a separator, a dot or a control character.
bool IsFileExtension(std::u16string_view extension)
{
    if (extension.size() < 2 || extension.size() > 1 + kMaxExtensionCharacters || extension.front() != u'.')
        return false;
    return std::none_of(extension.begin() + 1, extension.end(), [](char16_t ch) {
        return ch < 0x20 || ch == 0x7F || ch == u'.' || IsPathSeparator(ch);
    });
}

void ThrowBindFailure(CSQLiteStatement& statement, const CString& text)
{
    statement.UpdateErrorText(false);
    throw CDBException(CDBException::CantBindParameter, text);
}

}  // namespace

// ---- paths ----

bool CQBBase::IsResourceRelativePath(const CString& relativePath)
{
    const std::u16string_view path(relativePath.GetString(), relativePath.GetLength());
    size_t digits = 0;
    while (digits < path.size() && path[digits] >= u'0' && path[digits] <= u'9')
        ++digits;
    if (digits == 0 || digits > kMaxNoteUidDigits || digits >= path.size() || path[digits] != u'\\')
        return false;
    const std::u16string_view name = path.substr(digits + 1);
    if (name.size() < kDigestHexDigits ||
        !std::all_of(name.begin(), name.begin() + kDigestHexDigits, IsLowerHexDigit))
        return false;
    const std::u16string_view extension = name.substr(kDigestHexDigits);
    return extension.empty() || IsFileExtension(extension);
}

bool CQBBase::GetResourceFilePath(CString& out, const CString& relativePath) const
{
    if (!IsResourceRelativePath(relativePath))
        return false;
    out = GetDatabasePath();
    out += u".attachments";
    if (!out.IsEmpty() && !IsPathSeparator(out[out.GetLength() - 1]))
        out += u"\\";
    out += relativePath;
    return true;
}

bool CQBBase::GetMaterialFilePathByGuid(const GUID& guid, const char16_t* suffix, CString& out) const
{
    if (guid == GUID_NULL)
        return false;
    CString path = GetDatabasePath();
    RemoveExtension(path);
    path += u"\\Materials\\";
    CString name = FormatGuid(guid, true);
    path += name.MakeLower();
    path += u"_";
    path += suffix;
    CString folder = path;
    if (!RemoveFileSpec(folder) || !CreateDirectoryTree(folder.GetString()))
        return false;
    out = path;
    return true;
}

bool CQBBase::GetMaterialFilePath(UINT uid, const char16_t* suffix, CString& out)
{
    GUID guid{};
    CBaseLastErrorKeeper keep;
    return GetItemGuid(uid, guid) && GetMaterialFilePathByGuid(guid, suffix, out);
}

bool CQBBase::GetMaterialDataPath(UINT uid, CString& out)
{
    return GetMaterialFilePath(uid, u"_RES", out);
}

bool CQBBase::GetMaterialThumbnailPath(UINT uid, CString& out)
{
    return GetMaterialFilePath(uid, u"_THUMB", out);
}

// ---- rows of the resources table ----

bool CQBBase::WriteResourcesRow(UINT rowUid, const void* data, UINT size, LONGLONG& rowid)
{
    CMd5 md5;
    md5.Compute(data, data ? size : 0);
    CSQLiteConnectionRef connection(this);
    const bool insert = rowid == 0;
    CSQLiteStatement statement(connection, insert ? u"INSERT INTO resources (uid, md5, data) VALUES (?, ?, ?)"
                                                  : u"UPDATE resources SET uid = ?, md5 = ?, data = ? WHERE rowid = ?");
    CString text;
    if (sqlite3_bind_int64(statement, 1, rowUid) != SQLITE_OK) {
        text.Format(u"uid=%u", rowUid);
        ThrowBindFailure(statement, text);
    }
    if (sqlite3_bind_blob(statement, 2, md5.GetDigest(), CMd5::kDigestSize, SQLITE_TRANSIENT) != SQLITE_OK)
        ThrowBindFailure(statement, u"resource md5 digest");
    // Empty data is a zero-length blob: the column refuses NULL.
    const int bound = data && size != 0 ? sqlite3_bind_blob(statement, 3, data, static_cast<int>(size), SQLITE_STATIC)
                                        : sqlite3_bind_zeroblob(statement, 3, 0);
    if (bound != SQLITE_OK) {
        text.Format(u"resource data cb=%u", size);
        ThrowBindFailure(statement, text);
    }
    if (!insert && sqlite3_bind_int64(statement, 4, rowid) != SQLITE_OK) {
        text.Format(u"resource rowid=%I64u", static_cast<ULONGLONG>(rowid));
        ThrowBindFailure(statement, text);
    }
    if (!statement.StepDone()) {
        CBaseLastError::SetError(insert ? BaseError::CANT_INSERT_RESOURCES_TABLE : BaseError::CANT_UPDATE_RESOURCES_TABLE,
                                 statement.GetErrorText());
        return false;
    }
    if (!insert)
        return true;
    rowid = sqlite3_last_insert_rowid(connection.GetHandle());
    return rowid != 0;
}

bool CQBBase::DeleteResourceRow(CAttr& longForm)
{
    LONGLONG rowid = 0;
    if (longForm.GetSize() < sizeof rowid)
        return false;
    std::memcpy(&rowid, longForm.GetData(), sizeof rowid);
    if (rowid == 0)
        return false;
    CSQLiteConnectionRef connection(this);
    CSQLiteStatement statement(connection, u"DELETE FROM resources WHERE rowid = ?");
    if (sqlite3_bind_int64(statement, 1, rowid) != SQLITE_OK) {
        CString text;
        text.Format(u"resource rowid=%I64u", static_cast<ULONGLONG>(rowid));
        ThrowBindFailure(statement, text);
    }
    if (!statement.StepDone()) {
        CBaseLastError::SetError(BaseError::CANT_DELETE_RESOURCES_TABLE, statement.GetErrorText());
        return false;
    }
    return true;
}

// ---- writing the data of a loaded resource ----

bool CQBBase::SetResourceDataInline(CItem& resource, const void* data, UINT size)
{
    const UINT aid = Aid(AttrDict::RESOURCE_DATA);
    if (!data || size == 0) {
        CBaseLastErrorKeeper keep;
        resource.RemoveAttr(aid, TypedAttrAfl(0, atBlob));
    } else if (!resource.SetBlobAttr(aid, data, size)) {
        return false;
    }
    CMd5 md5;
    md5.Compute(data, data ? size : 0);
    return resource.SetUIntAttr(Aid(AttrDict::RESOURCE_DATA_SIZE), size) &&
           resource.SetBlobAttr(Aid(AttrDict::RESOURCE_DATA_MD5), md5.GetDigest(), CMd5::kDigestSize);
}

bool CQBBase::WriteResourceDataFile(CItem& resource, CMemBlock& data, CString& relativePath)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    if (data.GetSize() > std::numeric_limits<UINT>::max())
        return false;
    if (!relativePath.IsEmpty())
        AddPendingResourceFile(resource, relativePath, false);
    CMd5 md5;
    if (!data.ComputeMd5(md5))
        return false;
    CString digest;
    Md5DigestToHex(md5.GetDigest(), digest);
    CString extension = GetResourceFileExtension(resource);
    // An extension that would leave the shape the readers accept is left off.
    if (!IsFileExtension(std::u16string_view(extension.GetString(), extension.GetLength())))
        extension.Empty();
    relativePath.Format(u"%u\\%s%s", GetFirstLinkOfItem(resource), digest.GetString(), extension.GetString());
    if (!resource.SetUIntAttr(Aid(AttrDict::RESOURCE_DATA_SIZE), static_cast<UINT>(data.GetSize())) ||
        !resource.SetBlobAttr(Aid(AttrDict::RESOURCE_DATA_MD5), md5.GetDigest(), CMd5::kDigestSize))
        return false;
    CString path;
    if (!GetResourceFilePath(path, relativePath) || !CreateParentDirectory(path))
        return false;
    // Written beside the target and renamed over it: a reader never sees a
    // half-written file.
    AddPendingResourceFile(resource, relativePath, true);
    return data.SaveToFile(path, FILE_ATTRIBUTE_NORMAL);
}

bool CQBBase::WriteResourceDataToFile(CItem& resource, CMemBlock& data)
{
    const UINT aid = Aid(AttrDict::RESOURCE_DATA);
    const UINT fileAfl = TypedAttrAfl(0, atText);
    CString path;
    if (resource.GetAttrs().Contains(aid, fileAfl))
        resource.GetTextAttr(aid, path);
    // The new file is written before the old one is let go (after the
    // commit, and only when nothing names it then).
    if (!WriteResourceDataFile(resource, data, path) || !resource.SetTextAttr(aid, path.GetString()))
        return false;
    // The file is now the only copy.
    for (const UINT type : {atBlob, atLong}) {
        const UINT afl = TypedAttrAfl(0, type);
        if (!resource.GetAttrs().Contains(aid, afl))
            continue;
        LONGLONG rowid = 0;
        CAttr* value = resource.GetAttrs().FindByKey(aid, afl);
        if (type == atLong && value->GetSize() == sizeof rowid) {
            std::memcpy(&rowid, value->GetData(), sizeof rowid);
            CCriticalSectionLock guard(m_pendingResourceFilesLock);
            if (rowid != 0)
                m_pendingResourceFiles.push_back({resource.GetUid(), CString(), false, rowid});
        }
        resource.RemoveAttr(aid, afl);
    }
    return true;
}

bool CQBBase::WriteResourceFileInTran(CTran& tran, UINT resource, CMemBlock& data)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    CItem* item = tran.GetItem(resource);
    CString path;
    return item && GetMaterialFilePathByGuid(item->GetGuid(), u"_RES", path) &&
           data.SaveToFile(path, FILE_ATTRIBUTE_NORMAL);
}

bool CQBBase::RemoveResourceData(CItem& resource)
{
    CBaseLastErrorKeeper keep;
    CAttr* value = resource.FindAttr(Aid(AttrDict::RESOURCE_DATA));
    if (!value)
        return false;
    if (value->GetType() == atText) {
        CString path;
        value->GetText(path);
        if (!path.IsEmpty())
            RemoveResourceFileAfterCommit(resource, path);
    } else if (value->GetType() == atLong) {
        // Deleted now, the row would be lost with a transaction given up.
        LONGLONG rowid = 0;
        if (value->GetSize() == sizeof rowid) {
            std::memcpy(&rowid, value->GetData(), sizeof rowid);
            CCriticalSectionLock guard(m_pendingResourceFilesLock);
            if (rowid != 0)
                m_pendingResourceFiles.push_back({resource.GetUid(), CString(), false, rowid});
        }
    }
    resource.RemoveAttrObj(value);
    resource.DeleteAttrs(Aid(AttrDict::RESOURCE_DATA_MD5));
    return true;
}

// ---- deleting files ----

bool CQBBase::DeleteResourceFile(const CString& relativePath)
{
    CString path;
    if (!GetResourceFilePath(path, relativePath))
        return false;
    if (FileExists(path.GetString()) && !DeleteFileW(path.GetString()))
        return false;
    // The note's folder goes with its last file.
    if (RemoveFileSpec(path))
        RemoveDirectoryW(path.GetString());
    return true;
}

void CQBBase::RemoveResourceFileAfterCommit(const CItem& resource, const CString& relativePath)
{
    AddPendingResourceFile(resource, relativePath, false);
}

void CQBBase::AddPendingResourceFile(const CItem& resource, const CString& relativePath, bool written)
{
    if (!IsResourceRelativePath(relativePath))
        return;
    CCriticalSectionLock guard(m_pendingResourceFilesLock);
    m_pendingResourceFiles.push_back({resource.GetUid(), relativePath, written});
}

bool CQBBase::IsResourceRowNamed(LONGLONG rowid)
{
    CSQLiteConnectionRef connection(this);
    CSQLiteStatement statement(connection, u"SELECT 1 FROM attrs WHERE aid = ? AND (afl & 15) = 6 AND data = ? LIMIT 1");
    if (BindUInt32(statement, 1, Aid(AttrDict::RESOURCE_DATA)) != SQLITE_OK ||
        sqlite3_bind_blob(statement, 2, &rowid, sizeof rowid, SQLITE_TRANSIENT) != SQLITE_OK)
        ThrowBindFailure(statement, u"resource row id");
    return statement.StepRow();
}

bool CQBBase::IsResourceFileNamed(const CString& relativePath)
{
    CSQLiteConnectionRef connection(this);
    CSQLiteStatement statement(connection, u"SELECT 1 FROM attrs WHERE aid = ? AND (afl & 15) = 2 AND data = ? LIMIT 1");
    // A stored text is its UTF-8 bytes and one NUL.
    const std::string text = relativePath.ToUtf8();
    if (BindUInt32(statement, 1, Aid(AttrDict::RESOURCE_DATA)) != SQLITE_OK ||
        sqlite3_bind_blob(statement, 2, text.c_str(), static_cast<int>(text.size() + 1), SQLITE_TRANSIENT) != SQLITE_OK)
        ThrowBindFailure(statement, u"resource file path");
    return statement.StepRow();
}

void CQBBase::RunResourceFileRemovals(CTran* committed)
{
    std::vector<PendingResourceFile> due;
    {
        CCriticalSectionLock guard(m_pendingResourceFilesLock);
        if (m_pendingResourceFiles.empty())
            return;
        // With no other transaction open, nothing left pending can be
        // committed any more: settle everything now.
        const bool settleAll = GetTranCount() <= 1;
        CBaseLastErrorKeeper keep;
        auto ownedByCommit = [&](const PendingResourceFile& file) {
            return settleAll || committed->GetLoadedItems().FindByUid(file.resource) ||
                   committed->GetKilledItems().FindByUid(file.resource);
        };
        auto firstDue = std::stable_partition(m_pendingResourceFiles.begin(), m_pendingResourceFiles.end(),
                                              [&](const PendingResourceFile& file) { return !ownedByCommit(file); });
        due.assign(std::make_move_iterator(firstDue), std::make_move_iterator(m_pendingResourceFiles.end()));
        m_pendingResourceFiles.erase(firstDue, m_pendingResourceFiles.end());
    }
    for (const PendingResourceFile& file : due) {
        if (file.written)
            continue;
        if (file.rowid != 0) {
            CBaseLastErrorKeeper keep;
            try {
                if (!IsResourceRowNamed(file.rowid)) {
                    const auto value = CreateAttr(Aid(AttrDict::RESOURCE_DATA), atLong, 0, &file.rowid, sizeof file.rowid);
                    if (value)
                        DeleteResourceRow(*value);
                }
            } catch (const CDBException&) {
                // The row stays: better an orphan than lost data.
            }
            continue;
        }
        bool writtenByOther = false;
        {
            CCriticalSectionLock guard(m_pendingResourceFilesLock);
            writtenByOther = std::any_of(m_pendingResourceFiles.begin(), m_pendingResourceFiles.end(),
                                         [&](const PendingResourceFile& other) {
                                             return other.written && other.path == file.path;
                                         });
        }
        CBaseLastErrorKeeper keep;
        try {
            if (!writtenByOther && !IsResourceFileNamed(file.path))
                DeleteResourceFile(file.path);
        } catch (const CDBException&) {
            // The file stays: better an orphan than a lost attachment.
        }
    }
}

// ---- data and thumbnail files of items keyed by their uid ----

bool CQBBase::GetItemFileOrRowData(UINT uid, CBuffer& out)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    CString path;
    if (GetMaterialDataPath(uid, path) && FileExists(path.GetString()) && ReadWholeRegularFile(path, out))
        return true;
    return ReadResourcesRowByUid(uid, out);
}

bool CQBBase::GetItemFileToMapping(UINT uid, const char16_t* suffix, CMemBlock& out)
{
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    CString path;
    const bool hasPath = GetMaterialFilePath(uid, suffix, path);
    if (hasPath && FileExists(path.GetString()) && out.LoadFromFile(path))
        return true;
    CSQLiteConnectionRef connection(this);
    CString keyText;
    keyText.Format(u"resource uid=%u", uid);
    if (!SelectResourcesRow(connection, u"SELECT data FROM resources WHERE uid = ?", uid, keyText,
                            [&](CSQLiteStatement& statement) { return statement.ColumnMapping(0, out); }))
        return false;
    // The file serves the next request; whether it could be written does
    // not change this one.
    if (hasPath)
        out.SaveToFile(path, FILE_ATTRIBUTE_NORMAL);
    return true;
}

bool CQBBase::GetItemDataToMapping(UINT uid, CMemBlock& out)
{
    return GetItemFileToMapping(uid, u"_RES", out);
}

bool CQBBase::GetItemThumbnailToMapping(UINT uid, CMemBlock& out)
{
    return GetItemFileToMapping(uid, u"_THUMB", out);
}

bool CQBBase::OpenItemFileStream(UINT uid, const char16_t* suffix, IStream** out)
{
    if (!out || *out)
        return false;
    CReadHold hold(*this);
    if (!hold.Held())
        return false;
    CString path;
    if (!GetMaterialFilePath(uid, suffix, path))
        return false;
    if (!FileExists(path.GetString())) {
        CMemBlock block;
        if (!GetItemFileToMapping(uid, suffix, block) ||
            (!FileExists(path.GetString()) && !block.SaveToFile(path, FILE_ATTRIBUTE_NORMAL)))
            return false;
    }
    // The stream holds a copy of the file's bytes: what the reader sees
    // cannot change under it, and writing to it never reaches the file.
    auto* stream = new CBufferStream();
    if (!ReadWholeRegularFile(path, *stream)) {
        stream->Release();
        return false;
    }
    *out = stream;
    return true;
}

bool CQBBase::OpenItemDataStream(UINT uid, IStream** out)
{
    return OpenItemFileStream(uid, u"_RES", out);
}

bool CQBBase::OpenItemThumbnailStream(UINT uid, IStream** out)
{
    return OpenItemFileStream(uid, u"_THUMB", out);
}
