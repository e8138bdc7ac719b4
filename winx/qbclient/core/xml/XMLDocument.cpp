#include "qbclient/core/xml/XMLDocument.h"

#include "qbclient/core/buffers/Buffer.h"
#include "qbclient/core/crypto/Md5.h"
#include "qbclient/core/resources/ResourceData.h"
#include "qbclient/core/encoding/Utf8.h"
#include "qbclient/core/xml/XMLDocumentLoader.h"
#include "qbclient/core/xml/XMLFileStream.h"
#include "qbclient/core/xml/XMLParser.h"
#include "qbclient/core/xml/XMLWriter.h"

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Resources.h"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

namespace {

constexpr const char16_t* kErrorNames[] = {
    u"NONE", u"NO_MEMORY", u"INVALID_REF", u"INVALID_DOC", u"INVALID_ROOT", u"INCOMPLETE_DOC",
    u"UNEXPECTED_CHAR", u"DUPLICATE_ATTR", u"UNKNOWN_ERROR", u"CANCELLED", u"CANT_OPEN_FILE",
    u"CANT_SEEK_FILE", u"CANT_SIZE_FILE", u"CANT_READ_FILE", u"CANT_WRITE_FILE", u"INVALID_UTF8_DATA",
};

// The largest override file LoadFile reads.
constexpr size_t kMaxOverrideFileSize = 64 * 1024 * 1024;

CString NestingTooDeep(std::u16string_view name)
{
    return u"nesting too deep: " + CString(name);
}

// Feeds `units` to the parser; the unit refused, if any, is left in `refused`
// (two units for a character beyond U+FFFF, whose second unit is then set).
bool FeedUnits(CXMLParser& parser, const char16_t* units, size_t count, char16_t refused[2])
{
    for (size_t i = 0; i < count; ++i) {
        size_t taken = 0;
        if (!parser.PutAscii(units + i, count - i, taken)) {
            refused[0] = units[i + (taken != 0 ? taken - 1 : 0)];
            refused[1] = 0;
            return false;
        }
        i += taken;
        if (i == count)
            break;
        i += parser.TakeRun(units + i, count - i);
        if (i == count)
            break;
        if (!parser.PutChar(units[i])) {
            refused[0] = units[i];
            refused[1] = 0;
            if (units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < count)
                refused[1] = units[i + 1];
            else if (units[i] >= 0xDC00 && units[i] <= 0xDFFF && i > 0)
                refused[0] = units[i - 1], refused[1] = units[i];
            return false;
        }
    }
    return true;
}

// Decodes the UTF-8 character at the start of `bytes` into one or two
// units, as the parser does; the bytes used, 0 when it cannot be decoded.
size_t DecodeCharacter(const char* bytes, size_t count, char16_t units[2], size_t& unitCount)
{
    bool twoUnits = false;
    const UINT used = DecodeUtf8CharToUtf16(bytes, static_cast<UINT>(std::min<size_t>(count, 0xFFFFFFFFu)), units,
                                            twoUnits);
    unitCount = twoUnits ? 2 : 1;
    return used;
}

// Decodes one chunk into UTF-16; false when a sequence cannot be decoded.
bool DecodeChunk(const unsigned char* bytes, size_t count, std::u16string& out)
{
    out.clear();
    const char* data = reinterpret_cast<const char*>(bytes);
    for (size_t pos = 0; pos < count;) {
        char16_t units[2];
        size_t unitCount = 0;
        const size_t used = DecodeCharacter(data + pos, count - pos, units, unitCount);
        if (used == 0)
            return false;
        out.append(units, unitCount);
        pos += used;
    }
    return true;
}

// Fills `digest`, when asked for, with the MD5 of the bytes.
void ComputeDigest(const void* data, size_t size, std::array<BYTE, 16>* digest)
{
    static_assert(std::tuple_size_v<std::array<BYTE, 16>> == CMd5::kDigestSize);
    if (digest == nullptr)
        return;
    CMd5 md5;
    md5.Compute(data, size);
    std::copy_n(md5.GetDigest(), CMd5::kDigestSize, digest->begin());
}

// A resource name that stays inside the folder it is looked up in.
bool IsContainedName(const CString& name)
{
    if (name.IsEmpty() || name[0] == u'/' || name[0] == u'\\')
        return false;
    std::u16string_view rest = name.View();
    while (!rest.empty()) {
        const size_t separator = rest.find_first_of(u"/\\");
        if (rest.substr(0, separator) == u"..")
            return false;
        if (separator == std::u16string_view::npos)
            break;
        rest.remove_prefix(separator + 1);
    }
    return true;
}

}  // namespace

const char16_t* GetXMLErrorName(int code)
{
    if (code < 0 || code >= static_cast<int>(std::size(kErrorNames)))
        return u"<unknown>";
    return kErrorNames[code];
}

CXMLDocument::~CXMLDocument() = default;

