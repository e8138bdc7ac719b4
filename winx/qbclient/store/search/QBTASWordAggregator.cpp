// The aggregators' shared emission, and the single words and word pairs.

#include "qbclient/store/search/QBTASWordAggregator.h"

#include "qbclient/store/search/CjkScriptClass.h"
#include "qbclient/store/search/QBTASWordLists.h"
#include "qbclient/store/search/TasTokenizer.h"

#include "platform/Unicode.h"

static_assert(kTasDocumentSeparator == kTasTermSeparator, "the documents are cut where they were joined");

namespace {

// A Katakana word this long is probably a name or a loan word worth more.
constexpr UINT kMinStrongKatakana = 3;
constexpr UINT kMaxStrongKatakana = 14;
// A pair of Han or kana segments shorter than this says too little.
constexpr int kMinCjkPairLength = 4;

// Weight 2 for a word that reads like a name or a brand: an ampersand
// strictly inside it ("at&t"), or mixed case as written ("iPhone").
UINT SingleWordWeight(const QBTASToken& token, std::u16string_view word)
{
    if (token.scriptClass == kScriptKatakana)
        return word.size() >= kMinStrongKatakana && word.size() <= kMaxStrongKatakana ? 2 : 1;
    const size_t ampersand = word.find(u'&');
    if (ampersand != std::u16string_view::npos && ampersand > 0 && ampersand + 1 < word.size())
        return 2;
    if (HasMixedCase(token.text.GetString(), static_cast<size_t>(token.text.GetLength())))
        return 2;
    return 1;
}

}  // namespace

void CQBTASWordAggregator::Emit(std::u16string_view term, UINT weight, CString& document)
{
    for (UINT i = 0; i < weight; ++i) {
        document.Append(term.data(), static_cast<int>(term.size()));
        document.AppendChar(kTasDocumentSeparator);
    }
}

void CQBTASGramAggregator::ForgetPrevious()
{
    m_previous.Empty();
    m_previousIsCJK = false;
}

void CQBTASGramAggregator::Process(const QBTASToken& token, CString& document)
{
    if (token.length == 0)
        return;
    if (token.weak || token.length > kMaxWordLength) {
        ForgetPrevious();
        return;
    }
    if (token.phraseBreak)
        ForgetPrevious();
    if (token.ampersandOnly) {
        ForgetPrevious();
        return;
    }

    CString word = token.lowered;
    if (token.hasHangul) {
        word = StripKoreanParticle(token.lowered.View());
        if (word.IsEmpty() || IsStopWord(word.View())) {
            ForgetPrevious();
            return;
        }
        if (word.GetLength() < token.lowered.GetLength())
            Emit(winx::DecomposeHangul(word.View(), true), 1, document);
    }

    if ((!token.isCJK || token.scriptClass == kScriptKatakana) && !token.weakWord) {
        const UINT weight = SingleWordWeight(token, word.View());
        if (token.hasHangul)
            Emit(winx::DecomposeHangul(word.View(), true), weight, document);
        else
            Emit(word.View(), weight, document);
    }

    if (!m_previous.IsEmpty()) {
        CString pair = m_previous;
        if (!(token.isCJK && m_previousIsCJK))
            pair.AppendChar(u' ');
        pair += word;
        const bool tooShort =
            token.isCJK && token.scriptClass != kScriptKatakana && pair.GetLength() < kMinCjkPairLength;
        if (!tooShort) {
            const bool blocked =
                token.scriptClass > kScriptOther ? IsCJKBlocked(pair.View()) : IsLatinBlocked(pair.View());
            if (!blocked) {
                if (token.hasHangul)
                    Emit(winx::DecomposeHangul(pair.View(), false), 1, document);
                else
                    Emit(pair.View(), 1, document);
            }
        }
    }

    m_previous = token.lowered;
    m_previousIsCJK = token.isCJK;
}
