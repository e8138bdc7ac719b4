#include "qbclient/markup/qbex/QBImport.h"

#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/diagnostics/DebugPrint.h"
#include "qbclient/core/encoding/Base64.h"
#include "qbclient/core/xml/XMLElement.h"
#include "qbclient/core/xml/XMLFileStream.h"
#include "qbclient/core/xml/XMLMemoryStream.h"
#include "qbclient/core/xml/XMLWriter.h"
#include "qbclient/markup/qbex/QBDocumentLoader.h"
#include "qbclient/markup/qbex/QBEXFormat.h"
#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/search/NameCompare.h"

#include <algorithm>
#include <utility>

namespace {

struct ErrorName {
    int code;
    const char16_t* name;
};

constexpr ErrorName kImportErrorNames[] = {
    {0, u"NONE"}, {1, u"NO_MEMORY"}, {2, u"INVALID_REF"}, {3, u"INVALID_DOC"}, {4, u"INVALID_ROOT"},
    {5, u"INCOMPLETE_DOC"}, {6, u"UNEXPECTED_CHAR"}, {7, u"DUPLICATE_ATTR"}, {8, u"UNKNOWN_ERROR"},
    {9, u"CANCELLED"}, {10, u"CANT_OPEN_FILE"}, {11, u"CANT_SEEK_FILE"}, {12, u"CANT_SIZE_FILE"},
    {13, u"CANT_READ_FILE"}, {14, u"CANT_WRITE_FILE"}, {15, u"INVALID_UTF8_DATA"}, {16, u"BASE_NOT_OPEN"},
    {17, u"MISSING_TARGET_NOTEBOOK"}, {18, u"INVALID_NOTEBOOK_NAME"}, {19, u"CANT_CREATE_NOTEBOOK"},
    {20, u"CANT_SET_NOTEBOOK"}, {21, u"CANT_CREATE_NOTE_ITEM"}, {22, u"MISSING_NOTE_TITLE"},
    {23, u"INVALID_NOTE_TITLE"}, {24, u"CANT_SET_NOTE_TITLE"}, {25, u"MISSING_NOTE_CONTENT"},
    {26, u"INVALID_NOTE_CONTENT"}, {27, u"CANT_SET_NOTE_CONTENT"}, {28, u"MISSING_NOTE_CREATED_DATE"},
    {29, u"INVALID_NOTE_CREATED_DATE"}, {30, u"CANT_SET_NOTE_CREATED_DATE"}, {31, u"MISSING_NOTE_UPDATED_DATE"},
    {32, u"INVALID_NOTE_UPDATED_DATE"}, {33, u"CANT_SET_NOTE_UPDATED_DATE"}, {34, u"MISSING_NOTE_TAG"},
    {35, u"INVALID_NOTE_TAG"}, {36, u"CANT_SET_NOTE_TAG"}, {37, u"MISSING_NOTE_ATTRIBUTE"},
    {38, u"INVALID_NOTE_ATTRIBUTE"}, {39, u"CANT_SET_NOTE_ATTRIBUTE"}, {54, u"CANT_ADD_NOTE_RESOURCE"},
    {55, u"CANT_ADD_ALT_RESOURCE"}, {56, u"MISSING_RESOURCE_DATA_ENCODING"},
    {57, u"INVALID_RESOURCE_DATA_ENCODING"}, {58, u"MISSING_RESOURCE_DATA"}, {59, u"INVALID_RESOURCE_DATA"},
    {60, u"MISSING_RESOURCE_MIME"}, {61, u"INVALID_RESOURCE_MIME"}, {62, u"CANT_SET_RESOURCE_MIME"},
    {63, u"MISSING_RESOURCE_WIDTH"}, {64, u"INVALID_RESOURCE_WIDTH"}, {65, u"CANT_SET_RESOURCE_WIDTH"},
    {66, u"MISSING_RESOURCE_HEIGHT"}, {67, u"INVALID_RESOURCE_HEIGHT"}, {68, u"CANT_SET_RESOURCE_HEIGHT"},
    {69, u"MISSING_RESOURCE_DURATION"}, {70, u"INVALID_RESOURCE_DURATION"}, {71, u"CANT_SET_RESOURCE_DURATION"},
    {72, u"MISSING_RESOURCE_RECOGNITION"}, {73, u"INVALID_RESOURCE_RECOGNITION"},
    {74, u"CANT_SET_RESOURCE_RECOGNITION"}, {75, u"MISSING_RESOURCE_ATTRIBUTE"},
    {76, u"INVALID_RESOURCE_ATTRIBUTE"}, {77, u"CANT_SET_RESOURCE_ATTRIBUTE"}, {78, u"INVALID_RESOURCE_SOURCEURL"},
    {79, u"INVALID_RESOURCE_TIMESTAMP"}, {80, u"INVALID_RESOURCE_LATITUDE"}, {81, u"INVALID_RESOURCE_LONGITUDE"},
    {82, u"INVALID_RESOURCE_ALTITUDE"}, {83, u"INVALID_RESOURCE_CAMERAMAKE"}, {84, u"INVALID_RESOURCE_CAMERAMODEL"},
    {85, u"INVALID_RESOURCE_RECOTYPE"}, {86, u"INVALID_RESOURCE_FILENAME"}, {87, u"INVALID_RESOURCE_ATTACHMENT"},
    {89, u"CANT_CREATE_TAG_ITEM"}, {90, u"COMMIT_FAILED"}, {91, u"COMMIT_LIMIT_REACHED"},
    {92, u"COMMIT_QUOTA_EXCEEDED"}, {93, u"IMPORT_CANCELLED"},
};

}  // namespace

