// The copy side of the HTML clipboard format.
#include "qbclient/markup/clipboard/HTMLClipboardCopy.h"

#include "qbclient/app/base/ipc/IpcVocabulary.h"
#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/diagnostics/Logger.h"
#include "qbclient/core/encoding/Base64.h"
#include "qbclient/core/files/MimeTypeHelper.h"
#include "qbclient/core/files/Paths.h"
#include "qbclient/core/files/TempFileController.h"
#include "qbclient/core/lifetime/Singleton.h"
#include "qbclient/core/net/Url.h"
#include "qbclient/core/resources/ResourceData.h"
#include "qbclient/core/text/HtmlClipboard.h"
#include "qbclient/markup/QBMLParserCallback.h"
#include "qbclient/markup/QBMLToBuffer.h"
#include "qbclient/markup/QBMLWriter.h"
#include "qbclient/markup/clipboard/QBMLPlainText.h"
#include "qbclient/markup/files/FileTypeHelper.h"
#include "qbclient/markup/files/NewFile.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/values/AttrDictionary.h"
#include "qbclient/ui/common/ClipboardGuard.h"

#include "platform/File.h"

#include <climits>
#include <mutex>
#include <string>

namespace {

constexpr char16_t kClipboardSubFolder[] = u"qbhtmlclip";
constexpr char16_t kResourceMapPrefix[] = u"qb-resource://resourcemap/";
constexpr size_t kMaxClipboardFileBytes = 0x7FFFFFFF;

std::mutex g_resolverLock;
NoteWebLinkResolver g_resolver;

CString LowerHexMd5(const void* bytes, size_t size)
{
    CMd5 md5;
    CString hex;
    Md5ToHex(md5, bytes, size, hex);
    hex.MakeLower();
    return hex;
}

bool IsDataAt(const CString& path, const CString& hash)
{
    std::string bytes;
    return winx::ReadWholeFile(path, bytes, kMaxClipboardFileBytes) &&
           LowerHexMd5(bytes.data(), bytes.size()) == hash;
}

bool FileExistsAt(const CString& path)
{
    return ::GetFileAttributesW(path.GetString()) != INVALID_FILE_ATTRIBUTES;
}

// "file:///" and the path: a path here starts with its separator already.
CString FileUrlOf(const CString& path)
{
    return CString(u"file://") + path;
}

void AppendAttributes(CString& html, const CXMLAttributeMap& attributes)
{
    for (const auto& [name, value] : attributes) {
        if (name != u"hash" && name != u"type")
            html.AppendFormat(u" %s=\"%s\"", EscapeAttribute(name.View()).GetString(),
                              EscapeAttribute(value.View()).GetString());
    }
}

void LogUnreadableResourceReference(const CString& source)
{
    qb::ProcessLogger().Error(u"Error parsing HTML clipboard resource reference: \"%s\"", source.GetString());
}

}  // namespace

void SetNoteWebLinkResolver(NoteWebLinkResolver resolver)
{
    std::lock_guard lock(g_resolverLock);
    g_resolver = std::move(resolver);
}

CString GetClipboardFolder(bool create)
{
    CString folder;
    GetTempFolderPath(folder);
    if (folder.IsEmpty())
        return CString();
    folder += kClipboardSubFolder;
    folder += u"/";
    if (create)
        CreateDirectoryTree(folder.GetString());
    return folder;
}

CString CanonicalizeFileUrl(const CString& url)
{
    CString canonical = url;
    return CanonicalizeUrl(canonical) ? canonical : url;
}

void MakeClipboardFileName(const CString& folder, const CResourceData& record, CString& path)
{
    CMimeTypeHelper* helper = CSingletonT<CMimeTypeHelper>::Instance();
    CString name;
    if (!record.fileName.IsEmpty()) {
        // Only the last component: every clipboard file lies in the folder.
        int last = -1;
        for (int i = 0; i < record.fileName.GetLength(); ++i) {
            if (record.fileName[i] == u'/' || record.fileName[i] == u'\\' || record.fileName[i] == u':')
                last = i;
        }
        name = record.fileName.Mid(last + 1);
    }
    if (name == u"." || name == u"..")
        name.Empty();
    if (!name.IsEmpty())
        MakeValidFileName(name);
    if (name.IsEmpty() && helper)
        helper->GetDefaultFileName(name, record.mime.GetString());
    if (name.IsEmpty())
        name = u"Attachment.bin";

    CString extension;
    const int dot = name.ReverseFind(u'.');
    if (dot >= 0 && name.Mid(dot).FindOneOf(u" /\\") < 0) {
        extension = name.Mid(dot);
        name = name.Left(dot);
    }
    if (extension.IsEmpty() && helper)
        helper->GetExtension(record.mime.GetString(), extension);

    CString hash = record.hash;
    hash.MakeLower();
    path = folder + name + extension;
    if (!FileExistsAt(path) || IsDataAt(path, hash))
        return;
    for (UINT n = 1; n <= 99998; ++n) {
        path.Format(u"%s%s(%u)%s", folder.GetString(), name.GetString(), n, extension.GetString());
        if (!FileExistsAt(path) || IsDataAt(path, hash))
            return;
    }
}

