#include "qbclient/markup/qbex/QBExporter.h"

#include "qbclient/core/dates/DateTime.h"
#include "qbclient/core/encoding/Utf8.h"
#include "qbclient/core/threads/Lock.h"
#include "qbclient/core/xml/XMLElement.h"
#include "qbclient/core/xml/XMLWriter.h"
#include "qbclient/markup/qbex/QBEXFormat.h"
#include "qbclient/markup/qbex/QBImport.h"
#include "qbclient/store/items/Item.h"
#include "qbclient/store/items/Tran.h"
#include "qbclient/store/notedb/QBBase.h"

#include <algorithm>
#include <array>

namespace {

constexpr UINT kLinkForwardMulti = 0x50;  // FLINK | MULTI
constexpr UINT kLinkTags = 0xD0;          // FLINK | MULTI | REVMULTI, index 0
constexpr size_t kUtf8BlockSize = 1024;

constexpr const char16_t* kNoteOrder[] = {u"title", u"content", u"created", u"updated",
                                          u"tag", u"note-attributes", u"resource"};
constexpr const char16_t* kNoteAttributesOrder[] = {
    u"subject-date", u"latitude", u"longitude", u"altitude", u"author",
    u"source", u"source-url", u"source-application", u"reminder-order", u"reminder-time",
    u"reminder-done-time", u"place-name", u"content-class", u"application-data"};
constexpr const char16_t* kResourceOrder[] = {u"data", u"mime", u"width", u"height",
                                              u"duration", u"recognition", u"resource-attributes",
                                              u"alternate-data"};
constexpr const char16_t* kResourceAttributesOrder[] = {
    u"source-url", u"timestamp", u"latitude", u"longitude", u"altitude", u"camera-make",
    u"camera-model", u"reco-type", u"file-name", u"attachment", u"application-data"};

template <size_t N>
void SortChildren(CXMLElement& element, const char16_t* const (&order)[N])
{
    element.ReorderChildren(order, N);
}

struct NamedAttr {
    AttrDict attr;
    const char16_t* name;
    bool cdata;
};

constexpr NamedAttr kNoteAttributes[] = {
    {AttrDict::SUBJECT_DATE, u"subject-date", false},   {AttrDict::LATITUDE, u"latitude", false},
    {AttrDict::LONGITUDE, u"longitude", false},         {AttrDict::ALTITUDE, u"altitude", false},
    {AttrDict::AUTHOR, u"author", false},               {AttrDict::SOURCE, u"source", false},
    {AttrDict::SOURCEURL, u"source-url", false},        {AttrDict::SOURCEAPP, u"source-application", false},
    {AttrDict::REMINDER_ORDER, u"reminder-order", false}, {AttrDict::REMINDER_TIME, u"reminder-time", false},
    {AttrDict::REMINDER_DONETIME, u"reminder-done-time", false}, {AttrDict::PLACE_NAME, u"place-name", false},
    {AttrDict::CONTENT_CLASS, u"content-class", false},
};

constexpr NamedAttr kResourceAttributes[] = {
    {AttrDict::SOURCEURL, u"source-url", false},     {AttrDict::TIMESTAMP, u"timestamp", false},
    {AttrDict::LATITUDE, u"latitude", false},        {AttrDict::LONGITUDE, u"longitude", false},
    {AttrDict::ALTITUDE, u"altitude", false},        {AttrDict::CAMERA_MAKE, u"camera-make", false},
    {AttrDict::CAMERA_MODEL, u"camera-model", false}, {AttrDict::RECO_TYPE, u"reco-type", false},
    {AttrDict::FILE_NAME, u"file-name", false},
};

template <size_t N>
const NamedAttr* FindNamed(const CQBBase& base, UINT aid, const NamedAttr (&table)[N])
{
    for (const NamedAttr& entry : table) {
        if (base.Aid(entry.attr) == aid)
            return &entry;
    }
    return nullptr;
}

// The serialised note goes to the stream as UTF-8 in blocks, so that the
// base64 text of a large resource is never held whole.
class CExportTextOutput final : public IXMLTextOutput {
public:
    using TextWriter = std::function<bool(std::u16string_view)>;
    using ByteWriter = std::function<bool(std::string_view)>;