void CXMLDocument::Reset()
{
    m_nodes.Clear();
    m_root.reset();
    m_errorCode = XML_ERROR_NONE;
    m_errorText.Empty();
    m_lineNumber = 1;
}

void CXMLDocument::Clear()
{
    Reset();
}

bool CXMLDocument::SetRoot(std::unique_ptr<CXMLElement> root)
{
    m_root = std::move(root);
    return true;
}

bool CXMLDocument::CreateRoot(const char16_t* name)
{
    m_root = CXMLElement::Create(name);
    return m_root != nullptr;
}

void CXMLDocument::SetError(int code, const CString& text)
{
    m_errorCode = code;
    m_errorText = text;
}

// ---- Loading

void CXMLDocument::ReportRefusal(const CXMLParser& parser, size_t inputSize)
{
    if (parser.GetState() == CXMLParser::kStateNoMemory) {
        SetError(XML_ERROR_NO_MEMORY, CString(winx::FormatWideArgs(u"%u", static_cast<unsigned>(inputSize))));
        return;
    }
    if (m_errorCode != XML_ERROR_NONE)
        return;
    if (parser.GetState() == CXMLParser::kStateTooDeep)
        SetError(XML_ERROR_INVALID_DOC, NestingTooDeep(parser.GetToken()));
    else
        SetError(XML_ERROR_UNEXPECTED_CHAR, CString(parser.GetToken()));
}

bool CXMLDocument::LoadUtf8(const char* bytes, size_t count, DWORD flags, CXMLDocumentLoader* loader)
{
    Reset();
    std::optional<CXMLDocumentLoader> ownLoader;
    if (loader == nullptr)
        loader = &ownLoader.emplace(*this, flags);
    CXMLParser parser(loader, flags);
    for (size_t pos = 0; bytes != nullptr && pos < count;) {
        size_t taken = 0;
        if (!parser.PutAscii(bytes + pos, count - pos, taken)) {
            ReportRefusal(parser, count);
            return false;
        }
        pos += taken;
        if (pos == count)
            break;
        // A character beyond ASCII: a run the state keeps, or one character.
        pos += parser.TakeRun(bytes + pos, count - pos);
        if (pos == count || static_cast<unsigned char>(bytes[pos]) < 0x80)
            continue;
        char16_t units[2];
        size_t unitCount = 0;
        const size_t used = DecodeCharacter(bytes + pos, count - pos, units, unitCount);
        if (used == 0) {
            SetError(XML_ERROR_INVALID_UTF8_DATA,
                     CString(winx::FormatWideArgs(u"offset %u", static_cast<unsigned>(pos))));
            return false;
        }
        if (!parser.PutChar(units[0]) || (unitCount == 2 && !parser.PutChar(units[1]))) {
            ReportRefusal(parser, count);
            return false;
        }
        pos += used;
    }
    return loader->CheckComplete();
}

bool CXMLDocument::LoadText(const char16_t* text, size_t count, DWORD flags, CXMLDocumentLoader* loader)
{
    Reset();
    std::optional<CXMLDocumentLoader> ownLoader;
    if (loader == nullptr)
        loader = &ownLoader.emplace(*this, flags);
    CXMLParser parser(loader, flags);
    if (!parser.ParseText(text, text ? count : 0)) {
        ReportRefusal(parser, count * sizeof(char16_t));
        return false;
    }
    return loader->CheckComplete();
}

