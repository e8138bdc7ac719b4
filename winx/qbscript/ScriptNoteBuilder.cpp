#include "qbscript/ScriptNoteBuilder.h"

#include "qbscript/ScriptNotebookHelper.h"

#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/files/File.h"
#include "qbclient/core/files/MimeTypeHelper.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/net/UrlLoader.h"
#include "qbclient/core/net/WinInetErrorName.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/markup/QBMLElementTable.h"
#include "qbclient/store/items/BaseLastError.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"

#include "platform/CodeLibrary.h"
#include "platform/EditStream.h"
#include "platform/Error.h"
#include "platform/File.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr UINT kInkFileFlag = 0x40;
constexpr const char16_t* kWebUserAgent = u"ZIVovedu/Windows";
constexpr const char16_t* kInkLibrary = u"libQBFatInk.so";
// FILETIME ticks per day, and the days from 1601-01-01 to 1899-12-30.
constexpr double kFileTimeTicksPerDay = 864000000000.0;
constexpr double kFileTimeEpochDays = 109205.0;

struct FileTypeRow {
    const char16_t* extension;
    UINT flags;
};
constexpr FileTypeRow kFileTypes[] = {
    {u".htm", 0x0},  {u".html", 0x0}, {u".pdf", 0x1},  {u".svg", 0x11}, {u".png", 0x11}, {u".jpe", 0x11},
    {u".jpeg", 0x11}, {u".jpg", 0x11}, {u".gif", 0x11}, {u".bmp", 0x11}, {u".tif", 0x10}, {u".tiff", 0x10},
    {u".wav", 0x20}, {u".mp3", 0x20}, {u".amr", 0x20}, {u".top", 0x40}, {u".itp", 0x40}, {u".pen", 0x40},
    {u".dhw", 0x40}, {u".exe", 0x80}, {u".cmd", 0x80}, {u".bat", 0x80}, {u".com", 0x80},
};

// Escapes the mark-up characters of text and attribute values.
CString EscapeMarkup(const CString& text)
{
    CString out;
    for (int i = 0; i < text.GetLength(); ++i) {
        switch (const char16_t ch = text[i]) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        default: out += ch;
        }
    }
    return out;
}

CString MediaElement(const CString& hash, const CString& type)
{
    return u"<qb-media hash=\"" + EscapeMarkup(hash) + u"\" type=\"" + EscapeMarkup(type) + u"\"/>";
}

// The byte order tests of the text's units: the plain order when it starts
// with its byte-order mark or reads as mostly ASCII with zero high bytes.
bool LooksLikeUtf16(const CBuffer& bytes, bool swapped)
{
    const size_t size = bytes.GetSize();
    const BYTE* data = bytes.GetData();
    if (size < 2 || size % 2 != 0)
        return false;
    const BYTE first = swapped ? 0xFE : 0xFF;
    if (data[0] == first && data[1] == (swapped ? 0xFF : 0xFE))
        return true;
    size_t zeroHigh = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        zeroHigh += data[swapped ? i : i + 1] == 0 && data[swapped ? i + 1 : i] != 0;
    return zeroHigh * 2 > size / 2;
}

}  // namespace

bool IsHttpUrl(const CString& text)
{
    for (const char16_t* prefix : {u"http://", u"https://"}) {
        const int length = static_cast<int>(std::char_traits<char16_t>::length(prefix));
        if (text.GetLength() > length && text.Left(length) == prefix)
            return true;
    }
    return false;
}

UINT GetFileTypeFlags(const CString& fileName)
{
    CString extension(FindExtension(fileName.GetString()));
    extension.MakeLower();
    for (const FileTypeRow& row : kFileTypes) {
        if (extension == row.extension)
            return row.flags;
    }
    return 0;
}

CString TextToQbml(const CString& text)
{
    CString div;
    int runStart = -1;
    const auto appendRun = [&](int end) {
        if (runStart < 0)
            return;
        CString run = text.Mid(runStart, end - runStart);
        run.Remove(u'\r');
        run.Remove(u'\n');
        div += EscapeMarkup(run);
        runStart = -1;
    };
    for (int i = 0; i < text.GetLength(); ++i) {
        const char16_t ch = text[i];
        if (ch == u'\r')
            continue;
        if (ch == u'\n') {
            appendRun(i);
            div += u"<br/>";
        } else if (ch < 32) {
            appendRun(i);
            div += u'\u00A0';
        } else if (runStart < 0) {
            runStart = i;
        }
    }
    appendRun(text.GetLength());
    return div.IsEmpty() ? CString(u"<qb-note><div/></qb-note>") : u"<qb-note><div>" + div + u"</div></qb-note>";
}

