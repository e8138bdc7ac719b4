#include "qbclient/store/search/QBTASSuggestion.h"

#include "qbclient/store/search/PorterStemmer.h"
#include "qbclient/store/search/QBTASWordLists.h"

#include <algorithm>

namespace {

constexpr char16_t kFirstCjkUnit = 0x3000;

// Computes the stem when it is missing; true when the stem is a weak word.
bool HasWeakStem(CQBTASSuggestion& candidate)
{
    if (candidate.words != 0)
        return false;
    candidate.ComputeStem();
    return IsWeakWord(candidate.stem.View());
}

}  // namespace

void CQBTASSuggestion::ComputeStem()
{
    if (text.IsEmpty())
        return;
    const std::u16string_view all = text.View();
    words = 1 + static_cast<UINT>(std::count(all.begin(), all.end(), u' '));
    const size_t lastSpace = all.rfind(u' ');
    const size_t lastWordStart = lastSpace == std::u16string_view::npos ? 0 : lastSpace + 1;
    const std::u16string_view lastWord = all.substr(lastWordStart);

    if (std::any_of(lastWord.begin(), lastWord.end(), [](char16_t unit) { return unit >= 0x80; })) {
        stem = text;
        if (all.front() >= kFirstCjkUnit)
            words = static_cast<UINT>(all.size());  // every CJK character is a word
        return;
    }
    CString stemmed(lastWord);
    CPorterStemmer::Stem(stemmed);
    stem = CString(all.substr(0, lastWordStart));
    stem += stemmed;
}

bool ContainsPhrase(const CQBTASSuggestion& a, const CQBTASSuggestion& b)
{
    const std::u16string_view needle = a.text.View();
    const std::u16string_view haystack = b.text.View();
    if (needle.empty())
        return false;
    const size_t at = haystack.find(needle);
    if (at == std::u16string_view::npos)
        return false;
    if (needle.front() > kFirstCjkUnit)
        return true;
    const size_t end = at + needle.size();
    const bool startsWord = at == 0 || haystack[at - 1] == u' ';
    const bool endsWord = end == haystack.size() || haystack[end] == u' ';
    return startsWord && endsWord;
}

void SelectSuggestions(std::vector<CQBTASSuggestion>& candidates, std::vector<CString>& out, size_t limit)
{
    if (candidates.size() <= limit) {
        for (const CQBTASSuggestion& candidate : candidates)
            out.push_back(candidate.text);
        return;
    }
    std::vector<bool> dropped(candidates.size(), false);
    for (size_t i = 0; i < candidates.size() && out.size() < limit; ++i) {
        if (dropped[i])
            continue;
        CQBTASSuggestion& first = candidates[i];
        if (HasWeakStem(first)) {
            dropped[i] = true;
            continue;
        }
        for (size_t j = i + 1; j < candidates.size(); ++j) {
            if (dropped[j])
                continue;
            CQBTASSuggestion& second = candidates[j];
            if (HasWeakStem(second)) {
                dropped[j] = true;
                continue;
            }
            if (first.words == second.words && first.stem == second.stem) {
                // The same words in another form: the shorter text stays.
                if (second.text.GetLength() > first.text.GetLength())
                    dropped[j] = true;
                else
                    dropped[i] = true;
            } else if (first.documents == second.documents) {
                // A phrase found only where a longer one is found says no more.
                if (first.words < second.words && ContainsPhrase(first, second))
                    dropped[i] = true;
                else if (second.words < first.words && ContainsPhrase(second, first))
                    dropped[j] = true;
            }
        }
        if (!dropped[i])
            out.push_back(first.text);
    }
}
