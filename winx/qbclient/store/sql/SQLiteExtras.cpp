#include "qbclient/store/sql/SQLiteExtras.h"

#include "platform/Unicode.h"

namespace {

// Code points outside Unicode belong to no class and fold to themselves.
bool IsCodePoint(int value)
{
    return value >= 0 && value <= 0x10FFFF;
}

}  // namespace

int sqlite3QbUnicodeIsAlphanum(int codePoint)
{
    return IsCodePoint(codePoint) && winx::IsAlphanumeric(static_cast<char32_t>(codePoint)) ? 1 : 0;
}

int sqlite3QbUnicodeIsCJK(int codePoint)
{
    return IsCodePoint(codePoint) && winx::IsCJK(static_cast<char32_t>(codePoint)) ? 1 : 0;
}

int sqlite3FtsUnicodeFold(int codePoint, int removeDiacritics)
{
    if (!IsCodePoint(codePoint)) {
        return codePoint;
    }
    return static_cast<int>(winx::FoldCase(static_cast<char32_t>(codePoint), removeDiacritics != 0));
}

UINT QBFts3_GetTokenizerRevsion()
{
    // 2: the fts index cuts its texts with the program's own tokenizer.
    return 2;
}
