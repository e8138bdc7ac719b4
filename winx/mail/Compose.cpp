// Composition (text parts, attachments, attached messages, the rearranging
// of the part tree, boundaries, raw content made as soon as content is set)
// and serialisation through a caller's writer.

#include "mail/ImaInternal.h"

#include <algorithm>

using namespace ima;

namespace {

constexpr uint16_t kTextPlain = 0x0111;
constexpr uint16_t kUsAscii = 0x000A;
constexpr uint16_t kMessageRfc822 = 0x0550;
constexpr uint16_t kMultipartMixed = 0x0660;
constexpr uint16_t kMultipartAlternative = 0x0661;
constexpr uint16_t kMultipartRelated = 0x0664;
constexpr uint16_t kApplicationOctetStream = 0x0770;
constexpr uint16_t kXfer7bit = 0x0001;
constexpr uint16_t kXfer8bit = 0x0002;
constexpr uint16_t kXferBinary = 0x0003;
constexpr uint16_t kXferBase64 = 0x0004;
constexpr uint16_t kXferQuotedPrintable = 0x0005;
constexpr uint16_t kXferUuencode = 0x8001;
constexpr uint16_t kDispAttachment = 0x0002;
constexpr uint16_t kFieldBcc = 0x0005;
constexpr uint16_t kFieldResentBcc = 0x0017;
constexpr uint16_t kFieldMimeVersion = 0x0101;
constexpr uint16_t kFieldXMailer = 0x0201;
constexpr uint16_t kContentFields[] = {0x0102, 0x0103, 0x0104, 0x0105, 0x0106};
constexpr unsigned kMaxFileName = 260;
// Composed trees may nest attached messages without a parser's cap; the
// writer refuses what is deeper than any message it could have read.
constexpr int kMaxSerialNesting = 4 * kMaxNesting;

constexpr char kPreamble[] = "This is a multi-part message in MIME format.\r\n";

int MajorType(uint16_t type) { return type >> 8; }

bool SetCooked(HDR* phdr, const void* data, uint32_t size)
{
    void* copy = Alloc(size ? size : 1);
    if (!copy) {
        return false;
    }
    std::memcpy(copy, data, size);
    phdr->pbContent = copy;
    phdr->cbContent = size;
    return true;
}

void ReleaseCooked(HDR* phdr)
{
    if (phdr->fs & HDR_EMBEDDED) {
        ImaDestroyMessage(static_cast<IMM*>(phdr->pbContent));
        phdr->fs &= static_cast<uint16_t>(~HDR_EMBEDDED);
    } else {
        Free(phdr->pbContent);
    }
    phdr->pbContent = nullptr;
    phdr->cbContent = 0;
}

void ReleaseRaw(HDR* phdr)
{
    Free(phdr->pszRawContent);
    phdr->pszRawContent = nullptr;
    phdr->cchRawContent = phdr->ichRawContent = 0;
}

// Converts a text part's content into its charset for encoding and back
// again, so that the caller's text stays as it was given.
class CCharsetRoundTrip {
public:
    CCharsetRoundTrip(HDR* phdr, uint32_t flags)
        : m_hdr(phdr),
          m_active(!(flags & IMM_NOCONVERT) && MajorType(phdr->conType) == 0x01 && phdr->conCharset != 0)
    {
        if (m_active) {
            ImaConvertToCharset(static_cast<char*>(m_hdr->pbContent), m_hdr->cbContent, m_hdr->conCharset);
        }
    }
    ~CCharsetRoundTrip()
    {
        if (m_active) {
            ImaConvertFromCharset(static_cast<char*>(m_hdr->pbContent), m_hdr->cbContent, m_hdr->conCharset);
        }
    }
    CCharsetRoundTrip(const CCharsetRoundTrip&) = delete;
    CCharsetRoundTrip& operator=(const CCharsetRoundTrip&) = delete;

private:
    HDR* m_hdr;
    bool m_active;
};

using Encoder = unsigned (*)(const char**, unsigned*, char*, unsigned);

// Encodes the whole content line by line; each line is followed by CR LF.
bool EncodeLines(const HDR* phdr, Encoder encoder, unsigned lineSize, DSZ* out, bool& outOfMemory)
{
    const char* src = static_cast<const char*>(phdr->pbContent);
    unsigned remaining = phdr->cbContent;
    char line[80];
    while (remaining > 0) {
        const unsigned before = remaining;
        const unsigned n = encoder(&src, &remaining, line, lineSize);
        if (ImaGetLastError() != IMA_OK || (n == 0 && remaining == before)) {
            return false;
        }
        if (!ImaAddDsz(out, line, n) || !ImaAddDsz(out, "\r\n", 2)) {
            outOfMemory = true;
            return false;
        }
    }
    return true;
}

HDR* NewPart() { return ImaCreateHeader(nullptr, 0, 0, nullptr); }

bool IsMultipartAlternative(const HDR* phdr) { return phdr && phdr->conType == kMultipartAlternative; }

// The writer of serialisation: remembers whether the output so far ends
// with CR LF.
class CWriter {
public:
    CWriter(IMAPUTDATA writer, void* context, uint32_t flags) : m_writer(writer), m_context(context), m_flags(flags)
    {
    }