    CExportTextOutput(const TextWriter& write, const ByteWriter& writeBytes) : m_write(write), m_writeBytes(writeBytes)
    {
    }
    void Write(std::u16string_view text) override
    {
        // The file's line ends are CR LF inside base64 text too; the tree
        // writer's reference for a CR goes out as the CR itself.
        if (text == u"&#xd;")
            text = u"\r";
        if (m_succeeded && !m_write(text))
            m_succeeded = false;
    }
    // ASCII is its own UTF-8: a large resource's base64 goes out unconverted.
    void WriteAscii(std::string_view text) override
    {
        if (m_succeeded && !m_writeBytes(text))
            m_succeeded = false;
    }
    // Compact output never ends a node with a line end.
    void TakeBackLineEnd() override {}
    bool Succeeded() const { return m_succeeded; }

private:
    const TextWriter& m_write;
    const ByteWriter& m_writeBytes;
    bool m_succeeded = true;
};

}  // namespace

CString GetExportErrorName(int code)
{
    static constexpr const char16_t* kNames[] = {u"NONE", u"BASE_NOT_OPEN", u"ITEM_NOT_FOUND",
                                                 u"INVALID_ITEM_TYPE", u"INVALID_ATTR_DATA", u"INVALID_ATTR_TYPE",
                                                 u"CANT_WRITE_STREAM", u"CANT_ADD_ELEMENT", u"EXPORT_CANCELLED"};
    if (code >= 0 && code < static_cast<int>(std::size(kNames)))
        return kNames[code];
    CString text;
    text.Format(u"%d", code);
    return text;
}

bool CQBExportFile::Write(CQBExporter& exporter, const void* bytes, UINT count)
{
    if (CFile::Write(bytes, count))
        return true;
    exporter.SetError(QBEX_EXPORT_CANT_WRITE_STREAM);
    return false;
}

bool CQBExportStreamRef::Write(CQBExporter& exporter, const void* bytes, UINT count)
{
    ULONG written = 0;
    if (m_stream && m_stream->Write(bytes, count, &written) == S_OK)
        return true;
    exporter.SetError(QBEX_EXPORT_CANT_WRITE_STREAM);
    return false;
}

CQBExportBase64ContentProvider::CQBExportBase64ContentProvider(CBuffer bytes) : m_owned(std::move(bytes))
{
    m_bytes = m_owned.GetData();
    m_size = m_owned.GetSize();
}

size_t CQBExportBase64ContentProvider::Read(char16_t* buffer, size_t capacity)
{
    return ReadLines(buffer, capacity);
}

size_t CQBExportBase64ContentProvider::ReadAscii(char* buffer, size_t capacity)
{
    return ReadLines(buffer, capacity);
}

template <class Unit>
size_t CQBExportBase64ContentProvider::ReadLines(Unit* buffer, size_t capacity)
{
    size_t written = 0;
    if (m_position >= m_size)
        return 0;
    if (m_position == 0 && capacity > kQBEXBase64LineLength + 2) {
        buffer[written++] = '\r';
        buffer[written++] = '\n';
    }
    const BYTE* cursor = m_bytes + m_position;
    size_t remaining = m_size - m_position;
    while (remaining > 0 && capacity - written > kQBEXBase64LineLength + 2) {
        written += Base64EncodeLine(cursor, remaining, buffer + written, kQBEXBase64LineLength);
        buffer[written++] = '\r';
        buffer[written++] = '\n';
    }
    m_position = m_size - remaining;
    return written;
}

CQBExporter::CQBExporter(CQBBase& database, IQBExportStream& stream, CQBExportProgress* progress)
    : m_database(database), m_stream(stream), m_progress(progress)
{
}

void CQBExporter::SetApplication(const CString& application, const CString& version)
{
    m_application = application;
    m_version = version;
}

