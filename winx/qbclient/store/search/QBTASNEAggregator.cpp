// CQBTASNEAggregator: named-entity phrases of the type-ahead term document.

#include "qbclient/store/search/QBTASWordAggregator.h"

#include "qbclient/store/search/CjkScriptClass.h"
#include "qbclient/store/search/QBTASWordLists.h"

#include "qbclient/core/text/TextFormat.h"

#include "platform/Unicode.h"

namespace {

// Weights of the phrases.
constexpr UINT kConnectorWeight = 3;
constexpr UINT kCapitalisedWeight = 4;
constexpr UINT kKatakanaWeight = 4;
constexpr UINT kCjkWeight = 2;

// Katakana words of this length or more are whole names already.
constexpr int kMaxKatakanaRunEntry = 15;

bool StartsWithCapital(const CString& text)
{
    int units = 0;
    return !text.IsEmpty() && winx::IsUpper(DecodeUtf16(text.GetString(), units));
}

// A run's tail entry that adds nothing to a name: a stop word, or a
// Latin-script entry of one character.
bool IsWeakTail(const CString& entry)
{
    return IsStopWord(entry.View()) || (!entry.IsEmpty() && entry[0] < 0x3000 && entry.GetLength() < 2);
}

}  // namespace

void CQBTASNEAggregator::ResetConnector()
{
    m_current.Empty();
    m_inConnector = false;
}

void CQBTASNEAggregator::Process(const QBTASToken& token, CString& document)
{
    if (token.length == 0)
        return;
    ProcessConnector(token, document);
    ProcessCapitalised(token, document);
    ProcessKatakana(token, document);
    ProcessCjk(token, document);
}

void CQBTASNEAggregator::Finish(CString& document)
{
    ResetConnector();
    FlushCapitalised(document);
}

void CQBTASNEAggregator::ProcessConnector(const QBTASToken& token, CString& document)
{
    if (token.isCJK || token.hasHangul) {
        ResetConnector();
        return;
    }
    const bool connector = IsConnector(token.lowered.View()) || IsConnector(token.text.View());
    if (token.phraseBreak) {
        ResetConnector();
        if (connector)
            return;
    }
    if (connector) {
        if (m_current.IsEmpty())
            return;
        if (m_inConnector) {
            ResetConnector();  // "X or and": no phrase
            return;
        }
        m_inConnector = true;
        m_current.AppendChar(u' ');
        m_current += token.lowered;
        return;
    }
    if (token.weak) {
        ResetConnector();
    } else if (m_inConnector) {
        m_current.AppendChar(u' ');
        m_current += token.lowered;
        Emit(m_current.View(), kConnectorWeight, document);
        ResetConnector();
    } else {
        m_current = token.lowered;
        m_inConnector = false;
    }
}

void CQBTASNEAggregator::ProcessCapitalised(const QBTASToken& token, CString& document)
{
    if (StartsWithCapital(token.text) && !token.blocked && !token.hasDigit) {
        if (token.phraseBreak && !m_capitalised.empty())
            FlushCapitalised(document);
        if (m_capitalised.size() == kMaxCapitalisedRun)
            FlushCapitalised(document);
        // A run never starts with a stop word or a short word ("The", "Mr").
        if (!m_capitalised.empty() || !(token.stop || token.isShort))
            m_capitalised.push_back(token.lowered);
    } else if (!m_capitalised.empty()) {
        FlushCapitalised(document);
    }
}

void CQBTASNEAggregator::ProcessKatakana(const QBTASToken& token, CString& document)
{
    if (token.scriptClass == kScriptKatakana && !token.weak) {
        if (token.phraseBreak && !m_katakana.empty())
            FlushKatakana(document);
        if (token.lowered.GetLength() < kMaxKatakanaRunEntry)
            m_katakana.push_back(token.lowered);
        else
            FlushKatakana(document);
    } else {
        FlushKatakana(document);
    }
}

void CQBTASNEAggregator::ProcessCjk(const QBTASToken& token, CString& document)
{
    if (token.isCJK && !token.weak) {
        if (token.phraseBreak && !m_cjk.empty())
            FlushCjk(document);
        if (m_cjk.size() == kMaxCjkRun)
            FlushCjk(document);
        m_cjk.push_back(token.lowered);
    } else {
        FlushCjk(document);
    }
}

void CQBTASNEAggregator::FlushCapitalised(CString& document)
{
    FlushRun(m_capitalised, document, 2, true, true, true, kCapitalisedWeight, false);
}

void CQBTASNEAggregator::FlushKatakana(CString& document)
{
    FlushRun(m_katakana, document, 2, true, false, false, kKatakanaWeight, true);
}

void CQBTASNEAggregator::FlushCjk(CString& document)
{
    FlushRun(m_cjk, document, 3, true, false, false, kCjkWeight, true);
}

void CQBTASNEAggregator::FlushRun(Run& run, CString& document, size_t minimum, bool clear, bool trimTail,
                                  bool joinWithSpace, UINT weight, bool cjkList)
{
    if (run.empty())
        return;
    if (trimTail) {
        while (!run.empty() && IsWeakTail(run.back()))
            run.pop_back();
    }
    if (!run.empty() && run.size() >= minimum) {
        CString phrase;
        for (const CString& entry : run) {
            if (joinWithSpace && !phrase.IsEmpty())
                phrase.AppendChar(u' ');
            phrase += entry;
        }
        const bool blocked = cjkList ? IsCJKBlocked(phrase.View()) : IsLatinBlocked(phrase.View());
        if (!blocked)
            Emit(phrase.View(), weight, document);
    }
    if (clear)
        run.clear();
}
