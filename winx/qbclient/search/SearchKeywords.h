#pragma once
// The 35 keywords of the search language ("tag:", "created:", "any:" ...):
// one class each, derived from CExprTerm through the class of its value
// (text, date, number, boolean, uid or none). A keyword reads its value
// from the query text and answers with the notes that match, through one or
// two statements over the attribute tables (note_attr, resource_attr,
// tag_attr) with every value from the query bound as a parameter, or
// through the full-text index. "notebook:", "stack:" and "any:" change the
// query instead and are consumed by the parser.
//
// The keyword table maps a keyword (lower case, with its colon) to its
// factory through a 207-bucket FNV-1 hash; it is built once per process and
// then only read.

#include "qbclient/search/SearchDates.h"
#include "qbclient/search/SearchTerm.h"

#include <cstdint>
#include <memory>

namespace qbsearch {

// What a keyword is: its text, kind bit, keyword id, the text of a failed
// bind (also the column of the number keywords) and its statements.
struct KeywordSpec {
    const char16_t* keyword;
    std::uint64_t kind;
    int id;
    const char16_t* bindText;
    const char16_t* sql;          // the statement (for LIKE keywords its "=" form)
    const char16_t* likeSql;      // the LIKE form of a text keyword, else null
    const char16_t* wildcardSql;  // the "*" form where it differs, else null
};

using KeywordFactory = std::unique_ptr<CSearchTerm> (*)(const char16_t*& cursor, bool negated);

// The 32-bit FNV-1 hash of a keyword over the low byte of each unit.
std::uint32_t KeywordHash(const char16_t* text, size_t length);
inline constexpr std::uint32_t kKeywordBuckets = 207;
// The keyword table entry of a lower-case keyword with its colon; null
// when there is none.
const KeywordSpec* FindKeyword(const char16_t* text, size_t length, KeywordFactory* factory);
// The table in its order (35 entries).
const KeywordSpec* const* GetKeywordTable(size_t& count);

// ---- value classes ----

class CKeywordTerm : public CExprTerm {
public:
    explicit CKeywordTerm(bool negated) : CExprTerm(negated) {}
    virtual const KeywordSpec& Spec() const = 0;
    std::uint64_t GetKind() const override { return Spec().kind; }
    // Reads the value at the cursor; throws CSearchException when malformed.
    virtual void ParseValue(const char16_t*& cursor) = 0;
};

class CTextExprTerm : public CKeywordTerm {
public:
    using CKeywordTerm::CKeywordTerm;
    void ParseValue(const char16_t*& cursor) override;
    bool GetValueText(CString& text) const override;
    // The NORMALIZEDSTRMATCH statement with the pattern, or the LIKE or "="
    // statement when the keyword has both.
    void Execute(CQBBase* base, const CUidVector& candidates, CUidVector& output) override;

    CString m_strValue;
};

class CDateExprTerm : public CKeywordTerm {
public:
    using CKeywordTerm::CKeywordTerm;
    void ParseValue(const char16_t*& cursor) override;
    bool GetValueText(CString& text) const override;
    bool GetDateSpec(SearchDateSpec& spec) const override;
    void Execute(CQBBase* base, const CUidVector& candidates, CUidVector& output) override;

    SearchDateSpec m_date;
};

class CNumberExprTerm : public CKeywordTerm {
public:
    using CKeywordTerm::CKeywordTerm;
    void ParseValue(const char16_t*& cursor) override;
    // The notes and the notes of resources at or above the value.
    void Execute(CQBBase* base, const CUidVector& candidates, CUidVector& output) override;

    double m_dValue = 0;
};

class CBoolExprTerm : public CKeywordTerm {
public:
    using CKeywordTerm::CKeywordTerm;
    void ParseValue(const char16_t*& cursor) override;