bool CXMLDocument::LoadStream(IXMLStream& stream, DWORD flags, CXMLDocumentLoader* loader)
{
    Reset();
    std::optional<CXMLDocumentLoader> ownLoader;
    if (loader == nullptr)
        loader = &ownLoader.emplace(*this, flags);
    CXMLParser parser(loader, flags);

    ULONGLONG size = 0;
    if (!stream.GetSize(size)) {
        SetError(XML_ERROR_CANT_SIZE_FILE, stream.GetErrorText());
        return false;
    }
    std::vector<unsigned char> chunk;
    try {
        chunk.resize(static_cast<size_t>(std::min(size, kXMLStreamChunkSize)));
    } catch (const std::bad_alloc&) {
        SetError(XML_ERROR_NO_MEMORY, CString(winx::FormatWideArgs(u"%u", static_cast<unsigned>(size))));
        return false;
    }

    std::u16string units;
    ULONGLONG total = 0;
    while (total < size) {
        ULONGLONG read = 0;
        if (!stream.Read(chunk.data(), chunk.size(), read)) {
            SetError(XML_ERROR_CANT_READ_FILE, stream.GetErrorText());
            return false;
        }
        if (read == 0)
            break;
        read = std::min<ULONGLONG>(read, chunk.size());
        total += read;
        size_t length = static_cast<size_t>(read);

        // A sequence cut by the chunk's end (or ending it) is read again
        // with the next chunk.
        if (chunk[length - 1] & 0x80) {
            size_t lead = length - 1;
            size_t back = 0;
            while ((chunk[lead] & 0xC0) == 0x80) {
                if (lead == 0 || ++back > 6) {
                    SetError(XML_ERROR_INVALID_UTF8_DATA, stream.GetErrorText());
                    return false;
                }
                --lead;
            }
            if ((chunk[lead] & 0x80) != 0 && lead > 0) {
                const size_t sequence = length - lead;
                ULONGLONG position = 0;
                if (!stream.Seek(static_cast<LONGLONG>(total - sequence), IXMLStream::kFromStart, position)) {
                    SetError(XML_ERROR_CANT_SEEK_FILE, stream.GetErrorText());
                    return false;
                }
                total -= sequence;
                length = lead;
            }
        }

        if (!DecodeChunk(chunk.data(), length, units)) {
            SetError(XML_ERROR_INVALID_UTF8_DATA, stream.GetName());
            return false;
        }
        char16_t refused[2] = {};
        if (!FeedUnits(parser, units.data(), units.size(), refused)) {
            if (parser.GetState() == CXMLParser::kStateNoMemory) {
                SetError(XML_ERROR_NO_MEMORY, CString(winx::FormatWideArgs(u"%u", static_cast<unsigned>(size))));
            } else if (m_errorCode == XML_ERROR_NONE && parser.GetState() == CXMLParser::kStateTooDeep) {
                SetError(XML_ERROR_INVALID_DOC, NestingTooDeep(parser.GetToken()));
            } else if (m_errorCode == XML_ERROR_NONE) {
                const std::u16string token(parser.GetToken());
                CString text;
                if (refused[1] != 0)
                    text.Format(u"0x%x 0x%x -- \"%s\"", static_cast<unsigned>(refused[0]),
                                static_cast<unsigned>(refused[1]), token.c_str());
                else
                    text.Format(u"'%c' -- \"%s\"", refused[0], token.c_str());
                SetError(XML_ERROR_UNEXPECTED_CHAR, text);
            }
            return false;
        }
    }
    return loader->CheckComplete();
}

bool CXMLDocument::LoadFromFile(const CString& path, DWORD flags, CXMLDocumentLoader* loader)
{
    CXMLFileStream stream;
    if (!stream.OpenForReading(path)) {
        Reset();
        SetError(XML_ERROR_CANT_OPEN_FILE, stream.GetErrorText());
        return false;
    }
    return LoadStream(stream, flags, loader);
}

bool CXMLDocument::LoadFile(const CString& name, bool allowOverride, std::array<BYTE, 16>* digest)
{
    if (allowOverride && IsContainedName(name)) {
        const CString folder = winx::GetModuleFolder();
        if (!folder.IsEmpty()) {
            const CString path = folder + u"/" + name;
            const DWORD attributes = GetFileAttributesW(path);
            std::string bytes;
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                winx::ReadWholeFile(path, bytes, kMaxOverrideFileSize)) {
                ComputeDigest(bytes.data(), bytes.size(), digest);
                if (LoadUtf8(bytes.data(), bytes.size(), kXMLLoadDropIndentation))
                    return true;
            }
        }
    }

    // The resource's bytes belong to its module, which stays loaded, so the
    // parse reads them in place. A name refused before any look-up reports
    // the look-up's own answer for a name that is not there.
    const void* data = nullptr;
    DWORD size = 0;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    if (FindResourceInModules(name, data, size)) {
        ComputeDigest(data, size, digest);
        return LoadUtf8(static_cast<const char*>(data), size, kXMLLoadDropIndentation);
    }
    const DWORD error = GetLastError();
    Reset();
    SetError(XML_ERROR_CANT_OPEN_FILE, CString(winx::FormatWideArgs(u"%s, error: %u", name.GetString(), error)));
    return false;
}

// ---- Writing

void CXMLDocument::Write(IXMLTextOutput& output, DWORD flags) const
{
    bool endedWithLineEnd = false;
    for (const auto& node : m_nodes) {
        const DWORD nodeFlags = endedWithLineEnd ? flags | kXMLWriteAfterLineEnd : flags & ~kXMLWriteAfterLineEnd;
        endedWithLineEnd = node->Write(output, nodeFlags, 0);
    }
    if (m_root)
        m_root->Write(output, endedWithLineEnd ? flags | kXMLWriteAfterLineEnd : flags & ~kXMLWriteAfterLineEnd, 0);
}

bool CXMLDocument::ToString(CString& text, DWORD flags) const
{
    std::u16string out;
    CXMLStringOutput output(out);
    Write(output, flags);
    text = CString(std::move(out));
    return true;
}

bool CXMLDocument::ToUtf8(CBuffer& buffer, DWORD flags) const
{
    CXMLUtf8BufferOutput output(buffer);
    Write(output, flags);
    return true;
}

bool CXMLDocument::WriteTo(CBuffer& buffer, DWORD flags) const
{
    CXMLBufferOutput output(buffer);
    Write(output, flags);
    return true;
}

bool CXMLDocument::SaveToFile(const CString& path, DWORD flags) const
{
    return SaveXMLFile(path, [&](IXMLTextOutput& output) { Write(output, flags); });
}
