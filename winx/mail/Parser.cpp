// Messages and their part trees: the line-driven parser (headers, bodies,
// multiparts, embedded messages, inline uuencoded blocks), destruction,
// field lookup and the diagnostic dumps.

#include "mail/ImaInternal.h"

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/String.h"
#include "qbclient/core/files/Paths.h"

#include <algorithm>
#include <cctype>
#include <string>

using namespace ima;

namespace {

constexpr uint16_t kTextPlain = 0x0111;
constexpr uint16_t kMessageRfc822 = 0x0550;
constexpr uint16_t kMultipartDigest = 0x0663;
constexpr uint16_t kApplicationOctetStream = 0x0770;
constexpr uint16_t kXferBase64 = 0x0004;
constexpr uint16_t kXferQuotedPrintable = 0x0005;
constexpr uint16_t kXferUuencode = 0x8001;
constexpr uint16_t kDispAttachment = 0x0002;
constexpr uint16_t kFieldMimeVersion = 0x0101;
constexpr uint16_t kFieldContentType = 0x0102;
constexpr uint16_t kFieldContentXfer = 0x0103;
constexpr uint16_t kFieldContentDisp = 0x0106;
// Decoders yield at most this much per call; a longer line takes several.
constexpr unsigned kDecodeChunk = 127;

int MajorType(uint16_t type) { return type >> 8; }

bool IsMultipart(const HDR* phdr) { return phdr->pszBoundary && MajorType(phdr->conType) == 0x06; }

bool EndsWithCrLf(const char* text, uint32_t length, uint32_t floor)
{
    return length >= floor + 2 && text[length - 2] == '\r' && text[length - 1] == '\n';
}

void AppendChild(HDR* parent, HDR* child) { ImaListAdd(&parent->phdrPart, child, -1); }

void UnlinkChild(HDR* parent, HDR* child)
{
    int index = 0;
    for (HDR* p = parent->phdrPart; p; p = p->phdrNext, ++index) {
        if (p == child) {
            ImaListDel(&parent->phdrPart, index);
            return;
        }
    }
}

// The contents of one part while its lines are read: the raw text and the
// cooked bytes grow here and are stored in the part when reading ends, also
// when a fault unwinds the reading.
class CPartContent {
public:
    CPartContent(HDR* phdr, uint32_t flags) : m_hdr(phdr), m_flags(flags) {}
    ~CPartContent() { Finish(); }
    CPartContent(const CPartContent&) = delete;
    CPartContent& operator=(const CPartContent&) = delete;

    uint32_t RawSize() const { return m_raw.size(); }
    uint32_t CookedSize() const { return m_hdr->cbContent; }

    bool AddRaw(const char* line, unsigned length)
    {
        if (m_flags & IMM_NORAWCONTENT) {
            return true;
        }
        return ImaAddDsz(m_raw.get(), line, length) != 0 || Fail(IMA_ERR_MEMORY, false);
    }

    // Cooked bytes; a failed allocation marks the part and stops adding.
    void AddCooked(const char* data, unsigned size)
    {
        if (!(m_hdr->fs & HDR_NOMEMORY) && !AppendContent(m_hdr, m_capacity, data, size)) {
            m_hdr->fs |= HDR_NOMEMORY;
        }
    }

    // The CR LF before a delimiter belongs to the delimiter.
    void DropLineEndBeforeDelimiter(uint32_t rawFloor, uint32_t cookedFloor, bool cooked)
    {
        DSZ* raw = m_raw.get();
        if (raw->psz && EndsWithCrLf(raw->psz, raw->cch, rawFloor)) {
            raw->cch -= 2;
            raw->psz[raw->cch] = '\0';
        }
        auto* bytes = static_cast<const char*>(m_hdr->pbContent);
        if (cooked && bytes && EndsWithCrLf(bytes, m_hdr->cbContent, cookedFloor)) {
            m_hdr->cbContent -= 2;
        }
    }

    void MarkChildren() { m_ich = m_raw.size(); }

