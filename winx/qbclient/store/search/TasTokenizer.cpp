#include "qbclient/store/search/TasTokenizer.h"

#include <sqlite3.h>

#include <cstring>

namespace {

// The payload bits of lead bytes 0xC0 to 0xFF.
unsigned LeadPayload(unsigned char lead)
{
    if (lead < 0xE0) {
        return lead & 0x1F;
    }
    if (lead < 0xF0) {
        return lead & 0x0F;
    }
    if (lead < 0xF8) {
        return lead & 0x07;
    }
    if (lead < 0xFC) {
        return lead & 0x03;
    }
    if (lead < 0xFE) {
        return lead & 0x01;
    }
    return 0;
}

const sqlite3_tokenizer_module kTasModule = {
    0, tasCreate, tasDestroy, tasOpen, tasClose, tasNext,
};

TasTokenizerCursor* AsCursor(sqlite3_tokenizer_cursor* cursor)
{
    return reinterpret_cast<TasTokenizerCursor*>(cursor);
}

char32_t SeparatorOf(const TasTokenizerCursor& cursor)
{
    return reinterpret_cast<const TasTokenizer*>(cursor.base.pTokenizer)->separator;
}

}  // namespace

char32_t ReadLenientUtf8(const unsigned char*& p, const unsigned char* end)
{
    char32_t c = *p++;
    if (c < 0xC0) {
        return c;
    }
    c = LeadPayload(static_cast<unsigned char>(c));
    while (p < end && (*p & 0xC0) == 0x80) {
        c = (c << 6) + (*p++ & 0x3F);
    }
    if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE) {
        c = 0xFFFD;
    }
    return c;
}

const sqlite3_tokenizer_module* GetTasTokenizerModule()
{
    return &kTasModule;
}

int tasCreate(int argc, const char* const* argv, sqlite3_tokenizer** ppTokenizer)
{
    auto* tokenizer = static_cast<TasTokenizer*>(sqlite3_malloc(sizeof(TasTokenizer)));
    if (!tokenizer) {
        return SQLITE_NOMEM;
    }
    std::memset(tokenizer, 0, sizeof(*tokenizer));
    tokenizer->separator = kTasTermSeparator;
    if (argc >= 2 && argv && argv[1]) {
        tokenizer->separator = static_cast<unsigned char>(argv[1][0]);
    }
    *ppTokenizer = &tokenizer->base;
    return SQLITE_OK;
}

int tasDestroy(sqlite3_tokenizer* pTokenizer)
{
    sqlite3_free(pTokenizer);
    return SQLITE_OK;
}

int tasOpen(sqlite3_tokenizer*, const char* pInput, int nBytes, sqlite3_tokenizer_cursor** ppCursor)
{
    auto* cursor = static_cast<TasTokenizerCursor*>(sqlite3_malloc(sizeof(TasTokenizerCursor)));
    if (!cursor) {
        return SQLITE_NOMEM;
    }
    std::memset(cursor, 0, sizeof(*cursor));
    cursor->input = reinterpret_cast<const unsigned char*>(pInput);
    if (!pInput) {
        cursor->inputBytes = 0;
    } else if (nBytes < 0) {
        cursor->inputBytes = static_cast<int>(std::strlen(pInput));
    } else {
        cursor->inputBytes = nBytes;
    }
    *ppCursor = &cursor->base;
    return SQLITE_OK;
}

int tasClose(sqlite3_tokenizer_cursor* pCursor)
{
    TasTokenizerCursor* cursor = AsCursor(pCursor);
    sqlite3_free(cursor->tokenBuffer);
    sqlite3_free(cursor);
    return SQLITE_OK;
}

int tasNext(sqlite3_tokenizer_cursor* pCursor, const char** ppToken, int* pnBytes, int* piStartOffset,
            int* piEndOffset, int* piPosition)
{
    TasTokenizerCursor& cursor = *AsCursor(pCursor);
    const char32_t separator = SeparatorOf(cursor);
    const unsigned char* const end = cursor.input + cursor.inputBytes;

    while (cursor.offset < cursor.inputBytes) {
        const unsigned char* p = cursor.input + cursor.offset;
        if (ReadLenientUtf8(p, end) != separator) {
            break;
        }
        cursor.offset = static_cast<int>(p - cursor.input);
    }
    if (cursor.offset >= cursor.inputBytes) {
        return SQLITE_DONE;
    }

    const int start = cursor.offset;
    while (cursor.offset < cursor.inputBytes) {
        const unsigned char* p = cursor.input + cursor.offset;
        if (ReadLenientUtf8(p, end) == separator) {
            break;
        }
        cursor.offset = static_cast<int>(p - cursor.input);
    }

    const int length = cursor.offset - start;
    if (length > cursor.tokenBufferSize) {
        const int newSize = length + 20;
        auto* grown = static_cast<char*>(sqlite3_realloc(cursor.tokenBuffer, newSize));
        if (!grown) {
            return SQLITE_NOMEM;
        }
        cursor.tokenBuffer = grown;
        cursor.tokenBufferSize = newSize;
    }
    std::memcpy(cursor.tokenBuffer, cursor.input + start, static_cast<size_t>(length));

    *ppToken = cursor.tokenBuffer;
    *pnBytes = length;
    *piStartOffset = start;
    *piEndOffset = cursor.offset;
    *piPosition = cursor.tokenIndex++;
    return SQLITE_OK;
}
