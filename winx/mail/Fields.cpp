// Header fields: cutting a field out of a header, unfolding, the RFC 822
// tokeniser, cooking, parameter lookup, and the RFC 2047 encoded words.

#include "mail/ImaInternal.h"

#include <algorithm>
#include <cstddef>

using namespace ima;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsSpecial(char c)
{
    return c == ',' || c == '.' || c == ':' || c == ';' || c == '<' || c == '>' || c == '@';
}

// The tokeniser's own state; its errors survive the decoding of every token
// (which clears the last error) and are set when the list is done.
class CTokenizer {
public:
    explicit CTokenizer(const char* text) : m_text(text) {}
    ~CTokenizer() { ImaDestroyLexicalList(m_head); }

    LEX* Run()
    {
        const char* p = m_text;
        while (*p && !m_outOfMemory) {
            const char c = *p;
            if (IsBlank(c)) {
                FlushAtom();
                while (IsBlank(*p)) {
                    ++p;
                }
                m_lwsp = true;
            } else if (c == '"') {
                FlushAtom();
                p = Enclosed(p + 1, LEX_QUOTED, '"', '"');
            } else if (c == '(') {
                FlushAtom();
                p = Enclosed(p + 1, LEX_COMMENT, '(', ')');
            } else if (c == '[') {
                FlushAtom();
                p = Enclosed(p + 1, LEX_DOMAINLITERAL, '[', ']');
            } else if (IsSpecial(c)) {
                FlushAtom();
                Emit(LEX_SPECIAL, 0, &c, 1);
                ++p;
            } else {
                if ((c == ')' || c == ']' || c == '\\') && m_atom.size() > 0) {
                    m_atomFlags |= FLD_BADSYNTAX;
                    m_error = IMA_ERR_SYNTAX;
                }
                ImaAddDsz(m_atom.get(), &c, 1);
                ++p;
            }
        }
        FlushAtom();
        if (m_outOfMemory) {
            return Fail(IMA_ERR_MEMORY, static_cast<LEX*>(nullptr));
        }
        ImaSetLastError(m_error);
        LEX* head = m_head;
        m_head = nullptr;
        return head;
    }

private:
    // Reads a quoted string, comment or domain literal from just after its
    // opening mark. A backslash takes the next character literally; comments
    // and domain literals nest, and a bracket inside a domain literal is kept
    // and marks it.
    const char* Enclosed(const char* p, uint32_t kind, char open, char close)
    {
        CDsz text;
        uint32_t flags = 0;
        int depth = 1;
        const bool nests = open != close;
        for (;;) {
            if (!*p) {
                flags |= FLD_BADSYNTAX;
                m_error = IMA_ERR_INCOMPLETE;
                break;
            }
            if (*p == '\\' && p[1]) {
                ImaAddDsz(&text, p + 1, 1);
                p += 2;
                continue;
            }
            if (*p == close || (nests && *p == open)) {
                depth += *p == close ? -1 : 1;
                if (depth == 0) {
                    ++p;
                    break;
                }
                if (kind == LEX_DOMAINLITERAL) {
                    flags |= FLD_BADSYNTAX;
                    m_error = IMA_ERR_SYNTAX;
                    ImaAddDsz(&text, p, 1);
                }
                ++p;
                continue;
            }
            ImaAddDsz(&text, p++, 1);
        }
        Emit(kind, flags, text.c_str(), text.size());
        return p;
    }

    void FlushAtom()
    {
        if (m_atom.size() == 0) {
            return;
        }
        Emit(LEX_ATOM, m_atomFlags, m_atom.c_str(), m_atom.size());
        ImaSetDsz(m_atom.get(), "", 0);
        m_atomFlags = 0;
    }