    void Finish()
    {
        if (m_finished) {
            return;
        }
        m_finished = true;
        m_hdr->cchRawContent = m_raw.size();
        m_hdr->ichRawContent = m_ich == kUnset ? m_raw.size() : m_ich;
        Free(m_hdr->pszRawContent);
        m_hdr->pszRawContent = m_raw.Release();
        if (m_hdr->fs & HDR_EMBEDDED) {
            return;
        }
        if (m_hdr->cbContent == 0) {
            Free(m_hdr->pbContent);
            m_hdr->pbContent = nullptr;
        } else if (m_capacity > m_hdr->cbContent) {
            if (void* trimmed = Realloc(m_hdr->pbContent, m_hdr->cbContent)) {
                m_hdr->pbContent = trimmed;
            }
        }
        if (!(m_flags & IMM_NOCONVERT) && MajorType(m_hdr->conType) == 0x01 && m_hdr->conCharset != 0 &&
            m_hdr->conCharset != 0xFFFF && m_hdr->pbContent) {
            ImaConvertFromCharset(static_cast<char*>(m_hdr->pbContent), m_hdr->cbContent, m_hdr->conCharset);
        }
    }

private:
    static constexpr uint32_t kUnset = 0xFFFFFFFFu;
    HDR* m_hdr;
    uint32_t m_flags;
    CDsz m_raw;
    uint32_t m_capacity = 0;
    uint32_t m_ich = kUnset;
    bool m_finished = false;
};

// Decodes one content line into the part by its transfer encoding. A line
// that does not decode is left out whole and marks the part.
void DecodeLine(HDR* phdr, CPartContent& content, const char* line, unsigned length)
{
    using Decoder = unsigned (*)(const char**, unsigned*, char*, unsigned);
    Decoder decoder = nullptr;
    switch (phdr->conXfer) {
    case kXferBase64:
        decoder = ImaDecodeBase64;
        length -= 2;
        break;
    case kXferQuotedPrintable:
        decoder = ImaDecodeQtdPrn;
        break;
    case kXferUuencode:
        decoder = ImaUUDecode;
        length -= 2;
        break;
    default:
        content.AddCooked(line, length);
        return;
    }
    const uint32_t before = content.CookedSize();
    const char* src = line;
    unsigned remaining = length;
    char buffer[kDecodeChunk];
    while (remaining > 0) {
        const unsigned n = decoder(&src, &remaining, buffer, sizeof buffer);
        if (ImaGetLastError() != IMA_OK) {
            ClearError();
            if (phdr->cbContent > before) {
                phdr->cbContent = before;
            }
            phdr->fs |= HDR_BADCONTENT;
            return;
        }
        if (n == 0) {
            break;
        }
        content.AddCooked(buffer, n);
    }
}

class CParser {
public:
    CParser(IMAGETLINE reader, void* context, uint32_t flags) : m_reader(reader), m_context(context), m_flags(flags)
    {
    }

    // Reads one message: its root header and its body, up to the end of the
    // input or to a delimiter of the enclosing boundary. False on failure
    // (the caller destroys the message).
    bool ReadMessage(IMM* pimm, const char* enclosing, int& end)
    {
        bool failed = false;
        HDR* root = ReadHeaderPart(kTextPlain, end, failed);
        if (!root) {
            return !failed && Fail(IMA_ERR_INCOMPLETE, false);
        }
        ImaListAdd(&pimm->phdr, root, -1);
        if (end == -1) {
            CPartContent(root, m_flags).Finish();
            return true;
        }
        return IsMultipart(root) ? ReadMultipart(root, enclosing, end) : ReadLeaf(root, enclosing, end);
    }

private:
    // The next line, or null at the end of the input. With IMM_LENIENT a
    // last line without CR LF is completed, so that it is not lost.
    const char* NextLine(unsigned& length)
    {
        if (m_ended) {
            return nullptr;
        }
        length = 0;
        const char* line = m_reader(&length, m_context);
        if (!line) {
            m_ended = true;
            return nullptr;
        }
        if ((m_flags & IMM_LENIENT) && !ImaIsRfcLine(line, length)) {
            m_completed.assign(line, length);
            m_completed += "\r\n";
            length = static_cast<unsigned>(m_completed.size());
            m_ended = true;
            return m_completed.c_str();
        }
        return line;
    }

    // The reader that ImaLoadHeader takes, over this parser's lines.
    static const char* NextLineOf(unsigned* length, void* context)
    {
        return static_cast<CParser*>(context)->NextLine(*length);
    }

    // Loads and parses a part's header and applies the defaults. Null with
    // `failed` false when the input simply ended (lenient parsing).
    HDR* ReadHeaderPart(uint16_t defaultType, int& end, bool& failed)
    {
        ClearError();
        unsigned length = 0;
        CText text(ImaLoadHeader(&length, m_flags, &end, NextLineOf, this));
        if (!text.get()) {
            failed = !(m_flags & IMM_LENIENT) || ImaGetLastError() != IMA_OK;
            return nullptr;
        }
        unsigned used = 0;
        HDR* part = ImaCreateHeader(text.get(), length, m_flags, &used);
        if (!part) {
            failed = true;
            return nullptr;
        }
        if (!ImaGetHeaderField(part, kFieldContentType)) {
            part->conType = defaultType;
            part->fs |= HDR_TYPEDEFAULT;
        }
        if (MajorType(part->conType) == 0x01 && part->conCharset == 0) {
            part->conCharset = 0x000A;
            part->fs |= HDR_CHARSETDEFAULT;
        }
        return part;
    }

