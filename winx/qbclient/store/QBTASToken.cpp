#include "qbclient/store/QBTASToken.h"

#include "qbclient/store/CjkScriptClass.h"
#include "qbclient/store/QBTASWordLists.h"

#include "qbclient/core/TextFormat.h"

#include "platform/Unicode.h"

#include <algorithm>

namespace {

bool HasDigit(const CString& text)
{
    const char16_t* end = text.GetString() + text.GetLength();
    for (const char16_t* p = text.GetString(); p < end;) {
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
    lowered = CString(winx::ToLower(text.View()));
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