bool CQBExporter::ExportNotes(const std::vector<UINT>& notes, DWORD flags)
{
    if (!m_database.IsOpen()) {
        m_error = QBEX_EXPORT_BASE_NOT_OPEN;
        return false;
    }
    if (m_progress)
        m_progress->OnExportStart(*this);
    // The footer closes the document however the loop is left.
    struct FooterGuard {
        CQBExporter& exporter;
        ~FooterGuard() { exporter.WriteFooter(); }
    } footer{*this};
    WriteHeader();
    bool result = true;
    const UINT total = static_cast<UINT>(notes.size());
    UINT handled = 0;
    for (; handled < total; ++handled) {
        if (IsCancelled(handled, total)) {
            result = false;
            break;
        }
        const UINT note = notes[handled];
        if (!m_database.IsNote(note)) {
            m_error = QBEX_EXPORT_INVALID_ITEM_TYPE;
            result = false;
            continue;
        }
        result = WriteNote(note, flags) && result;
    }
    if (IsCancelled(handled, total))
        result = false;
    return result;
}

bool CQBExporter::IsCancelled(UINT index, UINT total)
{
    bool cancel = false;
    if (m_progress)
        m_progress->OnExportProgress(*this, index, total, cancel);
    if (cancel)
        m_error = QBEX_EXPORT_EXPORT_CANCELLED;
    return cancel;
}

void CQBExporter::WriteHeader()
{
    if (!m_stream.Write(*this, kQBEXHeader, sizeof(kQBEXHeader) - 1)) {
        m_error = QBEX_EXPORT_CANT_WRITE_STREAM;
        return;
    }
    CString tag;
    tag.Format(u"<qb-export export-date=\"%s\"", FormatQBEXDate(GetCurrentUtcDate()).GetString());
    if (!m_application.IsEmpty())
        tag.AppendFormat(u" application=\"%s\"", m_application.GetString());
    if (!m_version.IsEmpty())
        tag.AppendFormat(u" version=\"%s\"", m_version.GetString());
    tag += u">\r\n";
    WriteText(tag.View());
}

void CQBExporter::WriteFooter()
{
    WriteText(u"</qb-export>\r\n");
    if (m_progress)
        m_progress->OnExportEnd(*this);
}

bool CQBExporter::WriteText(std::u16string_view text)
{
    std::array<char, kUtf8BlockSize> block;
    const char16_t* next = text.data();
    const char16_t* const end = next + text.size();
    while (next != end) {
        size_t filled = 0;
        // Room for the longest character (four bytes) is kept.
        while (next != end && filled + 4 <= block.size()) {
            // Runs of ASCII (all of a base64 body) are copied unit by unit.
            const size_t room = std::min<size_t>(block.size() - 4 - filled + 1, static_cast<size_t>(end - next));
            size_t run = 0;
            while (run < room && next[run] < 0x80) {
                block[filled + run] = static_cast<char>(next[run]);
                ++run;
            }
            filled += run;
            next += run;
            if (next == end || filled + 4 > block.size() || *next < 0x80)
                continue;
            UINT used = 0;
            filled += EncodeUtf8Char(next, static_cast<UINT>(end - next), used, block.data() + filled);
            next += used ? used : 1;
        }
        if (!m_stream.Write(*this, block.data(), static_cast<UINT>(filled))) {
            m_error = QBEX_EXPORT_CANT_WRITE_STREAM;
            return false;
        }
    }
    return true;
}

bool CQBExporter::WriteBytes(std::string_view bytes)
{
    constexpr size_t kMaxPiece = 0x40000000;
    while (!bytes.empty()) {
        const size_t count = std::min(bytes.size(), kMaxPiece);
        if (!m_stream.Write(*this, bytes.data(), static_cast<UINT>(count))) {
            m_error = QBEX_EXPORT_CANT_WRITE_STREAM;
            return false;
        }
        bytes.remove_prefix(count);
    }
    return true;
}

bool CQBExporter::WriteNote(UINT note, DWORD flags)
{
    CSharedLockGuard hold(m_database.GetLock());
    CTran tran(&m_database);
    CItem* item = tran.GetItem(note);
    if (!item) {
        m_error = QBEX_EXPORT_ITEM_NOT_FOUND;
        return false;
    }
    CXMLElement element(u"note");
    bool result = BuildNote(tran, *item, flags, element);
    if (m_progress)
        m_progress->OnExportNote(*this, element, note);
    const CExportTextOutput::TextWriter write = [this](std::u16string_view text) { return WriteText(text); };
    const CExportTextOutput::ByteWriter writeBytes = [this](std::string_view bytes) { return WriteBytes(bytes); };
    CExportTextOutput output(write, writeBytes);
    element.Write(output, 0, 0);
    return output.Succeeded() && result;
}