    // Finishes a token: its encoded words are decoded on the way.
    void Emit(uint32_t kind, uint32_t flags, const char* text, uint32_t length)
    {
        CText copy(CopyText(text, length));
        if (!copy.get()) {
            m_outOfMemory = true;
            return;
        }
        char* decoded = ImaDecodeFieldString(copy.get());
        if (!decoded) {
            m_outOfMemory = true;
            return;
        }
        if (ImaGetLastError() != IMA_OK) {
            flags |= FLD_DECODEFAILED;
        }
        if (decoded != copy.get()) {
            copy.Reset(decoded);
            flags |= FLD_DECODED;
        }
        const size_t size = std::strlen(copy.get());
        auto* token = static_cast<LEX*>(Alloc(offsetof(LEX, sz) + size + 1, true));
        if (!token) {
            m_outOfMemory = true;
            return;
        }
        token->fs = kind | (m_lwsp ? LEX_LWSP : 0) | flags;
        std::memcpy(token->sz, copy.get(), size + 1);
        *m_tail = token;
        m_tail = &token->plexNext;
        m_lwsp = false;
    }

    const char* m_text;
    LEX* m_head = nullptr;
    LEX** m_tail = &m_head;
    CDsz m_atom;
    uint32_t m_atomFlags = 0;
    bool m_lwsp = false;
    bool m_outOfMemory = false;
    unsigned m_error = IMA_OK;
};

// Writes a token's text between its marks, with the marks inside it as
// quoted pairs so that the text reads back as the same token.
bool AddEnclosed(DSZ* out, char open, char close, const char* text)
{
    if (!ImaAddDsz(out, &open, 1)) {
        return false;
    }
    for (const char* p = text; *p; ++p) {
        if (*p == '\\' || *p == close || (open != close && *p == open)) {
            if (!ImaAddDsz(out, "\\", 1)) {
                return false;
            }
        }
        if (!ImaAddDsz(out, p, 1)) {
            return false;
        }
    }
    return ImaAddDsz(out, &close, 1) != 0;
}

const LEX* NextNonComment(const LEX* plex)
{
    while (plex && (plex->fs & LEX_KINDMASK) == LEX_COMMENT) {
        plex = plex->plexNext;
    }
    return plex;
}

// Decodes the encoded text of one word into `out` (at most 152 bytes).
bool DecodeWord(char encoding, const char* text, unsigned length, DSZ* out)
{
    char buffer[152];
    if (encoding == 'B' || encoding == 'b') {
        const char* src = text;
        unsigned remaining = length;
        const unsigned n = ImaDecodeBase64(&src, &remaining, buffer, sizeof buffer);
        if (ImaGetLastError() != IMA_OK || remaining != 0) {
            return false;
        }
        return ImaAddDsz(out, buffer, n) != 0;
    }
    char underscored[160];
    for (unsigned i = 0; i < length; ++i) {
        underscored[i] = text[i] == '_' ? ' ' : text[i];
    }
    const char* src = underscored;
    unsigned remaining = length;
    unsigned total = 0;
    while (remaining > 0) {
        const unsigned n = ImaDecodeQtdPrn(&src, &remaining, buffer, sizeof buffer);
        if (ImaGetLastError() != IMA_OK) {
            return false;
        }
        if (n == 0) {
            break;
        }
        total += n;
        if (total > sizeof buffer || !ImaAddDsz(out, buffer, n)) {
            return false;
        }
    }
    return true;
}

// The display text of the kinds of tokens, for the dumps.
const char* LexKindName(uint32_t fs)
{
    switch (fs & LEX_KINDMASK) {
    case LEX_SPECIAL:
        return "Spec";
    case LEX_ATOM:
        return "Atom";
    case LEX_QUOTED:
        return "QtdS";
    case LEX_DOMAINLITERAL:
        return "DomL";
    case LEX_COMMENT:
        return "Comm";
    default:
        return "????";
    }
}

}  // namespace

