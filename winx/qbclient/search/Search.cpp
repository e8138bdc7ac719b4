#include "qbclient/search/Search.h"

#include "qbclient/search/ChatAttachedNotes.h"
#include "qbclient/search/SearchKeywords.h"
#include "qbclient/search/SearchSyntax.h"

#include "qbclient/store/notedb/QBBase.h"
#include "qbclient/store/search/NameCompare.h"
#include "qbclient/store/values/AttrDictionary.h"
#include "qbclient/store/values/UidVector.h"

#include "qbclient/core/threads/Lock.h"

#include <algorithm>
#include <atomic>

using namespace qbsearch;

namespace {

std::atomic<bool> g_workspaceScoping{false};
std::atomic<bool> g_groupspaceScoping{false};
std::atomic<bool> g_sharedByMe{false};

bool IsAllNotes(UINT notebook)
{
    return notebook == kSearchScopeAllPersonal || notebook == kSearchScopeAllBusiness;
}

bool SameName(const CString& a, const CString& b)
{
    return CompareNamesNatural(a.GetString(), -1, b.GetString(), -1) == 0;
}

// The keyword as typed, lower-cased unit by unit (keywords are ASCII).
std::u16string LowerKeyword(const char16_t* text, size_t length)
{
    std::u16string lower(text, length);
    for (char16_t& ch : lower) {
        if (ch >= u'A' && ch <= u'Z')
            ch = static_cast<char16_t>(ch - u'A' + u'a');
    }
    return lower;
}

}  // namespace

CSearch::CSearch(CQBBase* base) : m_pBase(base)
{
    // Builds the keyword table on the first query of the process.
    FindKeyword(u"", 0, nullptr);
}

CSearch::CSearch(const CSearch& other) : m_pBase(other.m_pBase)
{
    *this = other;
}

CSearch::~CSearch() = default;

CSearch& CSearch::operator=(const CSearch& other)
{
    if (this == &other)
        return *this;
    Reset();
    m_pBase = other.m_pBase;
    m_nScopeKind = other.m_nScopeKind;
    m_strWorkspace = other.m_strWorkspace;
    m_strGroupspace = other.m_strGroupspace;
    m_strNotebook = other.m_strNotebook;
    m_strStack = other.m_strStack;
    m_uWorkspace = other.m_uWorkspace;
    m_uGroupspace = other.m_uGroupspace;
    m_uNotebook = other.m_uNotebook;
    m_bAny = other.m_bAny;
    m_nError = other.m_nError;
    m_nErrorKeyword = other.m_nErrorKeyword;
    for (const auto& term : other.m_terms)
        m_terms.push_back(term->Clone());
    return *this;
}

void CSearch::Reset()
{
    m_nScopeKind = 0;
    m_strWorkspace.Empty();
    m_strGroupspace.Empty();
    m_strNotebook.Empty();
    m_strStack.Empty();
    m_uWorkspace = 0;
    m_uGroupspace = 0;
    m_uNotebook = 0;
    m_bAny = false;
    m_terms.clear();
    m_nError = 0;
    m_nErrorKeyword = 0;
}

void CSearch::SetWorkspaceScoping(bool on)
{
    g_workspaceScoping = on;
}

void CSearch::SetGroupspaceScoping(bool on)
{
    g_groupspaceScoping = on;
}

void CSearch::SetSharedByMe(bool on)
{
    g_sharedByMe = on;
}

bool CSearch::IsBaseUsable() const
{
    return m_pBase && m_pBase->IsOpen() && (m_pBase->GetState() & BASE_STATE_CLOSING) == 0;
}

// ---- parsing ----

bool CSearch::Parse(const char16_t* text, UINT flags)
{
    if ((flags & SEARCH_PARSE_KEEP) == 0)
        Reset();
    if (!text || !*text)
        return true;
    try {
        ParseTerms(text, flags);
        return true;
    } catch (const CSearchException& error) {
        m_nError = error.GetCode();
        m_nErrorKeyword = error.GetKeyword();
        return false;
    }
}