bool CQBExporter::BuildNote(CTran& tran, CItem& note, DWORD flags, CXMLElement& element)
{
    const CQBBase& base = m_database;
    const bool rteNote = m_database.GetItemContentClass(&note) == RTE_NOTE_CONTENT_CLASS;
    bool result = true;
    bool hasTitle = false;
    bool hasContent = false;
    CXMLElement* attributes = nullptr;
    AppDataMap appData;
    for (const auto& owned : note.GetAttrs()) {
        CAttr& value = *owned;
        const UINT aid = value.GetAid();
        const UINT afl = value.GetAfl();
        if (aid == 0) {
            if (value.GetType() == atText && (afl >> 16) == 0) {
                hasTitle = true;
                result = AddAttributeElement(element, u"title", value, false, false) && result;
            }
        } else if (aid == base.Aid(AttrDict::CONTENT)) {
            hasContent = true;
            CString text;
            value.GetText(text);
            result = AddValueElement(element, u"content", text, true) && result;
        } else if (aid == base.Aid(AttrDict::DATE_CREATED)) {
            result = AddAttributeElement(element, u"created", value, false, false) && result;
        } else if (aid == base.Aid(AttrDict::DATE_UPDATED)) {
            result = AddAttributeElement(element, u"updated", value, false, false) && result;
        } else if (aid == base.Aid(AttrDict::NOTE_YDOC_LOCAL) || aid == base.Aid(AttrDict::NOTE_YDOC_REMOTE)) {
            if (rteNote && (flags & kQBExportCoEditingContent)) {
                const bool local = aid == base.Aid(AttrDict::NOTE_YDOC_LOCAL);
                result = AddAttributeElement(element, local ? u"rtecontent-local" : u"rtecontent-server", value,
                                             true, false) &&
                         result;
            }
        } else if (aid == base.Aid(AttrDict::RESOURCE) && afl == kLinkForwardMulti) {
            std::vector<UINT> resources;
            note.GetLinks(aid, afl, resources);
            for (UINT resource : resources)
                result = AddResourceElement(tran, element, resource) && result;
        } else if (aid == base.Aid(AttrDict::CATEGORY) && afl == kLinkTags) {
            if (flags & kQBExportNoTags)
                continue;
            std::vector<UINT> tags;
            note.GetLinks(aid, afl, tags);
            for (UINT tag : tags) {
                CString name;
                m_database.GetItemNameInTran(tran, tag, name, false);
                if (!name.IsEmpty())
                    result = AddValueElement(element, u"tag", name, false) && result;
            }
        } else if (aid == base.Aid(AttrDict::APPDATA_KEY) || aid == base.Aid(AttrDict::APPDATA_VALUE)) {
            result = CollectAppData(value, aid == base.Aid(AttrDict::APPDATA_KEY), appData) && result;
        } else if (const NamedAttr* named = FindNamed(base, aid, kNoteAttributes)) {
            CXMLElement* parent = GetOrAddChild(element, attributes, u"note-attributes");
            result = parent && AddAttributeElement(*parent, named->name, value, named->cdata, rteNote) && result;
        }
    }
    for (const auto& [index, data] : appData) {
        CXMLElement* parent = GetOrAddChild(element, attributes, u"note-attributes");
        result = parent && AddApplicationDataElement(*parent, data) && result;
    }
    if (!hasTitle)
        result = AddValueElement(element, u"title", u"Untitled note", false) && result;
    if (!hasContent)
        result = AddValueElement(element, u"content", GetEmptyQBMLDocument(), true) && result;

    SortChildren(element, kNoteOrder);
    if (attributes)
        SortChildren(*attributes, kNoteAttributesOrder);
    for (const auto& child : element.GetChildren()) {
        if (!child->IsElementNamed(u"resource"))
            continue;
        auto& resource = static_cast<CXMLElement&>(*child);
        SortChildren(resource, kResourceOrder);
        if (CXMLElement* resourceAttributes = resource.GetChildElement(u"resource-attributes"))
            SortChildren(*resourceAttributes, kResourceAttributesOrder);
    }
    return result;
}