bool LoadResourceRecord(CQBBase& database, UINT uid, CResourceData& record)
{
    if (uid == 0 || !database.IsInList(uid, database.Aid(AttrDict::RESOURCES)))
        return false;
    CBuffer data;
    if (!database.GetResourceData(uid, data))
        return false;
    record = CResourceData();
    record.uid = uid;
    record.mime = database.GetText(uid, database.Aid(AttrDict::RESOURCE_DATA_TYPE));
    record.fileName = database.GetText(uid, database.Aid(AttrDict::FILE_NAME));
    record.sourceUrl = database.GetText(uid, database.Aid(AttrDict::SOURCEURL));
    record.isAttachment = database.GetUInt(uid, database.Aid(AttrDict::ATTACHMENT)) != 0 ? 1 : 0;
    record.width = database.GetUInt(uid, database.Aid(AttrDict::RESOURCE_WIDTH));
    record.height = database.GetUInt(uid, database.Aid(AttrDict::RESOURCE_HEIGHT));
    record.dateCreated = database.GetDate(uid, database.Aid(AttrDict::DATE_CREATED));
    record.dateUpdated = database.GetDate(uid, database.Aid(AttrDict::DATE_UPDATED));
    record.size = data.GetSize();
    record.hash = LowerHexMd5(data.GetData(), data.GetSize());
    record.data = std::move(data);
    return true;
}

// ---- The converter's callback -------------------------------------------------

void CHTMLClipboardConvertorCallback::ReportMessage(CHTMLConvertor& convertor, int source, const CString& text)
{
    if (source != kValidationMessage)
        return;
    ILogger& logger = qb::ProcessLogger();
    logger.Error(u"HTML Clipboard QBML Validation error: %s", text.GetString());
    if (!convertor.GetBaseUrl().IsEmpty())
        logger.Error(u"* base href: %s", convertor.GetBaseUrl().GetString());
    if (!convertor.GetTitle().IsEmpty())
        logger.Error(u"* m_title: %s", convertor.GetTitle().GetString());
}

bool CHTMLClipboardConvertorCallback::ListStoredResource(UINT uid, CString& hash, CString& mimeType)
{
    CResourceData record;
    if (!LoadResourceRecord(m_context.database, uid, record))
        return false;
    const CString key = record.hash;
    const auto [entry, added] = m_resources.try_emplace(key, std::move(record));
    hash = entry->second.hash;
    mimeType = entry->second.mime;
    return true;
}

int CHTMLClipboardConvertorCallback::HandleExternalResource(const CString& sourceUrl, CString& hash,
                                                            CString& mimeType)
{
    int kind = 0;
    std::vector<UINT> numbers;
    if (ParseResourceUrl(sourceUrl, kind, numbers)) {
        if (kind != kResourceUrlDatabase || numbers.empty() || numbers[0] == 0) {
            LogUnreadableResourceReference(sourceUrl);
            return kDrop;
        }
        return ListStoredResource(numbers[0], hash, mimeType) ? kConverted : kDrop;
    }
    if (sourceUrl.View().starts_with(kResourceMapPrefix)) {
        if (!m_context.pendingResources)
            return kDrop;
        const auto found = m_context.pendingResources->find(sourceUrl);
        if (found == m_context.pendingResources->end())
            return kDrop;
        const CPendingResource& pending = found->second;
        CResourceData record;
        record.uid = pending.uid;
        record.mime = pending.mimeType;
        record.data = pending.data;
        record.size = pending.data.GetSize();
        record.hash = LowerHexMd5(pending.data.GetData(), pending.data.GetSize());
        record.isAttachment = pending.attachment ? 1 : 0;
        record.fileName = pending.fileName;
        record.sourceUrl = pending.sourceUrl;
        const CString key = record.hash;
        const auto [entry, added] = m_resources.try_emplace(key, std::move(record));
        hash = entry->second.hash;
        mimeType = entry->second.mime;
        return kConverted;
    }
    return kKeep;
}

