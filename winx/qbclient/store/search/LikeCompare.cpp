#include "qbclient/store/search/LikeCompare.h"

#include "qbclient/store/sql/SQLiteExtras.h"

namespace {

enum class LikeResult { Match, NoMatch, NoWildcardMatch };

// Stands for the end of the text; no character decodes to it.
constexpr UINT kEnd = 0xFFFFFFFF;

// One character, read without validation: a lead byte from 0xC0 takes one
// continuation byte, from 0xE0 two, from 0xF0 three. At the terminating NUL
// it gives kEnd and stays there; a continuation byte past the NUL is never
// read.
UINT ReadChar(const unsigned char*& p)
{
    UINT c = *p;
    if (c == 0) {
        return kEnd;
    }
    ++p;
    int continuation = 0;
    if (c >= 0xF0) {
        c &= 0x07;
        continuation = 3;
    } else if (c >= 0xE0) {
        c &= 0x0F;
        continuation = 2;
    } else if (c >= 0xC0) {
        c &= 0x1F;
        continuation = 1;
    }
    for (; continuation > 0 && *p != 0; --continuation) {
        c = (c << 6) | (*p++ & 0x3F);
    }
    return c;
}

// The end of the text compares as the character 0.
UINT Fold(UINT c)
{
    return c == kEnd ? 0 : static_cast<UINT>(sqlite3FtsUnicodeFold(static_cast<int>(c), 1));
}

// When a "%" has tried every position of the text without success, no
// earlier "%" can succeed either (it could only hand the later one a
// shorter text), so that outcome stops every enclosing "%" at once: the
// matching stays polynomial however many "%" the pattern holds.
LikeResult Compare(const unsigned char* pattern, const unsigned char* text, UINT escape)
{
    bool escaped = false;
    for (;;) {
        const UINT c = ReadChar(pattern);
        if (c == kEnd) {
            return *text == 0 ? LikeResult::Match : LikeResult::NoMatch;
        }
        if (!escaped && c == '%') {
            const unsigned char* rest = pattern;
            UINT next;
            while ((next = ReadChar(rest)) == '%' || next == '_') {
                pattern = rest;
                if (next == '_' && ReadChar(text) == kEnd) {
                    return LikeResult::NoWildcardMatch;
                }
            }
            if (next == kEnd) {
                return LikeResult::Match;
            }
            while (*text != 0) {
                const LikeResult result = Compare(pattern, text, escape);
                if (result != LikeResult::NoMatch) {
                    return result;
                }
                ReadChar(text);
            }
            return LikeResult::NoWildcardMatch;
        }
        if (!escaped && c == '_') {
            if (ReadChar(text) == kEnd) {
                return LikeResult::NoMatch;
            }
            continue;
        }
        if (!escaped && escape != 0 && c == escape) {
            escaped = true;
            continue;
        }
        const UINT s = ReadChar(text);
        if (Fold(s) != Fold(c)) {
            return LikeResult::NoMatch;
        }
        escaped = false;
    }
}

}  // namespace

int LikeCompare(const char* pattern, const char* text, UINT escape)
{
    if (!pattern || !text) {
        return 0;
    }
    return Compare(reinterpret_cast<const unsigned char*>(pattern), reinterpret_cast<const unsigned char*>(text),
                   escape) == LikeResult::Match
               ? 1
               : 0;
}
