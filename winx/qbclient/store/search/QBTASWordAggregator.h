#pragma once
// The aggregators of the type-ahead term extraction: each sees every usable
// token of a text in order and writes terms into the note's term document.
//
// A term document is the text of one note's row in the type-ahead index:
// terms separated by U+00B6, each term repeated as often as its weight,
// because the index's term statistics become the suggestions' scores.
// Empty places between separators carry no term.

#include "qbclient/store/search/QBTASToken.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <vector>

// The separator of the terms of a document; terms never contain it.
inline constexpr char16_t kTasDocumentSeparator = 0x00B6;

class CQBTASWordAggregator {
public:
    virtual ~CQBTASWordAggregator() = default;

    // One analysed token of the text.
    virtual void Process(const QBTASToken& token, CString& document) = 0;
    // The end of the text.
    virtual void Finish(CString& document) = 0;

    // Appends `term` and a separator, `weight` times.
    static void Emit(std::u16string_view term, UINT weight, CString& document);
};

// Single words and pairs of neighbouring words.
class CQBTASGramAggregator final : public CQBTASWordAggregator {
public:
    // Words longer than this make no terms.
    static constexpr UINT kMaxWordLength = 40;

    void Process(const QBTASToken& token, CString& document) override;
    void Finish(CString&) override {}

private:
    void ForgetPrevious();

    CString m_previous;  // lower-cased text of the previous token; empty: none
    bool m_previousIsCJK = false;
};

// Named entities: "X or Y" phrases, runs of capitalised words, runs of
// Katakana words and of Han or kana segments.
class CQBTASNEAggregator final : public CQBTASWordAggregator {
public:
    using Run = std::vector<CString>;

    // The longest capitalised run and CJK run before they are flushed.
    static constexpr size_t kMaxCapitalisedRun = 6;
    static constexpr size_t kMaxCjkRun = 4;

    void Process(const QBTASToken& token, CString& document) override;
    // Ends a pending connector phrase and flushes the capitalised run;
    // pending Katakana and CJK runs are dropped.
    void Finish(CString& document) override;

    void ResetConnector();
    // Emits the run as one phrase, `weight` times, when it holds at least
    // `minimum` entries (after trimTail dropped stop words and Latin-script
    // entries of one character from its end) and the phrase is not on the
    // offensive list of its script. With `clear` the run is emptied.
    static void FlushRun(Run& run, CString& document, size_t minimum, bool clear, bool trimTail,
                         bool joinWithSpace, UINT weight, bool cjkList);

private:
    void ProcessConnector(const QBTASToken& token, CString& document);
    void ProcessCapitalised(const QBTASToken& token, CString& document);
    void ProcessKatakana(const QBTASToken& token, CString& document);
    void ProcessCjk(const QBTASToken& token, CString& document);
    void FlushCapitalised(CString& document);
    void FlushKatakana(CString& document);
    void FlushCjk(CString& document);

    CString m_current;  // the connector phrase being built
    bool m_inConnector = false;
    Run m_capitalised;
    Run m_katakana;
    Run m_cjk;
};