extern "C" {

IMAAPI FLD* ImaCreateField(const char* text, unsigned length, uint32_t flags, unsigned* pcchUsed)
{
    ClearError();
    if (!text) {
        return Fail(IMA_ERR_SYNTAX, static_cast<FLD*>(nullptr));
    }
    length = Length(text, length);
    const char* end = text + length;
    const char* p = text;
    auto used = [&](const char* at) {
        if (pcchUsed) {
            *pcchUsed = static_cast<unsigned>(at - text);
        }
    };
    while (p < end && IsBlank(*p)) {
        ++p;
    }
    const char* name = p;
    while (p < end && *p != ':') {
        ++p;
    }
    if (p == end) {
        used(end);
        return Fail(IMA_ERR_INCOMPLETE, static_cast<FLD*>(nullptr));
    }
    const size_t nameLength = static_cast<size_t>(p - name);
    ++p;
    while (p < end && IsBlank(*p)) {
        ++p;
    }
    const char* body = p;
    const char* fieldEnd = nullptr;
    for (const char* q = body; q + 1 < end; ++q) {
        if (q[0] == '\r' && q[1] == '\n' && (q + 2 == end || !IsBlank(q[2]))) {
            fieldEnd = q + 2;
            break;
        }
    }
    if (!fieldEnd) {
        used(end);
        return Fail(IMA_ERR_INCOMPLETE, static_cast<FLD*>(nullptr));
    }
    used(fieldEnd);
    auto* field = static_cast<FLD*>(Alloc(offsetof(FLD, szName) + nameLength + 1, true));
    if (!field) {
        return Fail(IMA_ERR_MEMORY, static_cast<FLD*>(nullptr));
    }
    std::memcpy(field->szName, name, nameLength);
    field->szName[nameLength] = '\0';
    field->fld = ImaGetRegisteredHeaderFieldId(field->szName);
    field->pszRawBody = CopyText(body, static_cast<unsigned>(fieldEnd - body));
    if (!field->pszRawBody) {
        ImaDestroyField(field);
        return Fail(IMA_ERR_MEMORY, static_cast<FLD*>(nullptr));
    }
    if (!(body[0] == '\r' && body[1] == '\n') && !ImaCookFieldBody(field)) {
        const unsigned error = ImaGetLastError();
        ImaDestroyField(field);
        return Fail(error ? error : IMA_ERR_SYNTAX, static_cast<FLD*>(nullptr));
    }
    if (flags & IMM_NORAWBODIES) {
        Free(field->pszRawBody);
        field->pszRawBody = nullptr;
    }
    if (flags & IMM_NOCOOKEDBODIES) {
        Free(field->pszBody);
        field->pszBody = nullptr;
    }
    if (flags & IMM_NOLEXLISTS) {
        ImaDestroyLexicalList(field->plex);
        field->plex = nullptr;
    }
    return field;
}

IMAAPI int ImaDestroyField(FLD* pfld)
{
    if (!pfld) {
        return 0;
    }
    Free(pfld->pszBody);
    Free(pfld->pszRawBody);
    Free(pfld->pvParsed);
    ImaDestroyLexicalList(pfld->plex);
    Free(pfld);
    return 1;
}

IMAAPI char* ImaUnfoldFieldBody(const char* text)
{
    if (!text) {
        return nullptr;
    }
    CDsz out;
    const char* p = text;
    while (const char* crlf = ImaFindCRLF(p, IMA_ZT)) {
        if (!ImaAddDsz(&out, p, static_cast<unsigned>(crlf - p))) {
            return Fail(IMA_ERR_MEMORY, static_cast<char*>(nullptr));
        }
        p = crlf + 2;
        if (IsBlank(*p)) {
            ++p;
        }
    }
    return out.size() ? out.Release() : nullptr;
}

IMAAPI LEX* ImaCreateLexicalList(const char* text)
{
    if (!text) {
        return nullptr;
    }
    CTokenizer tokenizer(text);
    return tokenizer.Run();
}

IMAAPI void ImaDestroyLexicalList(LEX* plex)
{
    while (plex) {
        LEX* next = plex->plexNext;
        Free(plex);
        plex = next;
    }
}

IMAAPI LEX* ImaSkipLexicalComments(LEX* plex) { return const_cast<LEX*>(NextNonComment(plex)); }

IMAAPI char* ImaMakeCanonicalFieldBody(const LEX* plex)
{
    CDsz out;
    for (const LEX* token = plex; token; token = token->plexNext) {
        if (token != plex && (token->fs & LEX_LWSP) && !ImaAddDsz(&out, " ", 1)) {
            return Fail(IMA_ERR_MEMORY, static_cast<char*>(nullptr));
        }
        bool ok;
        switch (token->fs & LEX_KINDMASK) {
        case LEX_SPECIAL:
        case LEX_ATOM:
            ok = ImaAddDsz(&out, token->sz, IMA_ZT) != 0;
            break;
        case LEX_QUOTED:
            ok = AddEnclosed(&out, '"', '"', token->sz);
            break;
        case LEX_DOMAINLITERAL:
            ok = AddEnclosed(&out, '[', ']', token->sz);
            break;
        case LEX_COMMENT:
            ok = AddEnclosed(&out, '(', ')', token->sz);
            break;
        default:
            return Fail(IMA_ERR_SYNTAX, static_cast<char*>(nullptr));
        }
        if (!ok) {
            return Fail(IMA_ERR_MEMORY, static_cast<char*>(nullptr));
        }
    }
    char* text = out.Release();
    return text ? text : CopyText("", 0);
}

IMAAPI int ImaCookFieldBody(FLD* pfld)
{
    if (!pfld) {
        return Fail(IMA_ERR_ARG, 0);
    }
    if (!pfld->pszRawBody) {
        return 0;
    }
    Free(pfld->pszBody);
    pfld->pszBody = nullptr;
    ImaDestroyLexicalList(pfld->plex);
    pfld->plex = nullptr;
    pfld->pszBody = ImaUnfoldFieldBody(pfld->pszRawBody);
    if (!pfld->pszBody) {
        return 0;
    }
    unsigned error = IMA_OK;
    if (pfld->fld >= 1 && pfld->fld <= 0x7FFF) {
        pfld->plex = ImaCreateLexicalList(pfld->pszBody);
        error = ImaGetLastError();
        if (!pfld->plex) {
            return 0;
        }
        char* canonical = ImaMakeCanonicalFieldBody(pfld->plex);
        if (!canonical) {
            return 0;
        }
        Free(pfld->pszBody);
        pfld->pszBody = canonical;
        for (const LEX* token = pfld->plex; token; token = token->plexNext) {
            pfld->fs |= static_cast<uint16_t>(token->fs & 0xFF00);
        }
    } else {
        char* decoded = ImaDecodeFieldString(pfld->pszBody);
        if (!decoded) {
            return 0;
        }
        if (ImaGetLastError() != IMA_OK) {
            pfld->fs |= FLD_DECODEFAILED;
        }
        if (decoded != pfld->pszBody) {
            Free(pfld->pszBody);
            pfld->pszBody = decoded;
            pfld->fs |= FLD_DECODED;
        }
    }
    if (auto parser = reinterpret_cast<IMAFIELDPARSER>(ImaGetRegisteredHeaderFieldPtr(pfld->fld))) {
        parser(pfld);
    }
    ImaSetLastError(error);
    return 1;
}

IMAAPI LEX* ImaGetLexicalList(FLD* pfld, int* pfCreated)
{
    if (pfCreated) {
        *pfCreated = 0;
    }
    if (!pfld) {
        return Fail(IMA_ERR_ARG, static_cast<LEX*>(nullptr));
    }
    if (pfld->plex) {
        return pfld->plex;
    }
    if (pfld->pszBody) {
        pfld->plex = ImaCreateLexicalList(pfld->pszBody);
    } else if (pfld->pszRawBody) {
        CText unfolded(ImaUnfoldFieldBody(pfld->pszRawBody));
        pfld->plex = ImaCreateLexicalList(unfolded.get());
    } else {
        return Fail(IMA_ERR_SYNTAX, static_cast<LEX*>(nullptr));
    }
    if (pfld->plex && pfCreated) {
        *pfCreated = 1;
    }
    return pfld->plex;
}

IMAAPI const char* ImaGetFieldAttrValue(FLD* pfld, const char* attribute)
{
    if (!pfld || !attribute || !pfld->plex) {
        return nullptr;
    }
    const LEX* first = NextNonComment(pfld->plex);
    if (!first) {
        return nullptr;
    }
    for (const LEX* token = first->plexNext; token; token = token->plexNext) {
        if ((token->fs & LEX_KINDMASK) == LEX_SPECIAL && token->sz[0] == ';') {
            const LEX* next = NextNonComment(token->plexNext);
            if (next && (next->fs & LEX_KINDMASK) == LEX_ATOM) {
                if (const char* value = ImaGetLexicalAttrValue(const_cast<LEX*>(next), attribute)) {
                    return value;
                }
            }
        }
    }
    return nullptr;
}

IMAAPI const char* ImaGetLexicalAttrValue(LEX* plex, const char* attribute)
{
    if (!plex || !attribute) {
        return nullptr;
    }
    const size_t length = std::strlen(attribute);
    if (std::strlen(plex->sz) < length || !ImaIsEqPch(plex->sz, attribute, static_cast<unsigned>(length))) {
        return nullptr;
    }
    if (plex->sz[length]) {
        return plex->sz + length;
    }
    const LEX* next = NextNonComment(plex->plexNext);
    return next && (next->fs & LEX_KINDMASK) == LEX_QUOTED ? next->sz : nullptr;
}

IMAAPI char* ImaDecodeFieldString(char* text)
{
    ClearError();
    if (!text) {
        return nullptr;
    }
    if (!std::strstr(text, "=?")) {
        return text;
    }
    constexpr size_t kMaxWord = 152;
    CDsz out;
    unsigned error = IMA_OK;
    const char* p = text;
    bool ok = true;
    for (;;) {
        const char* start = std::strstr(p, "=?");
        const char* charsetEnd = start ? std::strchr(start + 2, '?') : nullptr;
        const bool encodingOk = charsetEnd && charsetEnd[1] && charsetEnd[2] == '?';
        const char* wordEnd = encodingOk ? std::strstr(charsetEnd + 3, "?=") : nullptr;
        if (!wordEnd) {
            ok = ImaAddDsz(&out, p, IMA_ZT) != 0;
            break;
        }
        wordEnd += 2;
        ok = ImaAddDsz(&out, p, static_cast<unsigned>(start - p)) != 0;
        const size_t wordLength = static_cast<size_t>(wordEnd - start);
        const char encoding = charsetEnd[1];
        const bool known = encoding == 'B' || encoding == 'b' || encoding == 'Q' || encoding == 'q';
        bool decoded = false;
        if (ok && wordLength > kMaxWord) {
            error = IMA_ERR_INCOMPLETE;
        } else if (ok && known) {
            CDsz bytes;
            const char* encoded = charsetEnd + 3;
            if (DecodeWord(encoding, encoded, static_cast<unsigned>(wordEnd - 2 - encoded), bytes.get())) {
                char charset[kMaxWord];
                const size_t charsetLength = static_cast<size_t>(charsetEnd - start - 2);
                std::memcpy(charset, start + 2, charsetLength);
                charset[charsetLength] = '\0';
                // An RFC 2231 language suffix names no charset of its own.
                if (char* star = std::strchr(charset, '*')) {
                    *star = '\0';
                }
                if (bytes.size() > 0) {
                    ImaConvertFromCharset(bytes.get()->psz, bytes.size(), ImaGetRegisteredCharsetId(charset));
                }
                ok = ImaAddDsz(&out, bytes.c_str(), bytes.size()) != 0;
                decoded = true;
            } else {
                error = IMA_ERR_SYNTAX;
            }
        }
        if (ok && !decoded) {
            ok = ImaAddDsz(&out, start, static_cast<unsigned>(wordLength)) != 0;
        }
        if (!ok) {
            break;
        }
        p = wordEnd;
    }
    if (!ok) {
        return Fail(IMA_ERR_MEMORY, static_cast<char*>(nullptr));
    }
    char* result = out.Release();
    if (!result && !(result = CopyText("", 0))) {
        return Fail(IMA_ERR_MEMORY, static_cast<char*>(nullptr));
    }
    ImaSetLastError(error);
    return result;
}

IMAAPI char* ImaEncodeFieldString(char* text, uint16_t charset)
{
    ClearError();
    if (!text) {
        return nullptr;
    }
    const size_t length = std::strlen(text);
    if (length == 0) {
        return text;
    }
    size_t printable = 0;
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        printable += c >= 0x20 && c <= 0x7E ? 1 : 0;
    }
    const char letter = printable * 2 > length ? 'Q' : 'B';
    const char* name = ImaGetRegisteredCharsetStr(charset);
    if (!name) {
        return Fail(IMA_ERR_UNREGISTERED, static_cast<char*>(nullptr));
    }
    char prefix[80];
    const int prefixLength = ImaFormat(prefix, sizeof prefix, "=?%s?%c?", name, letter);
    if (prefixLength < 0 || prefixLength >= 70) {
        return Fail(IMA_ERR_INCOMPLETE, static_cast<char*>(nullptr));
    }
    const unsigned budget = 74u - static_cast<unsigned>(prefixLength);
    CDsz out;
    const char* p = text;
    size_t remaining = length;
    bool ok = true;
    while (ok && remaining > 0) {
        char chunk[80];
        unsigned n = 0;
        if (letter == 'B') {
            const unsigned take = static_cast<unsigned>(std::min<size_t>(remaining, budget / 4 * 3));
            const char* src = p;
            unsigned left = take;
            n = ImaEncodeBase64(&src, &left, chunk, budget);
            p += take;
            remaining -= take;
        } else {
            size_t used = 0;
            size_t usedAtBlank = 0;
            unsigned nAtBlank = 0;
            while (used < remaining) {
                const auto c = static_cast<unsigned char>(p[used]);
                const bool plain = c >= 0x21 && c <= 0x7E && c != '=' && c != '?' && c != '_';
                const unsigned width = c == ' ' || plain ? 1 : 3;
                if (n + width > budget) {
                    break;
                }
                if (c == ' ') {
                    chunk[n++] = '_';
                } else if (plain) {
                    chunk[n++] = static_cast<char>(c);
                } else {
                    n += static_cast<unsigned>(ImaFormat(chunk + n, 4, "=%02X", c));
                }
                ++used;
                if (c == ' ') {
                    usedAtBlank = used;
                    nAtBlank = n;
                }
            }
            if (used < remaining && usedAtBlank > 0) {
                used = usedAtBlank;
                n = nAtBlank;
            }
            p += used;
            remaining -= used;
        }
        chunk[n] = '\0';
        if (out.size() > 0) {
            ok = ImaAddDsz(&out, "\r\n\t", 3) != 0;
        }
        ok = ok && ImaAddDsz(&out, prefix, static_cast<unsigned>(prefixLength)) &&
             ImaAddDszFormat(&out, "%s?=", chunk);
    }
    if (!ok) {
        return Fail(IMA_ERR_MEMORY, static_cast<char*>(nullptr));
    }
    return out.Release();
}