CString WrapQbmlBody(const CString& body)
{
    CString content(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE qb-note SYSTEM \"");
    content += kQBMLNamespace;
    content += u"\"\r\n>";
    content += body;
    content += u"\r\n";
    return content;
}

CString DecodeText(const CBuffer& bytes)
{
    const BYTE* data = bytes.GetData();
    const size_t size = bytes.GetSize();
    if (LooksLikeUtf16(bytes, false) || LooksLikeUtf16(bytes, true)) {
        const bool swapped = !LooksLikeUtf16(bytes, false);
        std::u16string text;
        for (size_t i = 0; i + 1 < size; i += 2)
            text += static_cast<char16_t>(swapped ? (data[i] << 8 | data[i + 1]) : (data[i] | data[i + 1] << 8));
        return CString(text);
    }
    const char* chars = reinterpret_cast<const char*>(data);
    if (size > 2 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
        return CString(std::string_view(chars + 3, size - 3));
    return CString(std::string_view(chars, size));
}

bool LoadNoteSource(IQBScriptError* errors, const CString& source, CBuffer& out)
{
    if (IsHttpUrl(source)) {
        CUrlLoader loader;
        loader.SetUserAgent(kWebUserAgent);
        if (loader.Load(out, source, nullptr, 0, 0))
            return true;
        if (errors)
            errors->Printf(u"Could not load URL \"%s\", error: %s", source, GetWinInetErrorName(loader.GetLastError()));
        return false;
    }
    if (ReadFileCrt(source.GetString(), out))
        return true;
    if (errors)
        errors->Printf(u"Could not load file \"%s\", error: %s", source, winx::GetSystemErrorMessage(GetLastError()));
    return false;
}

// ---- CScriptNoteBuilder ----

bool CScriptNoteBuilder::CreateNoteFromSource(const CString& source, const CString& title, const CString& notebook,
                                              const ScriptNoteExtras& extras)
{
    CBuffer data;
    if (!LoadNoteSource(m_errors, source, data))
        return false;
    ScriptNoteInfo info;
    info.title = title;
    info.fileName = source;
    // A web address's name is its last named segment; a name from outside
    // becomes a plain file name before anything stores it.
    info.fileName.TrimRight(u'/');
    StripPath(info.fileName);
    if (IsHttpUrl(source) && !info.fileName.IsEmpty())
        MakeValidFileName(info.fileName);
    CSingletonT<CMimeTypeHelper>::Instance()->GetMimeType(info.mimeType, info.fileName.GetString());
    info.sourceAddress = IsHttpUrl(source) ? source : u"file://" + source;
    info.notebookName = notebook;
    if (info.title.IsEmpty())
        info.title = info.fileName.IsEmpty() ? CString(kUntitledNoteTitle) : info.fileName;

    ScriptNoteExtras dated = extras;
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (dated.date == 0 && !IsHttpUrl(source) &&
        GetFileAttributesExW(source.GetString(), GetFileExInfoStandard, &attributes)) {
        const ULONGLONG ticks = (static_cast<ULONGLONG>(attributes.ftCreationTime.dwHighDateTime) << 32) |
                                attributes.ftCreationTime.dwLowDateTime;
        dated.date = static_cast<double>(ticks) / kFileTimeTicksPerDay - kFileTimeEpochDays;
    }
    return CreateNoteFromData(data, info, dated) != 0;
}

bool CScriptNoteBuilder::CreateNoteFromText(const CString& text, const CString& title, const CString& notebook,
                                            const ScriptNoteExtras& extras)
{
    ScriptNoteInfo info;
    info.title = title.IsEmpty() ? CString(kUntitledNoteTitle) : title;
    info.notebookName = notebook;
    return CreateTextNote(text, info, extras) != 0;
}

UINT CScriptNoteBuilder::CreateTextNote(const CString& text, const ScriptNoteInfo& info,
                                        const ScriptNoteExtras& extras)
{
    if (text.IsEmpty() || !m_base.IsOpen() || !CScriptNotebookHelper(m_base).IsBusinessTarget(extras.type))
        return 0;
    return BuildNote(info, extras, true, [&](CTran&, CItem&, bool& ok) {
        ok = true;
        return TextToQbml(text);
    });
}

UINT CScriptNoteBuilder::CreateNoteFromData(const CBuffer& source, const ScriptNoteInfo& info,
                                            const ScriptNoteExtras& extras)
{
    if (source.GetSize() == 0) {
        Report(u"Can't create note from empty file.");
        return 0;
    }
    if (!m_base.IsOpen() || !CScriptNotebookHelper(m_base).IsBusinessTarget(extras.type) || info.fileName.IsEmpty())
        return 0;
    CString extension(FindExtension(info.fileName.GetString()));
    extension.MakeLower();
    if (extension == u".txt")
        return CreateTextNote(DecodeText(source), info, extras);

    CBuffer data;
    if (!data.Append(source.GetData(), static_cast<UINT>(source.GetSize())))
        return 0;
    bool ink = false;
    if (GetFileTypeFlags(info.fileName) & kInkFileFlag) {
        CBuffer converted;
        if (!converted.Append(source.GetData(), static_cast<UINT>(source.GetSize())))
            return 0;
        if (ConvertInkFile(info.fileName, converted)) {
            data = std::move(converted);
            ink = true;
        }
    }
    return BuildNote(info, extras, !ink, [&](CTran& tran, CItem& note, bool& ok) {
        ok = false;
        CItem* resource = m_base.CreateResource(tran, &note, u"", data.GetData(), static_cast<UINT>(data.GetSize()));
        if (!resource) {
            Report(u"Could not add note resource, error: %s", CBaseLastError::GetErrorText());
            return CString();
        }
        if (!info.fileName.IsEmpty())
            m_base.SetItemText(resource, m_base.Aid(AttrDict::FILE_NAME), info.fileName.GetString());
        if (!info.mimeType.IsEmpty())
            m_base.SetItemText(resource, m_base.Aid(AttrDict::RESOURCE_DATA_TYPE),
                               ink ? kInkMimeType : info.mimeType.GetString());
        if (!info.sourceAddress.IsEmpty())
            m_base.SetItemText(resource, m_base.Aid(AttrDict::SOURCEURL), info.sourceAddress.GetString());
        CString type, hash;
        resource->GetTextAttr(m_base.Aid(AttrDict::RESOURCE_DATA_TYPE), type);
        hash = m_base.GetLoadedItemNameString(resource, false);
        m_resourcesByHash[hash] = resource;
        ok = true;
        return u"<qb-note>" + MediaElement(hash, type) + u"</qb-note>";
    });
}

UINT CScriptNoteBuilder::BuildNote(const ScriptNoteInfo& info, const ScriptNoteExtras& extras,
                                   bool attachmentsAllowed,
                                   const std::function<CString(CTran&, CItem&, bool&)>& content)
{
    m_resourcesByHash.clear();
    CTran tran(&m_base);
    UINT noteUid = 0;
    {
        CSharedLockGuard hold(&m_base.GetLock());
        const UINT notebook = ResolveNotebook(tran, info.notebookName, extras.type);
        if (!notebook)
            return 0;
        CItem* note = m_base.CreateNote(tran, info.title.GetString(), nullptr, 2);
        if (!note) {
            Report(u"Could not create note, error: %s", CBaseLastError::GetErrorText());
            return 0;
        }
        bool ok = false;
        CString body = content(tran, *note, ok);
        if (!ok)
            return 0;
        if (!extras.attachments.empty()) {
            if (!attachmentsAllowed)
                Report(u"Ignored ink notes file attachments.");
            else
                AddAttachments(tran, *note, extras.attachments, body);
        }
        if (!m_base.SetNoteContent(note, WrapQbmlBody(body).GetString())) {
            Report(u"Could not set note content, error: %s", CBaseLastError::GetErrorText());
            return 0;
        }
        UINT moveError = 0;
        m_base.MoveNoteToNotebook(tran, note, notebook, &moveError);
        if (extras.date != 0)
            note->SetDateAttr(m_base.Aid(AttrDict::DATE_CREATED), extras.date);
        if (!extras.tags.empty())
            AssignTagsBusiness(tran, *note, extras.tags, notebook);
        noteUid = note->GetUid();
    }
    if (!tran.Commit()) {
        Report(u"Could not create note from \"%s\", type \"%s\", error: %s", info.fileName, info.mimeType,
               CBaseLastError::GetErrorText());
        return 0;
    }
    return noteUid;
}

bool CScriptNoteBuilder::ConvertInkFile(const CString& fileName, CBuffer& data)
{
    using ImportFunction = int32_t (*)(const char*, EDITSTREAM*, EDITSTREAM*);
    CString extension(FindExtension(fileName.GetString()));
    const std::string format = extension.IsEmpty() ? std::string() : extension.Mid(1).ToUtf8();

    struct Streams {
        const CBuffer* input;
        size_t read = 0;
        CBuffer output;
    } streams{&data, 0, {}};
    EDITSTREAM input{};
    input.dwCookie = reinterpret_cast<DWORD_PTR>(&streams);
    input.pfnCallback = [](DWORD_PTR cookie, unsigned char* buffer, LONG count, LONG* done) -> DWORD {
        Streams& s = *reinterpret_cast<Streams*>(cookie);
        const size_t n = std::min(static_cast<size_t>(count), s.input->GetSize() - s.read);
        std::memcpy(buffer, s.input->GetData() + s.read, n);
        s.read += n;
        *done = static_cast<LONG>(n);
        return 0;
    };
    EDITSTREAM output{};
    output.dwCookie = reinterpret_cast<DWORD_PTR>(&streams);
    output.pfnCallback = [](DWORD_PTR cookie, unsigned char* buffer, LONG count, LONG* done) -> DWORD {
        Streams& s = *reinterpret_cast<Streams*>(cookie);
        if (!s.output.Append(buffer, static_cast<UINT>(count)))
            return 1;
        *done = count;
        return 0;
    };

    winx::CCodeLibrary library;
    const auto import = library.Load(kInkLibrary) ? library.SymbolAs<ImportFunction>("QBInkCtrlImport") : nullptr;
    if (!import || !import(format.c_str(), &input, &output)) {
        Report(u"Could not convert ink data from \"%s\"", fileName);
        return false;
    }
    // The stored ink begins with the file's extension and a zero byte.
    const std::string prefix = extension.ToUtf8();
    CBuffer converted;
    if (!converted.Append(prefix.c_str(), static_cast<UINT>(prefix.size() + 1)) ||
        !converted.Append(streams.output.GetData(), static_cast<UINT>(streams.output.GetSize())))
        return false;
    data = std::move(converted);
    return true;
}

UINT CScriptNoteBuilder::ResolveNotebook(CTran& tran, const CString& name, int type)
{
    if (name.IsEmpty())
        return m_base.GetDefaultLinkedNotebookInTran(tran, false);
    CScriptNotebookHelper helper(m_base);
    const UINT notebook = helper.FindOrCreateNotebookInTran(tran, name, type);
    if (!notebook && m_errors)
        m_errors->Print(helper.GetLastError().GetString());
    return notebook;
}

bool CScriptNoteBuilder::AssignTagsBusiness(CTran& tran, CItem& note, const std::vector<CString>& names,
                                            UINT notebook)
{
    std::vector<UINT> tags;
    for (const CString& name : names) {
        UINT tag = m_base.FindNotebookTagByNameInTran(tran, notebook, name.GetString());
        if (!tag) {
            CItem* created = m_base.CreateLinkedTagItem(tran, name.GetString(), notebook);
            if (!created) {
                Report(u"Could not create tag \"%s\", error: %s", name, CBaseLastError::GetErrorText());
                continue;
            }
            tag = created->GetUid();
        }
        tags.push_back(tag);
    }
    return m_base.SetNoteTagsInTran(tran, &note, tags, 0);
}

bool CScriptNoteBuilder::AddAttachments(CTran& tran, CItem& note, const std::vector<CString>& paths, CString& body)
{
    bool added = false;
    for (const CString& path : paths)
        added |= AddAttachmentFile(tran, note, body, path);
    return added;
}

bool CScriptNoteBuilder::AddAttachmentFile(CTran& tran, CItem& note, CString& body, const CString& path)
{
    if (path.IsEmpty())
        return false;
    CBuffer data;
    if (!ReadFileCrt(path.GetString(), data)) {
        Report(u"Could not load file \"%s\", error: %s", path, winx::GetSystemErrorMessage(GetLastError()));
        return false;
    }
    CMd5 md5;
    CString hash;
    Md5ToHex(md5, data.GetData(), data.GetSize(), hash);
    CItem* resource = m_resourcesByHash.count(hash) ? m_resourcesByHash[hash] : nullptr;
    if (!resource) {
        resource = m_base.CreateResource(tran, &note, u"", data.GetData(), static_cast<UINT>(data.GetSize()));
        if (!resource) {
            Report(u"Could not add note resource, error: %s", CBaseLastError::GetErrorText());
            return false;
        }
        m_resourcesByHash[hash] = resource;
    }
    CString mime;
    CSingletonT<CMimeTypeHelper>::Instance()->GetMimeType(mime, path.GetString());
    m_base.SetItemText(resource, m_base.Aid(AttrDict::FILE_NAME), FindFileName(path.GetString()));
    m_base.SetItemText(resource, m_base.Aid(AttrDict::RESOURCE_DATA_TYPE), mime.GetString());
    m_base.SetItemText(resource, m_base.Aid(AttrDict::SOURCEURL), (u"file://" + path).GetString());
    const int end = body.ReverseFind(u'<');
    body.Insert(end < 0 ? body.GetLength() : end, MediaElement(m_base.GetLoadedItemNameString(resource, false), mime));
    return true;
}
