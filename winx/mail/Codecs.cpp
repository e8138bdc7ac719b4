// The content codecs: Base64, quoted-printable and uuencode, each encoding
// and decoding through the caller's fixed buffers in resumable calls. None
// allocates, writes line ends of its own making or terminates its output.

#include "mail/ImaInternal.h"

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHexDigits[] = "0123456789ABCDEF";

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

char UUChar(unsigned value) { return value == 0 ? '`' : static_cast<char>(0x20 + (value & 0x3F)); }

bool IsUUChar(char c) { return c >= 0x20 && c <= 0x60; }

unsigned UUValue(char c) { return static_cast<unsigned>(c - 0x20) & 0x3F; }

// The common start of the six codecs: checks, clears the last error and
// resolves a length of IMA_ZT. False when the call must return 0: on a bad
// argument (error 1) or an empty source (nothing to produce, no error).
bool Begin(const char** ppSrc, unsigned* pcbSrc, const char* out, unsigned cbOut, unsigned minimum)
{
    if (!ppSrc || !*ppSrc || !pcbSrc || !out || cbOut < minimum) {
        ImaSetLastError(IMA_ERR_ARG);
        return false;
    }
    ima::ClearError();
    if (*pcbSrc == IMA_ZT) {
        *pcbSrc = static_cast<unsigned>(std::strlen(*ppSrc));
    }
    return *pcbSrc != 0;
}

// Where a failing call leaves its source: as it was when the call began.
unsigned Refuse(unsigned code) { return ima::Fail(code, 0u); }

using Byte = unsigned char;

}  // namespace

