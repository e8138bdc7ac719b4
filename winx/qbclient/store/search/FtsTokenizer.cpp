#include "qbclient/store/search/FtsTokenizer.h"

#include "qbclient/store/sql/SQLiteExtras.h"

#include <sqlite3.h>

#include <cstring>

namespace {

struct FtsCursor {
    sqlite3_tokenizer_cursor base;
    const unsigned char* input;  // owned by SQLite
    int inputBytes;
    int offset;                  // byte offset of the next unread character
    int position;                // tokens returned so far
    char* token;                 // the folded token (sqlite3_realloc)
    int tokenCapacity;
};

enum class CharClass { Other, Word, Cjk, Accent };

// ASCII, most of any text, needs no Unicode tables: its letters and
// digits are its only word characters, and none is CJK or an accent.
bool IsAsciiWordChar(char32_t codePoint)
{
    return (codePoint >= 'a' && codePoint <= 'z') || (codePoint >= 'A' && codePoint <= 'Z') ||
           (codePoint >= '0' && codePoint <= '9');
}

CharClass Classify(char32_t codePoint)
{
    if (codePoint < 0x80)
        return IsAsciiWordChar(codePoint) ? CharClass::Word : CharClass::Other;
    const int value = static_cast<int>(codePoint);
    if (sqlite3QbUnicodeIsAlphanum(value) > 0)
        return sqlite3QbUnicodeIsCJK(value) > 0 ? CharClass::Cjk : CharClass::Word;
    // A combining accent folds to nothing when diacritics are removed.
    if (codePoint >= 0x80 && sqlite3FtsUnicodeFold(value, 1) == 0)
        return CharClass::Accent;
    return CharClass::Other;
}

// Room for `needed` bytes of token; false when memory runs out.
bool ReserveToken(FtsCursor& cursor, int needed)
{
    if (needed <= cursor.tokenCapacity)
        return true;
    const int capacity = needed * 2 + 32;
    auto* grown = static_cast<char*>(sqlite3_realloc(cursor.token, capacity));
    if (!grown)
        return false;
    cursor.token = grown;
    cursor.tokenCapacity = capacity;
    return true;
}

bool AppendUtf8(FtsCursor& cursor, int& length, char32_t codePoint)
{
    if (!ReserveToken(cursor, length + 4))
        return false;
    char* out = cursor.token + length;
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        length += 1;
    } else if (codePoint < 0x800) {
        out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        length += 2;
    } else if (codePoint < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        length += 3;
    } else {
        out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
        out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
        length += 4;
    }
    return true;
}

// Appends the run [from, to) of ASCII letters and digits in lower case, at
// once: a word of a long text is mostly such a run.
bool AppendAsciiRun(FtsCursor& cursor, int& length, const unsigned char* from, const unsigned char* to)
{
    const int count = static_cast<int>(to - from);
    if (!ReserveToken(cursor, length + count))
        return false;
    char* out = cursor.token + length;
    for (const unsigned char* p = from; p < to; ++p)
        *out++ = static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p + ('a' - 'A') : *p);
    length += count;
    return true;
}

// Appends the folded form of the code point (nothing for an accent).
bool AppendFolded(FtsCursor& cursor, int& length, char32_t codePoint)
{
    if (codePoint < 0x80)
        return AppendUtf8(cursor, length, codePoint >= 'A' && codePoint <= 'Z' ? codePoint + ('a' - 'A') : codePoint);
    const int folded = sqlite3FtsUnicodeFold(static_cast<int>(codePoint), 1);
    return folded == 0 || AppendUtf8(cursor, length, static_cast<char32_t>(folded));
}

int ftsCreate(int, const char* const*, sqlite3_tokenizer** ppTokenizer)
{
    auto* tokenizer = static_cast<sqlite3_tokenizer*>(sqlite3_malloc(sizeof(sqlite3_tokenizer)));
    if (!tokenizer)
        return SQLITE_NOMEM;
    std::memset(tokenizer, 0, sizeof(*tokenizer));
    *ppTokenizer = tokenizer;
    return SQLITE_OK;
}