CXMLElement* CQBExporter::GetOrAddChild(CXMLElement& parent, CXMLElement*& child, const char16_t* name)
{
    if (!child)
        child = parent.AddChildElement(name);
    if (!child)
        m_error = QBEX_EXPORT_CANT_ADD_ELEMENT;
    return child;
}

bool CQBExporter::CollectAppData(CAttr& value, bool isKey, AppDataMap& map)
{
    CString text;
    if (value.GetType() != atText) {
        m_error = QBEX_EXPORT_INVALID_ATTR_TYPE;
        return false;
    }
    value.GetText(text);
    AppData& entry = map[value.GetAfl() >> 16];
    (isKey ? entry.key : entry.value) = text;
    return true;
}

bool CQBExporter::AddResourceElement(CTran& tran, CXMLElement& parent, UINT resourceUid)
{
    const CQBBase& base = m_database;
    if (!m_database.IsInList(resourceUid, base.Aid(AttrDict::RESOURCES)))
        return false;
    CItem* resource = tran.GetItem(resourceUid);
    CXMLElement* element = resource ? parent.AddChildElement(u"resource") : nullptr;
    if (!element) {
        m_error = QBEX_EXPORT_CANT_ADD_ELEMENT;
        return false;
    }
    bool result = true;
    bool hasData = false;
    bool hasMime = false;
    CXMLElement* attributes = nullptr;
    AppDataMap appData;
    for (const auto& owned : resource->GetAttrs()) {
        CAttr& value = *owned;
        const UINT aid = value.GetAid();
        if (aid == base.Aid(AttrDict::RESOURCE_DATA)) {
            bool added = false;
            hasData = AddItemDataElement(*element, *resource, u"data", added);
            result = added && result;
        } else if (aid == base.Aid(AttrDict::RESOURCE_DATA_TYPE)) {
            hasMime = true;
            result = AddAttributeElement(*element, u"mime", value, false, false) && result;
        } else if (aid == base.Aid(AttrDict::ALT_RESOURCE) && value.GetAfl() == kLinkForwardMulti) {
            std::vector<UINT> alternates;
            resource->GetLinks(aid, value.GetAfl(), alternates);
            bool written = false;
            for (UINT alternate : alternates) {
                CItem* item = tran.GetItem(alternate);
                if (item && AddItemDataElement(*element, *item, u"alternate-data", written))
                    break;
            }
            result = written && result;
        } else if (aid == base.Aid(AttrDict::RESOURCE_WIDTH)) {
            result = AddAttributeElement(*element, u"width", value, false, false) && result;
        } else if (aid == base.Aid(AttrDict::RESOURCE_HEIGHT)) {
            result = AddAttributeElement(*element, u"height", value, false, false) && result;
        } else if (aid == base.Aid(AttrDict::RESOURCE_DURATION)) {
            result = AddAttributeElement(*element, u"duration", value, false, false) && result;
        } else if (aid == base.Aid(AttrDict::RECODATA)) {
            result = AddAttributeElement(*element, u"recognition", value, true, false) && result;
        } else if (aid == base.Aid(AttrDict::ATTACHMENT)) {
            if (value.GetType() != atUInt) {
                m_error = QBEX_EXPORT_INVALID_ATTR_TYPE;
                result = false;
            } else if (value.GetSize() < 4) {
                m_error = QBEX_EXPORT_INVALID_ATTR_DATA;
                result = false;
            } else {
                CXMLElement* parentElement = GetOrAddChild(*element, attributes, u"resource-attributes");
                result = parentElement &&
                         AddValueElement(*parentElement, u"attachment", value.GetUInt() ? u"true" : u"false",
                                         false) &&
                         result;
            }
        } else if (aid == base.Aid(AttrDict::APPDATA_KEY) || aid == base.Aid(AttrDict::APPDATA_VALUE)) {
            result = CollectAppData(value, aid == base.Aid(AttrDict::APPDATA_KEY), appData) && result;
        } else if (const NamedAttr* named = FindNamed(base, aid, kResourceAttributes)) {
            CXMLElement* parentElement = GetOrAddChild(*element, attributes, u"resource-attributes");
            result = parentElement && AddAttributeElement(*parentElement, named->name, value, false, false) &&
                     result;
        }
    }
    for (const auto& [index, data] : appData) {
        CXMLElement* parentElement = GetOrAddChild(*element, attributes, u"resource-attributes");
        result = parentElement && AddApplicationDataElement(*parentElement, data) && result;
    }
    if (!hasData && !element->AddChildElement(u"data")) {
        m_error = QBEX_EXPORT_CANT_ADD_ELEMENT;
        result = false;
    }
    if (!hasMime)
        result = AddValueElement(*element, u"mime", u"application/octet-stream", false) && result;
    return result;
}