int CHTMLClipboardConvertorCallback::GetCryptBlock(UINT index, CString& payload, CString& hint, CString& cipher,
                                                   CString& length)
{
    if (!m_context.cryptRegister)
        return kDrop;
    const auto found = m_context.cryptRegister->find(index);
    if (found == m_context.cryptRegister->end())
        return kDrop;
    payload = found->second.cipherText;
    hint = found->second.hint;
    cipher = found->second.cipher;
    length = found->second.length;
    return kConverted;
}

int CHTMLClipboardConvertorCallback::HandleObjectResource(const CString& dataUrl, CString& hash, CString& mimeType)
{
    if (mimeType != u"application/pdf")
        return 0;
    int kind = 0;
    std::vector<UINT> numbers;
    if (!ParseResourceUrl(dataUrl, kind, numbers))
        return 0;
    if (kind != kResourceUrlDatabase || numbers.empty() || numbers[0] == 0) {
        LogUnreadableResourceReference(dataUrl);
        return 0;
    }
    return ListStoredResource(numbers[0], hash, mimeType) ? kObjectConverted : 0;
}

bool CHTMLClipboardConvertorCallback::CreateCFQBMLData(const char* qbml, size_t length, CBuffer& out)
{
    return ::CreateCFQBMLData(m_context.database, m_resources, qbml, length, out);
}

// ---- The copied QBML's host ------------------------------------------------------

CString CQBML2HTMLClipboardCallback::MakeLinkPicture(const CResourceData& record)
{
    CImage picture;
    const bool pdf = (CMimeTypeHelper::GetMimeTypeFlags(record.mime.GetString()) & MIMETYPE_FLAG_PDF) != 0;
    const bool local = record.uid != 0 ? m_database.IsResourceDataAvailable(record.uid)
                                            : !record.data.IsEmpty();
    bool made = pdf && local && m_renderer.RenderResourcePage(record, 180, 220, picture, 0, true);
    if (!made)
        made = m_painter.Draw(record, picture, CString());
    CBuffer png;
    CString path;
    CTempFileController* files = CTempFileController::Instance();
    if (!made || !SaveImageAsPng(picture, png) || !files || !files->MakePath(path, u".png", kClipboardSubFolder, true))
        return CString();
    // The name was reserved as an empty file of our own; it is filled now.
    ::DeleteFileW(path.GetString());
    return WriteNewFile(path, png.GetData(), png.GetSize()) ? path : CString();
}

bool CQBML2HTMLClipboardCallback::ConvertMedia(CXMLAttributeMap& attributes, CString& html)
{
    const auto hashAttribute = attributes.find(u"hash");
    if (hashAttribute == attributes.end())
        return false;
    const auto found = m_copy.GetResources().find(hashAttribute->second);
    if (found == m_copy.GetResources().end())
        return false;
    const CResourceData& record = found->second;
    CString path;
    MakeClipboardFileName(m_folder, record, path);
    if (!FileExistsAt(path) && !WriteNewFile(path, record.data.GetData(), record.data.GetSize()))
        return false;

    if (CFileTypeHelper::GetFileTypeFlags(path) & FILETYPE_FLAG_PICTURE) {
        html.AppendFormat(u"<img src=\"%s\"", EscapeAttribute(CanonicalizeFileUrl(FileUrlOf(path)).View()).GetString());
        AppendAttributes(html, attributes);
        html += u"/>";
        CBuffer base64;
        Base64Encode(record.data.GetData(), record.data.GetSize(), base64);
        const std::string encoded(reinterpret_cast<const char*>(base64.GetData()), base64.GetSize());
        html.AppendFormat(u"<img src=\"data:%s;base64,", EscapeAttribute(record.mime.View()).GetString());
        html += CString(std::string_view(encoded));
        html += u"\"";
        AppendAttributes(html, attributes);
        html += u"/>";
        return true;
    }
    html.AppendFormat(u"<a href=\"%s\">", EscapeAttribute(FileUrlOf(path).View()).GetString());
    const CString picture = MakeLinkPicture(record);
    if (!picture.IsEmpty())
        html.AppendFormat(u"<img src=\"%s\"/>",
                          EscapeAttribute(CanonicalizeFileUrl(FileUrlOf(picture)).View()).GetString());
    html += u"</a>";
    return true;
}