void CSearch::ParseTerms(const char16_t* text, UINT flags)
{
    const char16_t* cursor = text;
    int units = 0;
    for (;;) {
        SkipSearchSpaces(cursor);
        if (*cursor == 0)
            return;
        bool negated = false;
        if (*cursor == u'-') {
            ++cursor;
            negated = true;
            if (*cursor == 0)
                return;
        }
        if (*cursor == u'"') {
            ParseLiteral(cursor, negated, flags);
            continue;
        }
        const UINT codePoint = PeekCodePoint(cursor, units);
        if (!IsSearchAlnum(codePoint)) {
            cursor += units;
            continue;
        }
        if (!ParseKeyword(cursor, negated))
            ParseLiteral(cursor, negated, flags);
    }
}

void CSearch::ParseLiteral(const char16_t*& cursor, bool negated, UINT flags)
{
    const bool quoted = *cursor == u'"';
    auto term = CLiteralTerm::Parse(cursor, negated);
    if (term->m_strSearchText.IsEmpty())
        return;
    if (!quoted && (flags & SEARCH_PARSE_NO_PREFIX) == 0 && (term->m_nFlags & kTermCjk) == 0 && !negated) {
        term->m_bWildcard = true;
        term->m_nFlags |= kTermImplicitPrefix;
    }
    m_terms.push_back(std::move(term));
}

bool CSearch::ParseKeyword(const char16_t*& cursor, bool negated)
{
    const char16_t* colon = cursor;
    ScanAlnum(colon);
    if (*colon != u':')
        return false;
    const size_t typedLength = static_cast<size_t>(colon - cursor) + 1;
    const std::u16string lower = LowerKeyword(cursor, typedLength);
    KeywordFactory factory = nullptr;
    const KeywordSpec* spec = FindKeyword(lower.data(), lower.size(), &factory);
    if (!spec)
        return false;
    const CString typed(std::u16string_view(cursor, typedLength));
    cursor = colon + 1;
    std::unique_ptr<CSearchTerm> term = factory(cursor, negated);

    if (spec->kind == kKindAny) {
        if (m_bAny)
            throw CSearchException(kErrGivenTwice, spec->id);
        if (!m_terms.empty())
            throw CSearchException(kErrNotAllowedHere, spec->id);
        m_bAny = true;
        return true;
    }
    if (spec->kind == kKindNotebook || spec->kind == kKindStack) {
        const bool notebook = spec->kind == kKindNotebook;
        const CString& value = static_cast<const CTextExprTerm&>(*term).m_strValue;
        CString& own = notebook ? m_strNotebook : m_strStack;
        const CString& other = notebook ? m_strStack : m_strNotebook;
        if (!own.IsEmpty()) {
            if (!SameName(own, value))
                throw CSearchException(kErrGivenTwice, spec->id);
            return true;
        }
        if (!other.IsEmpty())
            throw CSearchException(kErrNotebookAndStack, spec->id);
        if (m_bAny)
            throw CSearchException(kErrNotAllowedHere, spec->id);
        own = value;
        return true;
    }
    CString text = typed + term->m_strText;
    term->m_strText = negated ? CString(u"-") + text : text;
    m_terms.push_back(std::move(term));
    return true;
}

// ---- running ----

bool CSearch::Execute(CUidVector& output, int)
{
    output.Clear();
    if (!IsBaseUsable() || m_nError != 0)
        return false;
    CSharedLockGuard hold(m_pBase->GetLock());
    CUidVector scope;
    if (GetScopeNotes(scope))
        EvaluateTerms(scope, output);
    return !output.IsEmpty();
}

bool CSearch::ParseAndExecute(const char16_t* text, CUidVector& output, UINT flags)
{
    output.Clear();
    if (!IsBaseUsable())
        return false;
    CSharedLockGuard hold(m_pBase->GetLock());
    if (!Parse(text, flags) || m_nError != 0)
        return false;
    return Execute(output);
}

