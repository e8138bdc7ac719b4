#include "qbclient/store/search/LikeCompare.h"

#include "qbclient/store/sql/SQLiteExtras.h"

namespace {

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

// Matching runs in one loop, without recursion, so that a pattern of many
// thousand "%" needs no more stack than one of a single "%". Only the last
// "%" met is ever tried again: when the rest of the pattern fails after
// it, it takes one more character of the text and the rest starts over.
// No earlier "%" needs another try, since it could only hand the later one
// a shorter text; and once the last "%" has tried every position, the
// whole match fails. The matching stays polynomial however many "%" the
// pattern holds.
bool Matches(const unsigned char* pattern, const unsigned char* text, UINT escape)
{
    // Where the rest of the pattern after the last "%" starts, and the text
    // position it was last tried from; null before the first "%".
    const unsigned char* wildcardRest = nullptr;
    const unsigned char* wildcardText = nullptr;
    bool escaped = false;
    for (;;) {
        bool mismatch = false;
        const UINT c = ReadChar(pattern);
        if (c == kEnd) {
            if (*text == 0) {
                return true;
            }
            mismatch = true;
        } else if (!escaped && c == '%') {
            const unsigned char* rest = pattern;
            UINT next;
            while ((next = ReadChar(rest)) == '%' || next == '_') {
                pattern = rest;
                if (next == '_' && ReadChar(text) == kEnd) {
                    return false;
                }
            }
            if (next == kEnd) {
                return true;
            }
            if (*text == 0) {
                return false;
            }
            wildcardRest = pattern;
            wildcardText = text;
        } else if (!escaped && c == '_') {
            mismatch = ReadChar(text) == kEnd;
        } else if (!escaped && escape != 0 && c == escape) {
            escaped = true;
        } else {
            mismatch = Fold(ReadChar(text)) != Fold(c);
            escaped = false;
        }
        if (!mismatch) {
            continue;
        }
        if (wildcardRest == nullptr) {
            return false;
        }
        ReadChar(wildcardText);
        if (*wildcardText == 0) {
            return false;
        }
        pattern = wildcardRest;
        text = wildcardText;
        escaped = false;
    }
}

}  // namespace

int LikeCompare(const char* pattern, const char* text, UINT escape)
{
    if (!pattern || !text) {
        return 0;
    }
    return Matches(reinterpret_cast<const unsigned char*>(pattern), reinterpret_cast<const unsigned char*>(text),
                   escape)
               ? 1
               : 0;
}
