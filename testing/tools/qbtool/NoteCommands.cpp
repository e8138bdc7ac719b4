// qbtool's note commands: put a QBML note with attachments into a note
// database (creating it), read its content or an attachment back, and show
// what the database recorded about them.
//
//   note-put DB FILE [--resource FILE[:MIME]]... [--store inline|row|file] [--options N]
//   note-get DB UID [--resource N]      (N counts the note's resources from 1)
//   note-info DB UID

#include "QbTool.h"
#include "NoteDatabase.h"

#include "qbclient/app/base/program/ProgramStatics.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/buffers/MemBlock.h"
#include "qbclient/core/files/MimeTypeHelper.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/tables/ItemAttrAccessors.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/items/Tran.h"

#include "platform/File.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>

namespace qbtool {

namespace {

enum class StoreForm { Inline, Row, File };

std::optional<UINT> ParseNumber(std::string_view text)
{
    UINT value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string Hex(const BYTE* digest)
{
    CString text;
    Md5DigestToHex(digest, text);
    return text.ToUtf8();
}

struct ResourceInput {
    std::string path;
    std::string mime;
};

// Moves the inline bytes of a new resource to the form asked for.
bool StoreInForm(CQBBase& base, CItem& resource, const std::string& bytes, StoreForm form)
{
    const UINT data = base.Aid(AttrDict::RESOURCE_DATA);
    if (form == StoreForm::Inline || bytes.empty())
        return true;
    if (form == StoreForm::Row) {
        LONGLONG rowid = 0;
        CExclusiveLockGuard hold(base.GetLock());
        return base.WriteResourcesRow(resource.GetUid(), bytes.data(), static_cast<UINT>(bytes.size()), rowid) &&
               resource.RemoveAttr(data, TypedAttrAfl(0, atBlob)) && resource.SetLongAttr(data, rowid);
    }
    CMemBlock block;
    CString relativePath;
    return block.Create(bytes.size(), false) && block.Write(bytes.data(), bytes.size(), 0) &&
           base.WriteResourceDataFile(resource, block, relativePath) &&
           resource.RemoveAttr(data, TypedAttrAfl(0, atBlob)) && resource.SetTextAttr(data, relativePath.GetString());
}

const char* ListName(CQBBase& base, UINT note)
{
    const std::pair<AttrDict, const char*> lists[] = {
        {AttrDict::ACTIVE_NOTES, "ACTIVE_NOTES"}, {AttrDict::DELETED_NOTES, "DELETED_NOTES"},
        {AttrDict::LINKED_NOTES, "LINKED_NOTES"}, {AttrDict::DELETED_LINKED_NOTES, "DELETED_LINKED_NOTES"},
        {AttrDict::SHARED_NOTES, "SHARED_NOTES"}};
    for (const auto& [list, name] : lists) {
        if (base.IsInList(note, base.Aid(list)))
            return name;
    }
    return "none";
}

// "inline", "row" or "file" and, for a file, its full path.
std::string DescribeForm(CQBBase& base, CTran& tran, UINT resource)
{
    CItem* item = tran.GetItem(resource);
    CAttr* value = item ? item->FindAttr(base.Aid(AttrDict::RESOURCE_DATA)) : nullptr;
    if (!value)
        return "none";
    switch (value->GetType()) {
    case atBlob:
        return "inline";
    case atLong:
        return "row";
    case atText: {
        CString relative;
        CString path;
        value->GetText(relative);
        return base.GetResourceFilePath(path, relative) ? "file " + winx::ToNativePath(path.GetString())
                                                        : "file (refused path)";
    }
    default:
        return "unknown";
    }
}

}  // namespace

int NotePut(const std::vector<std::string>& arguments)
{
    if (arguments.size() < 2)
        return Fail(kUsageError, "note-put DB FILE [--resource FILE[:MIME]]... [--store inline|row|file] [--options N]");
    StoreForm form = StoreForm::Inline;
    DWORD commitOptions = 0;
    std::vector<ResourceInput> resources;
    for (size_t i = 2; i < arguments.size(); ++i) {
        if (arguments[i] == "--options" && i + 1 < arguments.size()) {
            const auto options = ParseNumber(arguments[++i]);
            if (!options)
                return Fail(kUsageError, "--options takes a number");
            commitOptions = *options;
            continue;
        }
        if (arguments[i] == "--resource" && i + 1 < arguments.size()) {
            const std::string& spec = arguments[++i];
            const size_t colon = spec.rfind(':');
            if (colon != std::string::npos && spec.find('/', colon) != std::string::npos)
                resources.push_back({spec.substr(0, colon), spec.substr(colon + 1)});
            else
                resources.push_back({spec, std::string()});
        } else if (arguments[i] == "--store" && i + 1 < arguments.size()) {
            const std::string& name = arguments[++i];
            if (name == "inline")
                form = StoreForm::Inline;
            else if (name == "row")
                form = StoreForm::Row;
            else if (name == "file")
                form = StoreForm::File;
            else
                return Fail(kUsageError, "--store takes inline, row or file");
        } else {
            return Fail(kUsageError, "unknown option " + arguments[i]);
        }
    }
    std::string qbml;
    if (!ReadInput(arguments[1], qbml))
        return kInputError;
    std::vector<std::string> contents(resources.size());
    for (size_t i = 0; i < resources.size(); ++i) {
        if (!ReadInput(resources[i].path, contents[i]))
            return kInputError;
    }

    CNoteDatabase database;
    if (!database.Open(arguments[0], true))
        return kInputError;
    CQBBase& base = database.Base();
    UINT noteUid = 0;
    {
        CSharedLockGuard hold(&base.GetLock());
        CTran tran(&base);
        CItem* note = base.CreateNote(tran, nullptr, nullptr, 0);
        if (!note || !base.SetNoteContentUtf8(note, qbml.c_str()))
            return Fail(1, "cannot create the note: " + CNoteDatabase::LastError());
        noteUid = note->GetUid();
        for (size_t i = 0; i < resources.size(); ++i) {
            const CString path = winx::FromNativePath(resources[i].path);
            const CString fileName(FindFileName(path.GetString()));
            CString mime(resources[i].mime.c_str());
            if (mime.IsEmpty())
                CSingletonT<CMimeTypeHelper>::Instance()->GetMimeType(mime, fileName.GetString());
            const std::string& bytes = contents[i];
            CItem* resource = base.CreateResource(tran, note, fileName.GetString(), bytes.data(),
                                                  static_cast<UINT>(bytes.size()));
            if (!resource || !resource->SetTextAttr(base.Aid(AttrDict::RESOURCE_DATA_TYPE), mime.GetString()) ||
                !resource->SetTextAttr(base.Aid(AttrDict::FILE_NAME), fileName.GetString()) ||
                !StoreInForm(base, *resource, bytes, form))
                return Fail(1, "cannot store " + resources[i].path + ": " + CNoteDatabase::LastError());
        }
        if (!tran.Commit(commitOptions))
            return Fail(1, "cannot commit: " + CNoteDatabase::LastError());
    }
    std::printf("%u\n", noteUid);
    return std::fflush(stdout) == 0 ? 0 : kOutputError;
}

int NoteGet(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2 && !(arguments.size() == 4 && arguments[2] == "--resource"))
        return Fail(kUsageError, "note-get DB UID [--resource N]");
    const auto note = ParseNumber(arguments[1]);
    const auto position = arguments.size() == 4 ? ParseNumber(arguments[3]) : std::optional<UINT>(0);
    if (!note || !position)
        return Fail(kUsageError, "UID and N are numbers");
    CNoteDatabase database;
    if (const int status = database.OpenWithNote(arguments[0], *note))
        return status;
    CQBBase& base = database.Base();
    if (*position == 0) {
        std::string content;
        base.GetNoteContentUtf8(*note, content);
        return WriteOutput(content) ? 0 : kOutputError;
    }
    std::vector<UINT> resources;
    base.GetNoteResources(*note, resources);
    if (*position > resources.size())
        return Fail(1, "the note has " + std::to_string(resources.size()) + " resources");
    CSharedLockGuard hold(&base.GetLock());
    CTran tran(&base);
    CItem* resource = tran.GetItem(resources[*position - 1]);
    CBuffer data;
    if (!resource || !base.GetItemResourceData(*resource, data))
        return Fail(1, "the resource's data cannot be read: " + CNoteDatabase::LastError());
    return WriteOutput(std::string_view(reinterpret_cast<const char*>(data.GetData()), data.GetSize())) ? 0
                                                                                                       : kOutputError;
}

int NoteInfo(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2)
        return Fail(kUsageError, "note-info DB UID");
    const auto note = ParseNumber(arguments[1]);
    if (!note)
        return Fail(kUsageError, "UID is a number");
    CNoteDatabase database;
    if (const int status = database.OpenWithNote(arguments[0], *note))
        return status;
    CQBBase& base = database.Base();
    CBuffer digest;
    base.GetBlob(*note, base.Aid(AttrDict::CONTENT_MD5), digest);
    std::printf("list: %s\n", ListName(base, *note));
    std::printf("notebook: %u\n", base.GetNoteNotebook(*note));
    std::printf("CONTENT_LENGTH: %u\n", base.GetUInt(*note, base.Aid(AttrDict::CONTENT_LENGTH)));
    std::printf("CONTENT_MD5: %s\n", digest.GetSize() == CMd5::kDigestSize ? Hex(digest.GetData()).c_str() : "");
    std::printf("size: %u\n", base.GetNoteSize(*note));
    std::printf("title: %s\n", base.GetItemLabel(*note).ToUtf8().c_str());
    std::printf("TITLE_QUALITY: %u\n", base.GetStoredTitleQuality(*note));
    std::printf("FLAGS: 0x%x\n", base.GetFlags(*note, base.Aid(AttrDict::FLAGS)));
    std::printf("QUOTAHITDELTA: %lld\n", static_cast<long long>(base.GetLong(*note, base.Aid(AttrDict::QUOTAHITDELTA))));
    std::vector<UINT> resources;
    base.GetNoteResources(*note, resources);
    CSharedLockGuard hold(&base.GetLock());
    CTran tran(&base);
    for (size_t i = 0; i < resources.size(); ++i) {
        BYTE md5[CMd5::kDigestSize] = {};
        const bool hasDigest = base.GetResourceMd5(resources[i], md5);
        std::printf("resource %zu: %u %s %s\n", i + 1, base.GetStoredResourceDataSize(resources[i]),
                    hasDigest ? Hex(md5).c_str() : "-", DescribeForm(base, tran, resources[i]).c_str());
    }
    return std::fflush(stdout) == 0 ? 0 : kOutputError;
}

}  // namespace qbtool