CString GetImportErrorName(int code)
{
    for (const ErrorName& entry : kImportErrorNames) {
        if (entry.code == code)
            return entry.name;
    }
    CString text;
    text.Format(u"%d", code);
    return text;
}

bool CQBImport::Items::Less::operator()(const CString& a, const CString& b) const
{
    return CompareNamesNatural(a.GetString(), a.GetLength(), b.GetString(), b.GetLength()) < 0;
}

bool CQBImport::Items::Add(const CString& name, UINT uid)
{
    if (!m_items.emplace(name, uid).second) {
        DebugPrint(u"CQBImport::Items::Add: duplicate item: '%s' uid=%u\n", name.GetString(), uid);
        return false;
    }
    return true;
}

UINT CQBImport::Items::Find(const CString& name) const
{
    const auto it = m_items.find(name);
    return it == m_items.end() ? 0 : it->second;
}

CQBImport::CQBImport(CQBBase& database, UINT notebook, const CString& notebookName, IQBImportProgress* progress,
                     ContentDecryptor decryptor)
    : m_database(database),
      m_notebookName(notebookName),
      m_notebook(notebook),
      m_progress(progress),
      m_decryptor(std::move(decryptor))
{
    if (!database.IsOpen())
        return;
    if (notebook != 0)
        m_business = database.IsBusinessNotebook(notebook);
    std::vector<UINT> tags;
    database.GetForwardLinks(tags, database.Aid(AttrDict::CATEGORIES), database.Aid(AttrDict::CATEGORIES));
    for (UINT tag : tags) {
        CString name;
        if (database.GetItemName(tag, name, false) && !name.IsEmpty())
            m_tags.Add(name, tag);
    }
}

bool CQBImport::ImportFile(const CString& path, DWORD flags)
{
    if (!m_database.IsOpen()) {
        m_error = QBEX_IMPORT_BASE_NOT_OPEN;
        return false;
    }
    // Regular files only: a FIFO or device would hang the import.
    CXMLFileStream stream;
    if (!stream.OpenForReading(path)) {
        m_error = QBEX_IMPORT_CANT_OPEN_FILE;
        m_errorText = stream.GetErrorText();
        return false;
    }
    CXMLDocument tree;
    CQBDocumentLoader loader(*this, tree, stream, flags);
    return loader.Load();
}

bool CQBImport::ImportMemory(const void* data, size_t size, DWORD flags)
{
    if (!m_database.IsOpen()) {
        m_error = QBEX_IMPORT_BASE_NOT_OPEN;
        return false;
    }
    CXMLMemoryStream stream(data, size);
    CXMLDocument tree;
    CQBDocumentLoader loader(*this, tree, stream, flags);
    return loader.Load();
}