    bool m_bValue = false;
};

class CNoValueExprTerm : public CKeywordTerm {
public:
    using CKeywordTerm::CKeywordTerm;
    void ParseValue(const char16_t*& cursor) override;
};

// Clone, Spec and the factory of one keyword class.
template <class Derived, class Base>
class CKeywordT : public Base {
public:
    using Base::Base;
    const KeywordSpec& Spec() const override { return Derived::kSpec; }
    std::unique_ptr<CSearchTerm> Clone() const override
    {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    static std::unique_ptr<CSearchTerm> Create(const char16_t*& cursor, bool negated);
};

// ---- the keywords ----

#define QB_SEARCH_KEYWORD(Name, Base)                                  \
    class Name final : public CKeywordT<Name, Base> {                  \
    public:                                                            \
        using CKeywordT::CKeywordT;                                    \
        static const KeywordSpec kSpec;                                \
    }

// Text keywords that run their statements as they are.
QB_SEARCH_KEYWORD(CExprResource, CTextExprTerm);
QB_SEARCH_KEYWORD(CExprAuthor, CTextExprTerm);
QB_SEARCH_KEYWORD(CExprSource, CTextExprTerm);
QB_SEARCH_KEYWORD(CExprSourceApp, CTextExprTerm);
QB_SEARCH_KEYWORD(CExprSourceURL, CTextExprTerm);
QB_SEARCH_KEYWORD(CExprCameraMake, CTextExprTerm);
QB_SEARCH_KEYWORD(CExprCameraModel, CTextExprTerm);
QB_SEARCH_KEYWORD(CExprRecoType, CTextExprTerm);
QB_SEARCH_KEYWORD(CExprFileName, CTextExprTerm);
QB_SEARCH_KEYWORD(CExprPlaceName, CTextExprTerm);
QB_SEARCH_KEYWORD(CExprContentClass, CTextExprTerm);
// Date keywords.
QB_SEARCH_KEYWORD(CExprCreated, CDateExprTerm);
QB_SEARCH_KEYWORD(CExprUpdated, CDateExprTerm);
QB_SEARCH_KEYWORD(CExprSubjectDate, CDateExprTerm);
QB_SEARCH_KEYWORD(CExprShareDate, CDateExprTerm);
QB_SEARCH_KEYWORD(CExprTimestamp, CDateExprTerm);
QB_SEARCH_KEYWORD(CExprTaskDate, CDateExprTerm);
QB_SEARCH_KEYWORD(CExprTaskCompleteDate, CDateExprTerm);
QB_SEARCH_KEYWORD(CExprTaskDueDate, CDateExprTerm);
QB_SEARCH_KEYWORD(CExprReminderOrder, CDateExprTerm);
QB_SEARCH_KEYWORD(CExprReminderTime, CDateExprTerm);
QB_SEARCH_KEYWORD(CExprReminderDoneTime, CDateExprTerm);
// Number keywords.
QB_SEARCH_KEYWORD(CExprLatitude, CNumberExprTerm);
QB_SEARCH_KEYWORD(CExprLongitude, CNumberExprTerm);
QB_SEARCH_KEYWORD(CExprAltitude, CNumberExprTerm);

#undef QB_SEARCH_KEYWORD

// tag: runs on its tag uid when it was made from a tag item, else on the
// tags whose normalised name matches.
class CExprTag final : public CKeywordT<CExprTag, CTextExprTerm> {
public:
    using CKeywordT::CKeywordT;
    static const KeywordSpec kSpec;
    void Execute(CQBBase* base, const CUidVector& candidates, CUidVector& output) override;

    UINT m_uTag = 0;
};

// intitle: and applicationdata: search the full-text index (titles, and the
// application data of notes).
class CExprInTitle final : public CKeywordT<CExprInTitle, CTextExprTerm> {
public:
    using CKeywordT::CKeywordT;
    static const KeywordSpec kSpec;
    void Execute(CQBBase* base, const CUidVector& candidates, CUidVector& output) override;
};

class CExprAppData final : public CKeywordT<CExprAppData, CTextExprTerm> {
public:
    using CKeywordT::CKeywordT;
    static const KeywordSpec kSpec;
    void Execute(CQBBase* base, const CUidVector& candidates, CUidVector& output) override;
};

class CExprTodo final : public CKeywordT<CExprTodo, CBoolExprTerm> {
public:
    using CKeywordT::CKeywordT;
    static const KeywordSpec kSpec;
    bool GetValueText(CString& text) const override;
    void Execute(CQBBase* base, const CUidVector& candidates, CUidVector& output) override;
};

// attachment:true and attachment:false select attachments and inline
// resources; attachment:* any resource.
class CExprAttachment final : public CKeywordT<CExprAttachment, CBoolExprTerm> {
public:
    using CKeywordT::CKeywordT;
    static const KeywordSpec kSpec;
    void Execute(CQBBase* base, const CUidVector& candidates, CUidVector& output) override;
};

class CExprEncryption final : public CKeywordT<CExprEncryption, CNoValueExprTerm> {
public:
    using CKeywordT::CKeywordT;
    static const KeywordSpec kSpec;
    void Execute(CQBBase* base, const CUidVector& candidates, CUidVector& output) override;
};

class CExprUID final : public CKeywordT<CExprUID, CKeywordTerm> {
public:
    using CKeywordT::CKeywordT;
    static const KeywordSpec kSpec;
    void ParseValue(const char16_t*& cursor) override;
    void Execute(CQBBase* base, const CUidVector& candidates, CUidVector& output) override;

    UINT m_uValue = 0;
};

// The scope keywords: consumed by the parser, they cannot run. Their value
// is a name: no negation, no "*".
class CScopeExprTerm : public CTextExprTerm {
public:
    using CTextExprTerm::CTextExprTerm;
    void ParseValue(const char16_t*& cursor) override;
    void Execute(CQBBase* base, const CUidVector& candidates, CUidVector& output) override;
};

class CExprNotebook final : public CKeywordT<CExprNotebook, CScopeExprTerm> {
public:
    using CKeywordT::CKeywordT;
    static const KeywordSpec kSpec;
};

class CExprStack final : public CKeywordT<CExprStack, CScopeExprTerm> {
public:
    using CKeywordT::CKeywordT;
    static const KeywordSpec kSpec;
};

class CExprAny final : public CKeywordT<CExprAny, CNoValueExprTerm> {
public:
    using CKeywordT::CKeywordT;
    static const KeywordSpec kSpec;
    void ParseValue(const char16_t*& cursor) override;
    bool GetValueText(CString& text) const override;
    void Execute(CQBBase* base, const CUidVector& candidates, CUidVector& output) override;

    bool m_bAny = true;
};

template <class Derived, class Base>
std::unique_ptr<CSearchTerm> CKeywordT<Derived, Base>::Create(const char16_t*& cursor, bool negated)
{
    auto term = std::make_unique<Derived>(negated);
    const char16_t* start = cursor;
    term->ParseValue(cursor);
    term->m_strText = CString(std::u16string_view(start, static_cast<size_t>(cursor - start)));
    return term;
}

}  // namespace qbsearch
