#include "qbclient/store/search/FoldCase.h"

#include "qbclient/core/text/TextFormat.h"

#include "platform/Unicode.h"

namespace {

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

UINT FoldCaseInto(const char16_t* source, char16_t* destination)
{
    UINT written = 0;
    for (const char16_t* p = source; *p;) {
        char32_t c = *p;
        int units = 1;
        if (IsHighSurrogate(p[0]) && IsLowSurrogate(p[1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            units = 2;
        }
        const char32_t folded = winx::FoldCase(c);
        // Simple folding stays in its plane; should it not, the character
        // keeps its own form rather than outgrow the room it had.
        const int foldedUnits = folded >= 0x10000 ? 2 : 1;
        char16_t encoded[2];
        EncodeUtf16(foldedUnits == units ? folded : c, encoded);
        for (int i = 0; i < units; ++i)
            destination[written++] = encoded[i];
        p += units;
    }
    destination[written] = 0;
    return written;
}

bool FoldCase(CString& text)
{
    if (text.IsEmpty())
        return false;
    const int length = text.GetLength();
    CString folded;
    char16_t* room = folded.GetBuffer(length + 1);
    const UINT written = FoldCaseInto(text.GetString(), room);
    folded.ReleaseBuffer(static_cast<int>(written));
    text = folded;
    return true;
}