bool CQBML2HTMLClipboardCallback::ConvertTodo(CXMLAttributeMap&, CString& html, UINT&, bool checked)
{
    html.AppendFormat(u"<img class=\"qb-todo\" checked=\"%s\">", checked ? u"true" : u"false");
    return true;
}

bool CQBML2HTMLClipboardCallback::ConvertCrypt(CXMLAttributeMap& attributes, CString& html, UINT&,
                                               const CString& cipherText)
{
    const CString padlock = m_folder + u"qbtodo_encrypted.png";
    if (!FileExistsAt(padlock)) {
        CBuffer image;
        if (!LoadResourceData(image, u"HTMLNote_EncryptedImg.png") ||
            !WriteNewFile(padlock, image.GetData(), image.GetSize()))
            return false;
    }
    CXMLAttributeMap data;
    const auto take = [&](const char16_t* from, const char16_t* to) {
        if (const auto found = attributes.find(from); found != attributes.end())
            data[to] = found->second;
    };
    take(u"cipher", u"data-cipher");
    take(u"length", u"data-length");
    take(u"hint", u"data-hint");
    data[u"data-ciphertext"] = cipherText;
    html.AppendFormat(u"<img src=\"%s\"", EscapeAttribute(CanonicalizeFileUrl(FileUrlOf(padlock)).View()).GetString());
    for (const auto& [name, value] : data)
        html.AppendFormat(u" %s=\"%s\"", name.GetString(), EscapeAttribute(value.View()).GetString());
    html += u"/>";
    return true;
}

bool CQBML2HTMLClipboardCallback::ConvertLink(CXMLAttributeMap& attributes, CString&)
{
    const auto href = attributes.find(u"href");
    if (href == attributes.end())
        return false;
    NoteWebLinkResolver resolver;
    {
        std::lock_guard lock(g_resolverLock);
        resolver = g_resolver;
    }
    if (resolver)
        resolver(href->second);
    return false;
}

// ---- The copy ------------------------------------------------------------------

bool CopyHTMLToClipboard(const CString& selection, CClipboardCopyContext& context, bool emptyFirst)
{
    if (selection.IsEmpty())
        return false;
    const std::string html = selection.ToUtf8();
    if (html.size() > static_cast<size_t>(INT_MAX))
        return false;
    CHTMLClipboardConvertorCallback copy(context);
    CHTMLToBuffer qbml;
    CHTMLConvertor convertor(&qbml, &copy);
    if (!convertor.Convert(html.data(), static_cast<int>(html.size()),
                           CHTMLConvertor::kNoProlog | CHTMLConvertor::kNoValidation |
                               CHTMLConvertor::kTrimLineBreaks) ||
        qbml.GetSize() > static_cast<UINT>(INT_MAX))
        return false;

    const CString folder = GetClipboardFolder(true);
    if (folder.IsEmpty())
        return false;
    CQBMLToBuffer outHtml;
    {
        CQBML2HTMLClipboardCallback host(copy, context.database, folder);
        CQBML2HTML toHtml(&host, 0);
        CQBMLWriter writer(&outHtml, &toHtml);
        if (!ConvertQBML(writer, reinterpret_cast<const char*>(qbml.GetData()), static_cast<int>(qbml.GetSize()),
                         kQBMLFragment | kQBMLTodoAsAttribute))
            return false;
    }

    CClipboard clipboard;
    if (!clipboard.Open(context.window, emptyFirst))
        return false;
    CBuffer document;
    if (CF_QBML && copy.CreateCFQBMLData(reinterpret_cast<const char*>(qbml.GetData()), qbml.GetSize(), document))
        clipboard.SetData(CF_QBML, document.GetData(), document.GetSize());
    CString text;
    if (GetQBMLPlainText(reinterpret_cast<const char*>(qbml.GetData()), qbml.GetSize(), text))
        clipboard.SetData(CF_UNICODETEXT, text.GetString(), (text.GetLength() + 1) * sizeof(char16_t));
    CBuffer cfHtml;
    CHtmlClipboardContext header;
    header.sourceUrl = context.sourceUrl;
    if (CF_HTML && BuildHtmlClipboardFragment(cfHtml, outHtml.ToCString().GetString(), header))
        clipboard.SetData(CF_HTML, cfHtml.GetData(), cfHtml.GetSize());
    clipboard.Close();
    return true;
}