    class CNesting {
    public:
        explicit CNesting(int& depth) : m_depth(depth)
        {
            if (++m_depth > kMaxNesting) {
                --m_depth;
                throw Fault{};
            }
        }
        ~CNesting() { --m_depth; }
        CNesting(const CNesting&) = delete;
        CNesting& operator=(const CNesting&) = delete;

    private:
        int& m_depth;
    };

    bool ReadMultipart(HDR* part, const char* enclosing, int& end)
    {
        CPartContent content(part, m_flags);
        if (!ReadLines(part, content, part->pszBoundary, end)) {
            return false;
        }
        content.MarkChildren();
        if (end == 0 && !ReadChildren(part, end)) {
            return false;
        }
        if (end == -1) {
            return true;
        }
        return ReadLines(part, content, enclosing, end);
    }

    bool ReadChildren(HDR* parent, int& end)
    {
        CNesting nesting(m_depth);
        const uint16_t defaultType = parent->conType == kMultipartDigest ? kMessageRfc822 : kTextPlain;
        while (end == 0) {
            bool failed = false;
            HDR* child = ReadHeaderPart(defaultType, end, failed);
            if (!child) {
                if (failed) {
                    return false;
                }
                end = -1;
                break;
            }
            AppendChild(parent, child);
            if (end == -1) {
                CPartContent(child, m_flags).Finish();
                break;
            }
            const bool ok = IsMultipart(child) ? ReadMultipart(child, parent->pszBoundary, end)
                                               : ReadLeaf(child, parent->pszBoundary, end);
            if (!ok) {
                UnlinkChild(parent, child);
                ImaDestroyHeader(child);
                return false;
            }
        }
        return true;
    }

    bool ReadLeaf(HDR* part, const char* boundary, int& end)
    {
        if (part->conType == kMessageRfc822) {
            return ReadEmbedded(part, boundary, end);
        }
        CPartContent content(part, m_flags);
        return ReadLines(part, content, boundary, end);
    }

    bool ReadEmbedded(HDR* part, const char* boundary, int& end)
    {
        CNesting nesting(m_depth);
        auto* embedded = static_cast<IMM*>(Alloc(sizeof(IMM), true));
        if (!embedded) {
            return Fail(IMA_ERR_MEMORY, false);
        }
        part->pbContent = embedded;
        part->fs |= HDR_EMBEDDED;
        if (ReadMessage(embedded, boundary, end)) {
            FinishMessage(embedded);
            return true;
        }
        ImaDestroyMessage(embedded);
        part->pbContent = nullptr;
        part->fs &= static_cast<uint16_t>(~HDR_EMBEDDED);
        if (!(m_flags & IMM_LENIENT)) {
            return false;
        }
        part->fs |= HDR_BADSTRUCTURE;
        return true;
    }

    // Reads body lines into the part up to a delimiter of `boundary` (or the
    // end of the input when it is null); `end` tells which ended it: 0 a
    // delimiter, 1 the closing delimiter, -1 the end of the input.
    bool ReadLines(HDR* part, CPartContent& content, const char* boundary, int& end)
    {
        const size_t boundaryLength = boundary ? std::strlen(boundary) : 0;
        const uint32_t rawFloor = content.RawSize();
        const uint32_t cookedFloor = content.CookedSize();
        const bool skip = (m_flags & IMM_SKIPATTACHMENTS) && part->conDisp == kDispAttachment;
        const bool decode = !(m_flags & IMM_NOCOOKEDCONTENT);
        const bool detectUu = part->conXfer == 0 && !IsMultipart(part);
        for (;;) {
            unsigned length = 0;
            const char* line = NextLine(length);
            if (!line) {
                end = -1;
                if (boundary) {
                    part->fs |= HDR_BADSTRUCTURE;
                }
                return true;
            }
            if (!ImaIsRfcLine(line, length)) {
                return Fail(IMA_ERR_SYNTAX, false);
            }
            if (boundary && length >= 2 + boundaryLength && line[0] == '-' && line[1] == '-' &&
                std::memcmp(line + 2, boundary, boundaryLength) == 0) {
                const bool closing =
                    length >= 4 + boundaryLength && line[2 + boundaryLength] == '-' && line[3 + boundaryLength] == '-';
                const bool cookedKeepsLineEnd = part->conXfer == kXferBase64 || part->conXfer == kXferUuencode ||
                                                (part->fs & HDR_EMBEDDED);
                content.DropLineEndBeforeDelimiter(rawFloor, cookedFloor, !cookedKeepsLineEnd);
                end = closing ? 1 : 0;
                return true;
            }
            if (skip) {
                continue;
            }
            if (detectUu) {
                const int taken = InlineUuencode(part, line, length);
                if (taken < 0) {
                    return false;
                }
                if (taken > 0) {
                    if (m_ended) {
                        end = -1;
                        return true;
                    }
                    continue;
                }
            }
            if (!content.AddRaw(line, length)) {
                return false;
            }
            if (decode && !(part->fs & HDR_NOMEMORY)) {
                DecodeLine(part, content, line, length);
            }
        }
    }