    bool Put(const char* data, size_t length)
    {
        if (length == 0) {
            return true;
        }
        if (!m_writer(data, static_cast<unsigned>(length), m_context)) {
            return false;
        }
        m_lastCrLf = length >= 2 ? data[length - 2] == '\r' && data[length - 1] == '\n'
                                 : m_lastCr && data[0] == '\n';
        m_lastCr = data[length - 1] == '\r';
        return true;
    }

    bool PutFormat(const char* format, ...)
    {
        DSZ text{};
        va_list args;
        va_start(args, format);
        const int ok = ImaAddDszFormatV(&text, format, args);
        va_end(args);
        const bool written = ok && Put(text.psz, text.cch);
        ImaDelDsz(&text);
        return written || Fail(ok ? IMA_OK : IMA_ERR_MEMORY, false);
    }

    // Raw content, a line at a time, dot-stuffed for SMTP.
    bool PutContent(const char* text, uint32_t length)
    {
        const char* end = text + length;
        while (text < end) {
            const char* crlf = ImaFindCRLF(text, static_cast<unsigned>(end - text));
            const char* pieceEnd = crlf ? crlf + 2 : end;
            if ((m_flags & IMM_SMTPDATA) && *text == '.' && !Put(".", 1)) {
                return false;
            }
            if (!Put(text, static_cast<size_t>(pieceEnd - text))) {
                return false;
            }
            text = pieceEnd;
        }
        return true;
    }

    bool PutPart(const HDR* phdr, int depth)
    {
        if (depth > kMaxSerialNesting) {
            throw Fault{};
        }
        if (!(phdr->fs & HDR_INLINEUU)) {
            for (const FLD* field = phdr->pfldList; field; field = field->pfldNext) {
                if ((m_flags & IMM_NOBCC) && (field->fld == kFieldBcc || field->fld == kFieldResentBcc)) {
                    continue;
                }
                if (!field->pszRawBody) {
                    return Fail(IMA_ERR_SYNTAX, false);
                }
                if (!PutFormat("%s: %s", field->szName, field->pszRawBody)) {
                    return false;
                }
            }
            if (!Put("\r\n", 2)) {
                return false;
            }
        }
        if ((phdr->fs & HDR_EMBEDDED) && !phdr->pszRawContent) {
            const auto* embedded = static_cast<const IMM*>(phdr->pbContent);
            return !embedded || PutParts(embedded->phdr, depth + 1);
        }
        const uint32_t split = std::min(phdr->ichRawContent, phdr->cchRawContent);
        if (phdr->pszRawContent && !PutContent(phdr->pszRawContent, split)) {
            return false;
        }
        for (const HDR* child = phdr->phdrPart; child; child = child->phdrNext) {
            if (phdr->pszBoundary && !PutFormat("\r\n--%s%s\r\n", phdr->pszBoundary, "")) {
                return false;
            }
            if (!PutPart(child, depth + 1)) {
                return false;
            }
        }
        if (phdr->phdrPart && phdr->pszBoundary && !PutFormat("\r\n--%s%s\r\n", phdr->pszBoundary, "--")) {
            return false;
        }
        return !phdr->pszRawContent || PutContent(phdr->pszRawContent + split, phdr->cchRawContent - split);
    }