bool CQBExporter::AddItemDataElement(CXMLElement& parent, CItem& item, const char16_t* name, bool& added)
{
    CAttr* value = item.FindAttr(m_database.Aid(AttrDict::RESOURCE_DATA));
    if (value && value->GetType() == atBlob && value->GetSize() > kQBEXInMemoryBase64Limit && value->GetData()) {
        added = AddBase64Provider(parent,
                                  CRefCountPtr<CXMLContentProviderDelegate>(
                                      new CQBExportBase64ContentProvider(value->GetData(), value->GetSize())),
                                  name);
        return true;
    }
    CBuffer bytes;
    if (!m_database.GetItemResourceData(item, bytes)) {
        added = false;
        return false;
    }
    added = AddBase64Element(parent, std::move(bytes), name);
    return true;
}

bool CQBExporter::AddBase64Provider(CXMLElement& parent, CRefCountPtr<CXMLContentProviderDelegate> provider,
                                    const char16_t* name)
{
    CXMLElement* element = parent.AddChildElement(name);
    if (!element || !element->AddAttribute(u"encoding", u"base64") ||
        !element->GetChildren().AddContentProvider(provider.Get())) {
        m_error = QBEX_EXPORT_CANT_ADD_ELEMENT;
        return false;
    }
    return true;
}

bool CQBExporter::AddBase64Element(CXMLElement& parent, CBuffer bytes, const char16_t* name)
{
    if (bytes.GetSize() > kQBEXInMemoryBase64Limit)
        return AddBase64Provider(
            parent, CRefCountPtr<CXMLContentProviderDelegate>(new CQBExportBase64ContentProvider(std::move(bytes))),
            name);
    CXMLElement* element = parent.AddChildElement(name);
    if (!element || !element->AddAttribute(u"encoding", u"base64")) {
        m_error = QBEX_EXPORT_CANT_ADD_ELEMENT;
        return false;
    }
    std::u16string text(u"\r\n");
    Base64EncodeLines(bytes.GetData(), bytes.GetSize(), text);
    if (!element->AddText(text.c_str())) {
        m_error = QBEX_EXPORT_CANT_ADD_ELEMENT;
        return false;
    }
    return true;
}

bool CQBExporter::AddValueElement(CXMLElement& parent, const char16_t* name, const CString& text, bool cdata)
{
    CXMLElement* element = parent.AddChildElement(name);
    if (!element) {
        m_error = QBEX_EXPORT_CANT_ADD_ELEMENT;
        return false;
    }
    if (text.IsEmpty())
        return true;
    CString value = text;
    // Without a transformer the content is written as stored.
    if (CString(name) == u"content" && m_transformer) {
        CString output;
        if (!m_transformer(text, output)) {
            m_error = QBEX_EXPORT_CANT_WRITE_STREAM;
            return false;
        }
        if (!output.IsEmpty()) {
            element->AddAttribute(u"encoding", u"base64:aes");
            value = output;
        }
    }
    const bool added = cdata ? element->GetChildren().AddCData(value.GetString()) != nullptr
                             : element->AddText(value.GetString()) != nullptr;
    if (!added) {
        m_error = QBEX_EXPORT_CANT_ADD_ELEMENT;
        return false;
    }
    return true;
}