bool CSearch::ParseAndExecuteIn(const char16_t* text, const CUidVector& candidates, CUidVector& output, UINT flags)
{
    output.Clear();
    if (!IsBaseUsable())
        return false;
    CSharedLockGuard hold(m_pBase->GetLock());
    if (!Parse(text, flags))
        return false;
    return EvaluateTerms(candidates, output);
}

bool CSearch::EvaluateTerms(const CUidVector& candidates, CUidVector& output)
{
    output.Clear();
    if (candidates.IsEmpty() || !IsBaseUsable())
        return false;
    CSharedLockGuard hold(m_pBase->GetLock());
    CUidVector remaining;
    remaining.Assign(candidates.GetUids());
    // Any-mode's matches are gathered unsorted and put in order once.
    std::vector<UINT> anyMatches;
    try {
        for (const auto& term : m_terms) {
            CUidVector found;
            term->Execute(m_pBase, remaining, found);
            if (!m_bAny) {
                if (term->m_bNegated)
                    remaining.Subtract(found);
                else
                    remaining.Intersect(found);
                if (remaining.IsEmpty())
                    break;
            } else {
                CUidVector matching = remaining;
                if (term->m_bNegated)
                    matching.Subtract(found);
                else
                    matching.Intersect(found);
                anyMatches.insert(anyMatches.end(), matching.begin(), matching.end());
            }
        }
    } catch (const CSearchException& error) {
        m_nError = error.GetCode();
        m_nErrorKeyword = error.GetKeyword();
        return false;
    }
    if (m_bAny && !m_terms.empty()) {
        std::sort(anyMatches.begin(), anyMatches.end());
        anyMatches.erase(std::unique(anyMatches.begin(), anyMatches.end()), anyMatches.end());
        output.Assign(anyMatches);
    } else {
        output = remaining;
    }
    return !output.IsEmpty();
}

// ---- scope ----

int CSearch::SetScopeKind(int kind)
{
    if (kind == 1) {
        m_nScopeKind = 1;
        m_uNotebook = kSearchScopeAllPersonal;
    } else if (kind == 2 || kind == 6) {
        m_nScopeKind = kind;
        m_uNotebook = kSearchScopeAllBusiness;
    } else {
        return 1;
    }
    m_uWorkspace = 0;
    return 0;
}

void CSearch::SetSpaceScope(UINT notebook, UINT space, CString& name, UINT& uid)
{
    (void)notebook;
    uid = space;
    if (space != 0)
        name = m_pBase->GetItemNameString(space, false);
    else
        name.Empty();
    m_uNotebook = m_nScopeKind == 1 ? kSearchScopeAllPersonal : kSearchScopeAllBusiness;
    m_strNotebook.Empty();
    m_strStack.Empty();
}

void CSearch::SetNotebook(UINT uid)
{
    if (IsAllNotes(uid)) {
        m_uNotebook = uid;
        m_strNotebook.Empty();
        m_strStack.Empty();
        return;
    }
    if (uid == kSearchScopeNone || uid == kSearchScopeNothing)
        return;
    if (g_workspaceScoping && m_pBase->GetFirstLink(uid, m_pBase->Aid(AttrDict::WORKSPACE_BACKINGNOTEBOOK), 0x20) != 0) {
        SetSpaceScope(uid, m_pBase->GetNotebookWorkspace(uid, false), m_strWorkspace, m_uWorkspace);
        return;
    }
    if (g_groupspaceScoping &&
        m_pBase->GetFirstLink(uid, m_pBase->Aid(AttrDict::GROUPSPACE_BACKINGNOTEBOOK), 0x20) != 0) {
        SetSpaceScope(uid, m_pBase->GetNotebookGroupspace(uid, false), m_strGroupspace, m_uGroupspace);
        return;
    }
    m_uNotebook = uid;
    m_strNotebook = m_pBase->GetItemNameString(uid, false);
    if (m_uWorkspace != 0 && m_uWorkspace != m_pBase->GetNotebookWorkspace(uid, false)) {
        m_uWorkspace = 0;
        m_strWorkspace.Empty();
    }
    if (m_uGroupspace != 0 && m_uGroupspace != m_pBase->GetNotebookGroupspace(uid, false)) {
        m_uGroupspace = 0;
        m_strGroupspace.Empty();
    }
    m_strStack.Empty();
}