    bool PutParts(const HDR* phdr, int depth)
    {
        for (; phdr; phdr = phdr->phdrNext) {
            if (!PutPart(phdr, depth)) {
                return false;
            }
        }
        return true;
    }

    bool Finish() { return !(m_flags & IMM_SMTPDATA) || PutFormat("%s.\r\n", m_lastCrLf ? "" : "\r\n"); }

private:
    IMAPUTDATA m_writer;
    void* m_context;
    uint32_t m_flags;
    bool m_lastCrLf = true;
    bool m_lastCr = false;
};

int AppendToStream(const char* data, unsigned length, void* context)
{
    return ImaAddDsz(static_cast<DSZ*>(context), data, length);
}

}  // namespace

extern "C" {

IMAAPI IMM* ImaComposeMessage(uint32_t flags, uint16_t charset, uint16_t xfer)
{
    IMM* pimm = ImaCreateMessage(0, nullptr, nullptr);
    if (!pimm) {
        return nullptr;
    }
    pimm->fl = flags;
    pimm->conCharsetDefault = charset;
    pimm->conXferDefault = xfer;
    HDR* root = NewPart();
    if (!root) {
        ImaDestroyMessage(pimm);
        return nullptr;
    }
    ImaListAdd(&pimm->phdr, root, -1);
    if ((flags & IMM_MIME) && !ImaAddField(root, flags, kFieldMimeVersion, "%s\r\n", "1.0")) {
        ImaDestroyMessage(pimm);
        return nullptr;
    }
    return pimm;
}

IMAAPI int ImaEndComposeMessage(IMM* pimm)
{
    if (!pimm || !pimm->phdr) {
        return Fail(IMA_ERR_ARG, 0);
    }
    HDR* root = pimm->phdr;
    if (MajorType(root->conType) == 0x06 && !root->pbContent && !root->pszRawContent) {
        if (!SetCooked(root, kPreamble, sizeof kPreamble - 1)) {
            return Fail(IMA_ERR_MEMORY, 0);
        }
        if (!ImaMakeRawContent(root, pimm->fl)) {
            return 0;
        }
        if (pimm->fl & IMM_NOCOOKEDCONTENT) {
            ReleaseCooked(root);
        }
    }
    if (!ImaGetHeaderField(root, kFieldXMailer)) {
        IMAVER version{};
        ImaGetVersion(&version);
        if (!ImaAddField(root, pimm->fl, kFieldXMailer, "%s\r\n", version.szBanner)) {
            return 0;
        }
    }
    ClearError();
    return 1;
}

IMAAPI int ImaSetTextHeader(HDR* phdr, uint32_t flags, const char* text, unsigned length, uint16_t type,
                            uint16_t charset, uint16_t xfer)
{
    if (!phdr) {
        return Fail(IMA_ERR_ARG, 0);
    }
    ImaResetHeaderContent(phdr);
    type = type ? type : kTextPlain;
    charset = charset ? charset : kUsAscii;
    xfer = xfer ? xfer : kXfer7bit;
    const char* charsetName = ImaGetRegisteredCharsetStr(charset);
    if (!charsetName || !ImaGetRegisteredContentXferStr(xfer)) {
        return Fail(IMA_ERR_UNREGISTERED, 0);
    }
    if (!ImaAddContentTypeField(phdr, flags, type, "charset", charsetName, nullptr) ||
        !ImaAddContentXferField(phdr, flags, xfer)) {
        return 0;
    }
    phdr->conCharset = charset;
    if (text) {
        if (!SetCooked(phdr, text, Length(text, length))) {
            return Fail(IMA_ERR_MEMORY, 0);
        }
        if (!ImaMakeRawContent(phdr, flags)) {
            return 0;
        }
        if (flags & IMM_NOCOOKEDCONTENT) {
            ReleaseCooked(phdr);
        }
    }
    ClearError();
    return 1;
}

IMAAPI HDR* ImaAddTextHeader(IMM* pimm, HDR* phdrAlternative, const char* text, unsigned length, uint16_t type,
                             uint16_t charset, uint16_t xfer)
{
    if (!pimm || !(pimm->fl & IMM_MIME) || !pimm->phdr) {
        return Fail(IMA_ERR_ARG, static_cast<HDR*>(nullptr));
    }
    HDR* root = pimm->phdr;
    if (root->conType == 0) {
        return ImaSetTextHeader(root, pimm->fl, text, length, type, charset, xfer) ? root : nullptr;
    }
    HDR* part = NewPart();
    if (!part) {
        return nullptr;
    }
    if (!ImaSetTextHeader(part, pimm->fl, text, length, type, charset, xfer) ||
        !ImaAddPartHeader(pimm, part, phdrAlternative)) {
        const unsigned error = ImaGetLastError();
        ImaDestroyHeader(part);
        return Fail(error, static_cast<HDR*>(nullptr));
    }
    return part;
}

IMAAPI int ImaAppendHeaderText(HDR* phdr, uint32_t flags, const char* text, unsigned length)
{
    if (!phdr) {
        return Fail(IMA_ERR_ARG, 0);
    }
    if (!text) {
        return 1;
    }
    length = Length(text, length);
    if (phdr->fs & HDR_EMBEDDED) {
        return Fail(IMA_ERR_ARG, 0);
    }
    void* grown = Realloc(phdr->pbContent, size_t{phdr->cbContent} + length + 1);
    if (!grown) {
        return Fail(IMA_ERR_MEMORY, 0);
    }
    std::memcpy(static_cast<char*>(grown) + phdr->cbContent, text, length);
    phdr->pbContent = grown;
    phdr->cbContent += length;
    ReleaseRaw(phdr);
    return ImaMakeRawContent(phdr, flags);
}

IMAAPI int ImaAddText(IMM* pimm, const char* text, unsigned length)
{
    if (!pimm || !pimm->phdr) {
        return Fail(IMA_ERR_ARG, 0);
    }
    if (!text) {
        return 1;
    }
    length = Length(text, length);
    if (pimm->fl & IMM_MIME) {
        uint16_t xfer = pimm->conXferDefault;
        if (xfer == 0) {
            xfer = ImaIsAscii(text, length) ? kXfer7bit : kXferQuotedPrintable;
        }
        return ImaAddTextHeader(pimm, nullptr, text, length, kTextPlain, pimm->conCharsetDefault, xfer) ? 1 : 0;
    }
    HDR* root = pimm->phdr;
    if (root->conType == 0) {
        root->conType = kTextPlain;
        root->conCharset = pimm->conCharsetDefault;
    }
    return ImaAppendHeaderText(root, pimm->fl, text, length);
}

IMAAPI HDR* ImaAddFileAttachment(IMM* pimm, uint16_t type, uint16_t xfer, const void* data, uint32_t size,
                                 const char* fileName)
{
    if (!pimm || !pimm->phdr) {
        return Fail(IMA_ERR_ARG, static_cast<HDR*>(nullptr));
    }
    ClearError();
    const char* name = nullptr;
    if (fileName) {
        name = fileName;
        for (const char* p = fileName; *p; ++p) {
            if (*p == '\\' || *p == '/') {
                name = p + 1;
            }
        }
        if (std::strlen(name) > kMaxFileName) {
            return Fail(IMA_ERR_ARG, static_cast<HDR*>(nullptr));
        }
    }
    const bool mime = (pimm->fl & IMM_MIME) != 0;
    HDR* root = pimm->phdr;
    const bool useRoot = mime && root->conType == 0;
    HDR* part = useRoot ? root : NewPart();
    if (!part) {
        return nullptr;
    }
    type = type ? type : kApplicationOctetStream;
    xfer = xfer ? xfer : kXferBase64;
    if (!mime) {
        part->fs |= HDR_INLINEUU;
        xfer = kXferUuencode;
    }
    const uint32_t flags = pimm->fl;
    bool ok;
    if (name) {
        ok = ImaAddContentTypeField(part, flags, type, "name", name, nullptr) &&
             ImaAddContentXferField(part, flags, xfer) &&
             ImaAddContentDispField(part, flags, kDispAttachment, "filename", name, nullptr);
    } else {
        ok = ImaAddContentTypeField(part, flags, type, nullptr) && ImaAddContentXferField(part, flags, xfer);
    }
    if (ok && data && size) {
        ok = SetCooked(part, data, size) || Fail(IMA_ERR_MEMORY, false);
        ok = ok && ImaMakeRawContent(part, flags);
        if (ok && (flags & IMM_NOCOOKEDCONTENT)) {
            ReleaseCooked(part);
        }
    }
    ok = ok && (useRoot || ImaAddPartHeader(pimm, part, nullptr));
    if (!ok) {
        const unsigned error = ImaGetLastError();
        if (useRoot) {
            ImaResetHeaderContent(part);
        } else {
            ImaDestroyHeader(part);
        }
        return Fail(error ? error : IMA_ERR_MEMORY, static_cast<HDR*>(nullptr));
    }
    return part;
}

IMAAPI HDR* ImaAddAttachment(IMM* pimm, uint16_t type, uint16_t xfer, const void* data, uint32_t size)
{
    return ImaAddFileAttachment(pimm, type, xfer, data, size, nullptr);
}

IMAAPI HDR* ImaAddMsgAttachment(IMM* pimm, IMM* pimmAttached)
{
    if (!pimm || !pimmAttached || !pimm->phdr) {
        return Fail(IMA_ERR_ARG, static_cast<HDR*>(nullptr));
    }
    ClearError();
    HDR* root = pimm->phdr;
    if (pimm->fl & IMM_MIME) {
        const bool useRoot = root->conType == 0;
        HDR* part = useRoot ? root : NewPart();
        if (!part) {
            return nullptr;
        }
        if (!ImaAddContentTypeField(part, pimm->fl, kMessageRfc822, nullptr) ||
            !ImaAddContentDispField(part, pimm->fl, kDispAttachment, nullptr) ||
            (!useRoot && !ImaAddPartHeader(pimm, part, nullptr))) {
            const unsigned error = ImaGetLastError();
            if (useRoot) {
                ImaResetHeaderContent(part);
            } else {
                ImaDestroyHeader(part);
            }
            return Fail(error, static_cast<HDR*>(nullptr));
        }
        part->fs |= HDR_EMBEDDED;
        part->pbContent = pimmAttached;
        part->cbContent = 0;
        return part;
    }
    CText stream(ImaCreateMessageStream(pimmAttached, 0));
    if (!stream.get()) {
        return nullptr;
    }
    char name[32];
    ImaFormat(name, sizeof name, "ATT%04u%s", static_cast<unsigned>(ImaListCount(root->phdrPart) + 1), ".eml");
    HDR* part = ImaAddFileAttachment(pimm, 0, 0, stream.get(), static_cast<uint32_t>(std::strlen(stream.get())),
                                     name);
    if (!part) {
        return nullptr;
    }
    Free(part->pbContent);
    part->pbContent = pimmAttached;
    part->cbContent = 0;
    part->fs |= HDR_EMBEDDED;
    return part;
}

IMAAPI int ImaAddPartHeader(IMM* pimm, HDR* phdrNew, HDR* phdrAlternative)
{
    if (!pimm || !phdrNew || !pimm->phdr) {
        return Fail(IMA_ERR_ARG, 0);
    }
    HDR* root = pimm->phdr;
    if (!(pimm->fl & IMM_MIME)) {
        ImaListAdd(&root->phdrPart, phdrNew, -1);
        return 1;
    }
    if (MajorType(root->conType) != 0x06) {
        const uint16_t type = phdrAlternative == root ? kMultipartAlternative : kMultipartRelated;
        if (!ImaMakeSubHeader(root, pimm->fl, type)) {
            return 0;
        }
        ImaListAdd(&root->phdrPart, phdrNew, -1);
        return 1;
    }
    if (root->conType == kMultipartAlternative) {
        if (!(phdrAlternative && ImaGetParentHeader(pimm, phdrAlternative) == root) &&
            !ImaMakeSubHeader(root, pimm->fl, kMultipartMixed)) {
            return 0;
        }
        ImaListAdd(&root->phdrPart, phdrNew, -1);
        return 1;
    }
    if (!phdrAlternative) {
        ImaListAdd(&root->phdrPart, phdrNew, -1);
        return 1;
    }
    if (IsMultipartAlternative(phdrAlternative)) {
        ImaListAdd(&phdrAlternative->phdrPart, phdrNew, -1);
        return 1;
    }
    HDR* parent = ImaGetParentHeader(pimm, phdrAlternative);
    if (IsMultipartAlternative(parent)) {
        // One more alternative beside the given one.
        ImaListAdd(&parent->phdrPart, phdrNew, -1);
        return 1;
    }
    if (!ImaMakeSubHeader(phdrAlternative, pimm->fl, kMultipartAlternative)) {
        return 0;
    }
    ImaListAdd(&phdrAlternative->phdrPart, phdrNew, -1);
    return 1;
}

IMAAPI HDR* ImaMakeSubHeader(HDR* phdr, uint32_t flags, uint16_t multipartType)
{
    if (!phdr) {
        return Fail(IMA_ERR_ARG, static_cast<HDR*>(nullptr));
    }
    HDR* sub = ImaMoveHeaderInfo(phdr, nullptr);
    if (!sub) {
        return nullptr;
    }
    auto moveBack = [&](unsigned error) {
        ImaMoveHeaderInfo(sub, phdr);
        ImaDestroyHeader(sub);
        return Fail(error, static_cast<HDR*>(nullptr));
    };
    char boundary[70];
    if (!ImaMakeBoundaryString(boundary)) {
        return moveBack(ImaGetLastError());
    }
    if (!ImaAllocString(&phdr->pszBoundary, boundary, IMA_ZT)) {
        return moveBack(IMA_ERR_MEMORY);
    }
    if (!ImaAddContentTypeField(phdr, flags, multipartType, "boundary", boundary, nullptr)) {
        return moveBack(ImaGetLastError());
    }
    ImaListAdd(&phdr->phdrPart, sub, -1);
    ClearError();
    return sub;
}

IMAAPI HDR* ImaMoveHeaderInfo(HDR* phdrSource, HDR* phdrTarget)
{
    if (!phdrSource) {
        return Fail(IMA_ERR_ARG, static_cast<HDR*>(nullptr));
    }
    HDR* target = phdrTarget;
    if (!target) {
        target = NewPart();
        if (!target) {
            return nullptr;
        }
    } else {
        ImaResetHeaderContent(target);
    }
    // The children move too; a target keeps its own when the source has none.
    if (phdrSource->phdrPart) {
        HDR* last = target->phdrPart;
        while (last && last->phdrNext) {
            last = last->phdrNext;
        }
        if (last) {
            last->phdrNext = phdrSource->phdrPart;
            phdrSource->phdrPart->phdrPrev = last;
        } else {
            target->phdrPart = phdrSource->phdrPart;
        }
        phdrSource->phdrPart = nullptr;
    }
    for (const uint16_t id : kContentFields) {
        if (FLD* field = ImaGetHeaderField(phdrSource, id)) {
            UnlinkField(phdrSource, field);
            AppendField(target, field);
        }
    }
    target->pbContent = phdrSource->pbContent;
    target->cbContent = phdrSource->cbContent;
    target->pszRawContent = phdrSource->pszRawContent;
    target->cchRawContent = phdrSource->cchRawContent;
    target->ichRawContent = phdrSource->ichRawContent;
    target->fs = phdrSource->fs;
    target->conType = phdrSource->conType;
    target->conXfer = phdrSource->conXfer;
    target->conDisp = phdrSource->conDisp;
    target->conCharset = phdrSource->conCharset;
    target->pszBoundary = phdrSource->pszBoundary;
    phdrSource->pbContent = nullptr;
    phdrSource->cbContent = 0;
    phdrSource->pszRawContent = nullptr;
    phdrSource->cchRawContent = phdrSource->ichRawContent = 0;
    phdrSource->fs = 0;
    phdrSource->conType = phdrSource->conXfer = phdrSource->conDisp = phdrSource->conCharset = 0;
    phdrSource->pszBoundary = nullptr;
    return target;
}

IMAAPI int ImaResetHeaderContent(HDR* phdr)
{
    if (!phdr) {
        return Fail(IMA_ERR_ARG, 0);
    }
    for (const uint16_t id : kContentFields) {
        ImaDelField(phdr, id);
    }
    ReleaseCooked(phdr);
    ReleaseRaw(phdr);
    phdr->fs = 0;
    phdr->conType = phdr->conXfer = phdr->conDisp = phdr->conCharset = 0;
    Free(phdr->pszBoundary);
    phdr->pszBoundary = nullptr;
    return 1;
}

IMAAPI int ImaMakeRawContent(HDR* phdr, uint32_t flags)
{
    if (!phdr) {
        return Fail(IMA_ERR_ARG, 0);
    }
    if (!phdr->pbContent || phdr->cbContent == 0 || (flags & IMM_NORAWCONTENT) || (phdr->fs & HDR_EMBEDDED)) {
        return 1;
    }
    CCharsetRoundTrip conversion(phdr, flags);
    CDsz raw;
    bool encoded = true;
    bool outOfMemory = false;
    switch (phdr->conXfer) {
    case 0:
    case kXfer7bit:
    case kXfer8bit:
    case kXferBinary:
        outOfMemory = !ImaAddDsz(&raw, static_cast<const char*>(phdr->pbContent), phdr->cbContent);
        break;
    case kXferBase64:
        encoded = EncodeLines(phdr, ImaEncodeBase64, 76, raw.get(), outOfMemory);
        break;
    case kXferQuotedPrintable:
        encoded = EncodeLines(phdr, ImaEncodeQtdPrn, 76, raw.get(), outOfMemory);
        break;
    case kXferUuencode: {
        const char* name = nullptr;
        if (phdr->fs & HDR_INLINEUU) {
            name = ImaGetHeaderFieldAttrValue(phdr, 0x0102, "name=");
            if (!name) {
                name = ImaGetHeaderFieldAttrValue(phdr, 0x0106, "filename=");
            }
        }
        if (name) {
            outOfMemory = !ImaAddDszFormat(&raw, "\r\nbegin 600 %s\r\n", name);
        }
        encoded = !outOfMemory && EncodeLines(phdr, ImaUUEncode, 61, raw.get(), outOfMemory);
        if (encoded && name) {
            outOfMemory = !ImaAddDsz(&raw, "`\r\nend\r\n", IMA_ZT);
        }
        break;
    }
    default:
        return Fail(IMA_ERR_XFER, 0);
    }
    if (outOfMemory) {
        phdr->fs |= HDR_NOMEMORY;
        return Fail(IMA_ERR_MEMORY, 0);
    }
    if (!encoded) {
        phdr->fs |= HDR_BADENCODING;
        return Fail(IMA_ERR_XFER, 0);
    }
    ReleaseRaw(phdr);
    phdr->cchRawContent = phdr->ichRawContent = raw.size();
    phdr->pszRawContent = raw.Release();
    ClearError();
    return 1;
}

IMAAPI int ImaMakeBoundaryString(char* buffer)
{
    if (!buffer) {
        return Fail(IMA_ERR_ARG, 0);
    }
    const uint64_t now = SystemFileTime();
    const unsigned counter = static_cast<unsigned>(ImaInterlockedIncrement(&g_boundaryCounter)) & 0xFFFF;
    const unsigned pid = ProcessId() & 0xFFFF;
    const auto time = static_cast<unsigned long long>(static_cast<uint32_t>(now) ^ static_cast<uint32_t>(now >> 32));
    const auto noise = static_cast<unsigned long long>(static_cast<uint32_t>(Random() * TickCount()));
    return ImaFormat(buffer, 70, "----=_NextPart_%04X_%04X_%08LX.%08LX", counter, pid, time, noise) >= 0 ? 1 : 0;
}

IMAAPI int ImaSerializeMessage(const IMM* pimm, uint32_t flags, IMAPUTDATA writer, void* pv)
{
    if (!writer) {
        return Fail(IMA_ERR_ARG, 0);
    }
    if (!pimm) {
        return 1;
    }
    ClearError();
    try {
        CWriter out(writer, pv, flags);
        return out.PutParts(pimm->phdr, 0) && out.Finish() ? 1 : 0;
    } catch (...) {
        return Fail(IMA_ERR_FAULT, 0);
    }
}

IMAAPI char* ImaCreateMessageStream(const IMM* pimm, uint32_t flags)
{
    CDsz text;
    if (!ImaSerializeMessage(pimm, flags, AppendToStream, text.get())) {
        return Fail(ImaGetLastError() ? ImaGetLastError() : IMA_ERR_MEMORY, static_cast<char*>(nullptr));
    }
    char* result = text.Release();
    return result ? result : CopyText("", 0);
}

}  // extern "C"