IMAAPI char* ImaMakeRawFieldString(IMM* pimm, char* text)
{
    if (!pimm || !text) {
        return Fail(IMA_ERR_ARG, static_cast<char*>(nullptr));
    }
    if (!*text || ImaIsAscii(text, IMA_ZT)) {
        return text;
    }
    CText copy(CopyText(text));
    if (!copy.get()) {
        return Fail(IMA_ERR_MEMORY, static_cast<char*>(nullptr));
    }
    ImaConvertToCharset(copy.get(), IMA_ZT, pimm->conCharsetDefault);
    if (ImaIsAscii(copy.get(), IMA_ZT) || (pimm->fl & IMM_8BITHEADERS)) {
        return copy.Release();
    }
    if (!(pimm->fl & IMM_MIME)) {
        return Fail(IMA_ERR_SYNTAX, static_cast<char*>(nullptr));
    }
    return ImaEncodeFieldString(copy.get(), pimm->conCharsetDefault);
}

IMAAPI void ImaDumpLexicalList(const LEX* plex, const char* prefix)
{
    for (; plex; plex = plex->plexNext) {
        ImaLog("%s plex=[%08p] plex->plexNext=[%08p] %s %s '%s'", prefix ? prefix : "", plex, plex->plexNext,
               (plex->fs & LEX_LWSP) ? "LWSP" : "    ", LexKindName(plex->fs), plex->sz);
    }
}

}  // extern "C"