    // A "begin" line in a body without transfer encoding opens an inline
    // uuencoded attachment, read up to its "end" line into a child part.
    // 1 when the line opened one, 0 when it is an ordinary line, -1 on
    // failure.
    int InlineUuencode(HDR* parent, const char* line, unsigned length)
    {
        if (length < 11 || std::memcmp(line, "begin ", 6) != 0 || !isdigit(static_cast<unsigned char>(line[6])) ||
            !isdigit(static_cast<unsigned char>(line[7])) || !isdigit(static_cast<unsigned char>(line[8])) ||
            (line[9] != ' ' && line[9] != '\t')) {
            return 0;
        }
        const char* name = line + 10;
        const char* lineEnd = line + length - 2;
        while (name < lineEnd && (*name == ' ' || *name == '\t')) {
            ++name;
        }
        if (name == lineEnd) {
            return 0;
        }
        char fileName[261];
        const size_t nameLength = std::min<size_t>(static_cast<size_t>(lineEnd - name), 260);
        std::memcpy(fileName, name, nameLength);
        fileName[nameLength] = '\0';
        const uint32_t fieldFlags = m_flags & ~IMM_NOLEXLISTS;
        HDR* part = ImaCreateHeader(nullptr, 0, 0, nullptr);
        if (!part) {
            return -1;
        }
        if (!ImaAddContentTypeField(part, fieldFlags, kApplicationOctetStream, "name", fileName, nullptr) ||
            !ImaAddContentXferField(part, fieldFlags, kXferUuencode) ||
            !ImaAddContentDispField(part, fieldFlags, kDispAttachment, "filename", fileName, nullptr)) {
            ImaDestroyHeader(part);
            return -1;
        }
        part->fs |= HDR_INLINEUU;
        AppendChild(parent, part);
        CPartContent content(part, m_flags);
        if (!content.AddRaw(line, length)) {
            return -1;
        }
        for (;;) {
            unsigned blockLength = 0;
            const char* blockLine = NextLine(blockLength);
            if (!blockLine) {
                part->fs |= HDR_BADSTRUCTURE;
                return 1;
            }
            if (!content.AddRaw(blockLine, blockLength)) {
                return -1;
            }
            if (blockLength == 5 && std::memcmp(blockLine, "end\r\n", 5) == 0) {
                return 1;
            }
            if (!(m_flags & IMM_NOCOOKEDCONTENT) && ImaIsRfcLine(blockLine, blockLength)) {
                DecodeLine(part, content, blockLine, blockLength);
            }
        }
    }

