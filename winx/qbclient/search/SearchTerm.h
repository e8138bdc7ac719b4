#pragma once
// The terms of a parsed search query (CSearch, Search.h).
//
// A term is one condition of a query: a free-text word or phrase looked up
// in the full-text index (CLiteralTerm), or a keyword with its value (the
// CExpr* classes of SearchKeywords.h), each answering with the notes that
// match it. The query owns its terms; a term is immutable after parsing,
// except that a relative date is computed anew at every run.
//
// Threads: a term is used by the thread that uses its query.
//
// Failures: a malformed value and a term that cannot run by itself throw
// qbsearch::CSearchException; a statement that cannot be prepared or bound
// throws CDBException.

#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>
#include <memory>

class CQBBase;
class CUidVector;

namespace qbsearch {

struct SearchDateSpec;

// Kind bits of terms and of whole queries.
inline constexpr std::uint64_t kKindNotebook = 0x1;
inline constexpr std::uint64_t kKindStack = 0x2;
inline constexpr std::uint64_t kKindAny = 0x4;
inline constexpr std::uint64_t kKindLiteral = 0x8;
inline constexpr std::uint64_t kKindLiteralPrefix = 0x10;
inline constexpr std::uint64_t kKindTag = 0x20;
inline constexpr std::uint64_t kKindNegated = 0x200000000;
inline constexpr std::uint64_t kKindWorkspace = 0x400000000;
inline constexpr std::uint64_t kKindGroupspace = 0x800000000;

// Bits of CSearchTerm::m_nFlags (free-text terms).
inline constexpr int kTermImplicitPrefix = 0x1;
inline constexpr int kTermCjk = 0x2;

// Codes of syntax errors.
enum SearchError : int {
    kErrNone = 0,
    kErrCannotNegate = 1,
    kErrGivenTwice = 2,
    kErrNotebookAndStack = 3,
    kErrNotAllowedHere = 4,
    kErrNotNumber = 5,
    kErrNotBoolean = 6,
    kErrNotDate = 7,
    kErrNotUid = 8,
    kErrMissingValue = 9,
    kErrWildcardNotAllowed = 10,
    kErrTakesNoValue = 11,
    kErrCannotRun = 12,
};

// A syntax error: its code and the keyword id of the keyword that raised it.
class CSearchException {
public:
    CSearchException(int code, int keyword) : m_code(code), m_keyword(keyword) {}
    int GetCode() const { return m_code; }
    int GetKeyword() const { return m_keyword; }

private:
    int m_code;
    int m_keyword;
};

class CSearchTerm {
public:
    explicit CSearchTerm(bool negated) : m_bNegated(negated) {}
    virtual ~CSearchTerm() = default;

    // Runs the term on the database: `candidates` are the notes still in
    // question (read only), `output` receives the matching notes. A term may
    // answer notes outside the candidates; the query's combination drops them.
    virtual void Execute(CQBBase* base, const CUidVector& candidates, CUidVector& output) = 0;
    // The term as written; false when empty.
    virtual bool GetText(CString& text) const;
    // The value as text; false when the term has none to show.
    virtual bool GetValueText(CString& text) const;
    // The date of a date keyword; false for other terms.
    virtual bool GetDateSpec(SearchDateSpec& spec) const;
    virtual std::uint64_t GetKind() const { return 0; }
    virtual std::unique_ptr<CSearchTerm> Clone() const = 0;

    bool m_bNegated;
    bool m_bWildcard = false;
    CString m_strText;
    int m_nFlags = 0;
};

// The base of the keyword terms.
class CExprTerm : public CSearchTerm {
public:
    explicit CExprTerm(bool negated) : CSearchTerm(negated) {}
};

// Free text: a word, several joined words or a quoted phrase.
class CLiteralTerm : public CSearchTerm {
public:
    explicit CLiteralTerm(bool negated) : CSearchTerm(negated) {}

    // Reads an unquoted (at a code point) or quoted (at a double quote) term
    // at the cursor and advances it past what was read. The term's search
    // text is empty when nothing searchable was read (a stop word).
    static std::unique_ptr<CLiteralTerm> Parse(const char16_t*& cursor, bool negated);

    void Execute(CQBBase* base, const CUidVector& candidates, CUidVector& output) override;
    bool GetValueText(CString& text) const override;
    std::uint64_t GetKind() const override { return m_bWildcard ? kKindLiteralPrefix : kKindLiteral; }
    std::unique_ptr<CSearchTerm> Clone() const override { return std::make_unique<CLiteralTerm>(*this); }

    // The normalised words that go to the full-text index.
    CString m_strSearchText;

private:
    void ParseUnquoted(const char16_t*& cursor);
    void ParseQuotedLiteral(const char16_t*& cursor);
};

}  // namespace qbsearch
