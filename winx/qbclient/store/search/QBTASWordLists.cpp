#include "qbclient/store/search/QBTASWordLists.h"

#include "qbclient/core/text/NameSets.h"

#include "platform/Unicode.h"

#include <algorithm>

namespace {

// The topic particle, tested apart from the list.
constexpr std::u16string_view kTopicParticle = u"\uC740";  // "은"

// The longest Korean particle, in characters.
constexpr size_t kLongestParticle = 3;

}  // namespace

bool IsStopWord(std::u16string_view word)
{
    return qbnames::kStopWords.Contains(word);
}

bool IsWeakWord(std::u16string_view word)
{
    return qbnames::kCommonWords.Contains(word);
}

bool IsChineseStopChar(std::u16string_view word)
{
    return qbnames::kChineseStopCharacters.Contains(word);
}

bool IsHiraganaParticle(std::u16string_view word)
{
    return qbnames::kJapaneseParticles.Contains(word);
}

bool IsHanSingleWord(std::u16string_view word)
{
    return qbnames::kCjkSingleCharacters.Contains(word);
}

bool IsLatinBlocked(std::u16string_view word)
{
    return qbnames::kBlockedWords.Contains(word);
}

bool IsCJKBlocked(std::u16string_view word)
{
    return qbnames::kBlockedCjkWords.Contains(word);
}

bool IsConnector(std::u16string_view word)
{
    return qbnames::kEntityConjunctions.Contains(word);
}

CString StripKoreanParticle(std::u16string_view word)
{
    if (word.size() < 2)
        return CString(word);
    const size_t first = word.size() > kLongestParticle ? word.size() - kLongestParticle : 0;
    for (size_t tailStart = first; tailStart < word.size(); ++tailStart) {
        const std::u16string_view tail = word.substr(tailStart);
        if (tail == kTopicParticle || qbnames::kKoreanParticles.Contains(tail))
            return CString(word.substr(0, tailStart));
    }
    return CString(word);
}

bool HasMixedCase(const char16_t* text, size_t count)
{
    bool lower = false;
    bool upper = false;
    for (size_t i = 0; i < count && !(lower && upper); ++i) {
        const char16_t unit = text[i];
        if (winx::IsLower(unit))
            lower = true;
        else if (winx::IsUpper(unit))
            upper = true;
    }
    return lower && upper;
}