    IMAGETLINE m_reader;
    void* m_context;
    uint32_t m_flags;
    bool m_ended = false;
    int m_depth = 0;
    std::string m_completed;

public:
    // The MIME check and the message flags drawn from the part tree.
    static void FinishMessage(IMM* pimm)
    {
        HDR* root = pimm->phdr;
        if (!root) {
            return;
        }
        if (FLD* version = ImaGetHeaderField(root, kFieldMimeVersion)) {
            int created = 0;
            const LEX* token = ImaSkipLexicalComments(ImaGetLexicalList(version, &created));
            const char* expected[] = {"1", ".", "0"};
            bool mime = true;
            for (const char* text : expected) {
                if (!token || std::strcmp(token->sz, text) != 0) {
                    mime = false;
                    break;
                }
                token = ImaSkipLexicalComments(token->plexNext);
            }
            if (created) {
                ImaDestroyLexicalList(version->plex);
                version->plex = nullptr;
            }
            if (mime) {
                pimm->fl |= IMM_MIME;
            }
        } else {
            root->conType = kTextPlain;
            const bool sevenBit = (root->fs & HDR_EMBEDDED) || !root->pbContent ||
                                  ImaIsAscii(static_cast<const char*>(root->pbContent), root->cbContent);
            root->conXfer = sevenBit ? 0x0001 : 0x0002;
            root->conCharset = 0;
            root->fs |= HDR_TYPEDEFAULT | HDR_XFERDEFAULT;
        }
        const uint16_t decisive = FirstTroubledFlags(root);
        if (decisive & (HDR_BADSTRUCTURE | HDR_INCOMPLETE)) {
            pimm->fl |= IMM_DEFECTIVE;
        }
        if (decisive & HDR_DAMAGED) {
            pimm->fl |= IMM_DAMAGED;
        }
    }

private:
    static uint16_t FirstTroubledFlags(const HDR* phdr)
    {
        constexpr uint16_t kTrouble = HDR_BADSTRUCTURE | HDR_DAMAGED | HDR_INCOMPLETE;
        for (; phdr; phdr = phdr->phdrNext) {
            if (phdr->fs & kTrouble) {
                return phdr->fs & kTrouble;
            }
            if (const uint16_t below = FirstTroubledFlags(phdr->phdrPart)) {
                return below;
            }
        }
        return 0;
    }
};

// Reads the type id of a content field from its first token.
uint16_t ContentId(FLD* pfld, uint16_t (*lookup)(const char*), bool majorFallback)
{
    const LEX* first = ImaSkipLexicalComments(pfld->plex);
    if (!first || ((first->fs & LEX_KINDMASK) != LEX_ATOM && (first->fs & LEX_KINDMASK) != LEX_QUOTED)) {
        return 0;
    }
    uint16_t id = lookup(first->sz);
    if (id == 0xFFFF && majorFallback) {
        const char* slash = std::strchr(first->sz, '/');
        const size_t majorLength = slash ? static_cast<size_t>(slash - first->sz) : std::strlen(first->sz);
        if (majorLength < 255) {
            char major[256];
            std::memcpy(major, first->sz, majorLength);
            major[majorLength] = '\0';
            id = lookup(major);
        }
    }
    return id;
}

void DestroyParts(HDR* phdr)
{
    while (phdr) {
        HDR* next = phdr->phdrNext;
        ImaDestroyHeader(phdr);
        phdr = next;
    }
}

void DumpContent(const char* content, uint32_t size)
{
    for (uint32_t i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(content[i]) < 9) {
            ImaLog("[content appears to be binary]");
            return;
        }
    }
    const char* p = content;
    const char* end = content + size;
    while (p < end) {
        const char* crlf = ImaFindCRLF(p, static_cast<unsigned>(end - p));
        const char* lineEnd = crlf ? crlf : end;
        ImaLog("%.*s", static_cast<int>(lineEnd - p), p);
        p = crlf ? crlf + 2 : end;
    }
}

void DumpMessage(const IMM* pimm, const char* prefix, int messageDepth);

void DumpPart(const HDR* phdr, const char* prefix, int partDepth, int messageDepth)
{
    ImaLog("%s --- phdr=[%08p] ---", prefix, phdr);
    ImaLog("%s phdrPrev=[%08p] phdrNext=[%08p] phdrPart=[%08p]", prefix, phdr->phdrPrev, phdr->phdrNext,
           phdr->phdrPart);
    ImaLog("%s pfldList=[%08p] fs=%04x", prefix, phdr->pfldList, phdr->fs);
    ImaLog("%s pbContent=[%08p] cbContent=%u", prefix, phdr->pbContent, phdr->cbContent);
    ImaLog("%s pszRawContent=[%08p] cchRawContent=%u ichRawContent=%u", prefix, phdr->pszRawContent,
           phdr->cchRawContent, phdr->ichRawContent);
    ImaLog("%s conType=%04x conXfer=%04x conDisp=%04x conCharset=%04x", prefix, phdr->conType, phdr->conXfer,
           phdr->conDisp, phdr->conCharset);
    ImaLog("%s pszBoundary=\"%s\"", prefix, phdr->pszBoundary);
    for (const FLD* field = phdr->pfldList; field; field = field->pfldNext) {
        ImaLog("%s fld=%04x %s: %s", prefix, field->fld, field->szName, field->pszBody);
    }
    if (phdr->pszRawContent) {
        ImaLog("%s --- raw content ---", prefix);
        DumpContent(phdr->pszRawContent, phdr->cchRawContent);
    }
    if (phdr->pbContent) {
        if (phdr->fs & HDR_EMBEDDED) {
            ImaLog("%s --- cooked content is an embedded message ---", prefix);
            char nested[140];
            ImaFormat(nested, sizeof nested, "%.120s M%d", prefix, messageDepth + 1);
            DumpMessage(static_cast<const IMM*>(phdr->pbContent), nested, messageDepth + 1);
        } else {
            ImaLog("%s --- cooked content ---", prefix);
            DumpContent(static_cast<const char*>(phdr->pbContent), phdr->cbContent);
        }
    }
    char childPrefix[140];
    ImaFormat(childPrefix, sizeof childPrefix, "%.120s H%d", prefix, partDepth + 1);
    for (const HDR* child = phdr->phdrPart; child; child = child->phdrNext) {
        DumpPart(child, childPrefix, partDepth + 1, messageDepth);
    }
}