bool CQBExporter::AttrToText(CAttr& value, CString& text)
{
    text.Empty();
    const UINT size = value.GetSize();
    switch (value.GetType()) {
    case atUInt:
        if (size < 4)
            break;
        text.Format(u"%u", value.GetUInt());
        return true;
    case atText:
        if (size == 0)
            break;
        value.GetText(text);
        return true;
    case atDate:
        if (size < 8)
            break;
        text = FormatQBEXDate(value.GetDate());
        return true;
    case atGuid: {
        if (size < 16)
            break;
        const GUID guid = value.GetGuid();
        text.Format(u"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<UINT>(guid.Data1),
                    static_cast<UINT>(guid.Data2), static_cast<UINT>(guid.Data3), guid.Data4[0], guid.Data4[1],
                    guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
        return true;
    }
    case atLong:
        if (size < 8)
            break;
        text.Format(u"%lld", static_cast<long long>(value.GetLong()));
        return true;
    default:
        m_error = QBEX_EXPORT_INVALID_ATTR_TYPE;
        return false;
    }
    m_error = QBEX_EXPORT_INVALID_ATTR_DATA;
    return false;
}

bool CQBExporter::AddAttributeElement(CXMLElement& parent, const char16_t* name, CAttr& value, bool cdata,
                                      bool rteNote)
{
    CString text;
    if (!AttrToText(value, text))
        return false;
    if (text.IsEmpty())
        return true;
    const CString elementName(name);
    if (rteNote && (elementName == u"source" || elementName == u"content-class"))
        text = u"halvora.superNote";
    return AddValueElement(parent, name, text, cdata);
}

bool CQBExporter::AddApplicationDataElement(CXMLElement& parent, const AppData& data)
{
    CXMLElement* element = parent.AddChildElement(u"application-data");
    if (!element || !element->AddAttribute(u"key", data.key)) {
        m_error = QBEX_EXPORT_CANT_ADD_ELEMENT;
        return false;
    }
    if (data.value.IsEmpty())
        return true;
    const bool special = data.value.FindOneOf(u"<>&'\"") >= 0;
    const bool added = special ? element->GetChildren().AddCData(data.value.GetString()) != nullptr
                               : element->AddText(data.value.GetString()) != nullptr;
    if (!added)
        m_error = QBEX_EXPORT_CANT_ADD_ELEMENT;
    return added;
}

bool CQBExporter::AddResourceElementFromData(CXMLElement& parent, const CResourceData& record)
{
    CXMLElement* element = parent.AddChildElement(u"resource");
    if (!element)
        return false;
    CBuffer bytes;
    if (!record.data.IsEmpty())
        bytes = record.data;
    else
        m_database.GetResourceData(record.uid, bytes);
    AddBase64Element(*element, std::move(bytes), u"data");
    AddValueElement(*element, u"mime", record.mime.IsEmpty() ? CString(u"application/octet-stream")
                                                                 : record.mime, false);
    const std::pair<const char16_t*, UINT> numbers[] = {
        {u"width", record.width}, {u"height", record.height}, {u"duration", record.duration}};
    for (const auto& [name, number] : numbers) {
        if (number != 0) {
            CString text;
            text.Format(u"%u", number);
            AddValueElement(*element, name, text, false);
        }
    }
    if (!record.recoData.IsEmpty())
        AddValueElement(*element, u"recognition", record.recoData, true);
    CXMLElement* attributes = nullptr;
    const auto add = [&](const char16_t* name, const CString& text) {
        if (!text.IsEmpty() && GetOrAddChild(*element, attributes, u"resource-attributes"))
            AddValueElement(*attributes, name, text, false);
    };
    add(u"source-url", record.sourceUrl);
    if (record.timestamp != 0)
        add(u"timestamp", FormatQBEXDate(record.timestamp));
    if (record.latitude != 0)
        add(u"latitude", FormatQBEXNumber(record.latitude));
    if (record.longitude != 0)
        add(u"longitude", FormatQBEXNumber(record.longitude));
    if (record.altitude != 0)
        add(u"altitude", FormatQBEXNumber(record.altitude));
    add(u"camera-make", record.cameraMake);
    add(u"camera-model", record.cameraModel);
    add(u"reco-type", record.recoType);
    add(u"file-name", record.fileName);
    if (record.isAttachment)
        add(u"attachment", u"true");
    return true;
}