int ftsDestroy(sqlite3_tokenizer* pTokenizer)
{
    sqlite3_free(pTokenizer);
    return SQLITE_OK;
}

int ftsOpen(sqlite3_tokenizer*, const char* pInput, int nBytes, sqlite3_tokenizer_cursor** ppCursor)
{
    auto* cursor = static_cast<FtsCursor*>(sqlite3_malloc(sizeof(FtsCursor)));
    if (!cursor)
        return SQLITE_NOMEM;
    std::memset(cursor, 0, sizeof(*cursor));
    cursor->input = reinterpret_cast<const unsigned char*>(pInput);
    cursor->inputBytes = !pInput ? 0 : nBytes < 0 ? static_cast<int>(std::strlen(pInput)) : nBytes;
    *ppCursor = &cursor->base;
    return SQLITE_OK;
}

int ftsClose(sqlite3_tokenizer_cursor* pCursor)
{
    auto* cursor = reinterpret_cast<FtsCursor*>(pCursor);
    sqlite3_free(cursor->token);
    sqlite3_free(cursor);
    return SQLITE_OK;
}

int ftsNext(sqlite3_tokenizer_cursor* pCursor, const char** ppToken, int* pnBytes, int* piStartOffset,
            int* piEndOffset, int* piPosition)
{
    FtsCursor& cursor = *reinterpret_cast<FtsCursor*>(pCursor);
    const unsigned char* const end = cursor.input + cursor.inputBytes;
    for (;;) {
        // Skip to the next word or CJK character.
        const unsigned char* p = cursor.input + cursor.offset;
        const unsigned char* start = p;
        char32_t codePoint = 0;
        CharClass kind = CharClass::Other;
        while (p < end) {
            start = p;
            codePoint = ReadLenientUtf8(p, end);
            kind = Classify(codePoint);
            if (kind == CharClass::Word || kind == CharClass::Cjk)
                break;
        }
        if (kind != CharClass::Word && kind != CharClass::Cjk) {
            cursor.offset = cursor.inputBytes;
            return SQLITE_DONE;
        }
        int length = 0;
        if (!AppendFolded(cursor, length, codePoint))
            return SQLITE_NOMEM;
        const unsigned char* tokenEnd = p;
        if (kind == CharClass::Word) {
            while (p < end) {
                const unsigned char* run = p;
                while (run < end && *run < 0x80 && IsAsciiWordChar(*run))
                    ++run;
                if (run != p) {
                    if (!AppendAsciiRun(cursor, length, p, run))
                        return SQLITE_NOMEM;
                    p = run;
                    tokenEnd = p;
                    continue;
                }
                const unsigned char* next = p;
                const char32_t following = ReadLenientUtf8(next, end);
                const CharClass followingKind = Classify(following);
                if (followingKind != CharClass::Word && followingKind != CharClass::Accent)
                    break;
                if (!AppendFolded(cursor, length, following))
                    return SQLITE_NOMEM;
                p = next;
                tokenEnd = p;
            }
        } else {
            // An accent on a CJK character belongs to it.
            while (p < end) {
                const unsigned char* next = p;
                if (Classify(ReadLenientUtf8(next, end)) != CharClass::Accent)
                    break;
                p = next;
                tokenEnd = p;
            }
        }
        cursor.offset = static_cast<int>(tokenEnd - cursor.input);
        if (length == 0)
            continue;
        *ppToken = cursor.token;
        *pnBytes = length;
        *piStartOffset = static_cast<int>(start - cursor.input);
        *piEndOffset = cursor.offset;
        *piPosition = cursor.position++;
        return SQLITE_OK;
    }
}

const sqlite3_tokenizer_module kFtsModule = {
    0, ftsCreate, ftsDestroy, ftsOpen, ftsClose, ftsNext,
};

}  // namespace

const sqlite3_tokenizer_module* GetFtsTokenizerModule()
{
    return &kFtsModule;
}