extern "C" {

IMAAPI unsigned ImaEncodeBase64(const char** ppSrc, unsigned* pcbSrc, char* out, unsigned cbOut)
{
    if (!Begin(ppSrc, pcbSrc, out, cbOut, 4)) {
        return 0;
    }
    auto src = reinterpret_cast<const Byte*>(*ppSrc);
    unsigned remaining = *pcbSrc;
    unsigned n = 0;
    while (remaining >= 3 && n + 4 <= cbOut) {
        out[n++] = kBase64Alphabet[src[0] >> 2];
        out[n++] = kBase64Alphabet[((src[0] & 3) << 4) | (src[1] >> 4)];
        out[n++] = kBase64Alphabet[((src[1] & 15) << 2) | (src[2] >> 6)];
        out[n++] = kBase64Alphabet[src[2] & 63];
        src += 3;
        remaining -= 3;
    }
    if (remaining > 0 && remaining < 3 && n + 4 <= cbOut) {
        const Byte second = remaining == 2 ? src[1] : 0;
        out[n++] = kBase64Alphabet[src[0] >> 2];
        out[n++] = kBase64Alphabet[((src[0] & 3) << 4) | (second >> 4)];
        out[n++] = remaining == 2 ? kBase64Alphabet[(second & 15) << 2] : '=';
        out[n++] = '=';
        src += remaining;
        remaining = 0;
    }
    *ppSrc = reinterpret_cast<const char*>(src);
    *pcbSrc = remaining;
    return n;
}

IMAAPI unsigned ImaDecodeBase64(const char** ppSrc, unsigned* pcbSrc, char* out, unsigned cbOut)
{
    if (!Begin(ppSrc, pcbSrc, out, cbOut, 3)) {
        return 0;
    }
    const char* src = *ppSrc;
    unsigned remaining = *pcbSrc;
    if (remaining % 4 != 0) {
        return Refuse(IMA_ERR_INCOMPLETE);
    }
    unsigned n = 0;
    while (remaining > 0) {
        int values[4];
        unsigned bytes = 3;
        const bool last = remaining == 4;
        for (int i = 0; i < 4; ++i) {
            values[i] = Base64Value(src[i]);
        }
        if (values[0] < 0 || values[1] < 0) {
            return Refuse(IMA_ERR_SYNTAX);
        }
        if (last && src[2] == '=') {
            bytes = 1;
        } else if (last && src[3] == '=') {
            bytes = 2;
            if (values[2] < 0) {
                return Refuse(IMA_ERR_SYNTAX);
            }
        } else if (values[2] < 0 || values[3] < 0) {
            return Refuse(IMA_ERR_SYNTAX);
        }
        if (n + bytes > cbOut) {
            break;
        }
        out[n++] = static_cast<char>((values[0] << 2) | (values[1] >> 4));
        if (bytes > 1) {
            out[n++] = static_cast<char>(((values[1] & 15) << 4) | (values[2] >> 2));
        }
        if (bytes > 2) {
            out[n++] = static_cast<char>(((values[2] & 3) << 6) | values[3]);
        }
        src += 4;
        remaining -= 4;
    }
    *ppSrc = src;
    *pcbSrc = remaining;
    return n;
}

IMAAPI unsigned ImaEncodeQtdPrn(const char** ppSrc, unsigned* pcbSrc, char* out, unsigned cbOut)
{
    if (!Begin(ppSrc, pcbSrc, out, cbOut, 3)) {
        return 0;
    }
    const char* src = *ppSrc;
    unsigned remaining = *pcbSrc;
    unsigned n = 0;
    // The last blank or tab written literally: where a soft break may cut.
    unsigned blankAt = 0;
    const char* afterBlank = nullptr;
    bool lastLiteralBlank = false;
    while (remaining > 0) {
        if (remaining >= 2 && src[0] == '\r' && src[1] == '\n') {
            src += 2;
            remaining -= 2;
            break;
        }
        if (n >= cbOut - 3) {
            if (afterBlank) {
                remaining -= static_cast<unsigned>(afterBlank - src);
                src = afterBlank;
                n = blankAt + 1;
            }
            out[n++] = '=';
            *ppSrc = src;
            *pcbSrc = remaining;
            return n;
        }
        const auto c = static_cast<Byte>(*src);
        lastLiteralBlank = false;
        if (c >= 0x21 && c <= 0x7E && c != '=') {
            out[n++] = static_cast<char>(c);
        } else if (c == ' ' || c == '\t') {
            blankAt = n;
            out[n++] = static_cast<char>(c);
            afterBlank = src + 1;
            lastLiteralBlank = true;
        } else {
            out[n++] = '=';
            out[n++] = kHexDigits[c >> 4];
            out[n++] = kHexDigits[c & 15];
        }
        ++src;
        --remaining;
    }
    if (lastLiteralBlank) {
        const auto blank = static_cast<Byte>(out[n - 1]);
        out[n - 1] = '=';
        out[n++] = kHexDigits[blank >> 4];
        out[n++] = kHexDigits[blank & 15];
    }
    *ppSrc = src;
    *pcbSrc = remaining;
    return n;
}

IMAAPI unsigned ImaDecodeQtdPrn(const char** ppSrc, unsigned* pcbSrc, char* out, unsigned cbOut)
{
    if (!Begin(ppSrc, pcbSrc, out, cbOut, 3)) {
        return 0;
    }
    const char* src = *ppSrc;
    unsigned remaining = *pcbSrc;
    unsigned n = 0;
    auto skipLineEnds = [&] {
        while (remaining > 0 && (*src == '\r' || *src == '\n' || *src == ' ' || *src == '\t')) {
            ++src;
            --remaining;
        }
    };
    while (remaining > 0) {
        if (n >= cbOut - 2) {
            break;
        }
        const char c = *src;
        if (c == '=') {
            unsigned k = 1;
            while (k < remaining && (src[k] == ' ' || src[k] == '\t')) {
                ++k;
            }
            if (k == remaining || src[k] == '\r' || src[k] == '\n') {
                src += k;
                remaining -= k;
                skipLineEnds();
                break;
            }
            const int high = remaining >= 3 ? HexValue(src[1]) : -1;
            const int low = remaining >= 3 ? HexValue(src[2]) : -1;
            if (high < 0 || low < 0) {
                return Refuse(IMA_ERR_SYNTAX);
            }
            out[n++] = static_cast<char>((high << 4) | low);
            src += 3;
            remaining -= 3;
        } else if (c == '\r' || c == '\n') {
            out[n++] = '\r';
            out[n++] = '\n';
            skipLineEnds();
            break;
        } else {
            out[n++] = c;
            ++src;
            --remaining;
        }
    }
    *ppSrc = src;
    *pcbSrc = remaining;
    return n;
}

IMAAPI unsigned ImaUUEncode(const char** ppSrc, unsigned* pcbSrc, char* out, unsigned cbOut)
{
    if (!Begin(ppSrc, pcbSrc, out, cbOut, 4)) {
        return 0;
    }
    auto src = reinterpret_cast<const Byte*>(*ppSrc);
    const unsigned remaining = *pcbSrc;
    // A line carries at most 63 bytes: its length must fit one character.
    unsigned groups = (cbOut - 1) / 4;
    if (groups > 21) {
        groups = 21;
    }
    unsigned take;
    if (remaining / 3 <= groups) {
        take = remaining / 3 * 3;
        if (remaining % 3 != 0 && 1 + 4 * (remaining / 3) + 4 <= cbOut && remaining / 3 < 21) {
            take = remaining;
        }
    } else {
        take = groups * 3;
    }
    if (take == 0) {
        // Not even one group fits: a line of length 0 would end the data.
        return 0;
    }
    unsigned n = 0;
    out[n++] = UUChar(take);
    for (unsigned i = 0; i < take; i += 3) {
        const Byte b0 = src[i];
        const Byte b1 = i + 1 < take ? src[i + 1] : 0;
        const Byte b2 = i + 2 < take ? src[i + 2] : 0;
        out[n++] = UUChar(b0 >> 2);
        out[n++] = UUChar(((b0 & 3) << 4) | (b1 >> 4));
        out[n++] = i + 1 < take ? UUChar(((b1 & 15) << 2) | (b2 >> 6)) : '`';
        out[n++] = i + 2 < take ? UUChar(b2 & 63) : '`';
    }
    *ppSrc = reinterpret_cast<const char*>(src + take);
    *pcbSrc = remaining - take;
    return n;
}

IMAAPI unsigned ImaUUDecode(const char** ppSrc, unsigned* pcbSrc, char* out, unsigned cbOut)
{
    if (!Begin(ppSrc, pcbSrc, out, cbOut, 3)) {
        return 0;
    }
    const char* src = *ppSrc;
    unsigned remaining = *pcbSrc;
    auto consumeAll = [&] {
        *ppSrc = src + remaining;
        *pcbSrc = 0;
        return 0u;
    };
    if (!IsUUChar(src[0])) {
        return consumeAll();
    }
    unsigned count = UUValue(src[0]);
    if (count == 0) {
        return consumeAll();
    }
    ++src;
    --remaining;
    unsigned n = 0;
    while (count > 0) {
        const unsigned bytes = count >= 3 ? 3 : count;
        const unsigned chars = bytes + 1;
        if (remaining < chars) {
            return Refuse(IMA_ERR_INCOMPLETE);
        }
        for (unsigned i = 0; i < chars; ++i) {
            if (!IsUUChar(src[i])) {
                return Refuse(IMA_ERR_SYNTAX);
            }
        }
        if (n + bytes > cbOut) {
            *ppSrc = src;
            *pcbSrc = remaining;
            return n;
        }
        const unsigned v0 = UUValue(src[0]);
        const unsigned v1 = UUValue(src[1]);
        const unsigned v2 = chars > 2 ? UUValue(src[2]) : 0;
        const unsigned v3 = chars > 3 ? UUValue(src[3]) : 0;
        out[n++] = static_cast<char>((v0 << 2) | (v1 >> 4));
        if (bytes > 1) {
            out[n++] = static_cast<char>(((v1 & 15) << 4) | (v2 >> 2));
        }
        if (bytes > 2) {
            out[n++] = static_cast<char>(((v2 & 3) << 6) | v3);
        }
        src += chars;
        remaining -= chars;
        count -= bytes;
    }
    // What follows the last group is padding.
    src += remaining;
    remaining = 0;
    *ppSrc = src;
    *pcbSrc = remaining;
    return n;
}

}  // extern "C"