void DumpMessage(const IMM* pimm, const char* prefix, int messageDepth)
{
    ImaLog("");
    ImaLog("%s --- pimm=[%08p] ---", prefix, pimm);
    ImaLog("%s pimmPrev=[%08p] pimmNext=[%08p]", prefix, pimm->pimmPrev, pimm->pimmNext);
    ImaLog("%s phdr=[%08p] fl=%08lx", prefix, pimm->phdr, static_cast<unsigned long>(pimm->fl));
    for (const HDR* root = pimm->phdr; root; root = root->phdrNext) {
        DumpPart(root, prefix, 0, messageDepth);
    }
}

// Writes one attachment into the folder under a cleaned name that does not
// exist yet; the file is created exclusively (no link is followed).
void DumpAttachment(const HDR* phdr, const char* folder, const char* name)
{
    // Only the last component of the name: never a path of the sender's.
    const char* base = name;
    for (const char* p = name; *p; ++p) {
        if (*p == '/' || *p == '\\') {
            base = p + 1;
        }
    }
    CString cleaned{std::string_view(base)};
    MakeValidFileName(cleaned);
    const std::string file = cleaned.ToUtf8();
    CDsz path;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100000; ++attempt) {
        const int ok = attempt ? ImaSetDszFormat(&path, "%s\\%u_%s", folder, attempt, file.c_str())
                               : ImaSetDszFormat(&path, "%s\\%s", folder, file.c_str());
        if (!ok) {
            return;
        }
        handle = CreateFileW(CString(std::string_view(path.c_str())).GetString(), GENERIC_WRITE, 0, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        ImaLog("Can't open file: %s", path.c_str());
        return;
    }
    DWORD written = 0;
    const bool ok = WriteFile(handle, phdr->pbContent, phdr->cbContent, &written, nullptr);
    if (!CloseHandle(handle) || !ok) {
        ImaLog("Can't write file: %s", path.c_str());
    }
}

void DumpAttachments(const HDR* phdr, const char* folder)
{
    for (; phdr; phdr = phdr->phdrNext) {
        if (phdr->fs & HDR_EMBEDDED) {
            if (const auto* embedded = static_cast<const IMM*>(phdr->pbContent)) {
                DumpAttachments(embedded->phdr, folder);
            }
        } else {
            const int major = MajorType(phdr->conType);
            const char* name = nullptr;
            if (phdr->conDisp) {
                name = ImaGetHeaderFieldAttrValue(phdr, kFieldContentDisp, "filename=");
            } else if (phdr->conType) {
                name = ImaGetHeaderFieldAttrValue(phdr, kFieldContentType, "name=");
            }
            if (major != 0x01 && major != 0x05 && major != 0x06 && name) {
                DumpAttachment(phdr, folder, name);
            }
        }
        DumpAttachments(phdr->phdrPart, folder);
    }
}