bool CQBImport::DecodeBase64Element(const CXMLElement& element, CBuffer& bytes)
{
    bytes.SetSize(0);
    CString encoding;
    if (element.GetAttribute(u"encoding", encoding) && encoding != u"base64") {
        m_error = QBEX_IMPORT_INVALID_RESOURCE_DATA_ENCODING;
        return false;
    }
    const CXMLContent* text = element.GetTextNode(0);
    if (!text)
        return true;
    // White space anywhere in the text is skipped. The text is decoded in
    // pieces, so that no second copy of a large resource's text is made.
    const std::u16string_view value = text->GetText().View();
    const auto isSpace = [](char16_t unit) { return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n'; };
    const size_t characters = static_cast<size_t>(
        std::count_if(value.begin(), value.end(), [&](char16_t unit) { return !isSpace(unit); }));
    if (characters == 0)
        return true;
    if (characters % 4 != 0 || !bytes.Reserve(static_cast<UINT>(characters / 4 * 3))) {
        m_error = QBEX_IMPORT_INVALID_RESOURCE_DATA;
        return false;
    }
    char piece[1024];
    size_t filled = 0;
    bool padded = false;
    const auto decodePiece = [&]() {
        // Padding may only end the data.
        if (padded)
            return false;
        const UINT expected = static_cast<UINT>(filled / 4 * 3);
        BYTE* out = bytes.GetWritePointer(expected);
        const UINT decoded = out ? Base64Decode(piece, static_cast<int>(filled), out, expected) : 0;
        if (decoded == 0)
            return false;
        bytes.SetSize(bytes.GetSize() - (expected - decoded));
        padded = decoded != expected;
        filled = 0;
        return true;
    };
    for (const char16_t unit : value) {
        if (isSpace(unit))
            continue;
        if (unit > 0x7F) {
            m_error = QBEX_IMPORT_INVALID_RESOURCE_DATA;
            return false;
        }
        piece[filled++] = static_cast<char>(unit);
        if (filled == sizeof(piece) && !decodePiece()) {
            m_error = QBEX_IMPORT_INVALID_RESOURCE_DATA;
            return false;
        }
    }
    if (filled != 0 && !decodePiece()) {
        m_error = QBEX_IMPORT_INVALID_RESOURCE_DATA;
        return false;
    }
    return true;
}

UINT CQBImport::ParseUnsigned(const CXMLElement& element, int missing, int invalid, bool& ok)
{
    ok = false;
    CString text;
    element.GetText(text, false);
    TrimXMLSpace(text, true, true);
    if (text.IsEmpty()) {
        m_error = missing;
        return 0;
    }
    ULONGLONG value = 0;
    for (char16_t unit : text.View()) {
        if (unit < u'0' || unit > u'9') {
            m_error = invalid;
            return 0;
        }
        value = value * 10 + (unit - u'0');
        if (value > 0xFFFFFFFFull) {
            m_error = invalid;
            return 0;
        }
    }
    ok = true;
    return static_cast<UINT>(value);
}

bool CQBImport::ReadResource(const CXMLElement* element, CResourceData& out)
{
    out = CResourceData();
    if (!element || element->GetName() != u"resource")
        return false;
    for (const auto& node : element->GetChildren()) {
        if (!node->IsElement())
            continue;
        const auto& child = static_cast<const CXMLElement&>(*node);
        const CString& name = child.GetName();
        bool ok = false;
        if (name == u"data") {
            DecodeBase64Element(child, out.data);
        } else if (name == u"mime") {
            child.GetText(out.mime, false);
            TrimXMLSpace(out.mime, true, true);
            if (out.mime.IsEmpty())
                m_error = QBEX_IMPORT_MISSING_RESOURCE_MIME;
        } else if (name == u"width") {
            out.width = ParseUnsigned(child, QBEX_IMPORT_MISSING_RESOURCE_WIDTH, QBEX_IMPORT_INVALID_RESOURCE_WIDTH, ok);
        } else if (name == u"height") {
            out.height =
                ParseUnsigned(child, QBEX_IMPORT_MISSING_RESOURCE_HEIGHT, QBEX_IMPORT_INVALID_RESOURCE_HEIGHT, ok);
        } else if (name == u"duration") {
            out.duration =
                ParseUnsigned(child, QBEX_IMPORT_MISSING_RESOURCE_DURATION, QBEX_IMPORT_INVALID_RESOURCE_DURATION, ok);
        } else if (name == u"recognition") {
            child.GetCDataText(out.recoData, false);
            TrimXMLSpace(out.recoData, true, true);
        } else if (name == u"resource-attributes") {
            for (const auto& attributeNode : child.GetChildren()) {
                if (!attributeNode->IsElement())
                    continue;
                const auto& attribute = static_cast<const CXMLElement&>(*attributeNode);
                const CString& attributeName = attribute.GetName();
                CString text;
                attribute.GetText(text, false);
                const std::pair<const char16_t*, CString*> texts[] = {
                    {u"source-url", &out.sourceUrl}, {u"camera-make", &out.cameraMake},
                    {u"camera-model", &out.cameraModel}, {u"reco-type", &out.recoType}, {u"file-name", &out.fileName}};
                const std::pair<const char16_t*, double*> numbers[] = {
                    {u"latitude", &out.latitude}, {u"longitude", &out.longitude}, {u"altitude", &out.altitude}};
                for (const auto& [tag, field] : texts) {
                    if (attributeName == tag)
                        *field = text;
                }
                for (const auto& [tag, field] : numbers) {
                    if (attributeName == tag)
                        *field = ParseQBEXNumber(text);
                }
                if (attributeName == u"timestamp")
                    ParseQBEXDate(text, out.timestamp);
                else if (attributeName == u"attachment" && (text == u"true" || text == u"false"))
                    out.isAttachment = text == u"true" ? 1 : 0;
            }
        }
    }
    out.size = out.data.GetSize();
    CMd5 md5;
    Md5ToHex(md5, out.data.GetData(), out.data.GetSize(), out.hash);
    return true;
}
