#include "qbclient/store/search/QBTASToken.h"

#include "qbclient/store/search/CjkScriptClass.h"
#include "qbclient/store/search/QBTASWordLists.h"

#include "qbclient/core/text/TextFormat.h"

#include "platform/Unicode.h"

#include <algorithm>

namespace {

bool IsAscii(std::u16string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; });
}

// The simple lower-case mapping; ASCII words (most of them) without the
// Unicode tables, which give the same answer.
CString Lowered(const CString& text)
{
    if (!IsAscii(text.View()))
        return CString(winx::ToLower(text.View()));
    std::u16string lowered = text.Str();
    for (char16_t& unit : lowered) {
        if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit - u'A' + u'a');
    }
    return CString(std::move(lowered));
}

bool HasDigit(const CString& text)
{
    const char16_t* end = text.GetString() + text.GetLength();
    for (const char16_t* p = text.GetString(); p < end;) {
        if (*p < 0x80) {
            if (*p >= u'0' && *p <= u'9')
                return true;
            ++p;
            continue;
        }
        int units = 0;
        if (winx::IsDigit(DecodeUtf16(p, units)))
            return true;
        p += units;
    }
    return false;
}

bool HasHangul(std::u16string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char16_t unit) { return GetCjkScriptClass(unit) == kScriptHangul; });
}

}  // namespace

void QBTASToken::Reset()
{
    isCJK = phraseBreak = ampersandOnly = false;
    start = length = scriptClass = 0;
    textPointer = nullptr;
    hasHangul = weak = blocked = stop = isShort = hasDigit = weakWord = false;
    text.Empty();
    lowered.Empty();
}

void QBTASToken::Analyze()
{
    text.SetString(textPointer, static_cast<int>(length));
    lowered = Lowered(text);
    const std::u16string_view low = lowered.View();

    hasHangul = HasHangul(low);
    isShort = !isCJK && length < 3;
    hasDigit = HasDigit(lowered);
    stop = blocked = weakWord = false;
    switch (scriptClass) {
    case kScriptOther:
        stop = IsStopWord(low);
        blocked = IsLatinBlocked(low);
        break;
    case kScriptHan:
        stop = IsChineseStopChar(low);
        blocked = IsCJKBlocked(low);
        break;
    case kScriptHiragana:
        stop = IsHiraganaParticle(low);
        blocked = IsCJKBlocked(low);
        break;
    case kScriptHangul:
        blocked = IsCJKBlocked(low);
        break;
    default:  // Katakana and Bopomofo have no lists
        break;
    }
    weak = stop || blocked || isShort || hasDigit;
    if (!isCJK && !hasHangul)
        weakWord = stop || IsWeakWord(low);
}