HDR* FindParent(HDR* parent, const HDR* target)
{
    for (HDR* child = parent->phdrPart; child; child = child->phdrNext) {
        if (child == target) {
            return parent;
        }
        if (HDR* found = FindParent(child, target)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

namespace ima {

bool AppendContent(HDR* phdr, uint32_t& capacity, const char* data, uint32_t size)
{
    if (size == 0) {
        return true;
    }
    const uint64_t needed = uint64_t{phdr->cbContent} + size;
    if (needed > 0xFFFFFFFFu) {
        return false;
    }
    if (needed > capacity || !phdr->pbContent) {
        uint64_t grown = capacity ? capacity : 8192;
        while (grown < needed) {
            grown *= 2;
        }
        grown = std::min<uint64_t>(grown, 0xFFFFFFFFu);
        void* block = Realloc(phdr->pbContent, grown);
        if (!block) {
            return false;
        }
        phdr->pbContent = block;
        capacity = static_cast<uint32_t>(grown);
    }
    std::memcpy(static_cast<char*>(phdr->pbContent) + phdr->cbContent, data, size);
    phdr->cbContent = static_cast<uint32_t>(needed);
    return true;
}

void AppendField(HDR* phdr, FLD* pfld) { ImaListAdd(&phdr->pfldList, pfld, -1); }

void UnlinkField(HDR* phdr, FLD* pfld)
{
    if (pfld->pfldPrev) {
        pfld->pfldPrev->pfldNext = pfld->pfldNext;
    } else {
        phdr->pfldList = pfld->pfldNext;
    }
    if (pfld->pfldNext) {
        pfld->pfldNext->pfldPrev = pfld->pfldPrev;
    }
    pfld->pfldPrev = pfld->pfldNext = nullptr;
}

void ApplyContentField(HDR* phdr, FLD* pfld)
{
    switch (pfld->fld) {
    case kFieldContentType: {
        phdr->conType = ContentId(pfld, ImaGetRegisteredContentTypeId, true);
        phdr->conCharset = 0;
        if (const char* charset = ImaGetFieldAttrValue(pfld, "charset=")) {
            phdr->conCharset = ImaGetRegisteredCharsetId(charset);
        }
        if (const char* boundary = ImaGetFieldAttrValue(pfld, "boundary=")) {
            ImaAllocString(&phdr->pszBoundary, boundary, IMA_ZT);
        }
        break;
    }
    case kFieldContentXfer:
        phdr->conXfer = ContentId(pfld, ImaGetRegisteredContentXferId, false);
        break;
    case kFieldContentDisp:
        phdr->conDisp = ContentId(pfld, ImaGetRegisteredContentDispId, false);
        break;
    default:
        break;
    }
}

}  // namespace ima

extern "C" {

IMAAPI IMM* ImaCreateMessage(uint32_t flags, IMAGETLINE reader, void* pv)
{
    ClearError();
    auto* pimm = static_cast<IMM*>(Alloc(sizeof(IMM), true));
    if (!pimm) {
        return Fail(IMA_ERR_MEMORY, static_cast<IMM*>(nullptr));
    }
    if (!reader) {
        return pimm;
    }
    CParser parser(reader, pv, flags);
    int end = 0;
    try {
        if (!parser.ReadMessage(pimm, nullptr, end)) {
            const unsigned error = ImaGetLastError();
            ImaDestroyMessage(pimm);
            return Fail(error ? error : IMA_ERR_SYNTAX, static_cast<IMM*>(nullptr));
        }
    } catch (...) {
        if (!pimm->phdr) {
            ImaDestroyMessage(pimm);
            return Fail(IMA_ERR_FAULT, static_cast<IMM*>(nullptr));
        }
        CParser::FinishMessage(pimm);
        pimm->fl |= IMM_DAMAGED;
        return Fail(IMA_ERR_FAULT, pimm);
    }
    CParser::FinishMessage(pimm);
    // Syntax marks inside fields are kept on the fields; the message was read.
    ClearError();
    return pimm;
}

IMAAPI int ImaDestroyMessage(IMM* pimm)
{
    if (!pimm) {
        return 0;
    }
    DestroyParts(pimm->phdr);
    Free(pimm);
    return 1;
}

IMAAPI char* ImaLoadHeader(unsigned* pcch, uint32_t flags, int* pfEnd, IMAGETLINE reader, void* pv)
{
    if (pfEnd) {
        *pfEnd = 0;
    }
    if (!pcch || !reader) {
        return Fail(IMA_ERR_ARG, static_cast<char*>(nullptr));
    }
    CDsz text;
    for (;;) {
        unsigned length = 0;
        const char* line = reader(&length, pv);
        if (!line || !ImaIsRfcLine(line, length)) {
            if (pfEnd) {
                *pfEnd = -1;
            }
            if (flags & IMM_LENIENT) {
                *pcch = text.size();
                return text.Release();
            }
            return Fail(IMA_ERR_SYNTAX, static_cast<char*>(nullptr));
        }
        if (!ImaAddDsz(&text, line, length)) {
            return Fail(IMA_ERR_MEMORY, static_cast<char*>(nullptr));
        }
        if (line[0] == '\r' && line[1] == '\n') {
            *pcch = text.size();
            return text.Release();
        }
    }
}

IMAAPI HDR* ImaCreateHeader(const char* text, unsigned length, uint32_t flags, unsigned* pcchUsed)
{
    ClearError();
    if (pcchUsed) {
        *pcchUsed = 0;
    }
    auto* part = static_cast<HDR*>(Alloc(sizeof(HDR), true));
    if (!part) {
        return Fail(IMA_ERR_MEMORY, static_cast<HDR*>(nullptr));
    }
    if (!text) {
        return part;
    }
    length = Length(text, length);
    const uint32_t fieldFlags = flags & ~IMM_NOLEXLISTS;
    unsigned pos = 0;
    auto setUsed = [&](unsigned used) {
        if (pcchUsed) {
            *pcchUsed = used;
        }
    };
    for (;;) {
        if (pos + 1 < length && text[pos] == '\r' && text[pos + 1] == '\n') {
            setUsed(pos + 2);
            return part;
        }
        if (pos >= length) {
            setUsed(pos);
            ImaSetLastError(IMA_ERR_INCOMPLETE);
            if (flags & IMM_LENIENT) {
                part->fs |= HDR_INCOMPLETE;
                return part;
            }
            ImaDestroyHeader(part);
            return Fail(IMA_ERR_INCOMPLETE, static_cast<HDR*>(nullptr));
        }
        unsigned used = 0;
        FLD* field = nullptr;
        try {
            field = ImaCreateField(text + pos, length - pos, fieldFlags, &used);
        } catch (...) {
            // The field and its continuation lines are left out.
            ImaSetLastError(IMA_ERR_FAULT);
            part->fs |= HDR_DAMAGED;
            const char* crlf = ImaFindCRLF(text + pos, length - pos);
            while (crlf && crlf + 2 < text + length && (crlf[2] == ' ' || crlf[2] == '\t')) {
                crlf = ImaFindCRLF(crlf + 2, static_cast<unsigned>(text + length - crlf - 2));
            }
            if (!crlf) {
                setUsed(pos);
                return part;
            }
            pos = static_cast<unsigned>(crlf + 2 - text);
            continue;
        }
        if (!field) {
            setUsed(pos + used);
            const unsigned error = ImaGetLastError();
            if ((flags & IMM_LENIENT) && error == IMA_ERR_INCOMPLETE) {
                part->fs |= HDR_INCOMPLETE;
                return part;
            }
            ImaDestroyHeader(part);
            return Fail(error ? error : IMA_ERR_MEMORY, static_cast<HDR*>(nullptr));
        }
        AppendField(part, field);
        ApplyContentField(part, field);
        if (flags & IMM_NOLEXLISTS) {
            ImaDestroyLexicalList(field->plex);
            field->plex = nullptr;
        }
        pos += used;
    }
}

IMAAPI int ImaDestroyHeader(HDR* phdr)
{
    if (!phdr) {
        return 0;
    }
    while (FLD* field = phdr->pfldList) {
        phdr->pfldList = field->pfldNext;
        ImaDestroyField(field);
    }
    DestroyParts(phdr->phdrPart);
    if (phdr->fs & HDR_EMBEDDED) {
        ImaDestroyMessage(static_cast<IMM*>(phdr->pbContent));
    } else {
        Free(phdr->pbContent);
    }
    Free(phdr->pszRawContent);
    Free(phdr->pszBoundary);
    Free(phdr);
    return 1;
}

IMAAPI FLD* ImaGetHeaderField(const HDR* phdr, uint16_t id)
{
    for (FLD* field = phdr ? phdr->pfldList : nullptr; field; field = field->pfldNext) {
        if (field->fld == id) {
            return field;
        }
    }
    return nullptr;
}

IMAAPI const char* ImaGetHeaderFieldAttrValue(const HDR* phdr, uint16_t id, const char* attribute)
{
    FLD* field = ImaGetHeaderField(phdr, id);
    return field ? ImaGetFieldAttrValue(field, attribute) : nullptr;
}

IMAAPI int ImaGetFieldIndex(const HDR* phdr, uint16_t id)
{
    if (!phdr) {
        return Fail(IMA_ERR_ARG, 0);
    }
    int index = 0;
    for (const FLD* field = phdr->pfldList; field; field = field->pfldNext, ++index) {
        if (field->fld == id) {
            return index;
        }
    }
    return -1;
}

IMAAPI int ImaDelField(HDR* phdr, uint16_t id)
{
    FLD* field = ImaGetHeaderField(phdr, id);
    if (!field) {
        return 0;
    }
    UnlinkField(phdr, field);
    ImaDestroyField(field);
    return 1;
}

IMAAPI int ImaDelFieldIndex(HDR* phdr, int index)
{
    FLD* field = phdr && index >= 0 ? static_cast<FLD*>(ImaListDel(&phdr->pfldList, index)) : nullptr;
    if (!field) {
        return Fail(IMA_ERR_ARG, 0);
    }
    ImaDestroyField(field);
    return 1;
}

IMAAPI HDR* ImaGetParentHeader(const IMM* pimm, const HDR* phdr)
{
    if (!pimm || !phdr) {
        return Fail(IMA_ERR_ARG, static_cast<HDR*>(nullptr));
    }
    return pimm->phdr && pimm->phdr != phdr ? FindParent(pimm->phdr, phdr) : nullptr;
}

IMAAPI void ImaDumpMessage(const IMM* pimm, const char* prefix)
{
    if (pimm) {
        DumpMessage(pimm, prefix ? prefix : "", 0);
    }
}

IMAAPI int ImaDumpAttachments(const IMM* pimm, const char* folder)
{
    if (!pimm || !folder) {
        return Fail(IMA_ERR_ARG, 0);
    }
    DumpAttachments(pimm->phdr, folder);
    return 1;
}

}  // extern "C"
