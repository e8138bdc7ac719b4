#pragma once
// CSearch: a parsed search query and its evaluation over the local note
// database.
//
// A query is a scope (a notebook, a stack, all notes, the notes shared
// through chat, or trash), an ordered list of terms (free text and keyword
// terms, each possibly negated), and any-mode. Executing it starts from the
// scope's notes, keeps those that match every term (any-mode: at least one)
// and removes those that match a negated term. GetQueryText writes the query
// back as text that parses to the same query.
//
// Ownership: the query borrows the database (it must outlive the query's
// runs) and owns its terms. Copy it (operator=) to hand it to another thread.
//
// Threads: one thread at a time. Every run takes a read hold of the
// database's lock, so searches run beside each other and beside readers.
//
// Failures: syntax errors are kept as a code and a keyword id (SearchTerm.h)
// and make Execute refuse to run until Reset; a database that is not open
// gives false with an empty output; a statement that cannot be prepared or
// bound, and a full-text query the index refuses, throw CDBException.

#include "qbclient/search/SearchTerm.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

class CQBBase;
class CUidVector;

// Bits of CSearch::Parse.
inline constexpr UINT SEARCH_PARSE_KEEP = 0x1;       // keep the current terms and scope
inline constexpr UINT SEARCH_PARSE_NO_PREFIX = 0x2;  // no implicit prefix on free words

// Special values of CSearch::m_uNotebook.
inline constexpr UINT kSearchScopeNone = 0;
inline constexpr UINT kSearchScopeNothing = static_cast<UINT>(-2);
inline constexpr UINT kSearchScopeAllPersonal = static_cast<UINT>(-3);
inline constexpr UINT kSearchScopeAllBusiness = static_cast<UINT>(-4);

class CSearch {
public:
    // Borrowed: the database must outlive every run of the query.
    explicit CSearch(CQBBase* base);
    CSearch(const CSearch& other);
    CSearch& operator=(const CSearch& other);
    ~CSearch();

    void Reset();
    // True when the whole text was read; false after a syntax error, the
    // terms before it kept.
    bool Parse(const char16_t* text, UINT flags = 0);
    // The matching notes; false when none, when the database is not usable
    // or when a syntax error is recorded. The int has no effect.
    bool Execute(CUidVector& output, int unused = 0);
    bool ParseAndExecute(const char16_t* text, CUidVector& output, UINT flags = 0);
    // Evaluates the terms over the given candidates instead of the scope.
    bool ParseAndExecuteIn(const char16_t* text, const CUidVector& candidates, CUidVector& output, UINT flags = 0);
    bool GetQueryText(CString& text) const;

    // 1 (personal: all notes are -3), 2 or 6 (business: -4); 0 for these,
    // non-zero and nothing changed for another kind.
    int SetScopeKind(int kind);
    void SetNotebook(UINT uid);
    // The notes of the scope (empty when the database is not usable).
    bool GetScopeNotes(CUidVector& output);

    // ---- inspection and editing ----
    // 0: every kind bit of the query; 1: of its plain terms; 2: of its
    // negated terms.
    std::uint64_t GetKinds(int which) const;
    // Appended: the uids of the tags the tag: terms of that negation name.
    bool GetTagUids(std::vector<UINT>& uids, bool negated);
    // Appended: the words of the free-text terms (raw: as written).
    bool GetLiteralTexts(std::vector<CString>& texts, bool negated, bool raw) const;
    bool HasLiteralTerms(bool negated) const;
    // Appends a tag: term for each tag not named yet. True.
    bool AddTagTerms(const std::vector<UINT>& tags);
    // True when the term was the query's (it is then deleted).
    bool RemoveTerm(const qbsearch::CSearchTerm* term);
    bool HasTerm(const qbsearch::CSearchTerm* term) const;

    // Process-wide switches of the search controller.
    static void SetWorkspaceScoping(bool on);
    static void SetGroupspaceScoping(bool on);
    static void SetSharedByMe(bool on);

    CQBBase* m_pBase;
    int m_nScopeKind = 0;
    CString m_strWorkspace;
    CString m_strGroupspace;
    CString m_strNotebook;
    CString m_strStack;
    UINT m_uWorkspace = 0;
    UINT m_uGroupspace = 0;
    UINT m_uNotebook = 0;
    bool m_bAny = false;
    std::vector<std::unique_ptr<qbsearch::CSearchTerm>> m_terms;
    int m_nError = 0;
    int m_nErrorKeyword = 0;

private:
    bool IsBaseUsable() const;
    void ParseTerms(const char16_t* text, UINT flags);
    // A keyword term at the cursor; false (cursor unchanged) when the word
    // there is no keyword.
    bool ParseKeyword(const char16_t*& cursor, bool negated);
    // A free-text term at the cursor, appended unless it has no search text
    // (a stop word); unquoted words get the implicit prefix unless `flags`
    // turn it off.
    void ParseLiteral(const char16_t*& cursor, bool negated, UINT flags);
    bool EvaluateTerms(const CUidVector& candidates, CUidVector& output);
    // The scope's notes, with the database's lock held.
    bool CollectScopeNotes(CUidVector& output);
    void SetSpaceScope(UINT notebook, UINT space, CString& name, UINT& uid);
};