bool CSearch::GetScopeNotes(CUidVector& output)
{
    output.Clear();
    if (!IsBaseUsable())
        return false;
    CSharedLockGuard hold(m_pBase->GetLock());
    return CollectScopeNotes(output);
}

bool CSearch::CollectScopeNotes(CUidVector& output)
{
    CQBBase& base = *m_pBase;
    if (IsAllNotes(m_uNotebook) && !m_strNotebook.IsEmpty()) {
        // A personal query names the account's own notebooks as well as
        // linked ones; a business query only linked (business) notebooks.
        UINT found = 0;
        if (m_uNotebook == kSearchScopeAllPersonal)
            found = base.FindPersonalNotebookByName(m_strNotebook.GetString());
        if (found == 0)
            found = base.FindLinkedNotebookByName(m_strNotebook.GetString());
        m_uNotebook = found;
    }
    const UINT scope = m_uNotebook;
    if (scope == kSearchScopeNone || scope == kSearchScopeNothing)
        return false;
    std::vector<UINT> notes;
    if (!IsAllNotes(scope) && (base.IsInList(scope, base.Aid(AttrDict::NOTEBOOKS)) ||
                               base.IsInList(scope, base.Aid(AttrDict::LINKED_NOTEBOOKS)) ||
                               base.IsBusinessNotebook(scope))) {
        base.GetLinks(scope, base.Aid(AttrDict::NOTEBOOK), 0x60, notes);
    } else if (IsAllNotes(scope)) {
        if (!m_strStack.IsEmpty()) {
            // Every notebook of the stack, the account's own and linked ones.
            base.GetStackNotes({m_strStack, 0}, notes);
        } else {
            // All notes outside the trash: the account's own, those of its
            // business's notebooks and of other linked notebooks, and the
            // notes shared with it.
            base.GetForwardLinks(notes, base.Aid(AttrDict::ACTIVE_NOTES), base.Aid(AttrDict::ACTIVE_NOTES));
            base.GetBusinessNotes(notes);
            base.GetNonBusinessLinkedNotebookNotes(notes);
            base.GetForwardLinks(notes, base.Aid(AttrDict::SHARED_NOTES), base.Aid(AttrDict::SHARED_NOTES));
        }
    } else if (scope == base.Aid(AttrDict::SHARED_NOTES)) {
        GetChatAttachedNotes(base, notes, g_sharedByMe);
    } else if (scope == base.Aid(AttrDict::DELETED_NOTES)) {
        base.GetForwardLinks(notes, scope, scope);
    } else if (scope == base.Aid(AttrDict::DELETED_LINKED_NOTES)) {
        base.GetDeletedBusinessNotes(notes);
    }
    // Sorted first, so that the vector fills by appending.
    std::sort(notes.begin(), notes.end());
    notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
    output.Assign(notes);
    return !output.IsEmpty();
}

// ---- query text ----

bool CSearch::GetQueryText(CString& text) const
{
    text.Empty();
    if (!m_strNotebook.IsEmpty())
        text = CString(u"notebook:") + QuoteIfNeeded(m_strNotebook);
    else if (!m_strStack.IsEmpty())
        text = CString(u"stack:") + QuoteIfNeeded(m_strStack);
    if (m_bAny) {
        if (!text.IsEmpty())
            text += u" ";
        text += u"any:";
    }
    for (const auto& term : m_terms) {
        if (term->m_strText.IsEmpty())
            continue;
        if (!text.IsEmpty())
            text += u" ";
        // A term's text is what was typed (or built quoted), so it reads
        // back as it is; only an empty value typed as nothing before white
        // space is written as "" so that it still reads at the end.
        text += term->m_strText;
        if (term->m_strText.View().ends_with(u':') && dynamic_cast<const CTextExprTerm*>(term.get()))
            text += u"\"\"";
    }
    return !text.IsEmpty();
}
